// The page view of the print run: its page list, its pages' rectangles, what it draws and the
// document it renders.
#include <cairo.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "support/SolidPng.h"
#include "support/TempFolder.h"
#include "wrapper/print/PLPrintOperation.h"

using namespace pelor::sdk::rendering::OCWrapper;

namespace {

// The two printers differ only in maker and model name. The view draws pages for this one and
// leaves them blank for kOther, so the choice must rest on those names.
const PLPrinterInfo kMaker{"PelorA", "Pelor PX-Test", "ipp://localhost/ipp/print", false};
const PLPrinterInfo kOther{"Acme", "Acme Photo", "ipp://localhost/ipp/print", false};

// Passing nullopt gives a print job without a printer. The paper is 200 x 300 points, and no two
// margins are equal, so mixing a horizontal margin with a vertical one changes the printable size
// that the tests expect.
PLPrintInfo Info(const std::optional<PLPrinterInfo>& printer) {
    PLPrintInfo info;
    info.printer = printer;
    info.paper = PLPaper{"custom", 200, 300};
    info.topMargin = 10;
    info.bottomMargin = 20;
    info.leftMargin = 5;
    info.rightMargin = 15;
    return info;
}

// The centre pixel after the view drew its next page onto white.
uint32_t DrawNext(PLPrintImageView& view, const PLPrintInfo& info, bool* drawn = nullptr) {
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 10, 10);
    cairo_t* cr = cairo_create(surface);
    // White goes down first, so a view that draws nothing leaves 0xFFFFFF and can be told from one
    // that painted its image.
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
    const bool ok = view.drawRect(cr, PLRect{0, 0, 10, 10}, info);
    if (drawn) *drawn = ok;
    cairo_destroy(cr);
    // Cairo may still hold pending drawing; the flush has to come before the pixel memory is read
    // directly.
    cairo_surface_flush(surface);
    const auto* data = reinterpret_cast<const uint32_t*>(cairo_image_surface_get_data(surface));
    // The stride counts bytes while data counts 4-byte pixels: with a stride of 40 the index is 5
    // * 40 / 4 + 5 = 55, row 5 and column 5. The mask drops the top byte, which RGB24 leaves
    // undefined.
    const uint32_t pixel = data[5 * cairo_image_surface_get_stride(surface) / 4 + 5] & 0xFFFFFF;
    cairo_surface_destroy(surface);
    return pixel;
}

// A file that cannot be opened gives an empty string, which any search would find at position 0. A
// caller that searches for the result must first make sure it is not empty.
std::string ReadAll(const std::string& path) {
    std::ifstream stream(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>()};
}

// pdfinfo's page count of the file.
int PdfPages(const std::string& path) {
    // The single quotes keep a path with spaces in one argument. The result stays -1 when the tool
    // cannot run or prints no page line, because sscanf leaves pages untouched on lines that do
    // not match.
    FILE* pipe = popen(("pdfinfo '" + path + "' 2>/dev/null").c_str(), "r");
    if (!pipe) return -1;
    char line[256];
    int pages = -1;
    while (fgets(line, sizeof line, pipe)) sscanf(line, "Pages: %d", &pages);
    pclose(pipe);
    return pages;
}

}  // namespace

TEST(PLPrintImageViewTest, EachEntryGivesItsPathThenAPlaceholderPerFurtherCopy) {
    PLPrintImageView view(PLRect{0, 0, 200, 900});
    // Counts of 0 and -1 add no entry, not even the path, so four inputs give three entries:
    // a.png, its placeholder and b.png.
    view.createPageList({{"a.png", 2}, {"b.png", 1}, {"none.png", 0}, {"c.png", -1}}, 2);
    const std::vector<std::optional<std::string>> expected = {"a.png", std::nullopt, "b.png"};
    EXPECT_EQ(view.pageList(), expected);
    long first = 0, length = 0;
    EXPECT_TRUE(view.knowsPageRange(first, length));
    EXPECT_EQ(first, 1);
    EXPECT_EQ(length, 5);  // firstPageIndex 2 + 3 entries
}

TEST(PLPrintImageViewTest, PageRectanglesCountFromTheTopShiftedByTheFirstPage) {
    const PLPrintInfo info = Info(kMaker);
    // Printable height 300 - 10 - 20 = 270; width 200 - 5 - 15 = 180.
    PLPrintImageView view(PLRect{0, 0, 200, 3 * 300});
    view.createPageList({{"a.png", 3}}, 2);
    // Page numbers start one after the first page index, so with index 2 page 3 is the first. Each
    // page lies one printable height (270, not the paper's 300) below the one before: y is 630,
    // 360 and 90 within the view's height of 900.
    const struct {
        long page;
        double y;
    } cases[] = {{3, 900 - 270}, {4, 900 - 2 * 270}, {5, 900 - 3 * 270}};
    for (const auto& c : cases) {
        const PLRect rect = view.rectForPage(c.page, info);
        EXPECT_DOUBLE_EQ(rect.x, 0) << c.page;
        EXPECT_DOUBLE_EQ(rect.y, c.y) << c.page;
        EXPECT_DOUBLE_EQ(rect.width, 180) << c.page;
        EXPECT_DOUBLE_EQ(rect.height, 270) << c.page;
    }
}

