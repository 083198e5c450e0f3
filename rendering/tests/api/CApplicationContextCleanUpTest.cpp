// Tests of CApplicationContextCleanUp.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <mutex>
#include <thread>

#include "CApplicationContext.h"
#include "CTavoController.h"
#include "imageprocessing/CIBWrapper.h"
#include "imageprocessing/IBHandler.h"
#include "json/CJsonObject.h"
#include "support/TempFolder.h"

using pelor::sdk::rendering::CApplicationContext;
using pelor::sdk::rendering::CTavoController;
using pelor::sdk::rendering::json::CJsonObject;
namespace fs = std::filesystem;
namespace ip = pelor::sdk::rendering::imageprocessing;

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

// A photo registered with the engine keeps its files until it is released.
TEST_F(CleanUpTest, RegisteredPhotosKeepTheirFiles) {
    const std::string id = "0f8fad5b-d9cb-469f-a165-70867728950e";
    const std::string raw = base / ("image/" + id + "_orig.tmp");
    WriteBytes(raw, std::string(64 * 48 * 3, '\x40'));
    ASSERT_TRUE(ip::ibhSetup(id, 64, 48, raw, base / ("image/" + id + ".bmp"),
                             base / ("image/" + id + ".jpg"), 0, nullptr, 3, 90));
    for (const std::string& f : {"image/" + id + "_orig.tmp", "image/" + id + ".bmp",
                                 "svgs/" + id + ".jpg", std::string("image/other.jpg")})
        Touch(f);
    auto& context = CApplicationContext::GetInstance();
    context.cleanDirectories(CApplicationContext::CLEANUP_ALL);
    EXPECT_TRUE(Has("image/" + id + "_orig.tmp"));
    EXPECT_TRUE(Has("image/" + id + ".bmp"));
    EXPECT_TRUE(Has("svgs/" + id + ".jpg"));
    EXPECT_FALSE(Has("image/other.jpg"));

    ip::ibhFreeAllMemory();
    context.cleanDirectories(CApplicationContext::CLEANUP_ALL);
    EXPECT_FALSE(Has("image/" + id + "_orig.tmp"));
    EXPECT_FALSE(Has("svgs/" + id + ".jpg"));
}

// An import writes its files before its photo is registered (the working file) and after (the
// thumbnail): while it is under way, a pass spares them too.
TEST_F(CleanUpTest, AnImportUnderWayKeepsItsFiles) {
    const std::string id = "7c9e6679-7425-40de-944b-e07fc1f90ae7";
    const std::string files[] = {"image/" + id + "_orig.tmp", "image/" + id + "_orig.tmp.part1",
                                 "svgs/" + id + ".jpg", "image/asis_" + id + ".png"};
    auto& context = CApplicationContext::GetInstance();
    {
        const ip::CIBWrapper::ImportInProgress importing(id);
        for (const std::string& f : files) Touch(f);
        context.cleanDirectories(CApplicationContext::CLEANUP_ALL);
        for (const std::string& f : files) EXPECT_TRUE(Has(f)) << f;
    }
    context.cleanDirectories(CApplicationContext::CLEANUP_ALL);
    for (const std::string& f : files) EXPECT_FALSE(Has(f)) << f;
}

// Requests during a pass wait for it, and only the latest of them runs afterwards: with the
// engine lock held the first pass (keeping working files) cannot finish; a request to clean
// everything and then one to keep working files arrive meanwhile.
TEST_F(CleanUpTest, PassesNeverOverlapAndTheLatestRequestRunsNext) {
    auto& context = CApplicationContext::GetInstance();
    Touch("image/b_orig.tmp");
    {
        std::unique_lock<std::mutex> engine(ip::g_imgProcessMutex);
        context.CleanUp(CApplicationContext::CLEANUP_KEEP_WORKING_FILES);
        // Lets the pass list the folders and reach the lock (were it later, it would delete
        // the file below itself, and the test could only pass wrongly, never fail wrongly).
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        context.CleanUp(static_cast<CApplicationContext::CLEANUP_MODE>(2));
        context.CleanUp(CApplicationContext::CLEANUP_KEEP_WORKING_FILES);
        // Newer than the first pass, so only a later pass deletes it.
        WriteBytes(base / "image/late.jpg", "x");
    }
    for (int i = 0; i < 1000 && Has("image/late.jpg"); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_FALSE(Has("image/late.jpg")) << "no pass ran after the first";
    // A pass of the clean-everything request, run alongside or after, would delete this.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_TRUE(Has("image/b_orig.tmp"));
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

}  // namespace
