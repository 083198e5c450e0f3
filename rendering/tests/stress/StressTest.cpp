// Tests of the exports called from sixteen host threads at once.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "capi/CApiLibrary.h"

using nlohmann::json;
using plsdk_test::CApiLibrary;

namespace {

// Sixteen host threads call a mix of exports at once for a couple of seconds; every reply
// must be well formed and nothing may crash or race (run under ThreadSanitizer too).
TEST(Stress, ConcurrentCallsStayWellFormed) {
    plsdk_test::TempBase base;
    CApiLibrary lib;
    ASSERT_EQ(lib.Get<plsdk_test::IntFn1>("initSdk")(base.Config().c_str()), 1);
    const std::string page = base.Path("page.jpg").string();
    WriteBytes(page, "x");
    const std::string createJob = "{\"printerId\":\"Dummy\",\"printImage\":\"" + page + "\"}";
    const std::string executePrint = "{\"jobId\":\"3\",\"copies\":2,\"printImage\":\"" + page +
                                     "\",\"isFirstJob\":true,\"isLastJob\":true}";
    // The dialog texts go to the print path without the printer lock, while dialogs and pages
    // read the same print-path state under it.
    std::string printSettings =
        "{\"jobId\":\"2\",\"totalPage\":3,\"copies\":[1,2],"
        "\"localizedStrings\":{";
    for (const char* lang : {"fr_FR", "en_US", "ja_JP", "de_DE"})
        printSettings += std::string(lang == std::string("fr_FR") ? "" : ",") + "\"" + lang +
                         "\":{\"printing\":\"P\",\"cancel\":\"C\",\"canceling\":\"G\"}";
    printSettings += "}}";

    const std::vector<std::pair<const char*, const char*>> calls = {
        {"getVersion", nullptr},
        {"getLanguage", nullptr},
        {"setLanguage", "{\"lang\":\"fr_FR\"}"},
        {"setLanguage", "{\"lang\":\"xx\"}"},
        {"cleanUpGarbage", "{\"cleanUpMode\":0}"},
        {"cleanUpGarbage", "{\"cleanUpMode\":1}"},
        {"getCapability", "{\"printerId\":\"Dummy\"}"},
        {"setCurrentImgSettings", "{\"printerId\":\"Dummy\",\"copies\":2,\"size\":4}"},
        {"getCurrentImgSettings", "{\"printerId\":\"Dummy\"}"},
        {"createImgJob", "{\"printerId\":\"p\",\"printImage\":\"/nonexistent\"}"},
        {"createImgJob", createJob.c_str()},
        {"executePrint", "{\"jobId\":\"1\"}"},
        {"executePrint", executePrint.c_str()},
        {"getRegisteredPrinterNumber", nullptr},
        {"createImage", "{\"url\":\"/nonexistent.jpg\",\"shortSize\":100}"},
        {"imageProcessingExecNormal", "{\"print-image-id\":\"abc\"}"},
        {"imageProcessingExecFinal", "abc"},
        {"setSepiaTransParam", "{\"print-image-id\":\"abc\",\"processType\":1}"},
        {"getSavedSVGList", "{}"},
        {"getShrinkImages", "{not json"},
        {"getPrintDialogSettings", "{\"jobId\":\"2\"}"},
    };
    const auto listFn = lib.Get<plsdk_test::ListFn>("startDiscovery");
    const auto freeFn = lib.Get<plsdk_test::FreeFn>("freeReturnValue");
    const auto setPrintSettings = lib.Get<plsdk_test::IntFn1>("setPrintSettings");

    std::atomic<int> malformed{0};
    std::atomic<int> dialogTexts{0};
    std::atomic<long> done{0};
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    std::vector<std::thread> threads;
    for (int t = 0; t < 16; ++t) {
        threads.emplace_back([&, t] {
            for (size_t i = t; std::chrono::steady_clock::now() < until; ++i) {
                const auto& [name, request] = calls[i % calls.size()];
                const std::string reply = request ? lib.Call1(name, request) : lib.Call0(name);
                const json parsed = json::parse(reply, nullptr, false);
                if (parsed.is_discarded() || !parsed.contains("result")) ++malformed;
                if (i % 7 == 0) {
                    int count = 0;
                    char** list = listFn("{\"time\":0}", &count);
                    if (count < 1 || json::parse(list[count - 1], nullptr, false).is_discarded())
                        ++malformed;
                    freeFn(list);
                    setPrintSettings("{\"jobId\":\"1\"}");
                    dialogTexts += setPrintSettings(printSettings.c_str());
                }
                ++done;
            }
        });
    }
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(malformed.load(), 0);
    EXPECT_GT(done.load(), 16);
    EXPECT_GT(dialogTexts.load(), 0);
    // Let the clean-up passes that are still running finish before the folder goes away.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
}

const std::string kPhoto = std::string(PLSDK_TEST_DATA) + "/photos/rocket.jpg";

// A reply is well formed when it is a JSON object saying how the call went.
bool WellFormed(const std::string& reply) {
    const json parsed = json::parse(reply, nullptr, false);
    return parsed.is_object() &&
           (parsed.contains("result") || parsed.contains("ret") || parsed.contains("id"));
}

// One photo's whole road: import, the sepia toning on or not, a preview, the final image and a
// clean-up that keeps working files. Answers the final BMP's bytes, or "" after writing what
// failed into `failure`.
std::string RenderOnce(const CApiLibrary& lib, const plsdk_test::TempBase& base, bool sepia,
                       std::string& failure, std::atomic<int>& malformed) {
    auto call = [&](const char* name, const std::string& request) {
        const std::string reply = lib.Call1(name, request.c_str());
        if (!WellFormed(reply)) ++malformed;
        return json::parse(reply, nullptr, false);
    };
    json created;
    for (int attempt = 0; attempt < 500; ++attempt) {
        created = call("createImage", json{{"url", kPhoto}, {"shortSize", 128}}.dump());
        if (!(created.contains("code") && created["code"] == 2001)) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (!created.contains("id")) return failure = "createImage " + created.dump(), "";
    const std::string id = created["id"];
    const json ok = {{"ret", "OK"}};
    if (sepia) {
        const json reply =
            call("setSepiaTransParam",
                 json{{"print-image-id", id}, {"processType", 1001}, {"data", 0}}.dump());
        if (reply != ok) return failure = "setSepiaTransParam " + reply.dump(), "";
    }
    const json preview = call("imageProcessingExecNormal", json{{"print-image-id", id}}.dump());
    if (preview.value("result", "") != "true")
        return failure = "imageProcessingExecNormal " + preview.dump(), "";
    const json final = call("imageProcessingExecFinal", id);
    if (final != ok) return failure = "imageProcessingExecFinal " + final.dump(), "";
    std::ifstream in(base.Path("base/image") / (id + ".bmp"), std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), {});
    if (bytes.empty()) failure = "no final image for " + id;
    call("cleanUpGarbage", R"({"cleanUpMode":1})");
    return bytes;
}

// Real work side by side: photo threads import, correct, preview, render and clean up while
// other threads call the printer and settings functions and the configuration is replaced by a
// second initSdk. Every reply is well formed and every final image is the one the same road
// gives on its own.
TEST(Stress, PhotosRenderAsTheirSingleThreadedTwinsAmidOtherCalls) {
    plsdk_test::TempBase base;
    CApiLibrary lib;
    ASSERT_EQ(lib.Get<plsdk_test::IntFn1>("initSdk")(base.Config().c_str()), 1);
    std::atomic<int> malformed{0};
    std::string failure;
    std::map<bool, std::string> twin;
    for (bool sepia : {false, true}) {
        twin[sepia] = RenderOnce(lib, base, sepia, failure, malformed);
        ASSERT_FALSE(twin[sepia].empty()) << failure;
    }
    ASSERT_NE(twin[false], twin[true]);

    constexpr int kPhotoThreads = 4;
    constexpr int kRoadsEach = 2;
    std::atomic<int> photosRunning{kPhotoThreads};
    std::mutex failuresMutex;
    std::vector<std::string> failures;
    std::vector<std::thread> threads;
    for (int t = 0; t < kPhotoThreads; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < kRoadsEach; ++i) {
                const bool sepia = (t + i) % 2 == 1;
                std::string why;
                const std::string bmp = RenderOnce(lib, base, sepia, why, malformed);
                if (bmp != twin[sepia]) {
                    std::lock_guard<std::mutex> lock(failuresMutex);
                    failures.push_back(why.empty() ? "final image differs from its twin" : why);
                }
            }
            --photosRunning;
        });
    }
    const std::vector<std::pair<const char*, const char*>> others = {
        {"getCapability", "{\"printerId\":\"p\"}"},
        {"createImgJob", "{\"printerId\":\"p\",\"printImage\":\"/nonexistent\"}"},
        {"createDocJob", "{\"printerId\":\"p\",\"printImage\":[\"/nonexistent\"]}"},
        {"executePrint", "{\"jobId\":\"1\"}"},
        {"checkJobStatus", "{\"jobId\":\"1\"}"},
        {"getRegisteredPrinterList", "{}"},
        {"setCurrentImgSettings", "{\"printerId\":\"p\"}"},
        {"getPrinterStatus", "{\"printerId\":\"p\"}"},
        {"setLanguage", "{\"lang\":\"fr_FR\"}"},
        {"getLanguage", nullptr},
        {"getVersion", nullptr},
        {"getShrinkImages", "{}"},
    };
    const auto listFn = lib.Get<plsdk_test::ListFn>("startDiscovery");
    const auto freeFn = lib.Get<plsdk_test::FreeFn>("freeReturnValue");
    const auto setPrintSettings = lib.Get<plsdk_test::IntFn1>("setPrintSettings");
    for (int t = 0; t < 3; ++t) {
        threads.emplace_back([&, t] {
            for (size_t i = t; photosRunning.load() > 0; ++i) {
                const auto& [name, request] = others[i % others.size()];
                if (!WellFormed(request ? lib.Call1(name, request) : lib.Call0(name))) ++malformed;
                if (i % 5 == 0) {
                    int count = 0;
                    char** list = listFn("{\"time\":0}", &count);
                    if (count < 1 || !WellFormed(list[count - 1])) ++malformed;
                    freeFn(list);
                    setPrintSettings("{\"jobId\":\"1\"}");
                }
            }
        });
    }
    // The configuration is replaced while the photos are corrected.
    const auto initSdk = lib.Get<plsdk_test::IntFn1>("initSdk");
    for (int i = 0; i < 3 && photosRunning.load() > 0; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        EXPECT_EQ(initSdk(base.Config().c_str()), 1);
    }
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(malformed.load(), 0);
    EXPECT_TRUE(failures.empty()) << failures.size() << " roads failed, first: " << failures[0];
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
}

}  // namespace
