// The order in which the store makes its files durable: every file that a record names (the
// preset version, an answered image record, a saved work, a finished download) is flushed,
// renamed into place and its folder flushed before the record is written; a flush that fails
// records nothing and fails the operation.
#include <gtest/gtest.h>

#include <filesystem>
#include <future>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <vector>

#include "api/UBODesktopTemplates.h"
#include "base/preferences/UboPreferences.h"
#include "capi/PresetTree.h"
#include "platform/AnalyticsBackend.h"
#include "platform/Dispatch.h"
#include "platform/HttpSession.h"
#include "store/UboDataManager.h"
#include "support/HeicWriter.h"
#include "support/LoopbackServers.h"
#include "support/RecordingFileSync.h"
#include "support/StoreEnvironment.h"
#include "support/TemplateImageWriters.h"

// libx265, used only by the tests to make HEIC files, keeps one encoder block for the process.
extern "C" __attribute__((visibility("default"))) const char* __lsan_default_suppressions() {
    return "leak:libx265.so\n";
}

namespace {

using pelor::ubodatamanager::UboDataManager;
using pelor::ubodatamanager::UboPreferences;
namespace fs = std::filesystem;
namespace platform = pelor::ubodatamanager::platform;
using Json = nlohmann::json;
using dm_test::DurableAt;
using dm_test::RecordingFileSync;
using dm_test::RenamedAt;
using Kind = RecordingFileSync::Kind;
using Events = std::vector<RecordingFileSync::Event>;

// The index of the last flush of folder, or -1.
long FolderFlushedAt(const Events& events, const std::string& folder) {
    for (long i = static_cast<long>(events.size()) - 1; i >= 0; --i) {
        if (events[i].kind == Kind::SyncFolder && events[i].path == folder) return i;
    }
    return -1;
}

// Every file below folder is durable before the record (an event index), and every folder from
// folder down is flushed, with its parent, before the record too.
void ExpectDurableBefore(const Events& events, const std::string& folder, long record) {
    ASSERT_GE(record, 0);
    std::size_t files = 0;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        const std::string path = entry.path().string();
        if (entry.is_directory()) {
            const long at = FolderFlushedAt(events, path);
            const long parentAt = FolderFlushedAt(events, entry.path().parent_path().string());
            EXPECT_GE(at, 0) << path;
            EXPECT_LT(at, record) << path;
            EXPECT_GE(parentAt, 0) << path;
            EXPECT_LT(parentAt, record) << path;
            continue;
        }
        ++files;
        const long at = DurableAt(events, path);
        EXPECT_GE(at, 0) << path;
        EXPECT_LT(at, record) << path;
    }
    EXPECT_GT(files, 0u) << folder;
}

std::string StoreConfig(const std::string& root) {
    return Json{
        {"appBasePath", root + "/app"}, {"applicationName", "DmTest"}, {"presetVersion", "3"}}
        .dump();
}

class StoreDurabilityTest : public ::testing::Test {
protected:
    StoreDurabilityTest() : m_Env("{}") {
        pelor::ubodatamanager::UBOConfig::sharedInstance().initialize(StoreConfig(Root()));
        Store().setupDirectory();
    }
    std::string Root() const { return m_Env.Root().Path(); }
    UboDataManager& Store() { return UboDataManager::sharedManager(); }
    std::string PreferencesFile() const {
        return UboPreferences::preferencesFolder() + "/preferences.json";
    }
    // Two packages (one with two layouts), a stamp and a frame.
    void WritePresets() {
        const std::string res = capi_test::WriteResourceFolder(Root());
        capi_test::WriteText(res + "/templates_preset/template-preset-list.json", "{}");
        capi_test::WritePackage(res, "Card", "cardA.mig", "card", "card_a", {"A_1.qzr", "A_2.qzr"});
        capi_test::WritePackage(res, "Poster", "poster.mig", "card", "card_a", {"P.qzr"});
        capi_test::WriteImage(res + "/templates_preset/stamps/s.png", capi_test::Png(4, 4));
        capi_test::WriteImage(res + "/templates_preset/frames/f_1.png", capi_test::Png(4, 4));
    }
    // Three photos of the host: a JPEG, a PNG and a HEIC.
    std::vector<std::string> WritePhotos() {
        const std::string folder = m_Env.Root().Path("photos");
        fs::create_directories(folder);
        ubo_test::writeFileBytes(folder + "/a.jpg",
                                 ubo_test::encodeJpeg(16, 8, 3, [](int x, int y, uint16_t* s) {
                                     s[0] = x, s[1] = y, s[2] = 9;
                                 }));
        ubo_test::writeFileBytes(folder + "/b.PNG", capi_test::Png(5, 7));
        dm_test::HeicFixture heic;
        heic.width = 32;
        heic.height = 16;
        heic.rgb.assign(32 * 16 * 3, 100);
        EXPECT_TRUE(dm_test::WriteHeic(folder + "/c.heic", heic));
        return {folder + "/a.jpg", folder + "/b.PNG", folder + "/c.heic"};
    }

