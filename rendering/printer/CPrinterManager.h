#pragma once

#include <memory>
#include <string>
#include <vector>

#include "printer/CPrinterDevice.h"

namespace pelor::sdk::rendering::printer {

// The printers known to the library and the calls on them. Until the system's print queues are
// reached, discovery finds no printer, so every call that names a printer finds no record.
class CPrinterManager {
public:
    CPrinterManager();
    ~CPrinterManager();

    void StartDiscovery(unsigned int discoveryTime, std::vector<std::string>& out);
    std::string StopDiscovery();
    std::string SETDefaultPrinter(const std::string& request);
    std::string GETDefaultPrinter();
    std::string SetPrinterName(const std::string& request);
    std::string GetPrinterName(const std::string& request);
    std::string GetIpAddress(const std::string& request);
    std::string GetMacAddress(const std::string& request);
    std::string ADDPrinter(const std::string& request);
    std::string RemovePrinter(const std::string& request);
    std::string GetPrinterStatus(const std::string& request);
    std::string GetResisterPrinterList();
    std::string GetRegisteredPrinterNumber();
    std::string AcquirePrinterCapability(const std::string& request, const std::string& lang);
    std::string SetCurrentImgSettings(const std::string& request);
    std::string SetCurrentDocSettings(const std::string& request);
    std::string GetCurrentImgSettings(const std::string& request);
    std::string GetCurrentDocSettings(const std::string& request);
    std::string SetCurrentImgSettings2Default(const std::string& request);
    std::string SetCurrentDocSettings2Default(const std::string& request);

    // The record whose id equals the text exactly, or null.
    CPrinterDevice* GetPrinterObject(const std::string& printerId);

private:
    std::string SetSettings(const std::string& request, bool image, const char* name);
    std::string GetSettings(const std::string& request, bool image, const char* name);

    std::vector<std::unique_ptr<CPrinterDevice>> m_Printers;
};

}  // namespace pelor::sdk::rendering::printer
