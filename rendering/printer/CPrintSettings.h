// The print settings a printer keeps for images or documents and a job copies.
#pragma once

#include <memory>
#include <string>

#include "json/IJsonSerializable.h"

namespace pelor::sdk::rendering::printer {

// The print settings a printer keeps for images or documents and a job copies. A copy copies
// the fields and shares the JSON object, so the members of the request the settings were read
// from travel with them.
class CPrintSettings : public json::IJsonSerializable {
public:
    CPrintSettings();
    // Parses the text (malformed text raises CTavoException code 1) and reads the fields.
    explicit CPrintSettings(const std::string& text);

    std::shared_ptr<json::CJsonObject> GetJsonObject() override;
    void InitWithJson() override;

    int size = -1;
    int media = -1;
    int colorMode = -1;
    int duplex = -1;
    int borderless = -1;
    int copies = 0;                       // 0: no copies were set
    std::string lastUsedPrinterFilePath;  // never serialised

private:
    std::shared_ptr<json::CJsonObject> m_JsonObject;
};

}  // namespace pelor::sdk::rendering::printer
