// Printing through the built library as a host loads it: discovery, the placeholder's
// capability, current settings, jobs and their print calls. The library's own print path shows
// no panel and refuses pages.
#include <gtest/gtest.h>

#include <cstring>

#include "capi/CApiLibrary.h"

using nlohmann::json;
using plsdk_test::CApiLibrary;
using plsdk_test::TempBase;

namespace {

// The tests drive a freshly loaded library through its exported text calls and compare the JSON
// replies. SetUp initialises it, and a test then discovers the placeholder before it asks for
// capability, settings or jobs, because those calls look the printer up by id. Printers, settings
// and job numbers live inside the loaded copy, so each test starts with none.
class CApiPrinting : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(lib.Get<plsdk_test::IntFn1>("initSdk")(base.Config().c_str()), 1);
        // The language is fixed because replies carry it as "lang", and the print strings further
        // down are keyed by it; otherwise the results would depend on the machine's locale.
        ASSERT_EQ(json::parse(lib.Call1("setLanguage", "{\"lang\":\"ja_JP\"}"))["result"], "true");
        // One byte is enough for a page here: creating a job needs the file to exist, not to hold
        // a picture.
        for (const char* name : {"page1.jpg", "page2.jpg"}) WriteBytes(base.Path(name), "x");
    }
    std::vector<std::string> Discover(const char* request = "{\"time\":0}") const {
        int count = 0;
        char** list = lib.Get<plsdk_test::ListFn>("startDiscovery")(request, &count);
        // The texts are copied before the list is released, and one freeReturnValue call on the
        // list is the only release made for it.
        std::vector<std::string> texts(list, list + count);
        lib.Get<plsdk_test::FreeFn>("freeReturnValue")(list);
        return texts;
    }
    json Call(const char* name, const std::string& request) const {
        return json::parse(lib.Call1(name, request.c_str()));
    }
    std::string Page(const char* name) const { return base.Path(name).string(); }
    // Needs Discover() first; without it the creation is refused and the id comes back as empty
    // text.
    std::string NewJob() const {
        return Call(
            "createImgJob",
            json{{"printerId", "Dummy"}, {"printImage", Page("page1.jpg")}}.dump())["jobId"];
    }

    // Declared before the library so that the working folder has already moved into the private
    // base when the library is loaded.
    TempBase base;
    CApiLibrary lib;
};

TEST_F(CApiPrinting, DiscoveryAnswersThePlaceholderEveryTime) {
    // The list ends with an entry of its own: "isComplete" is "true" and the printer id is empty.
    // A caller therefore reads two entries for one printer.
    const std::vector<std::string> want = {
        "{\"isComplete\":\"false\",\"printerId\":\"Dummy\",\"printerModelName\":\"PELOR dummy "
        "Model\",\"result\":\"true\"}",
        "{\"isComplete\":\"true\",\"printerId\":\"\",\"printerModelName\":\"\",\"result\":"
        "\"true\"}"};
    EXPECT_EQ(Discover(), want);
    // Discovering again must not add a second placeholder, and "time" may be a text as well as a
    // number.
    EXPECT_EQ(Discover("{\"time\":\"10\"}"), want);
    EXPECT_EQ(lib.Call0("stopDiscovery"), "{\"result\":\"true\"}");
}

