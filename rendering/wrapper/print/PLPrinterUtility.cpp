// Printer helpers: maker and driver tests, resolutions and the printer description's values.
#include "wrapper/print/PLPrinterUtility.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <sstream>
#include <string>

#include "wrapper/print/PLCupsPrinting.h"

namespace pelor::sdk::rendering::OCWrapper {

namespace {

std::string Trimmed(const std::string& text) {
    // The parameter is unsigned char because isspace is undefined for negative char values, which
    // bytes above 127 can be.
    const auto space = [](unsigned char c) { return std::isspace(c) != 0; };
    auto first = std::find_if_not(text.begin(), text.end(), space);
    auto last = std::find_if_not(text.rbegin(), text.rend(), space).base();
    // For text that is all whitespace, first is at the end and last at the beginning, so the test
    // fails and the result is empty instead of an inverted range.
    return first < last ? std::string(first, last) : std::string();
}

// A whole text of decimal digits as a number; nothing for anything else or beyond int.
std::optional<int> Number(const std::string& text) {
    int value = 0;
    const char* end = text.data() + text.size();
    const auto [at, error] = std::from_chars(text.data(), end, value);
    // from_chars accepts a leading minus and stops quietly at the first foreign character. The
    // digit test refuses "-5", the end test refuses "12a", and the error code catches values
    // beyond int.
    if (text.empty() || error != std::errc() || at != end ||
        !std::isdigit(static_cast<unsigned char>(text[0])))
        return std::nullopt;
    return value;
}

}  // namespace

bool PLPrinterUtility::IsPelorPrinter(const PLPrinterInfo& printer) {
    // Works on a copy because the stored make-and-model must keep its case: PLPrinter saves it and
    // later compares it exactly.
    std::string name = printer.makeAndModel;
    std::transform(name.begin(), name.end(), name.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return name.find("pelor") != std::string::npos;
}

bool PLPrinterUtility::IsCUPSDriverVersion(const std::string& version) {
    const std::string text = Trimmed(version);
    // Without a dot, find gives npos and the whole text is taken. "10.40" yields 10 and passes,
    // "9.9" yields 9 and fails, and "v10" is no number and fails.
    const auto first = Number(text.substr(0, text.find('.')));
    return first && *first > 9;
}

bool PLPrinterUtility::IsCUPSDriver(const PLPrinterInfo& printer) {
    if (printer.name.empty()) return false;
    const auto ppd = PLCupsPrinting::GetPPD(printer.name);
    if (!ppd) return false;
    // PPDValue removes the quotes around the version; with them left on, the leading number would
    // be refused.
    const auto version = PPDValue(*ppd, "FileVersion");
    return version && IsCUPSDriverVersion(*version);
}

PLResolution PLPrinterUtility::GetPrinterResolution(const PLPrinterInfo& printer,
                                                    const PLPrintInfo&) {
    if (printer.name.empty()) return PLResolution{};
    if (const auto reported = PLCupsPrinting::GetDefaultResolution(printer.name))
        return PLResolution{reported->first, reported->second};
    // The PPD is fetched only when the scheduler reports no resolution. A keyword that is absent
    // or a value that cannot be parsed ends at the default below.
    if (const auto ppd = PLCupsPrinting::GetPPD(printer.name)) {
        if (const auto value = PPDValue(*ppd, "DefaultResolution")) {
            if (const auto resolution = ParsePPDResolution(*value)) return *resolution;
        }
    }
    return PLResolution{};
}

bool PLPrinterUtility::IsAirPrint(const PLPrintInfo&) {
    return true;
}

std::optional<std::string> PLPrinterUtility::PPDValue(const std::string& ppd,
                                                      const std::string& keyword) {
    // The asterisk and colon belong to the match, so a longer keyword with the same beginning is
    // passed over, as is a line with an option between keyword and colon. The first matching line
    // wins.
    const std::string prefix = "*" + keyword + ":";
    std::istringstream lines(ppd);
    std::string line;
    while (std::getline(lines, line)) {
        if (line.compare(0, prefix.size(), prefix) != 0) continue;
        std::string value = Trimmed(line.substr(prefix.size()));
        // Trimming has already removed a trailing carriage return, so the closing quote is last.
        // The size test keeps a lone quote from counting as both ends.
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
            value = value.substr(1, value.size() - 2);
        return value;
    }
    return std::nullopt;
}

std::optional<PLResolution> PLPrinterUtility::ParsePPDResolution(const std::string& value) {
    const std::string text = Trimmed(value);
    double perInch = 1.0;
    std::string numbers;
    // The size tests demand at least one character before the unit, so a bare "dpi" is refused.
    if (text.size() > 3 && text.ends_with("dpi")) {
        numbers = text.substr(0, text.size() - 3);
    } else if (text.size() > 4 && text.ends_with("dpcm")) {
        numbers = text.substr(0, text.size() - 4);
        perInch = 2.54;
    } else {
        return std::nullopt;
    }
    const size_t cross = numbers.find('x');
    const auto x = Number(numbers.substr(0, cross));
    // One number serves both axes: "600dpi" gives 600 x 600, and "1200x600dpi" splits at the
    // cross. "600xdpi" leaves an empty second number and is refused.
    const auto y = cross == std::string::npos ? x : Number(numbers.substr(cross + 1));
    if (!x || !y || *x <= 0 || *y <= 0) return std::nullopt;
    // Adding 0.5 rounds to the nearest whole number: "240dpcm" is 240 * 2.54 = 609.6 and becomes
    // 610.
    return PLResolution{static_cast<int>(*x * perInch + 0.5), static_cast<int>(*y * perInch + 0.5)};
}

}  // namespace pelor::sdk::rendering::OCWrapper