TEST(PLPrintImageViewTest, HalfScaleDoublesThePrintableHeight) {
    PLPrintInfo info = Info(kMaker);
    EXPECT_DOUBLE_EQ(PLPrintImageView::calculatePrintHeight(info), 270);
    // The printable height is divided by the scale, 270 / 0.5 = 540: at half size, twice as many
    // view units fit on the same paper.
    info.scalingFactor = 0.5;
    EXPECT_DOUBLE_EQ(PLPrintImageView::calculatePrintHeight(info), 540);
}

TEST(PLPrintImageViewTest, APlaceholderDrawsThePreviousPageAgainAndOtherPrintersGetNothing) {
    TempFolder folder;
    WriteSolidPng(folder / "red.png", 8, 6, 1, 0, 0);
    WriteSolidPng(folder / "blue.png", 8, 6, 0, 0, 1);
    {
        PLPrintImageView view(PLRect{0, 0, 200, 900});
        // The list becomes red, placeholder, blue. The second draw has no path of its own and must
        // show red again, and each draw moves the page index on by one, up to 3.
        view.createPageList({{folder / "red.png", 2}, {folder / "blue.png", 1}}, 0);
        const PLPrintInfo info = Info(kMaker);
        EXPECT_EQ(DrawNext(view, info), 0xFF0000u);
        EXPECT_EQ(DrawNext(view, info), 0xFF0000u);
        EXPECT_EQ(DrawNext(view, info), 0x0000FFu);
        EXPECT_EQ(view.currentPageIndex(), 3);
    }
    // Both a printer of another maker and no printer at all count as nothing to draw. The call
    // still reports success, the surface stays white and the page index does not advance.
    for (const auto& printer :
         {std::optional<PLPrinterInfo>(kOther), std::optional<PLPrinterInfo>()}) {
        PLPrintImageView view(PLRect{0, 0, 200, 900});
        view.createPageList({{folder / "red.png", 1}}, 0);
        bool drawn = false;
        EXPECT_EQ(DrawNext(view, Info(printer), &drawn), 0xFFFFFFu);
        EXPECT_TRUE(drawn);
        EXPECT_EQ(view.currentPageIndex(), 0);
    }
}

TEST(PLPrintImageViewTest, AnUnreadablePageFailsTheDrawing) {
    TempFolder folder;
    // The temporary stream closes at the end of this statement, so the one-byte file is complete
    // on disk before the view tries to decode it.
    std::ofstream(folder / "broken.jpg") << "x";
    PLPrintImageView view(PLRect{0, 0, 200, 900});
    view.createPageList({{folder / "broken.jpg", 1}}, 0);
    // Starts as the opposite of the expected result, so the check passes only if the drawing
    // really reports false.
    bool drawn = true;
    DrawNext(view, Info(kMaker), &drawn);
    EXPECT_FALSE(drawn);
    EXPECT_FALSE(PLRenderPages(view, Info(kMaker), folder / "out.pdf"));
}

TEST(PLPrintImageViewTest, JpegPagesAreEmbeddedAsTheyAre) {
    TempFolder folder;
    const std::string photo = std::string(PLSDK_TEST_DATA) + "/photos/rocket.jpg";
    PLPrintImageView view(PLRect{0, 0, 200, 600});
    view.createPageList({{photo, 2}}, 0);
    PLPrintInfo info = Info(kMaker);
    ASSERT_TRUE(PLRenderPages(view, info, folder / "out.pdf"));
    const std::string pdf = ReadAll(folder / "out.pdf");
    const std::string jpeg = ReadAll(photo);
    ASSERT_FALSE(jpeg.empty());
    // The photo's bytes must appear unchanged in the PDF, which rules out a decode and re-encode.
    // The comparison after this one depends on it: for absent bytes both searches return npos and
    // would compare equal.
    EXPECT_NE(pdf.find(jpeg), std::string::npos);
    // Two pages, the image once.
    EXPECT_EQ(pdf.find(jpeg), pdf.rfind(jpeg));
    EXPECT_EQ(PdfPages(folder / "out.pdf"), 2);
}

TEST(PLPrintImageViewTest, TheDocumentHoldsTheRangeWithinTheKnownPages) {
    TempFolder folder;
    WriteSolidPng(folder / "red.png", 8, 6, 1, 0, 0);
    // With the first field true the whole document is printed, and the range 1 to 1 is ignored:
    // two pages. Pages 5 to 9 lie wholly past the two known pages, so nothing is rendered and the
    // call fails. Pages 2 to 3 are cut to page 2, which leaves one page.
    const struct {
        PLPageRange range;
        bool rendered;
        int pages;
    } cases[] = {{{true, 1, 1}, true, 2}, {{false, 5, 9}, false, 0}, {{false, 2, 3}, true, 1}};
    for (const auto& c : cases) {
        PLPrintImageView view(PLRect{0, 0, 200, 600});
        view.createPageList({{folder / "red.png", 2}}, 0);
        PLPrintInfo info = Info(kMaker);
        info.pageRange = c.range;
        // The cases share one output path; without the removal, a document left by an earlier case
        // could be counted for a later one.
        std::filesystem::remove(folder / "out.pdf");
        EXPECT_EQ(PLRenderPages(view, info, folder / "out.pdf"), c.rendered) << c.range.first;
        if (c.rendered) {
            EXPECT_EQ(PdfPages(folder / "out.pdf"), c.pages) << c.range.first;
        }
    }
}
