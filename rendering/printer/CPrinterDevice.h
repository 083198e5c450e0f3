// One printer: identity, connection, settings for new jobs and capability.
#pragma once

#include <memory>
#include <string>

#include "json/IJsonSerializable.h"
#include "printer/CPrintSettings.h"
#include "printer/CPrinterCapability.h"

namespace pelor::sdk::rendering::printer {

// One printer: its identity and connection, the image and document settings that new jobs
// copy, and its capability once someone asked for it. The JSON object keeps every member the
// printer was built from or was given since; GetJsonObject overwrites only printerId and
// printerModelName.
class CPrinterDevice : public json::IJsonSerializable {
public:
    CPrinterDevice();
    // Parses the text (malformed text raises CTavoException code 1) and reads the fields; the
    // printerId is never read from JSON, and a missing "connectType" reads as 0.
    explicit CPrinterDevice(const std::string& text);

    std::shared_ptr<json::CJsonObject> GetJsonObject() override;
    void InitWithJson() override;

    // Store a copy of the settings (fields copied, JSON object shared with the argument).
    bool SetImgSettings(const CPrintSettings& settings);
    bool SetDocSettings(const CPrintSettings& settings);
    bool SetPrintSettings(const CPrintSettings& settings, bool isImage);
    CPrintSettings GetImgPrintSettings() const { return imgSettings; }
    CPrintSettings GetDocPrintSettings() const { return docSettings; }

    // Replaces the capability by the default one.
    bool CreatePrinterCapability();
    // The capability (made on first use), with "result", "lang" and "printerModelName" set
    // in its object, as compact text.
    std::string AcquirePrinterCapAndConf(const std::string& lang);
    // Null until a capability request or a settings call made it.
    CPrinterCapability* GetCapability() { return m_Capability.get(); }
    // Printers are not stored on this platform.
    bool Save(const std::string& path);

    std::string sourceText;
    std::string printerId;
    std::string printerModelName;
    std::string printerNameOfDriver;
    std::string portName;
    std::string ipAddress;
    std::string macAddress;
    CPrintSettings imgSettings;
    CPrintSettings docSettings;
    int connectType = 3;

private:
    std::unique_ptr<CPrinterCapability> m_Capability;
    std::shared_ptr<json::CJsonObject> m_JsonObject;
};

}  // namespace pelor::sdk::rendering::printer
