#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <mutex>
#include <thread>

#include "CApplicationContext.h"
#include "CTavoController.h"
#include "imageprocessing/CIBWrapper.h"
#include "json/CJsonObject.h"
#include "support/TempFolder.h"

using pelor::sdk::rendering::CApplicationContext;
using pelor::sdk::rendering::CTavoController;
using pelor::sdk::rendering::json::CJsonObject;
namespace fs = std::filesystem;

namespace {

class CleanUpTest : public ::testing::Test {
protected:
    void SetUp() override {
        CApplicationContext::GetInstance().setApplicationBasePath(base.Path());
        fs::create_directories(base / "image");
        fs::create_directories(base / "svgs");
    }
    void Touch(const std::string& relative) {
        fs::create_directories(fs::path(base / relative).parent_path());
        WriteBytes(base / relative, "x");
        // Files of the photos at hand are older than the pass that cleans them.
        fs::last_write_time(base / relative,
                            fs::file_time_type::clock::now() - std::chrono::minutes(5));
    }
    void KeepList(const std::string& layout, const std::string& text) {
        fs::create_directories(base / ("svgs/" + layout));
        WriteBytes(base / ("svgs/" + layout + "/image_id_list.txt"), text);
    }
    bool Has(const std::string& relative) { return fs::exists(base / relative); }

