// The interface of printer discovery: finds printers for the manager's list.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

namespace pelor::sdk::rendering::printer {
class CPrinterDevice;
}

namespace pelor::sdk::rendering::search {

using PrinterList = std::vector<std::unique_ptr<printer::CPrinterDevice>>;

// Finds printers and adds them to the printer manager's list.
class ISearchPrinter {
public:
    virtual ~ISearchPrinter() = default;
    // 0 on success.
    virtual int32_t StartSearch(uint32_t seconds, PrinterList& printers) = 0;
    virtual bool StopSearch() = 0;
};

// The discovery of this platform.
std::unique_ptr<ISearchPrinter> CreatePlatformDiscovery();

}  // namespace pelor::sdk::rendering::search
