// Printer discovery on this platform: one fixed placeholder printer.
#pragma once

#include "printer/ISearchPrinter.h"

namespace pelor::sdk::rendering::search {

// Discovery on this platform: the real printer is chosen later in the print panel, so the list
// holds one fixed placeholder that the jobs are created for.
class CAllPrinterDiscovery : public ISearchPrinter {
public:
    // Adds the placeholder when the list is empty; the seconds are not used. Never fails.
    int32_t StartSearch(uint32_t seconds, PrinterList& printers) override;
    bool StopSearch() override { return true; }
};

}  // namespace pelor::sdk::rendering::search