    dm_test::StoreEnvironment m_Env;
};

TEST_F(StoreDurabilityTest, ThePresetVersionIsWrittenAfterEveryInstalledFileAndFolder) {
    WritePresets();
    RecordingFileSync sync;
    ASSERT_TRUE(Store().beforeLoadPreset());
    Store().loadPreset();
    const Events events = sync.Events();
    EXPECT_EQ(UboPreferences::sharedManager().getPreferences("lastPresetVersion"), "3");
    const long record = RenamedAt(events, PreferencesFile());
    ExpectDurableBefore(events, UboDataManager::templateRootPath(), record);
    EXPECT_LT(FolderFlushedAt(events, UboDataManager::appDataPath()), record);
    EXPECT_TRUE(fs::exists(UboDataManager::templateDirectoryPath("cardA") +
                           "/template/qzr/A_2.qzr.template.json"));
}

TEST_F(StoreDurabilityTest, ImageRecordsAreAnsweredOnlyForPhotosOnDisk) {
    const std::vector<std::string> photos = WritePhotos();
    const std::string workId = "W";
    RecordingFileSync sync;
    // The work's folders are on disk from its creation on: photos flush only their own folder.
    Store().createWorkDirectory(workId);
    const Events created = sync.Events();
    EXPECT_GE(FolderFlushedAt(created, UboDataManager::workDirectoryPath(workId)), 0);
    EXPECT_GE(FolderFlushedAt(created, UboDataManager::workRootPath()), 0);
    const std::string answer = Store().registImages(workId, photos, nullptr);
    const Events events = sync.Events();
    const Json reply = Json::parse(answer, nullptr, false);
    ASSERT_TRUE(reply.is_object() && reply["data"].is_array()) << answer;
    ASSERT_EQ(reply["data"].size(), 3u);
    std::set<std::string> named;
    for (const Json& record : reply["data"]) {
        const std::string path = record["path"].get<std::string>();
        named.insert(path);
        EXPECT_GE(DurableAt(events, path), 0) << path;
    }
    const std::string pictures = UboDataManager::picturesInWorkDirectoryPath(workId);
    std::set<std::string> present;
    for (const auto& entry : fs::directory_iterator(pictures))
        present.insert(entry.path().string());
    EXPECT_EQ(present, named);
}

