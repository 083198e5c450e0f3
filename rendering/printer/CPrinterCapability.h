// What a printer offers: its lists of codes and the printable areas of its papers.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "json/IJsonSerializable.h"

namespace pelor::sdk::rendering::printer {

// Margins in hundredths of a millimetre, measured inward from the paper edge (negative: the
// printed area reaches beyond it).
struct WOBK_MARGIN {
    int32_t top;
    int32_t left;
    int32_t bottom;
    int32_t right;
};

// The printable area of one paper size for the three kinds of printing; widths and heights are
// dots at 600 dots per inch.
struct WOBK_PAPERSIZEINFO {
    int16_t leading;
    uint16_t paperSizeId;
    int32_t borderWidth;
    int32_t borderHeight;
    int32_t borderlessWidth;
    int32_t borderlessHeight;
    int32_t duplexWidth;
    int32_t duplexHeight;
    int16_t reserved;
    WOBK_MARGIN borderMargin;
    WOBK_MARGIN borderlessMargin;
    WOBK_MARGIN duplexMargin;
    int16_t trailing[7];
};

// What a printer offers: eleven lists of codes and the printable areas of its papers. The
// default capability is the one every printer that can be asked answers.
class CPrinterCapability : public json::IJsonSerializable {
public:
    CPrinterCapability();

    std::shared_ptr<json::CJsonObject> GetJsonObject() override;
    void InitWithJson() override {}  // a capability is never read from JSON

    std::vector<int32_t> sizeList{4};
    std::vector<int32_t> mediaList{1};
    std::vector<int32_t> colorModeList{1};
    std::vector<int32_t> duplexList;
    std::vector<int32_t> borderlessList{1, 2};
    std::vector<int32_t> printQualityList{1};
    std::vector<int32_t> inputbinidList{2};
    std::vector<int32_t> papergapList{1};
    std::vector<int32_t> loadmediaList{1};
    std::vector<int32_t> multiTrayTypeList;
    std::vector<int32_t> multiTrayObjPosList;
    std::vector<WOBK_PAPERSIZEINFO> printableAreas;

private:
    std::shared_ptr<json::CJsonObject> m_JsonObject;
};

}  // namespace pelor::sdk::rendering::printer