TEST_F(CApiPrinting, ThePlaceholderAnswersTheDefaultCapability) {
    Discover();
    // After width and height the arguments run top, left, bottom, right: area(4800, 6826, 300,
    // 340, 500, 340) has marginTop 300 and marginBottom 500.
    auto area = [](int width, int height, int top, int left, int bottom, int right) {
        return json{{"width", width},     {"height", height},       {"marginTop", top},
                    {"marginLeft", left}, {"marginBottom", bottom}, {"marginRight", right}};
    };
    // The "4" keys under "printableArea" are the single entry of "sizeList", written as text
    // because JSON member names are texts.
    json want = {
        {"sizeList", json::array({4})},
        {"mediaList", json::array({1})},
        {"colorModeList", json::array({1})},
        {"duplexList", json::array()},
        {"borderlessList", json::array({1, 2})},
        {"printQualityList", json::array({1})},
        {"inputbinidList", json::array({2})},
        {"papergapList", json::array({1})},
        {"loadmediaList", json::array({1})},
        {"multiTrayTypeList", json::array()},
        {"multiTrayObjPosList", json::array()},
        {"printableArea",
         {{"border", {{"4", area(4800, 6826, 300, 340, 500, 340)}}},
          {"borderless", {{"4", area(5092, 7181, -200, -280, -500, -280)}}},
          {"duplex", {{"4", area(4800, 6779, 500, 340, 500, 340)}}}}},
        {"result", "true"},
        {"lang", "ja_JP"},
        {"printerModelName", "PELOR dummy Model"},
    };
    // "SupportInfo" follows the lists above: the text "true" for a list with entries, "false" for
    // the three empty ones. A change to one of those lists has to be matched here.
    for (const char* list : {"sizeList", "mediaList", "colorModeList", "borderlessList",
                             "printQualityList", "inputbinidList", "papergapList", "loadmediaList"})
        want["SupportInfo"][list] = "true";
    for (const char* list : {"duplexList", "multiTrayTypeList", "multiTrayObjPosList"})
        want["SupportInfo"][list] = "false";
    // Compact, members in byte order of their keys, the same text on every request.
    for (int round = 0; round < 2; ++round)
        EXPECT_EQ(lib.Call1("getCapability", "{\"printerId\":\"Dummy\"}"), want.dump());
}

TEST_F(CApiPrinting, NoPrinterIsKnownBeforeDiscovery) {
    EXPECT_EQ(Call("getCapability", "{\"printerId\":\"Dummy\"}")["code"], 2002);
    // Job creation adds an empty "jobId" to the usual argument error, so the full reply is
    // compared.
    EXPECT_EQ(
        Call("createImgJob",
             json{{"printerId", "Dummy"}, {"printImage", Page("page1.jpg")}}.dump()),
        (json{{"result", "false"}, {"jobId", ""}, {"code", 2002}, {"message", "Argument error"}}));
}

// A getter answers the members of the last request, with the six settings replaced by normalised
// numbers. The image calls keep borderless 2 but answer duplex 1 for a requested 2; the document
// calls answer borderless 1 and duplex -1 for the same request. Texts become numbers ("4" gives
// 4), and absent values become -1, or 0 for copies, apart from image duplex and document
// borderless, which answer 1.
TEST_F(CApiPrinting, CurrentSettingsRoundTrip) {
    Discover();
    struct Case {
        const char* set;
        const char* get;
        json request;  // besides "printerId"
        json reply;    // what the getter answers besides the echoed request members
    } const cases[] = {
        {"setCurrentImgSettings",
         "getCurrentImgSettings",
         {{"size", 4}, {"duplex", 2}, {"borderless", 2}, {"colorMode", 1}, {"copies", 3}},
         {{"size", 4},
          {"media", -1},
          {"colorMode", 1},
          {"duplex", 1},
          {"borderless", 2},
          {"copies", 3}}},
        {"setCurrentDocSettings",
         "getCurrentDocSettings",
         {{"size", 4}, {"duplex", 2}, {"borderless", 2}, {"colorMode", 1}, {"copies", 3}},
         {{"size", 4},
          {"media", -1},
          {"colorMode", 1},
          {"duplex", -1},
          {"borderless", 1},
          {"copies", 3}}},
        {"setCurrentImgSettings",
         "getCurrentImgSettings",
         {{"size", "4"}, {"media", "2"}, {"note", "kept"}},
         {{"size", 4},
          {"media", 2},
          {"colorMode", -1},
          {"duplex", 1},
          {"borderless", -1},
          {"copies", 0}}},
        {"setCurrentDocSettings",
         "getCurrentDocSettings",
         {{"borderless", -1}, {"duplex", "x"}},
         {{"size", -1},
          {"media", -1},
          {"colorMode", -1},
          {"duplex", -1},
          {"borderless", 1},
          {"copies", 0}}},
    };
    // The cases share one library, so their order matters: the third sets no copies and expects 0,
    // although the first set 3. A new request replaces the earlier settings instead of merging
    // with them.
    for (const auto& c : cases) {
        json request = c.request;
        request["printerId"] = "Dummy";
        EXPECT_EQ(lib.Call1(c.set, request.dump().c_str()), "{\"result\":\"true\"}");
        json want = request;
        // The normalised values must go over the echoed ones: in the third case "size" is echoed
        // as the text "4" and becomes the number 4, while "note" stays as sent.
        want.update(c.reply);
        want["result"] = "true";
        EXPECT_EQ(lib.Call1(c.get, "{\"printerId\":\"Dummy\"}"), want.dump()) << request.dump();
    }
    // An absent id, an id that is not a text and an id of no printer all give the same error.
    for (const char* bad : {"{}", "{\"printerId\":5}", "{\"printerId\":\"other\"}"}) {
        for (const char* name :
             {"setCurrentImgSettings", "getCurrentImgSettings", "setCurrentDocSettings",
              "getCurrentDocSettings", "getCapability"}) {
            EXPECT_EQ(lib.Call1(name, bad),
                      "{\"code\":2002,\"message\":\"Argument error\",\"result\":\"false\"}")
                << name << " " << bad;
        }
    }
}

