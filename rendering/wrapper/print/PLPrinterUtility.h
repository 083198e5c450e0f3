// Printer helpers: maker and driver tests, resolutions and the printer description's values.
#pragma once

#include <optional>
#include <string>

#include "wrapper/print/PLPrintInfo.h"

namespace pelor::sdk::rendering::OCWrapper {

// A printer's output resolution in dots per inch.
struct PLResolution {
    int x = 600;
    int y = 600;

    bool operator==(const PLResolution&) const = default;
};

class PLPrinterUtility {
public:
    // Whether the printer is one of the maker's: its make-and-model name holds "pelor" in any
    // mix of upper and lower case. False without a name.
    static bool IsPelorPrinter(const PLPrinterInfo& printer);

    // Whether the queue prints through a driver of its own: its driver's release version (the
    // PPD's "*FileVersion") starts with a number above 9. A queue without a PPD (raw or
    // driverless) has no driver version and answers false.
    static bool IsCUPSDriver(const PLPrinterInfo& printer);
    // The rule on the version text: its first dot-separated number is greater than 9.
    static bool IsCUPSDriverVersion(const std::string& version);
    // The queue's default output resolution: the scheduler's "printer-resolution-default", else
    // the PPD's "*DefaultResolution", else 600 x 600. The print settings choose no resolution of
    // their own on this platform.
    static PLResolution GetPrinterResolution(const PLPrinterInfo& printer,
                                             const PLPrintInfo& settings);
    // Whether the print info's printer is driven without the maker's printer-driver framework.
    // Only that framework could say otherwise, for a maker printer with a driver of its own; this
    // platform has none, so the answer is true for every printer.
    static bool IsAirPrint(const PLPrintInfo& info);

    // The value of a main keyword of a PPD text ("*Keyword: value"), without its quotes.
    static std::optional<std::string> PPDValue(const std::string& ppd, const std::string& keyword);
    // A PPD resolution ("600dpi", "1200x600dpi", "240dpcm") in dots per inch.
    static std::optional<PLResolution> ParsePPDResolution(const std::string& value);
};

}  // namespace pelor::sdk::rendering::OCWrapper
