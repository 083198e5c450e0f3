// What a printer offers: its lists of codes and the printable areas of its papers.
#include "printer/CPrinterCapability.h"

#include <string>
#include <utility>

#include "json/CJsonKeyConstants.h"

namespace pelor::sdk::rendering::printer {

using json::CJsonObject;
using Cap = json::CJsonKeyConstants::CKeyOfPrinterCapability;

namespace {

// The one paper of the default capability: 210 x 297 mm (4800 dots plus 3.40 mm on each side
// make the 210 mm).
constexpr WOBK_PAPERSIZEINFO kDefaultPaper = {4,
                                              4,
                                              4800,
                                              6826,
                                              5092,
                                              7181,
                                              4800,
                                              6779,
                                              0,
                                              {300, 340, 500, 340},
                                              {-200, -280, -500, -280},
                                              {500, 340, 500, 340},
                                              {1, 2, 3, -1, -1, -1, -1}};

// Copies the numbers without conversion: sizes stay in dots and margins in hundredths of a
// millimetre. The margins are written top, bottom, left, right, while the struct stores top, left,
// bottom, right, so they are picked by name. The default paper's border area gives 4800, 6826,
// 300, 500, 340, 340.
CJsonObject AreaObject(int32_t width, int32_t height, const WOBK_MARGIN& margin) {
    CJsonObject area;
    area.SetIntValue(Cap::m_PrintableArea_width, width);
    area.SetIntValue(Cap::m_PrintableArea_height, height);
    area.SetIntValue(Cap::m_PrintableArea_marginTop, margin.top);
    area.SetIntValue(Cap::m_PrintableArea_marginBottom, margin.bottom);
    area.SetIntValue(Cap::m_PrintableArea_marginLeft, margin.left);
    area.SetIntValue(Cap::m_PrintableArea_marginRight, margin.right);
    return area;
}

}  // namespace

// The paper put in here has id 4, the same code as the single entry of the default sizeList; the
// two need to change together.
CPrinterCapability::CPrinterCapability()
    : printableAreas{kDefaultPaper}, m_JsonObject(std::make_shared<CJsonObject>()) {}

// Rebuilds the lists and areas from the public vectors at each call, so changes to them show up in
// the next reply. The object itself is kept and shared with the caller, so members a caller adds,
// such as the result and language of a capability reply, remain in it.
std::shared_ptr<CJsonObject> CPrinterCapability::GetJsonObject() {
    const std::pair<const char*, const std::vector<int32_t>*> lists[] = {
        {Cap::m_SizeList, &sizeList},
        {Cap::m_MediaList, &mediaList},
        {Cap::m_ColorModeList, &colorModeList},
        {Cap::m_DuplexList, &duplexList},
        {Cap::m_BorderlessList, &borderlessList},
        {Cap::m_PrintQualityList, &printQualityList},
        {Cap::m_InputbinidList, &inputbinidList},
        {Cap::m_PapergapList, &papergapList},
        {Cap::m_LoadmediaList, &loadmediaList},
        {Cap::m_MultiTrayTypeList, &multiTrayTypeList},
        {Cap::m_MultiTrayObjPosList, &multiTrayObjPosList},
    };
    CJsonObject support;
    for (const auto& [key, list] : lists) {
        m_JsonObject->SetIntArrayValue(key, *list);
        // Support is derived from the list, not stored: the default duplexList is empty and gives
        // false, while borderlessList with 1 and 2 gives true.
        support.SetStringValue(key, !list->empty());
    }
    m_JsonObject->SetObjectValue(Cap::m_SupportInfo, support);

    CJsonObject border, borderless, duplex;
    // Each paper adds one entry to each of the three objects, keyed by its id as decimal text, "4"
    // for the default paper. Ids must differ, or papers would compete for one key. The duplex area
    // is written even when duplexList is empty.
    for (const auto& paper : printableAreas) {
        const std::string id = std::to_string(paper.paperSizeId);
        border.SetObjectValue(
            id, AreaObject(paper.borderWidth, paper.borderHeight, paper.borderMargin));
        // Negative margins go with an area larger than the paper: 210 mm plus 2.80 mm on both
        // sides is 215.6 mm, or about 5092 dots.
        borderless.SetObjectValue(
            id, AreaObject(paper.borderlessWidth, paper.borderlessHeight, paper.borderlessMargin));
        duplex.SetObjectValue(
            id, AreaObject(paper.duplexWidth, paper.duplexHeight, paper.duplexMargin));
    }
    CJsonObject area;
    area.SetObjectValue(Cap::m_PrintableArea_border, border);
    area.SetObjectValue(Cap::m_PrintableArea_borderless, borderless);
    area.SetObjectValue(Cap::m_PrintableArea_duplex, duplex);
    m_JsonObject->SetObjectValue(Cap::m_PrintableArea, area);
    return m_JsonObject;
}

}  // namespace pelor::sdk::rendering::printer