    TempFolder base;
};

struct KeepCase {
    const char* keepList;  // nullptr: no layout at all
    int mode;
    std::vector<const char*> kept;
    std::vector<const char*> deleted;
};

TEST_F(CleanUpTest, KeepListsAndModes) {
    const KeepCase cases[] = {
        {"a,b", 0, {"image/a.jpg", "image/b_orig.tmp"}, {"image/d.bmp"}},
        {nullptr, 0, {}, {"image/a.jpg", "image/b_orig.tmp", "image/d.bmp"}},
        {nullptr, 1, {"image/b_orig.tmp"}, {"image/a.jpg", "image/d.bmp"}},
        // A trailing comma or blank lines add no entry that keeps everything.
        {"a,", 0, {"image/a.jpg"}, {"image/b_orig.tmp", "image/d.bmp"}},
        // One id per line keeps each of them.
        {"a\nb\n", 0, {"image/a.jpg", "image/b_orig.tmp"}, {"image/d.bmp"}},
        {" a , d ", 0, {"image/a.jpg", "image/d.bmp"}, {"image/b_orig.tmp"}},
        // Mode 2 cleans like mode 0.
        {nullptr, 2, {}, {"image/b_orig.tmp"}},
    };
    for (const auto& c : cases) {
        fs::remove_all(base / "svgs");
        fs::create_directories(base / "svgs");
        for (const char* f : {"image/a.jpg", "image/b_orig.tmp", "image/d.bmp"}) Touch(f);
        if (c.keepList) KeepList("layout1", c.keepList);
        CApplicationContext::GetInstance().cleanDirectories(
            static_cast<CApplicationContext::CLEANUP_MODE>(c.mode));
        for (const char* f : c.kept)
            EXPECT_TRUE(Has(f)) << f << " list " << (c.keepList ? c.keepList : "-");
        for (const char* f : c.deleted)
            EXPECT_FALSE(Has(f)) << f << " list " << (c.keepList ? c.keepList : "-");
    }
}

TEST_F(CleanUpTest, IdsMatchWholeNamesOnly) {
    for (const char* f : {"image/1.jpg", "image/10.jpg", "image/1_orig.tmp", "image/x1.jpg",
                          "svgs/1.jpg", "svgs/11.jpg"})
        Touch(f);
    KeepList("layout", "1");
    CApplicationContext::GetInstance().cleanDirectories(CApplicationContext::CLEANUP_ALL);
    EXPECT_TRUE(Has("image/1.jpg"));
    EXPECT_TRUE(Has("image/1_orig.tmp"));
    EXPECT_TRUE(Has("svgs/1.jpg"));
    EXPECT_FALSE(Has("image/10.jpg"));
    EXPECT_FALSE(Has("image/x1.jpg"));
    EXPECT_FALSE(Has("svgs/11.jpg"));
}

TEST_F(CleanUpTest, FoldersAsIsPhotosAndNewFiles) {
    Touch("image/sub/inner.jpg");
    Touch("image/asis_k.bmp");
    Touch("svgs/asis_k.jpg");
    fs::create_directories(base / "svgs/emptylayout");
    // Written after the pass began (stamped ahead, as the pass cannot be paused between its
    // start and its listing): work in progress.
    WriteBytes(base / "image/fresh.jpg", "new");
    fs::last_write_time(base / "image/fresh.jpg",
                        fs::file_time_type::clock::now() + std::chrono::minutes(1));
    CApplicationContext::GetInstance().cleanDirectories(
        CApplicationContext::CLEANUP_KEEP_WORKING_FILES);
    EXPECT_FALSE(Has("image/sub"));
    EXPECT_TRUE(Has("image/asis_k.bmp"));
    EXPECT_FALSE(Has("svgs/asis_k.jpg"));
    EXPECT_TRUE(Has("svgs/emptylayout"));
    EXPECT_TRUE(Has("svgs/emptylayout/image_id_list.txt"));  // made empty, adds nothing
    EXPECT_TRUE(Has("image/fresh.jpg"));
}

TEST(KeepList, Parsing) {
    using V = std::vector<std::string>;
    EXPECT_EQ(CApplicationContext::ParseKeepList("a,b"), (V{"a", "b"}));
    EXPECT_EQ(CApplicationContext::ParseKeepList("a,\n,b,,"), (V{"a", "b"}));
    EXPECT_EQ(CApplicationContext::ParseKeepList(" , \n"), V{});
    EXPECT_TRUE(CApplicationContext::BelongsToId("abc.jpg", "abc"));
    EXPECT_TRUE(CApplicationContext::BelongsToId("abc", "abc"));
    EXPECT_FALSE(CApplicationContext::BelongsToId("abcd.jpg", "abc"));
    EXPECT_FALSE(CApplicationContext::BelongsToId("abc.jpg", ""));
}

struct VersionCase {
    const char* stored;  // settings.json content, nullptr for none
    int configured;
    bool printerRemoved;
    const char* after;
};

TEST(Settings, VersionRule) {
    const VersionCase cases[] = {
        {"{\"version\":2,\"lang\":\"fr_FR\"}", 3, true, "{\"lang\":\"fr_FR\",\"version\":3}"},
        {"{\"version\":2,\"lang\":\"fr_FR\"}", 2, false, "{\"version\":2,\"lang\":\"fr_FR\"}"},
        {"{\"version\":2,\"lang\":\"fr_FR\"}", 0, false, "{\"version\":2,\"lang\":\"fr_FR\"}"},
        {"{broken", 1, true, "{\"version\":1}"},
        {nullptr, 0, false, ""},
    };
    for (const auto& c : cases) {
        TempFolder base;
        CApplicationContext::GetInstance().setApplicationBasePath(base.Path());
        fs::create_directories(base / "settings/printer");
        WriteBytes(base / "settings/printer/printer_last_used.json", "{}");
        if (c.stored) WriteBytes(base / "settings/settings.json", c.stored);
        CApplicationContext::GetInstance().cleanSettings(c.configured);
        EXPECT_EQ(fs::exists(base / "settings/printer"), !c.printerRemoved) << c.configured;
        EXPECT_EQ(ReadBytes(base / "settings/settings.json"), c.after) << c.configured;
    }
}

// The first pass holds the ready gate shut: image calls are refused until it ends, while
// getShrinkImages is carried out.
TEST(ReadyGate, ImageCallsWaitForTheFirstPass) {
    TempFolder base;
    CTavoController& controller = CTavoController::GetInstance();
    std::unique_lock<std::mutex> engine(pelor::sdk::rendering::imageprocessing::g_imgProcessMutex);
    ASSERT_TRUE(controller.InitSdk("{\"basePath\":\"" + base.Path() +
                                   "\",\"tavoLogger\":{\"logChannels\":0}}"));
    EXPECT_FALSE(CApplicationContext::GetInstance().IsReady());
    const std::string request = "{\"url\":\"/x.jpg\",\"shortSize\":100,\"print-image-id\":\"a\"}";
    for (const std::string& reply :
         {controller.CreateImage(request), controller.ImageProcessingExecNormal(request),
          controller.SetSepiaTransParam(request), controller.ImageProcessingExecFinal("a")}) {
        EXPECT_EQ(CJsonObject(reply).GetJson()["code"], 2001) << reply;
    }
    EXPECT_NE(CJsonObject(controller.GetShrinkImages("{}")).GetJson()["code"], 2001);
    engine.unlock();
    for (int i = 0; i < 500 && !CApplicationContext::GetInstance().IsReady(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_TRUE(CApplicationContext::GetInstance().IsReady());
    EXPECT_NE(CJsonObject(controller.CreateImage(request)).GetJson()["code"], 2001);
}

}  // namespace