TEST_F(CApiPrinting, JobsAreNumberedAndAFailedCreationUsesNoNumber) {
    Discover();
    EXPECT_EQ(
        lib.Call1("createImgJob",
                  json{{"printerId", "Dummy"}, {"printImage", Page("page1.jpg")}}.dump().c_str()),
        "{\"jobId\":\"1\",\"result\":\"true\"}");
    // One missing page refuses the whole document job. The next creation still gets "2", so a
    // number is taken only on success.
    EXPECT_EQ(Call("createDocJob", json{{"printerId", "Dummy"},
                                        {"printImage", {Page("page1.jpg"), Page("none.jpg")}}}
                                       .dump())["code"],
              2002);
    EXPECT_EQ(Call("createDocJob", json{{"printerId", "Dummy"},
                                        {"printImage", {Page("page1.jpg"), Page("page2.jpg")}}}
                                       .dump())["jobId"],
              "2");
    EXPECT_EQ(Call("createImgJob",
                   json{{"printerId", "Nobody"}, {"printImage", Page("page1.jpg")}}.dump())["code"],
              2002);
    // The unknown printer above used no number either, hence "3" and not "4".
    EXPECT_EQ(NewJob(), "3");
}

TEST_F(CApiPrinting, ExecutePrintChecksItsMembersAndRemovesTheJob) {
    Discover();
    const std::string id = NewJob();
    const json full = {{"jobId", id},        {"jobName", "n"},
                       {"copies", 1},        {"printImage", Page("page1.jpg")},
                       {"isFirstJob", true}, {"isLastJob", true}};
    // The refusal keeps the full shape of a print reply: it names the job and the language, and
    // leaves the progress and status members as empty texts.
    json error = {{"result", "false"},
                  {"jobId", id},
                  {"lang", "ja_JP"},
                  {"code", 2002},
                  {"message", "Argument error"}};
    for (const char* key : {"totalPage", "printingPage", "isFinished", "jobStatusId", "jobStatus",
                            "printerStatusId", "printerStatus", "supportCode", "jobProgress"})
        error[key] = "";
    // Each round drops one member from a fresh copy, so exactly one is missing at a time.
    for (const char* missing : {"copies", "printImage", "isFirstJob", "isLastJob"}) {
        json request = full;
        request.erase(missing);
        EXPECT_EQ(Call("executePrint", request.dump()), error) << missing;
    }
    json request = full;
    // Job ids are texts. The same id sent as a number is not recognised, so the reply cannot name
    // the job and "jobId" is empty.
    request["jobId"] = std::stoi(id);
    json noId = error;
    noId["jobId"] = "";
    EXPECT_EQ(Call("executePrint", request.dump()), noId);
    // A well-formed id of no job is a different error: 2008 instead of 2002, with the id echoed.
    request["jobId"] = "42";
    json unknown = error;
    unknown["jobId"] = "42";
    unknown["code"] = 2008;
    unknown["message"] = "Start print error";
    EXPECT_EQ(Call("executePrint", request.dump()), unknown);

    // The job is still there after the refusals; the library's print path refuses the page.
    json refused = {{"result", "true"},
                    {"jobId", id},
                    {"totalPage", "0"},
                    {"printingPage", "0"},
                    {"isFinished", "true"},
                    {"jobStatusId", "5"},
                    {"jobStatus", "4000_043_job_status_canceled"},
                    {"lang", "ja_JP"}};
    for (const char* key : {"printerStatusId", "printerStatus", "supportCode", "jobProgress"})
        refused[key] = "";
    EXPECT_EQ(Call("executePrint", full.dump()), refused);
    // The same request now fails as an unknown job, because the complete call before it used the
    // job up even though its page was not printed. These two calls cannot be swapped.
    unknown["jobId"] = id;
    EXPECT_EQ(Call("executePrint", full.dump()), unknown);
}

