#pragma once

#include <optional>
#include <string>
#include <vector>

#include "wrapper/PLCupsPrinting.h"
#include "wrapper/PLPrintInfo.h"

typedef struct _cairo cairo_t;
typedef struct _cairo_surface cairo_surface_t;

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

    const std::vector<std::optional<std::string>>& pageList() const { return m_PageList; }
    long firstPageIndex() const { return m_FirstPageIndex; }
    long currentPageIndex() const { return m_CurrentPageIndex; }

private:
    PLRect m_Frame;
    std::vector<std::optional<std::string>> m_PageList;
    long m_FirstPageIndex = 0;
    long m_CurrentPageIndex = 0;
    cairo_surface_t* m_Image = nullptr;  // the image of the last page drawn
};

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
