// The content-service wrapper against a loopback content service, with the real client.
#include <filesystem>
#include <fstream>
#include <regex>
#include <thread>

#include "cloud/CMSConnect.h"
#include "cloud/CloudTestMain.h"
#include "cloud/LibCMS.h"
#include "store/UboDataManager.h"
#include "support/StoreEnvironment.h"

namespace {

using namespace pelor::ubodatamanager;
using nlohmann::json;
using std::chrono::milliseconds;

// Drives the content-service wrapper and the client under it through real HTTP requests to a
// loopback server whose routes the fixture defines. Both are process-wide singletons, so each test
// starts and ends by resetting them. Configure builds a store whose configuration names the
// server, and Initialize then fetches the main list, which gives the list address and update time
// for each content type. List tests weigh those times against the time passed in, and download
// tests look at files in the store's temporary folder. The server's request count shows what was
// really sent, and the main list fetch is part of that count.
constexpr const char* kNotInitialized =
    R"({ "errorCode" : "10210000", "errorMessage" : "LibCMS Not initialized" })";
// 2024-05-01 01:00:00 UTC, worked out by hand: 19844 days * 86400 + 3600.
constexpr std::int64_t kInfoUpdate = 1714525200;
// 2024-06-01 00:00:00 UTC: 19875 days * 86400.
constexpr std::int64_t kPickupUpdate = 1717200000;

class CMSConnectTest : public ::testing::Test {
protected:
    // Resets the singletons before anything else, so no connection state from an earlier test
    // remains, then registers the routes and starts the server last. The routes are tried in the
    // order they are registered, so the specific ones must stay above the final pattern that
    // matches everything.
    void SetUp() override {
        LibCMS::sharedInstance().resetForTesting();
        CMSConnect::sharedInstance().resetForTesting();
        auto& s = m_Service.server();
        // The list is built inside the handler, so the server's own address is asked for only when
        // a request arrives, after the start.
        s.Get("/main", [this](const httplib::Request&, httplib::Response& r) {
            r.set_content(MainList().dump(), "application/json");
        });
        s.Get("/list/info", [](const httplib::Request&, httplib::Response& r) {
            r.set_content(R"({"content_list":[{"id":1},{"id":2}]})", "application/json");
        });
        s.Get("/list/pickup", [](const httplib::Request&, httplib::Response& r) {
            r.set_content(R"({"content_list":[{"id":"p"}]})", "application/json");
        });
        s.Get("/list/broken", [](const httplib::Request&, httplib::Response& r) {
            r.status = 500;
            r.set_content("oops", "text/plain");
        });
        // Keeps a request open until TearDown sets m_Released, or for 10 seconds at most. The
        // predicate makes a spurious wake-up go back to waiting, and the time limit keeps a
        // handler from blocking the server for good.
        s.Get("/hold", [this](const httplib::Request&, httplib::Response& r) {
            std::unique_lock<std::mutex> lock(m_Mutex);
            m_Cond.wait_for(lock, std::chrono::seconds(10), [this] { return m_Released; });
            r.set_content("late", "application/octet-stream");
        });
        // The 404 comes back in the wrapper's answers as the last four digits of the error code:
        // 10210404.
        s.Get("/missing/.*", [](const httplib::Request&, httplib::Response& r) {
            r.status = 404;
            r.set_content("none", "text/plain");
        });
        // Everything else answers its own path as the body.
        s.Get(".*", [](const httplib::Request& q, httplib::Response& r) {
            // Echoing the path lets a test tell from a file's content which address it was loaded
            // from.
            r.set_content("body of " + q.path, "application/octet-stream");
        });
        m_Service.Start();
    }
    void TearDown() override {
        {
            // The flag changes under the mutex, so a handler that has just tested it and is about
            // to sleep can't miss the notification below.
            std::lock_guard<std::mutex> lock(m_Mutex);
            m_Released = true;
        }
        m_Cond.notify_all();
        // Held handlers are released and running requests cancelled before the resets, so that a
        // request still under way gets the chance to end before the state it uses is cleared.
        LibCMS::sharedInstance().cancel();
        std::this_thread::sleep_for(milliseconds(50));
        LibCMS::sharedInstance().resetForTesting();
        CMSConnect::sharedInstance().resetForTesting();
    }
    json MainList() const {
        // The order of the entries matters, because the content type test expects stamps, broken
        // and frames in just this sequence. The times cover two zone forms: 10:00 at +09:00 is
        // 01:00 UTC, which is kInfoUpdate. The pickup time is kPickupUpdate.
        return json{{"content_list",
                     {{{"list_type", "common"},
                       {"list_url", m_Service.Url("/list/common")},
                       {"update_time", "2024-05-01 T00:00:00Z"}},
                      {{"list_type", "info"},
                       {"list_url", m_Service.Url("/list/info")},
                       {"update_time", "2024-05-01 T10:00:00+09:00"}},
                      {{"list_type", "stamps"},
                       {"list_url", m_Service.Url("/list/stamps")},
                       {"update_time", "2024-05-01 T00:00:00Z"}},
                      {{"list_type", "pickup"},
                       {"list_url", m_Service.Url("/list/pickup")},
                       {"update_time", "2024-06-01 T00:00:00Z"}},
                      {{"list_type", "broken"},
                       {"list_url", m_Service.Url("/list/broken")},
                       {"update_time", "2024-06-01 T00:00:00Z"}},
                      {{"list_type", "frames"},
                       {"list_url", m_Service.Url("/list/frames")},
                       {"update_time", "2024-05-01 T00:00:00Z"}}}}};
    }
    // A store environment whose configuration names the loopback service.
    void Configure(const std::string& mainPath = "/main") {
        // Destroys the old environment before the new one is built. Assigning alone would
        // construct the second while the first still exists.
        m_Store.reset();
        // With a retry count of 0 a failing address costs one request, which the exact request
        // counts in the tests depend on. The interval 50 and the timeout 5000 are read back from
        // the client's settings in the set-up test.
        const json config = {{"cmsServer", m_Service.Url(mainPath)},
                             {"userAgent", "CmsAgent/3"},
                             {"appVersion", "9.8.7"},
                             {"cmsRetryCount", 0},
                             {"cmsRetryInterval", 50},
                             {"cmsConnectionTimeout", 5000},
                             {"libCMSLogLevel", 0}};
        m_Store = std::make_unique<dm_test::StoreEnvironment>(config.dump());
        std::filesystem::create_directories(UboDataManager::temporaryPath());
    }
    // Gives false when the main list can't be fetched. Tests wrap it in ASSERT_TRUE, since what
    // follows needs the list.
    bool Initialize() {
        Configure();
        return CMSConnect::sharedInstance().initialize();
    }
    std::string Temporary(const std::string& name) const {
        return UboDataManager::temporaryPath() + "/" + name;
    }

