// Template packages of the test data and the reset of the document core.
#include "document/DocumentTestSupport.h"

#include <fstream>
#include <sstream>

#include "core/calendar/QZRDateTimeFormatterCommon.h"
#include "support/XPathRead.h"

namespace document_test {

// Reads template texts from disk, passes them to the shared CUBODataManager, and returns the SVG
// and skeleton texts that it then exposes, for use as input to createWork. Because there is only
// one manager, its locale, holidays, font and clock carry over from test to test until Reset puts
// them back. A file that cannot be opened gives an empty string here, with no error.
std::string TemplateFile(const std::string& name) {
    std::ifstream in(std::string(UBO_DM_TEST_DATA) + "/templates/" + name, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

Prepared Prepare(const Package& package, const std::string& category, const std::string& defaults) {
    CUBODataManager& dm = CUBODataManager::GetInstance();
    dm.prepareTemplate(category, "Sub", "T1", package.theme(), package.settings(),
                       defaults.empty() ? package.defaults() : defaults, package.svg(),
                       TemplateFile("work_template_info_skeleton.json"),
                       TemplateFile("work_info_skeleton.json"));
    // Filled by position: the work skeleton comes before the template JSON, as in Prepared.
    return {dm.getTemplateSVG(), dm.getWorkSkelton(), dm.getTemplateSkelton()};
}

std::string CreateWork(const Prepared& prepared, const std::string& category,
                       const std::string& language) {
    return CUBODataManager::GetInstance().createWork(
        category, "Sub2", "ignored", "W-1", "portrait", "A4", language,
        TemplateFile("default_font_size.xml"), "", prepared.svg, prepared.templateJson,
        prepared.workSkeleton);
}

std::time_t LocalTime(int year, int month, int day) {
    std::tm date{};
    date.tm_year = year - 1900;
    date.tm_mon = month - 1;
    date.tm_mday = day;
    date.tm_hour = 12;
    // With -1, mktime itself decides whether daylight saving applies on that day.
    date.tm_isdst = -1;
    return std::mktime(&date);
}

std::string GroupText(const std::string& svg, const std::string& id) {
    std::string text;
    // The id goes between single quotes, so it must not contain one; the pieces are joined without
    // a separator.
    for (const std::string& part : ubo_test::XPathValues(svg, "//s:g[@id='" + id + "']//s:text")) {
        text += part;
    }
    return text;
}

void DocumentCoreTest::Reset() {
    CUBODataManager& dm = CUBODataManager::GetInstance();
    dm.setLocale("en_US");
    dm.setHolidays(R"({"userHolidays":[]})");
    dm.setDefaultFont("");
    dm.setClock({});
    pelor::ubodatamanager::QZRDateTimeFormatterCommon::gengoJsons.clear();
}

}  // namespace document_test
