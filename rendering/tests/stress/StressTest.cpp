#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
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

}  // namespace