TEST_F(StoreDurabilityTest, APageImageIsInPlaceBeforeTheSavedWorkNamesIt) {
    const std::string workId = "W";
    Store().createWorkDirectory(workId);
    const std::string page = m_Env.Root().Path("page.jpg");
    capi_test::WriteText(page, "the new page");
    const std::string thumbnail =
        UboDataManager::thumbnailInWorkDirectoryPath(workId) + "/WorkPage001.jpg";
    capi_test::WriteText(thumbnail, "the old page");
    RecordingFileSync sync;
    ASSERT_EQ(Store().saveWork(workId, R"({"workId":"W"})", page), "{}");
    const Events events = sync.Events();
    const std::string work = UboDataManager::workDirectoryPath(workId) + "/work-info.json";
    const long pageAt = DurableAt(events, thumbnail);
    EXPECT_GE(pageAt, 0);
    EXPECT_LT(pageAt, RenamedAt(events, work));
    EXPECT_GE(DurableAt(events, work), 0);
    EXPECT_EQ(capi_test::ReadText(thumbnail), "the new page");
    // A page image that cannot be copied or flushed takes the old one away; the save stands.
    sync.FailWhere([](const auto& event) {
        return event.kind == Kind::SyncFile &&
               event.path.find("WorkPage001.jpg") != std::string::npos;
    });
    ASSERT_EQ(Store().saveWork(workId, R"({"workId":"W","v":2})", page), "{}");
    EXPECT_FALSE(fs::exists(thumbnail));
    EXPECT_NE(capi_test::ReadText(work).find("\"v\":2"), std::string::npos);
    capi_test::WriteText(thumbnail, "the old page");
    sync.FailWhere(nullptr);
    ASSERT_EQ(Store().saveWork(workId, R"({"workId":"W","v":3})", m_Env.Root().Path("none.jpg")),
              "{}");
    EXPECT_FALSE(fs::exists(thumbnail));
    EXPECT_TRUE(fs::is_empty(UboDataManager::thumbnailInWorkDirectoryPath(workId)));
}

// A decoded template image handed to the host is on disk when the command answers.
TEST_F(StoreDurabilityTest, ADecodedTemplateImageIsOnDiskWhenAnswered) {
    const ubo_test::Bytes payload = capi_test::Png(6, 5);
    const std::string container = m_Env.Root().Path("view.vux");
    ubo_test::writeFileBytes(container, ubo_test::makeVuxContainer(2, 64, payload));
    const std::string url = m_Env.Root().Path("decoded.png");
    RecordingFileSync sync;
    const std::string request =
        Json{{"printImgList", {{{"path", container}, {"url", url}}}}}.dump();
    ASSERT_EQ(pelor::ubodatamanager::commands::decodeTemplateImages(request), "{}");
    EXPECT_GE(DurableAt(sync.Events(), url), 0);
    EXPECT_EQ(ubo_test::readFileBytes(url), payload);
}

// Each analytics record is on disk once it is queued.
TEST_F(StoreDurabilityTest, EveryQueuedAnalyticsRecordIsFlushed) {
    platform::IAnalyticsServiceManager& analytics = platform::AnalyticsServiceManager();
    const std::string folder = UboDataManager::gaCachePath();
    analytics.setCustomCachesDir(folder);
    analytics.setOptOut(false);
    analytics.setAgreement(true);
    RecordingFileSync sync;
    const auto tracker = analytics.newTracker("secret", "G-1", std::nullopt, false);
    tracker->send(platform::AnalyticsScreenViewBuilder("Home", "/home").build(), {});
    tracker->send(platform::AnalyticsScreenViewBuilder("Edit", "/edit").build(), {});
    const Events events = sync.Events();
    // The back end's defaults again, for the other tests of this process.
    analytics.setAgreement(false);
    analytics.setCustomCachesDir("");
    const std::string queue = folder + "/" + platform::kAnalyticsQueueFileName;
    std::size_t flushes = 0;
    for (const auto& event : events) {
        flushes += event.kind == Kind::SyncFileData && event.path == queue;
    }
    EXPECT_EQ(flushes, 2u);
    EXPECT_EQ(dm_test::Lines(capi_test::ReadText(queue)).size(), 2u);
}

// A completion that reports the download and the events recorded by then.
struct Download {
    std::optional<platform::HttpError> error;
    Events events;
};

Download RunDownload(RecordingFileSync& sync, const std::string& url,
                     const std::string& destination) {
    auto delivery = std::make_shared<platform::SerialQueue>("test.download");
    platform::HttpSession session({}, delivery);
    platform::HttpRequest request;
    request.url = url;
    request.downloadPath = destination;
    std::promise<Download> done;
    session.start(std::move(request), nullptr,
                  [&](const std::shared_ptr<platform::HttpTask>&, platform::HttpResult result) {
                      done.set_value({result.error, sync.Events()});
                  });
    return done.get_future().get();
}