    // Empty until Configure runs, so a test must call Configure or Initialize before it uses a
    // store path.
    std::unique_ptr<dm_test::StoreEnvironment> m_Store;
    dm_test::LoopbackHttpServer m_Service;
    std::mutex m_Mutex;
    std::condition_variable m_Cond;
    // Guarded by m_Mutex, as server threads read it while the test thread writes it.
    bool m_Released = false;
};

// Configures the store but never calls initialize. The operations with an error form answer the
// fixed text, while the two content type listings answer an empty list instead.
TEST_F(CMSConnectTest, BeforeSetUpTheConnectedOperationsAnswerNotInitializedWithoutRequests) {
    Configure();
    CMSConnect& cms = CMSConnect::sharedInstance();
    EXPECT_FALSE(cms.isConnectable());
    EXPECT_EQ(cms.getCMSTemplateList("stamps", 0), kNotInitialized);
    EXPECT_EQ(cms.getNoticeFeed(0), kNotInitialized);
    EXPECT_EQ(cms.getCMSPickupContents(0), kNotInitialized);
    EXPECT_EQ(cms.downloadTemplateThumbnails("[]"), kNotInitialized);
    EXPECT_EQ(cms.downloadTemplate("t", m_Service.Url("/a/pkg.zip")), kNotInitialized);
    EXPECT_EQ(cms.cancelDownloadTemplate(), kNotInitialized);
    EXPECT_TRUE(cms.allContentTypeDownloadList().empty());
    EXPECT_EQ(cms.listContentTypeDownload(), R"({"list_type_content":[]})");
    // The content download goes to the client, which is not set up.
    EXPECT_EQ(cms.downloadContent(m_Service.Url("/x")),
              R"({ "errorCode" : "10211001", "errorMessage" : "download content error" })");
    // Shows that the refusals above were decided locally: not even the main list was asked for.
    EXPECT_EQ(m_Service.RequestCount(), 0u);
}

TEST_F(CMSConnectTest, SetUpReadsTheConfigurationAndAFailedMainListLeavesItNotConnectable) {
    Configure("/missing/main");
    // The main list answers 404 here, so the set-up fails and later calls still answer not
    // initialized. The failure isn't final: the Initialize below succeeds in the same process.
    EXPECT_FALSE(CMSConnect::sharedInstance().initialize());
    EXPECT_EQ(CMSConnect::sharedInstance().getNoticeFeed(0), kNotInitialized);

    ASSERT_TRUE(Initialize());
    EXPECT_TRUE(CMSConnect::sharedInstance().isConnectable());
    const auto requests = m_Service.Requests();
    // Entry 0 is the failed fetch of the missing list and entry 1 the successful one, so the
    // checks below look at index 1.
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[1].path, "/main");
    EXPECT_EQ(requests[1].Header("User-Agent"), "CmsAgent/3");
    // The target is searched, not the path, because it also holds the query with the version and
    // function parameters.
    EXPECT_NE(requests[1].target.find("SFV=9.8.7"), std::string::npos);
    EXPECT_NE(requests[1].target.find("FNC=UBOE_LIST"), std::string::npos);
    const auto settings = LibCMS::sharedInstance().connectSettings();
    ASSERT_TRUE(settings);
    EXPECT_EQ(settings->retryInterval, 50);
    EXPECT_EQ(settings->connectionTimeout, 5000);
    EXPECT_EQ(settings->logPath, UboDataManager::logRootPath() + "/logs");
}