TEST_F(CApiPrinting, DialogSettingsAndPrintSettings) {
    Discover();
    // The copies are set to 2 before the job is made; the "totalPage" expected from the dialog
    // call below rests on this.
    lib.Call1("setCurrentImgSettings", "{\"printerId\":\"Dummy\",\"copies\":2}");
    const std::string id = NewJob();
    const auto setPrintSettings = lib.Get<plsdk_test::IntFn1>("setPrintSettings");
    const std::string strings =
        "\"localizedStrings\":{\"ja_JP\":{\"printing\":\"P\",\"cancel\":\"C\"}}";
    // Each request lacks one thing: the job id, the strings, the strings for the current language
    // (only en_US is given), the page total or the copies. The job exists throughout, so the gap
    // alone causes the refusal.
    for (const std::string& request : {
             "{" + strings + ",\"totalPage\":1,\"copies\":[1]}",
             "{\"jobId\":\"" + id + "\",\"totalPage\":1,\"copies\":[1]}",
             "{\"jobId\":\"" + id +
                 "\",\"localizedStrings\":{\"en_US\":{}},\"totalPage\":1,\"copies\":[1]}",
             "{\"jobId\":\"" + id + "\"," + strings + ",\"copies\":[1]}",
             "{\"jobId\":\"" + id + "\"," + strings + ",\"totalPage\":1}",
         }) {
        EXPECT_EQ(setPrintSettings(request.c_str()), 0) << request;
    }
    EXPECT_EQ(
        setPrintSettings(
            ("{\"jobId\":\"" + id + "\"," + strings + ",\"totalPage\":1,\"copies\":[1]}").c_str()),
        1);
    // No panel on this platform: the cancelled-dialog reply with the job's copies setting.
    const json reply =
        Call("getPrintDialogSettings", "{\"jobId\":\"" + id + "\",\"isLumpCopies\":true}");
    EXPECT_EQ(reply["result"], "true");
    EXPECT_EQ(reply["jobStatusId"], "5");
    // This "2" is the copies value from the image settings; the accepted print settings gave
    // totalPage 1 and copies [1].
    EXPECT_EQ(reply["totalPage"], "2");
    // Leaving out "isLumpCopies" is allowed, while an unknown job answers 2008 and an absent id
    // 2002, the same split as for executePrint.
    EXPECT_EQ(Call("getPrintDialogSettings", "{\"jobId\":\"" + id + "\"}")["jobId"], id);
    EXPECT_EQ(Call("getPrintDialogSettings", "{\"jobId\":\"77\"}")["code"], 2008);
    EXPECT_EQ(Call("getPrintDialogSettings", "{}")["code"], 2002);
}

}  // namespace
