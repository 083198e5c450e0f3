// Template packages of the test data and the reset of the document core.
#pragma once

// Template packages of datamanager/tests/data/templates/ and the reset of the document core's
// process-wide state.

#include <gtest/gtest.h>

#include <ctime>
#include <nlohmann/json.hpp>
#include <string>

#include "core/document/CUBODataManager.h"

namespace document_test {

using pelor::ubodatamanager::CUBODataManager;
using Json = nlohmann::json;

// A file of datamanager/tests/data/templates/.
std::string TemplateFile(const std::string& name);

// One layout of a package: folder "card" with layout "card_a" and so on.
struct Package {
    std::string folder;
    std::string layout;
    std::string theme() const { return TemplateFile(folder + "/theme.xml"); }
    std::string exInfo() const { return TemplateFile(folder + "/ThemeExInfo.xml"); }
    std::string svg() const { return TemplateFile(folder + "/" + layout + ".svg"); }
    std::string settings() const { return TemplateFile(folder + "/" + layout + ".settings.xml"); }
    std::string defaults() const {
        return TemplateFile(folder + "/" + layout + ".settings.xml.default.xml");
    }
};

inline const Package kCard{"card", "card_a"};
inline const Package kDisc{"disclabel", "disc_a"};
inline const Package kIdPhoto{"idphoto", "id_a"};
inline const Package kPlastic{"plasticcard", "pc_a"};
inline const Package kStandard{"calendar_standard", "calendar_standard_a"};
inline const Package kMatrix{"calendar_matrix", "calendar_matrix_a"};

// The three texts of one preparation.
struct Prepared {
    std::string svg;
    std::string workSkeleton;
    std::string templateJson;
};

// Prepares the layout with the fixture skeletons; defaults replaces the default settings XML
// when not empty.
Prepared Prepare(const Package& package, const std::string& category,
                 const std::string& defaults = "");

// A work made from the prepared layout ("A4", "portrait", language "en").
std::string CreateWork(const Prepared& prepared, const std::string& category,
                       const std::string& language = "en");

// Local noon of the day.
std::time_t LocalTime(int year, int month, int day);

// The text content of the texts inside the SVG group with the id.
std::string GroupText(const std::string& svg, const std::string& id);

// Resets the document core and the calendar's process-wide state before and after each test.
class DocumentCoreTest : public ::testing::Test {
protected:
    void SetUp() override { Reset(); }
    void TearDown() override { Reset(); }
    static void Reset();
    CUBODataManager& dm() { return CUBODataManager::GetInstance(); }
};

}  // namespace document_test