TEST_F(CMSConnectTest, ContentTypesLeaveOutCommonPickupAndInfoInMainListOrder) {
    ASSERT_TRUE(Initialize());
    // The type "broken" is listed although its address answers 500, because the names come from
    // the main list and no single list is fetched for them.
    EXPECT_EQ(CMSConnect::sharedInstance().allContentTypeDownloadList(),
              (std::vector<std::string>{"stamps", "broken", "frames"}));
    EXPECT_EQ(CMSConnect::sharedInstance().listContentTypeDownload(),
              R"({"list_type_content":["stamps","broken","frames"]})");
}

TEST_F(CMSConnectTest, ListOperationsAnswerTheListOrTheHostsTimeOrTheErrorDictionary) {
    ASSERT_TRUE(Initialize());
    CMSConnect& cms = CMSConnect::sharedInstance();
    // The call is stored as a function and not as a finished answer, so that lastData can be
    // compared right after its own call. Answers computed while the table is built would leave
    // only the last one there.
    struct Case {
        const char* name;
        std::function<std::string()> call;
        json expected;
    };
    // A list is sent only when the service's time is later than the one passed in. With
    // kInfoUpdate at 1714525200, passing 1714525199 gives the list, passing 1714525200 gives the
    // time alone, and passing 1714525299 gives back 1714525299, the caller's own later time. Error
    // codes are JSON numbers here, unlike the strings in the download errors.
    const std::vector<Case> cases = {
        {"notice feed, older copy",
         [&] { return cms.getNoticeFeed(kInfoUpdate - 1); },
         {{"lastUpdate", kInfoUpdate}, {"content_list", {{{"id", 1}}, {{"id", 2}}}}}},
        {"notice feed, same time",
         [&] { return cms.getNoticeFeed(kInfoUpdate); },
         {{"lastUpdate", kInfoUpdate}}},
        {"notice feed, later copy",
         [&] { return cms.getNoticeFeed(kInfoUpdate + 99); },
         {{"lastUpdate", kInfoUpdate + 99}}},
        {"pickup, older copy",
         [&] { return cms.getCMSPickupContents(0); },
         {{"lastUpdate", kPickupUpdate}, {"content_list", {{{"id", "p"}}}}}},
        {"template list, older copy",
         [&] { return cms.getCMSTemplateList("pickup", 5); },
         {{"lastUpdate", kPickupUpdate}, {"content_list", {{{"id", "p"}}}}}},
        {"template list, type not in the main list",
         [&] { return cms.getCMSTemplateList("nothing", 0); },
         {{"errorCode", 10211000}, {"errorMessage", "get update template list error"}}},
        {"template list, service error",
         [&] { return cms.getCMSTemplateList("broken", 0); },
         {{"errorCode", 10210500}, {"errorMessage", "get update template list error"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string text = c.call();
        // Compares parsed values, so the order of keys and the spacing of the text don't matter.
        EXPECT_EQ(json::parse(text), c.expected) << text;
        EXPECT_EQ(cms.lastData(), c.expected);
    }
    EXPECT_EQ(cms.getUpdateTemplateList("info", 0)["lastUpdate"], kInfoUpdate);
}

TEST_F(CMSConnectTest, TwoThreadsEachGetTheirOwnResult) {
    // Both answers come without a request (the copies are current), as fast as the threads
    // can ask: with one shared result slot one thread would now and then answer the other's.
    ASSERT_TRUE(Initialize());
    CMSConnect& cms = CMSConnect::sharedInstance();
    // Both threads add to it. They count mismatches and leave the single expectation to the main
    // thread after the joins.
    std::atomic<int> wrong{0};
    auto run = [&](bool notice) {
        for (int i = 0; i < 400; ++i) {
            // The two ranges can't meet: notices use 1714526200 to 1714526599 and pickups
            // 1717201000 to 1717201399. An answer meant for the other thread therefore always
            // differs from the expected text.
            const std::int64_t time = (notice ? kInfoUpdate : kPickupUpdate) + 1000 + i;
            const std::string expected = json{{"lastUpdate", time}}.dump();
            const std::string answer =
                notice ? cms.getNoticeFeed(time) : cms.getCMSPickupContents(time);
            if (answer != expected) ++wrong;
        }
    };
    std::thread first(run, true);
    std::thread second(run, false);
    first.join();
    second.join();
    EXPECT_EQ(wrong.load(), 0);
}

TEST_F(CMSConnectTest, ThumbnailsStopAtTheFirstFailure) {
    ASSERT_TRUE(Initialize());
    // Taken after the set-up, so the counts below cover thumbnails only.
    const std::size_t before = m_Service.RequestCount();
    dm_test::TempFolder out;
    const json three = {
        {{"thumbnailUrl", m_Service.Url("/t/1.jpg")}, {"outputPath", out.Path("1")}},
        {{"thumbnailUrl", m_Service.Url("/missing/2.jpg")}, {"outputPath", out.Path("2")}},
        {{"thumbnailUrl", m_Service.Url("/t/3.jpg")}, {"outputPath", out.Path("3")}}};
    EXPECT_EQ(
        CMSConnect::sharedInstance().downloadTemplateThumbnails(three.dump()),
        R"({ "errorCode" : "10210404", "errorMessage" : "download template thumbnail error" })");
    // Two requests, not three: the first file is stored, the second answers 404, and the third is
    // never asked for. What was loaded before the failure stays on disk.
    EXPECT_EQ(m_Service.RequestCount(), before + 2);
    EXPECT_EQ(dm_test::ReadFile(out.Path("1")), "body of /t/1.jpg");
    EXPECT_FALSE(std::filesystem::exists(out.Path("3")));

    const json two = {{{"thumbnailUrl", m_Service.Url("/t/a.jpg")}, {"outputPath", out.Path("a")}},
                      {{"thumbnailUrl", m_Service.Url("/t/b.jpg")}, {"outputPath", out.Path("b")}}};
    EXPECT_EQ(CMSConnect::sharedInstance().downloadTemplateThumbnails(two.dump()), "{}");
    EXPECT_EQ(dm_test::ReadFile(out.Path("b")), "body of /t/b.jpg");
    EXPECT_EQ(CMSConnect::sharedInstance().downloadTemplateThumbnails("[]"), "{}");
    // The two files of the second call bring the total from 2 to 4, and the empty array adds
    // nothing although it counts as success.
    EXPECT_EQ(m_Service.RequestCount(), before + 4);
}

TEST_F(CMSConnectTest, TemplateFilesAreNamedByAPlainLastPathComponentOnly) {
    ASSERT_TRUE(Initialize());
    // Matches an upper-case UUID of version 4, with 4 as the version digit and 8, 9, A or B as the
    // variant digit.
    const std::regex uuid("[0-9A-F]{8}-[0-9A-F]{4}-4[0-9A-F]{3}-[89AB][0-9A-F]{3}-[0-9A-F]{12}");
    // The client downloads into a temporary file whose name is 11 bytes longer.
    const std::string longest(244, 'n');
    struct Case {
        std::string path;  // below the service address
        std::string file;  // "" for a UUID name
    };
    // The query and fragment are cut off before the last component is percent-decoded, so
    // "pkg%20one.zip?v=/x#y" gives "pkg one.zip". A decoded name that is a dot entry, holds a
    // slash or a zero byte, or is too long (244 + 12 = 256 bytes) gives way to a UUID, as does an
    // address without any component.
    const std::vector<Case> cases = {
        {"/a/b/pkg.zip", "pkg.zip"},
        {"/a/b/pkg%20one.zip?v=/x#y", "pkg one.zip"},
        {"/a/b/", "b"},
        {"/a/say%22hi%22.zip", "say\"hi\".zip"},
        {"/a/" + longest, longest},
        {"/a/" + longest + std::string(12, 'n'), ""},
        {"/a/%2E%2E", ""},
        {"/a/.", ""},
        {"/a/x%2Fy.zip", ""},
        {"/a/x%00y.zip", ""},
        {"", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        // Only "/" goes through Url, and the case's text is appended as written, without its
        // leading slash. The empty case starts at 0, because substr(1) on an empty string throws.
        const std::string answer = CMSConnect::sharedInstance().downloadTemplate(
            "ignored", m_Service.Url("/") + c.path.substr(c.path.empty() ? 0 : 1));
        const json parsed = json::parse(answer, nullptr, false);
        ASSERT_TRUE(parsed.is_object()) << answer;
        ASSERT_TRUE(parsed.contains("path")) << answer;
        const std::string path = parsed["path"];
        // Checks the exact text, including the space before the closing brace. Dumping the path as
        // JSON escapes the quotes in the name say"hi".zip.
        EXPECT_EQ(answer, "{\"path\": " + json(path).dump() + " }");
        const std::filesystem::path file(path);
        // Holds for every case, so no form of the address may move the file out of the temporary
        // folder.
        EXPECT_EQ(file.parent_path().string(), UboDataManager::temporaryPath());
        if (c.file.empty()) {
            EXPECT_TRUE(std::regex_match(file.filename().string(), uuid)) << path;
        } else {
            EXPECT_EQ(file.filename().string(), c.file);
        }
        EXPECT_TRUE(std::filesystem::is_regular_file(path));
    }
}

TEST_F(CMSConnectTest, DownloadsReplaceAnExistingFileAndAnswerTheErrorText) {
    ASSERT_TRUE(Initialize());
    CMSConnect& cms = CMSConnect::sharedInstance();
    // Puts a file under the name the download will take. The content check below fails if the old
    // file is kept or a different name is chosen.
    std::ofstream(Temporary("pkg.zip")) << "old package";
    EXPECT_EQ(cms.downloadTemplate("t1", m_Service.Url("/a/b/pkg.zip")),
              "{\"path\": \"" + Temporary("pkg.zip") + "\" }");
    EXPECT_EQ(dm_test::ReadFile(Temporary("pkg.zip")), "body of /a/b/pkg.zip");
    EXPECT_EQ(cms.downloadTemplate("t1", m_Service.Url("/missing/pkg.zip")),
              R"({ "errorCode" : "10210404", "errorMessage" : "download template error" })");

    const json content = json::parse(cms.downloadContent(m_Service.Url("/c/any.bin")));
    const std::string path = content["path"];
    EXPECT_EQ(std::filesystem::path(path).parent_path().string(), UboDataManager::temporaryPath());
    // 36 characters are the length of a UUID with its hyphens. Content downloads don't take the
    // name any.bin from the address, unlike template downloads.
    EXPECT_EQ(std::filesystem::path(path).filename().string().size(), 36u);
    EXPECT_EQ(dm_test::ReadFile(path), "body of /c/any.bin");
    EXPECT_EQ(cms.downloadContent(m_Service.Url("/missing/c")),
              R"({ "errorCode" : "10210404", "errorMessage" : "download content error" })");
}

TEST_F(CMSConnectTest, CancelEndsTheRunningTemplateDownload) {
    ASSERT_TRUE(Initialize());
    std::string answer;
    // The download blocks until it ends, so it needs its own thread for the cancellation to come
    // from this one.
    std::thread download([&] {
        answer = CMSConnect::sharedInstance().downloadTemplate("t", m_Service.Url("/hold"));
    });
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // Waits for the second request, the first being the main list. Cancelling sooner could find no
    // download in flight. The deadline keeps the test from hanging if the request never comes.
    while (m_Service.RequestCount() < 2 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(milliseconds(5));
    }
    EXPECT_EQ(CMSConnect::sharedInstance().cancelDownloadTemplate(), "{}");
    // The join must come before answer is read, since the other thread writes it.
    download.join();
    // The request in flight ends with the platform's cancellation, mapped to 1099.
    EXPECT_EQ(answer,
              R"({ "errorCode" : "10211099", "errorMessage" : "download template error" })");
}

}  // namespace
