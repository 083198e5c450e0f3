#pragma once

#include <string>

#include "json/CJsonObject.h"

namespace pelor::sdk::rendering::printer {

// One printer as the job and settings calls see it: identity, connection and the image and
// document print settings that new jobs copy.
struct CPrinterDevice {
    std::string printerId;
    std::string printerModelName;
    std::string printerNameOfDriver;
    std::string ipAddress;
    int connectType = 0;
    json::CJsonObject imgSettings;
    json::CJsonObject docSettings;
};

}  // namespace pelor::sdk::rendering::printer
