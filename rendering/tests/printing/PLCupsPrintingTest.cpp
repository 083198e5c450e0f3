// The CUPS layer and the printer selection against the private scheduler and virtual printers
// that scripts/with-print-services.sh starts around this program.
#include <cairo-pdf.h>
#include <cairo.h>
#include <fontconfig/fontconfig.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <thread>

#include "SpoolFiles.h"
#include "support/TempFolder.h"
#include "wrapper/print/PLCupsPrinting.h"
#include "wrapper/print/PLPrintInfo.h"
#include "wrapper/print/PLPrinter.h"

using namespace pelor::sdk::rendering::OCWrapper;

namespace {

class PLCupsPrintingTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(Env("PLSDK_PRINT_ROOT"), "")
            << "run this program through scripts/with-print-services.sh";
        ASSERT_NE(Env("CUPS_SERVER"), "");
    }
    static std::string PrinterURI(const char* portVariable) {
        return "ipp://localhost:" + Env(portVariable) + "/ipp/print";
    }
    PLCupsPrinting cups;
};

const PLPaper* FindPaper(const std::vector<PLPaper>& papers, const std::string& name) {
    const auto found = std::find_if(papers.begin(), papers.end(),
                                    [&](const PLPaper& paper) { return paper.name == name; });
    return found == papers.end() ? nullptr : &*found;
}

// A paper of 4 x 6 in (288 x 432 pt, hand-worked) without margins.
bool IsBorderless4x6(const PLPaper& paper) {
    return std::abs(paper.width - 288) < 1e-6 && std::abs(paper.height - 432) < 1e-6 &&
           !paper.HasMargins();
}

// Hundredths of a millimetre to points, worked by hand: 2540 of them to 72 points.
double Hmm(int value) {
    return value * 72.0 / 2540.0;
}

// A one-page PDF of the given size in points with a frame on it.
void WritePdf(const std::string& path, double width, double height) {
    cairo_surface_t* surface = cairo_pdf_surface_create(path.c_str(), width, height);
    cairo_t* cr = cairo_create(surface);
    cairo_set_source_rgb(cr, 0.8, 0.1, 0.1);
    cairo_rectangle(cr, 18, 18, width - 36, height - 36);
    cairo_stroke(cr);
    cairo_destroy(cr);
    cairo_surface_finish(surface);
    cairo_surface_destroy(surface);
}

// A PDF of pages of 4 x 6 in, each saying "page N".
void WriteNumberedPdf(const std::string& path, int pages) {
    cairo_surface_t* surface = cairo_pdf_surface_create(path.c_str(), 288, 432);
    cairo_t* cr = cairo_create(surface);
    cairo_select_font_face(cr, "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(cr, 24);
    for (int page = 1; page <= pages; ++page) {
        cairo_move_to(cr, 72, 216);
        cairo_show_text(cr, ("page " + std::to_string(page)).c_str());
        cairo_show_page(cr);
    }
    cairo_destroy(cr);
    cairo_surface_finish(surface);
    cairo_surface_destroy(surface);
    // cairo's and fontconfig's font caches, which would otherwise outlive the program.
    cairo_debug_reset_static_data();
    FcFini();
}

}  // namespace

TEST_F(PLCupsPrintingTest, ListsTheQueuesWithDefaultMakeAndModelAndDeviceAddress) {
    const auto printers = cups.GetPrinters();
    ASSERT_TRUE(printers.has_value());
    const std::vector<PLPrinterInfo> expected = {
        {"Acme", "Acme Photo 1", PrinterURI("PLSDK_ACME_PORT"), true},
        {"PelorA", "Pelor PX-Test A", PrinterURI("PLSDK_PELOR_PORT"), false},
        {"PelorB", "Pelor PX-Test B", PrinterURI("PLSDK_PELOR_PORT"), false},
        {"PelorDriver", "Pelor PX-Driver 10", PrinterURI("PLSDK_PELOR_PORT"), false},
        {"Raw", "Local Raw Printer", PrinterURI("PLSDK_ACME_PORT"), false},
    };
    EXPECT_EQ(*printers, expected);
}

