// The print info: the current printer, page format and print settings, and their records.
#pragma once

#include <optional>
#include <string>

namespace pelor::sdk::rendering::OCWrapper {

// A printer as the printing system names it.
struct PLPrinterInfo {
    std::string name;          // the printing system's identifier (the CUPS destination name)
    std::string makeAndModel;  // "printer-make-and-model"
    std::string deviceURI;     // "device-uri": the printer's device address
    bool isDefault = false;

    bool operator==(const PLPrinterInfo&) const = default;
};

// A paper of a printer; sizes and unprintable margins in points.
struct PLPaper {
    std::string name;  // the printing system's media name; empty for a size without a name
    double width = 0;
    double height = 0;
    double bottom = 0;
    double left = 0;
    double right = 0;
    double top = 0;

    bool HasMargins() const { return bottom != 0 || left != 0 || right != 0 || top != 0; }
    bool operator==(const PLPaper&) const = default;
};

enum class PLOrientation { Portrait, Landscape };

// The platform's duplex values.
enum PLDuplexMode : int {
    kPLDuplexNone = 1,
    kPLDuplexNoTumble = 2,  // two-sided, long edge
    kPLDuplexTumble = 3,    // two-sided, short edge
};

enum class PLPagination { Automatic, Fit, Clip };

// Statuses of the print info's operations.
enum PLPrintStatus : int {
    kPLPrintNoError = 0,
    kPLPrintNoPrinter = -1,     // no current printer to validate against
    kPLPrintInvalidPaper = -2,  // a paper without a positive size
};

// All pages, or first to last (1-based, inclusive).
struct PLPageRange {
    bool all = true;
    int first = 1;
    int last = 1;

    bool operator==(const PLPageRange&) const = default;
};

// What one print needs: the current printer, the page format (paper, print margins,
// orientation, scaling, pagination) and the print settings (copies, sides, page range). The
// process has one shared print info, as an application has; the print path works on it under
// the controller's printer lock.
struct PLPrintInfo {
    std::optional<PLPrinterInfo> printer;
    PLPaper paper;
    double topMargin = 0;
    double bottomMargin = 0;
    double leftMargin = 0;
    double rightMargin = 0;
    PLOrientation orientation = PLOrientation::Portrait;
    int copies = 1;
    PLDuplexMode sides = kPLDuplexNone;
    PLPageRange pageRange;
    double scalingFactor = 1.0;  // 1.0 = 100 %
    PLPagination horizontalPagination = PLPagination::Automatic;
    PLPagination verticalPagination = PLPagination::Automatic;

    // The process-wide print info, created on first use and never destroyed.
    static PLPrintInfo& SharedPrintInfo() {
        static PLPrintInfo* shared = new PLPrintInfo;
        return *shared;
    }
};

}  // namespace pelor::sdk::rendering::OCWrapper
