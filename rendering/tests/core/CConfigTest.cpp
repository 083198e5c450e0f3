// Tests of CConfig: the configuration given to initSdk, kept for the life of the process.
#include <gtest/gtest.h>

#include "CApplicationContext.h"
#include "config/CConfig.h"
#include "json/CJsonObject.h"
#include "support/TempFolder.h"
#include "util/CFileUtil.h"
#include "util/CTavoException.h"
#include "util/CancelRendering.h"

using pelor::sdk::CConfig;
using pelor::sdk::rendering::CApplicationContext;
using pelor::sdk::rendering::json::CJsonObject;
using pelor::sdk::rendering::util::CancelRendering;
using pelor::sdk::rendering::util::CFileUtil;
using pelor::sdk::rendering::util::CTavoException;

namespace {

// Checks how configured values reach typed reads, how the cancel flag follows a configured file,
// and how single members of a JSON file are changed on disk. The configuration is shared by the
// whole process, so each test that uses it installs its own text instead of relying on what an
// earlier test left. Reads fill a variable that the caller has preset, and the preset survives
// when the value is absent or unusable.
TEST(Config, TypedReadsKeepDefaultsForWhatTheyCannotUse) {
    CConfig& config = CConfig::GetInstance();
    config.SetConfig(
        "{\"disableCleanUpGarbageAPI\":true,\"tavoLogger\":{\"logLevel\":\"3\"},"
        "\"createImage\":{\"sizeLimitDefault\":-1,\"diskFullLimit\":123},"
        "\"printImageRendering\":5}");
    int disable = 0;
    config.GetValue("disableCleanUpGarbageAPI", disable);
    EXPECT_EQ(disable, 0);
    int level = 5;
    config.GetTavoLoggerValue("logLevel", level);
    EXPECT_EQ(level, 3);
    long sizeLimit = 8000000;
    config.GetCreateImageValue("sizeLimitDefault", sizeLimit);
    EXPECT_EQ(sizeLimit, 8000000);
    unsigned long long diskFull = 0;
    config.GetCreateImageValue("diskFullLimit", diskFull);
    EXPECT_EQ(diskFull, 123u);
    // printImageRendering is the number 5 here, not an object, so a read inside that section finds
    // nothing and the preset stays.
    std::string cancel = "unchanged";
    config.GetPrintImageRenderingValue("cancelRenderingFilePath", cancel);
    EXPECT_EQ(cancel, "unchanged");
    bool atTop = false;
    config.SetConfig("{\"flag\":true,\"tavoLogger\":{}}");
    config.GetTavoLoggerValue("flag", atTop);  // section reads never fall back to the top
    EXPECT_FALSE(atTop);
}

TEST(Config, MalformedTextKeepsThePreviousConfiguration) {
    CConfig& config = CConfig::GetInstance();
    config.SetConfig("{\"createImage\":{\"jpegQuality\":77}}");
    EXPECT_THROW(config.SetConfig("{oops"), CTavoException);
    // The preset 90 differs from the configured 77, so reading 77 shows that the old text still
    // answers after the throw.
    int quality = 90;
    config.GetCreateImageValue("jpegQuality", quality);
    EXPECT_EQ(quality, 77);
}

TEST(CancelFlag, FollowsTheConfiguredFile) {
    TempFolder base;
    CApplicationContext::GetInstance().setApplicationBasePath(base.Path());
    CConfig::GetInstance().SetConfig("{}");
    // Nothing configured: no flag, even though the base folder exists.
    EXPECT_FALSE(CancelRendering::cancelRenderingCheck());
    EXPECT_EQ(CancelRendering::cancelRenderingFilePath(), "");

    // The path is worked out again after a new configuration, so the empty answer above does not
    // stick.
    CConfig::GetInstance().SetConfig(
        "{\"printImageRendering\":{\"cancelRenderingFilePath\":\"cancel.flag\"}}");
    EXPECT_EQ(CancelRendering::cancelRenderingFilePath(), base / "cancel.flag");
    EXPECT_FALSE(CancelRendering::cancelRenderingCheck());
    // An empty file is enough, since presence alone counts. The disk is looked at again on each
    // check, so removing the file clears the flag.
    WriteBytes(base / "cancel.flag", "");
    EXPECT_TRUE(CancelRendering::cancelRenderingCheck());
    std::filesystem::remove(base / "cancel.flag");
    EXPECT_FALSE(CancelRendering::cancelRenderingCheck());
    std::filesystem::create_directory(base / "cancel.flag");  // a folder is no flag
    EXPECT_FALSE(CancelRendering::cancelRenderingCheck());
}

TEST(JsonFiles, ReadWriteAndRemove) {
    TempFolder dir;
    const std::string path = dir / "s.json";
    CJsonObject object("{\"keep\":1}");
    EXPECT_FALSE(CFileUtil::ReadJsonFile(path, object));  // missing: created empty
    EXPECT_TRUE(std::filesystem::exists(path));
    WriteBytes(path, "{bad");
    EXPECT_FALSE(CFileUtil::ReadJsonFile(path, object));
    EXPECT_EQ(object.ToJsonString(), "{\"keep\":1}");

    // Writing one member keeps the others. The result is compact with sorted keys, so lang comes
    // before version although it was added later.
    WriteBytes(path, "{\"version\":2}");
    EXPECT_TRUE(CFileUtil::WriteJsonFile(path, "lang", "fr_FR"));
    EXPECT_EQ(ReadBytes(path), "{\"lang\":\"fr_FR\",\"version\":2}");
    std::string value = "unchanged";
    // Here true does not mean that the string was filled: version holds the number 2, and the
    // preset text stays.
    EXPECT_TRUE(CFileUtil::GetKeyValueFromReadJsonFile(path, "version", value));
    EXPECT_EQ(value, "unchanged");
    EXPECT_TRUE(CFileUtil::RemoveKey(path, "version"));
    EXPECT_EQ(ReadBytes(path), "{\"lang\":\"fr_FR\"}");
    WriteBytes(path, "{bad");
    EXPECT_FALSE(CFileUtil::WriteJsonFile(path, "lang", "x"));
    EXPECT_EQ(ReadBytes(path), "{bad");  // a file that cannot be read is not overwritten
}

}  // namespace