TEST_F(PLCupsPrintingTest, ListsTheMakerQueuesPapersWithTheirMargins) {
    const auto papers = cups.GetPapers("PelorA");
    ASSERT_TRUE(papers.has_value());
    const PLPaper* a4 = FindPaper(*papers, "iso_a4_210x297mm");
    ASSERT_NE(a4, nullptr);
    EXPECT_NEAR(a4->width, Hmm(21000), 1e-9);
    EXPECT_NEAR(a4->height, Hmm(29700), 1e-9);
    EXPECT_NEAR(a4->bottom, Hmm(1168), 1e-9);
    EXPECT_NEAR(a4->left, Hmm(340), 1e-9);
    EXPECT_NEAR(a4->right, Hmm(340), 1e-9);
    EXPECT_NEAR(a4->top, Hmm(102), 1e-9);
    // 4 x 6 in comes borderless.
    EXPECT_TRUE(std::any_of(papers->begin(), papers->end(), IsBorderless4x6));

    EXPECT_FALSE(cups.GetPapers("NoSuchQueue").has_value());
}

TEST_F(PLCupsPrintingTest, SelectionRestoresARememberedQueueOrFallsBackToTheMakerQueue) {
    PLPrinter& printer = PLPrinter::GetInstance();
    PLPrintInfo& info = PLPrintInfo::SharedPrintInfo();
    TempFolder folder;
    const std::string path = folder / "settings/printer/printer_last_used.json";
    printer.SetLastUsedPrinterFilePath(path);

    // The default queue Acme is no maker queue: the first maker queue is chosen.
    EXPECT_TRUE(printer.SetPrinter());
    ASSERT_TRUE(info.printer.has_value());
    EXPECT_EQ(info.printer->name, "PelorA");

    ASSERT_TRUE(printer.SetPrinter(
        PLPrinterInfo{"PelorB", "Pelor PX-Test B", PrinterURI("PLSDK_PELOR_PORT"), false}));
    printer.SaveCurrentPrinter();
    info.printer.reset();
    EXPECT_TRUE(printer.SetPrinter());
    ASSERT_TRUE(info.printer.has_value());
    EXPECT_EQ(info.printer->name, "PelorB");

    // The remembered queue's device address no longer matches.
    auto remembered = nlohmann::json::parse(ReadBytes(path));
    remembered["portName"] = "ipp://localhost:1/ipp/print";
    WriteBytes(path, remembered.dump());
    EXPECT_TRUE(printer.SetPrinter());
    EXPECT_EQ(info.printer->name, "PelorA");

    // The paper for 4 x 6 in without margins, from the queue's own list.
    printer.SetBorderless(2);
    ASSERT_TRUE(printer.SetPrinterPaperSize(9));
    EXPECT_FALSE(info.paper.HasMargins());
    EXPECT_NE(info.paper.name, "");
}

