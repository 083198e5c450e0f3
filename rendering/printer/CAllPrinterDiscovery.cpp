// Printer discovery on this platform: one fixed placeholder printer.
#include "printer/CAllPrinterDiscovery.h"

#include "printer/CPrinterDevice.h"

namespace pelor::sdk::rendering::search {

// Fills an empty printer list with one placeholder and answers 0, which StartDiscovery takes as
// success. A list that already has entries is left alone, so a repeated search keeps the printer
// object together with its settings and capability.
int32_t CAllPrinterDiscovery::StartSearch(uint32_t, PrinterList& printers) {
    if (!printers.empty()) return 0;
    auto placeholder = std::make_unique<printer::CPrinterDevice>();
    placeholder->printerId = "Dummy";
    placeholder->printerModelName = "PELOR dummy Model";
    placeholder->printerNameOfDriver = "dummyMacPrinter001";
    placeholder->portName = "BBB";
    placeholder->ipAddress = "127.0.0.1";
    placeholder->macAddress = "00:00:00:00:00:00";
    // A value below 2 passes DiscriminateConnectionType, so capability requests for the
    // placeholder are answered.
    placeholder->connectType = 1;
    printers.push_back(std::move(placeholder));
    return 0;
}

std::unique_ptr<ISearchPrinter> CreatePlatformDiscovery() {
    return std::make_unique<CAllPrinterDiscovery>();
}

}  // namespace pelor::sdk::rendering::search
