#pragma once

#include "wrapper/PLPrintInfo.h"

namespace pelor::sdk::rendering::OCWrapper {

class PLPrinterUtility {
public:
    // Whether the printer is one of the maker's: its make-and-model name holds "pelor" in any
    // mix of upper and lower case. False without a name.
    static bool IsPelorPrinter(const PLPrinterInfo& printer);
};

}  // namespace pelor::sdk::rendering::OCWrapper