TEST_F(PLCupsPrintingTest, SubmittedPdfLandsInTheSpoolWithItsJobOptions) {
    TempFolder folder;
    const std::string pdf = folder / "page.pdf";
    WritePdf(pdf, 288, 432);
    const auto papers = cups.GetPapers("PelorA");
    ASSERT_TRUE(papers.has_value());
    const auto borderless = std::find_if(papers->begin(), papers->end(), IsBorderless4x6);
    ASSERT_NE(borderless, papers->end());
    const std::string unique = std::to_string(getpid());

    const struct {
        const char* queue;
        const char* spoolVariable;
        std::string jobName;
        PLPrintJobOptions options;
        const char* copies;  // IPP_COPIES as recorded; absent means 1
        const char* sides;
        const char* mediaSize;  // in IPP_MEDIA_COL
        const char* pageSize;   // pdfinfo's
    } cases[] = {
        {"PelorA", "PLSDK_PELOR_SPOOL", "Photo Job " + unique + " A",
         PLPrintJobOptions{"", 2, kPLDuplexNoTumble, borderless->name}, "2", "two-sided-long-edge",
         "{x-dimension=10160 y-dimension=15240}", "288 x 432"},
        {"PelorB", "PLSDK_PELOR_SPOOL", "Photo Job " + unique + " B",
         PLPrintJobOptions{"", 1, kPLDuplexTumble, "iso_a4_210x297mm"}, nullptr,
         "two-sided-short-edge", "{x-dimension=21000 y-dimension=29700}", "595.276 x 841.89"},
        {"Acme", "PLSDK_ACME_SPOOL", "Photo Job " + unique + " C",
         PLPrintJobOptions{"", 3, kPLDuplexNone, "iso_a5_148x210mm"}, "3", "one-sided",
         "{x-dimension=14800 y-dimension=21000}", "419.528 x 595.276"},
    };
    for (const auto& c : cases) {
        PLPrintJobOptions options = c.options;
        options.jobName = c.jobName;
        EXPECT_GT(cups.SubmitPDF(c.queue, pdf, options), 0) << c.jobName;
    }
    for (const auto& c : cases) {
        std::string spooled;
        const auto attributes = WaitForJob(Env(c.spoolVariable), c.jobName, spooled);
        ASSERT_FALSE(attributes.empty()) << c.jobName << " did not arrive";
        EXPECT_EQ(attributes.at("IPP_JOB_NAME"), c.jobName);
        const auto copies = attributes.find("IPP_COPIES");
        if (c.copies) {
            ASSERT_NE(copies, attributes.end()) << c.jobName;
            EXPECT_EQ(copies->second, c.copies) << c.jobName;
        } else {
            EXPECT_TRUE(copies == attributes.end() || copies->second == "1") << c.jobName;
        }
        EXPECT_EQ(attributes.at("IPP_SIDES"), c.sides) << c.jobName;
        ASSERT_TRUE(attributes.count("IPP_MEDIA_COL")) << c.jobName;
        EXPECT_NE(attributes.at("IPP_MEDIA_COL").find(c.mediaSize), std::string::npos)
            << c.jobName << ": " << attributes.at("IPP_MEDIA_COL");
        EXPECT_EQ(PageSize(spooled), c.pageSize) << c.jobName;
    }
}

TEST_F(PLCupsPrintingTest, SubmitRefusesAMissingFileAndAnUnknownQueue) {
    TempFolder folder;
    const std::string pdf = folder / "page.pdf";
    EXPECT_EQ(cups.SubmitPDF("PelorA", pdf, PLPrintJobOptions{"missing", 1, kPLDuplexNone, ""}), 0);
    WritePdf(pdf, 288, 432);
    EXPECT_EQ(
        cups.SubmitPDF("NoSuchQueue", pdf, PLPrintJobOptions{"unknown", 1, kPLDuplexNone, ""}), 0);
}

TEST_F(PLCupsPrintingTest, SpooledPagesKeepTheirOrder) {
    TempFolder folder;
    const std::string pdf = folder / "pages.pdf";
    WriteNumberedPdf(pdf, 3);
    const std::string name = "Page Order " + std::to_string(getpid());
    ASSERT_GT(cups.SubmitPDF("PelorA", pdf, PLPrintJobOptions{name, 1, kPLDuplexNone, ""}), 0);
    std::string spooled;
    ASSERT_FALSE(WaitForJob(Env("PLSDK_PELOR_SPOOL"), name, spooled).empty());
    std::string text = Output("pdftotext '" + spooled + "' - 2>/dev/null");
    std::erase_if(text, [](char c) { return c == '\n' || c == '\f'; });
    EXPECT_EQ(text, "page 1page 2page 3");
}
