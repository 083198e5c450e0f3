// The printers known to the library and the calls on them.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "printer/CPrinterDevice.h"
#include "printer/ISearchPrinter.h"

namespace pelor::sdk::rendering::printer {

// The printers known to the library and the calls on them. Discovery puts one placeholder
// printer into the list (the real printer is chosen later in the print panel); capability and
// settings calls answer from its records. Every call reaches the manager under the
// controller's printer lock.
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
    // Where the print path remembers the printer used last.
    std::string GetLastUsedPrinterFileName() const;
    std::string GetAvailableSettingsList(const std::string& request);
    // True when the printer's capability can be asked (connectType below 2).
    static bool DiscriminateConnectionType(const CPrinterDevice& printer);

private:
    // The printer a request names by "printerId", or null (logged) when the id is absent, not
    // a text or names no printer.
    CPrinterDevice* RequestedPrinter(const std::string& request, const char* operation);
    std::string SetSettings(const std::string& request, bool image, const char* name);
    std::string GetSettings(const std::string& request, bool image, const char* name);

    search::PrinterList m_Printers;
    std::unique_ptr<search::ISearchPrinter> m_Discovery;
    std::string m_PrinterFolder = "settings/printer";
    std::string m_PrinterListFileName = "printer_list.json";
    std::string m_LastUsedPrinterFileName = "printer_last_used.json";
    std::string m_ManagerFileName = "printer_manager.json";
    std::string m_SelectedPrinterId;
};

}  // namespace pelor::sdk::rendering::printer
