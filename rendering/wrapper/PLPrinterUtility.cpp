/*
 * Recognises the maker's printers by a substring search in the lowercased model name, so "PELOR
 * 100" matches.
 */
#include "wrapper/PLPrinterUtility.h"

#include <algorithm>
#include <cctype>
#include <string>

namespace pelor::sdk::rendering::OCWrapper {

bool PLPrinterUtility::IsPelorPrinter(const PLPrinterInfo& printer) {
    std::string name = printer.makeAndModel;
    // tolower is undefined for negative values, hence the unsigned char.
    std::transform(name.begin(), name.end(), name.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return name.find("pelor") != std::string::npos;
}

}  // namespace pelor::sdk::rendering::OCWrapper
