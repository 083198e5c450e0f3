// The print run: the page view, its PDF and its submission to the printer.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "wrapper/print/PLCGImageUtility.h"
#include "wrapper/print/PLCupsPrinting.h"
#include "wrapper/print/PLPrintInfo.h"

namespace pelor::sdk::rendering::OCWrapper {

// One collected page: its image file and its copies.
struct PLPageEntry {
    std::string printFile;
    int printCopies = 1;
};

struct PLRect {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;
};

// How far a borderless page reaches beyond each paper edge, in printer pixels.
struct PLProtrusion {
    int left = 0;
    int right = 0;
    int top = 0;
    int bottom = 0;

    bool operator==(const PLProtrusion&) const = default;
};

// The view that a print run renders: one page per entry of its page list, stacked from the top,
// the first page of the chosen range at the top. Coordinates count y upwards, as the page view's
// frame does.
class PLPrintImageView {
public:
    explicit PLPrintImageView(const PLRect& frame);
    ~PLPrintImageView();
    PLPrintImageView(const PLPrintImageView&) = delete;
    PLPrintImageView& operator=(const PLPrintImageView&) = delete;

    // Each entry gives its path once, then a placeholder (nothing) for every further copy.
    void createPageList(const std::vector<PLPageEntry>& entries, long firstPageIndex);
    // Pages 1 to firstPageIndex + the entries.
    bool knowsPageRange(long& first, long& length) const;
    PLRect rectForPage(long pageNumber, const PLPrintInfo& info) const;
    // The printable height of a page in view units: paper less margins, over the scale.
    static double calculatePrintHeight(const PLPrintInfo& info);
    static bool isPelorPrinter(const PLPrintInfo& info);

    // Draws the next page of the list into the rectangle (cairo units, y down); a placeholder
    // draws the previous image again. On a printer that is not a maker's nothing is drawn and
    // the list does not advance. False when the page image cannot be read.
    bool drawRect(cairo_t* cr, const PLRect& rect, const PLPrintInfo& info);

    // Loads the image file and makes it the view's image; false, leaving the view without an
    // image, when it cannot be read.
    bool loadImage(const std::string& path);
    cairo_surface_t* image() const { return m_Image; }
    const PLRect& frame() const { return m_Frame; }

    // Shrinking for printing, which the print run does not use: the view's image made into a
    // page bitmap at the printer's resolution.
    // Takes the print info's printer resolution (600 dpi when it cannot be read), paper and
    // margins for the operations below.
    void setPrintInfo(const PLPrintInfo& info);
    double resolutionX() const { return m_ResolutionX; }
    double mmPixel() const { return m_MmPixel; }
    // Millimetres beyond each paper edge in printer pixels, rounded: mm x mmPixel, over the
    // print info's scaling factor when isWithScaleUsed (the view is printed at that scale).
    void protrudePixel(PLProtrusion& pixel, double leftMM, double rightMM, double topMM,
                       double bottomMM, bool isWithScaleUsed) const;
    // A white sRGB page of the paper's size at resolutionX x largeScale dpi, with the image
    // scaled down (never up) to fit the printable area (the paper less its margins) and centred
    // in it; with widthScaleUsed the area's width alone sets the scale and what lies beyond the
    // area is cut. Null without a paper, a printable area or an image.
    PLSurfacePtr shrinkBorderdImage(cairo_surface_t* image, double largeScale,
                                    bool widthScaleUsed) const;
    // A white sRGB page of the paper's size at resolutionX, grown by largeResizePixel beyond
    // each edge, covered by the image scaled to its size, centred, what lies beyond cut.
    PLSurfacePtr shrinkBorderlessImage(cairo_surface_t* image, int largeResizePixel) const;
    // The view's image shrunk with border (at half the resolution on a large-format paper) or
    // without (reaching kBorderlessProtrudeMM beyond each edge) becomes the view's image, and
    // the page in points, placed on the paper, its frame. False, changing nothing, when the
    // image cannot be had or shrunk.
    bool shrinkImagWithBordered(bool bordered);
    static constexpr double kBorderlessProtrudeMM = 3.0;

    const std::vector<std::optional<std::string>>& pageList() const { return m_PageList; }
    long firstPageIndex() const { return m_FirstPageIndex; }
    long currentPageIndex() const { return m_CurrentPageIndex; }

private:
    PLRect m_Frame;
    std::vector<std::optional<std::string>> m_PageList;
    long m_FirstPageIndex = 0;
    long m_CurrentPageIndex = 0;
    cairo_surface_t* m_Image = nullptr;  // the image of the last page drawn
    std::string m_ImagePath;             // the file it came from; empty once shrunk
    PLPrintInfo m_PrintInfo;             // what the shrinking operations print on
    double m_ResolutionX = 600;
    double m_MmPixel = 600 / 25.4;
};

// The image file decoded into a cairo image of premultiplied ARGB pixels; null when it cannot
// be read.
PLSurfacePtr PLDecodePageImage(const std::string& path);

// Writes the pages of the print info's range that the view knows into one PDF, each page the
// size of the paper. False, with a log line, when a page cannot be drawn, no page is left or the
// file cannot be written.
bool PLRenderPages(PLPrintImageView& view, const PLPrintInfo& info, const std::string& pdfPath);

// Renders the pages into a private temporary PDF and hands it to the print info's printer with
// the job title, copies, sides and paper; the file is removed afterwards. False when rendering
// or the submission failed.
bool PLRunPrintOperation(PLPrintImageView& view, const PLPrintInfo& info,
                         const std::string& jobTitle, IPLPrintService& service);

}  // namespace pelor::sdk::rendering::OCWrapper