TEST_F(StoreDurabilityTest, AFinishedDownloadIsOnDiskBeforeItIsReported) {
    dm_test::LoopbackHttpServer server;
    const std::string body(300000, 'd');
    server.server().Get("/file", [&](const httplib::Request&, httplib::Response& response) {
        response.set_content(body, "application/octet-stream");
    });
    server.Start();
    const std::string destination = UboDataManager::temporaryPath() + "/file.zip";
    {
        RecordingFileSync sync;
        const Download download = RunDownload(sync, server.Url("/file"), destination);
        ASSERT_FALSE(download.error) << download.error->description;
        EXPECT_GE(DurableAt(download.events, destination), 0);
        EXPECT_EQ(capi_test::ReadText(destination), body);
    }
    // A flush that fails reports the download as failed and leaves nothing.
    fs::remove(destination);
    RecordingFileSync sync;
    sync.FailWhere([](const auto& event) { return event.kind == Kind::SyncFile; });
    const Download failed = RunDownload(sync, server.Url("/file"), destination);
    ASSERT_TRUE(failed.error);
    EXPECT_EQ(failed.error->code, platform::kURLErrorCannotWriteToFile);
    std::size_t files = 0;
    for (const auto& entry : fs::directory_iterator(UboDataManager::temporaryPath())) {
        files += entry.is_regular_file();
    }
    EXPECT_EQ(files, 0u);
}

// Whether an event is a flush of a file below folder.
RecordingFileSync::FailWhen FlushBelow(const std::string& folder) {
    return [folder](const RecordingFileSync::Event& event) {
        return event.kind == Kind::SyncFile && event.path.rfind(folder + "/", 0) == 0;
    };
}

TEST_F(StoreDurabilityTest, AFailedFlushRecordsNothingAndFailsTheOperation) {
    WritePresets();
    const std::vector<std::string> photos = WritePhotos();
    const std::string workId = "W";
    Store().createWorkDirectory(workId);
    RecordingFileSync sync;
    // One package file that cannot be flushed keeps the version unrecorded.
    sync.FailWhere(FlushBelow(UboDataManager::templateDirectoryPath("poster")));
    ASSERT_TRUE(Store().beforeLoadPreset());
    Store().loadPreset();
    EXPECT_EQ(RenamedAt(sync.Events(), PreferencesFile()), -1);
    EXPECT_EQ(UboPreferences::sharedManager().getPreferences("lastPresetVersion"), "");
    EXPECT_FALSE(fs::exists(UboDataManager::templateDirectoryPath("poster") +
                            "/template/qzr/P.qzr.template.json"));
    EXPECT_TRUE(Store().beforeLoadPreset()) << "the next start installs again";
    // A photo that cannot be flushed: no record, the registration fails, no copy stays.
    const std::string pictures = UboDataManager::picturesInWorkDirectoryPath(workId);
    sync.FailWhere(FlushBelow(pictures));
    EXPECT_EQ(Store().registImages(workId, {photos[0], photos[1]}, nullptr),
              UboDataManager::createErrorJson(7330, "UBODataManager regist image get w/h failed."));
    EXPECT_TRUE(fs::is_empty(pictures));
    // A work that cannot be flushed is not saved.
    const std::string work = UboDataManager::workDirectoryPath(workId);
    sync.FailWhere([work](const auto& event) {
        return event.kind == Kind::SyncFile && event.path.rfind(work + "/work-info.json", 0) == 0;
    });
    EXPECT_EQ(
        Store().saveWork(workId, R"({"workId":"W"})", ""),
        UboDataManager::createErrorJson(
            201, "UBODataManager save Work Faild. writeToFile error " + work + "/work-info.json"));
    EXPECT_FALSE(fs::exists(work + "/work-info.json"));
    std::size_t left = 0;
    for (const auto& entry : fs::recursive_directory_iterator(work))
        left += entry.is_regular_file();
    EXPECT_EQ(left, 0u);
}

}  // namespace
