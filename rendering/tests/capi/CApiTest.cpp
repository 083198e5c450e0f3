// Tests of the C interface through the built library: the initialised test and the replies.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <regex>
#include <set>
#include <thread>

#include "capi/CApiLibrary.h"

using nlohmann::json;
using plsdk_test::CApiLibrary;
using plsdk_test::TempBase;

namespace {

// The text exports that the controller guards with the initialised test, with the members
// their not-initialised reply carries besides "result", "code" and "message".
struct GuardedCall {
    // Handed to Call0 or Call1 to pick the export, and printed when its check fails.
    const char* name;
    int arity;  // 0: no argument, 1: one request
    // Compared as part of the whole reply, so a member missing here fails the test just as one too
    // many does. An empty object stands for the bare three-member reply.
    json extras;
};

// The job-status members of a print or dialog reply before initSdk.
json JobStatusMembers() {
    // The only member with a value: it has to match the language that the guarded test writes to
    // settings/settings.json before it loads the library.
    json members = {{"lang", "de_DE"}};
    for (const char* key :
         {"jobId", "totalPage", "printingPage", "isFinished", "jobStatusId", "jobStatus",
          "printerStatusId", "printerStatus", "supportCode", "jobProgress"})
        members[key] = "";
    return members;
}

// Two tests walk this table. The one before initSdk uses all three fields; the one with malformed
// requests uses only name and arity. The type of an extra counts: "number" must be the integer 0
// and "printers" an empty array, since JSON equality tells these from "". startDiscovery and
// rendering have other signatures and are checked by hand in the tests.
const GuardedCall kGuarded[] = {
    {"cleanUpGarbage", 1, json::object()},
    {"getVersion", 0, {{"version", ""}}},
    {"setLanguage", 1, json::object()},
    {"stopDiscovery", 0, json::object()},
    {"setDefaultPrinter", 1, json::object()},
    {"getDefaultPrinter", 0, {{"printerId", ""}, {"printerModelName", ""}}},
    {"setPrinterName", 1, json::object()},
    {"getPrinterName", 1, json::object()},
    {"getIpAddress", 1, {{"ipAddress", ""}}},
    {"getMacAddress", 1, {{"macAddress", ""}}},
    {"getCapability",
     1,
     {{"sizeList", ""},
      {"mediaList", ""},
      {"colorModeList", ""},
      {"duplexList", ""},
      {"borderlessList", ""},
      {"printQualityList", ""},
      {"inputbinidList", ""},
      {"papergapList", ""},
      {"loadmediaList", ""},
      {"printableArea", ""},
      {"lang", "de_DE"}}},
    {"setCurrentImgSettings", 1, json::object()},
    {"getCurrentImgSettings",
     1,
     {{"size", ""},
      {"media", ""},
      {"colorMode", ""},
      {"duplex", ""},
      {"borderless", ""},
      {"printQuality", ""},
      {"inputbinid", ""},
      {"papergap", ""},
      {"loadmedia", ""},
      {"copies", ""},
      {"customPapertype", ""},
      {"printPurpose", ""},
      {"printcolormodeIntent", ""},
      {"paperOrient", ""},
      {"rollfit", ""},
      {"paperSave", ""},
      {"grayscaleThroughMode", ""},
      {"rotate", ""},
      {"fitPage", ""},
      {"renderingResolution", ""},
      {"papersizeCustomWidth", ""},
      {"papersizeCustomHeight", ""}}},
    {"setCurrentImgSettings2Default", 1, json::object()},
    {"setCurrentDocSettings", 1, json::object()},
    {"setCurrentDocSettings2Default", 1, json::object()},
    {"getAvailableSettingsList", 1, json::object()},
    {"getPrinterStatus", 1, json::object()},
    {"getPrintableAreaForRollFit", 1, json::object()},
    {"getRollWidthList", 1, json::object()},
    {"executePrint", 1, JobStatusMembers()},
    {"checkJobStatus", 1, json::object()},
    {"cancelPrint", 1, json::object()},
    {"addPrinter", 1, json::object()},
    {"removePrinter", 1, json::object()},
    {"getRegisteredPrinterList", 0, {{"printers", json::array()}}},
    {"getRegisteredPrinterNumber", 0, {{"number", 0}}},
    {"createImgJob", 1, {{"jobId", ""}}},
    {"createDocJob", 1, {{"jobId", ""}}},
    {"getPrintDialogSettings", 1, JobStatusMembers()},
    {"getShrinkImages", 1, json::object()},
    {"createImage", 1, json::object()},
    {"imageProcessingExecNormal", 1, json::object()},
    {"imageProcessingExecFinal", 1, json::object()},
    {"setAutoImageFixParam", 1, json::object()},
    {"setAutoRedeyeRemovalParam", 1, json::object()},
    {"setSepiaTransParam", 1, json::object()},
    {"setArtFilterParam", 1, json::object()},
};

// With arity 0 the request is dropped. A reply that is not JSON makes parse throw, which fails the
// running test instead of returning something to compare.
json Reply(const CApiLibrary& lib, const GuardedCall& call, const char* request) {
    const std::string text = call.arity == 0 ? lib.Call0(call.name) : lib.Call1(call.name, request);
    return json::parse(text);
}

// Builds the whole expected reply, so callers compare with one equality. The extras are copied
// first and the three fixed members set afterwards, so an extra of the same name would be
// overwritten. "result" is the text "false", while "code" is a number: FailureWith(2001, "Init
// error", {{"version", ""}}) gives four members.
json FailureWith(int code, const char* message, const json& extras) {
    json want = extras;
    want["result"] = "false";
    want["code"] = code;
    want["message"] = message;
    return want;
}

// Whether a demangled name belongs to the correction engine's interface, written from the list
// of what the engine hands out rather than from the linker script.
bool IsEngineInterface(const std::string& name) {
    // Static, so the pattern is compiled once and not for each exported symbol. regex_match has to
    // consume the whole name, which is why the function alternatives end in an open parenthesis
    // and ".*" to take in the argument list. "CIB_SepiaTransJobBakc(CIBParam*)" passes through the
    // JobBakc suffix, whereas "CIB_CopyTo(...)" fits no alternative and is reported as a leak. The
    // vtable and typeinfo prefixes are accepted only in front of the class names.
    static const std::regex kEngine(
        "(vtable for |typeinfo for |typeinfo name for )?"
        "(CIBImage[A-Za-z0-9_]*(<.*>)?|CIBMatrixY(32|64)|CIBException|CIBExif|CIBParam|CIB|"
        "CIBCorrectionParam[1-4]00|CIBCorrectionParamProducer[1-4]00|CIBQuadrangle|"
        "CIBFacePosition|CIB3DLUT<.*>|CIB3DRGB|CIB3DexsRGB|CIB3DexsRGBHolder)"
        "(::.*)?|"
        "CIB_(ParamInit|ParamExit|RemoveAllJob|LockJobList|GetFaceDetectImageSize|"
        "SetFaceDetectMode|CheckDeviceType|GetDebugObj|GetVersion|TransPosition|"
        "GetCorrectionParam|SetCorrectionParam|EffectMiniatureGetCorrectWidht|SetObjectMask|"
        "IsAdobeRGB|SetExif[A-Za-z]+|[A-Za-z]+(On|Off|Status|JobBack|JobBakc|JobForward|PosNum|"
        "Pos)|GetCurrentTime|strcpy|sprintf|printf)\\(.*|"
        "CIBPositionTransducer::(resizeSrcImageSize\\(.*|init\\(\\))|"
        "IB_(SensingMain|CorrectionMain)_NR\\(.*|"
        "IB(Alloc|ReAlloc|Free)\\(.*|PDCMemLeakCheck\\(\\)|"
        "FID_FaceDetectScoreTh|RVV_FaceDetectScoreTh");
    return std::regex_match(name, kEngine);
}

TEST(CApi, ExportsExactlyTheInterface) {
    // Reads the dynamic symbol table, demangled and without imported symbols. The library path is
    // a string literal joined to the command at compile time. pclose is the deleter, so the pipe
    // is also closed when an assertion leaves the test early.
    std::unique_ptr<FILE, int (*)(FILE*)> nm(
        popen("nm -DC --defined-only " PLSDK_RENDERING_SO, "r"), pclose);
    ASSERT_TRUE(nm);
    std::set<std::string> functions, engine;
    int data = 0, other = 0;
    // fgets would hand over a longer line in pieces, so the buffer has to exceed the longest
    // demangled template name.
    char line[8192];
    while (std::fgets(line, sizeof line, nm.get())) {
        char type = 0;
        int used = 0;
        // Skips the address, reads the type letter and lets %n record where the name starts.
        // Neither the skipped field nor %n counts as a conversion, so success is 1. For
        // "0000000000001234 T initSdk" type is 'T' and used is 19. Taking the rest of the line
        // from there keeps the spaces inside demangled names.
        if (std::sscanf(line, "%*s %c %n", &type, &used) != 1 || used == 0) continue;
        std::string symbol = line + used;
        // fgets leaves the newline in place, and with it neither the pattern nor the exact name
        // lookups below would match.
        while (!symbol.empty() && (symbol.back() == '\n' || symbol.back() == ' '))
            symbol.pop_back();
        // Absolute symbols, such as the version names of a linker script, are neither functions
        // nor data of the interface.
        if (type == 'A') continue;
        // The order of the branches decides where a symbol counts. Key constants are counted
        // first, names starting with getRetrun are passed over uncounted, and the engine's names
        // are collected before the plain C test. A C function is recognised by a type of 'T' and a
        // name with neither parenthesis nor colon, as demangled C++ functions show their
        // arguments. Whatever is left is reported by name and counted in other.
        if (symbol.find("CJsonKeyConstants") != std::string::npos)
            ++data;
        else if (symbol.find("getRetrun") == 0)
            continue;
        else if (IsEngineInterface(symbol))
            engine.insert(symbol);
        else if (type == 'T' && symbol.find('(') == std::string::npos &&
                 symbol.find(':') == std::string::npos)
            functions.insert(symbol);
        else
            ADD_FAILURE() << "leaves the library: " << symbol, ++other;
    }
    // An exact count, so adding or removing a C export means changing this number. The names
    // looked up next catch a swap that would leave the count the same.
    EXPECT_EQ(functions.size(), 58u);
    for (const char* fn :
         {"initSdk", "termSDK", "freeReturnValue", "startDiscovery", "imageProcessingExecFinal",
          "launchApplication", "setPrintSettings", "IPP_GetHue", "IPP_3DLUTEXTG17",
          "IPP_3DLUTEXTG16", "IPP_3DLUTEXTG33BGR", "IPP_sYCC8toaRGB8", "IPP_aRGB8tosYCC8"})
        EXPECT_TRUE(functions.count(fn)) << fn;
    EXPECT_EQ(data, 185);  // the key constants and the capability key list
    EXPECT_EQ(other, 0) << "nothing else leaves the library";

    // One of each kind of the engine's interface; its own routines stay inside.
    for (const char* name : {"CIB_ParamInit(CIBParam*)",
                             "IB_SensingMain_NR(CIBImageY8*, CIBImageY8*, CIBParamPrv*)",
                             "IB_CorrectionMain_NR(CIBImageRAW8_8*, CIBImageRAW8_8*, CIBParamPrv*)",
                             "CIB_ParamExit(void*)",
                             "CIB::Exec(CIBParam&, CIBImageBase&)",
                             "CIB_GetVersion(int&, int&, int&)",
                             "CIB_SepiaTransJobBakc(CIBParam*)",
                             "CIB_AutoImageFixOn(CIBParam*, bool, bool, bool, int)",
                             "CIB_AdjustImageCMYDJobForward(CIBParam*)",
                             "CIB_EffectPinholeOff(CIBParam*)",
                             "CIB_FaceDetectStatus(CIBParam*)",
                             "CIB_GetFacePos(CIBParam*, CIBFacePosition*, int)",
                             "CIB_TransPosition(CIBParam*, CIBTransInfo&)",
                             "CIBPositionTransducer::resizeSrcImageSize(CIBParamPrv*, int, int)",
                             "CIB_SetExifGamma(CIBParam*, stCibRational)",
                             "CIB_IsAdobeRGB(CIBParam*)",
                             "CIB_GetCorrectionParam(CIBParam*, CIBCorrectionParam400*, bool)",
                             "CIBCorrectionParamProducer400::getCorrectionParam(CIBParamPrv*, "
                             "CIBCorrectionParam400*, bool)",
                             "CIB_EffectMiniatureGetCorrectWidht(CIBParam*, int)",
                             "CIB_GetCurrentTime()",
                             "PDCMemLeakCheck()",
                             "FID_FaceDetectScoreTh",
                             "RVV_FaceDetectScoreTh",
                             "CIBImageRAW8_8::CopyTo(CIBImageBGR8_0*)",
                             "CIBImageY8::MakeIntegralImage(CIBMatrixY32*)",
                             "vtable for CIBImageRAW8_8",
                             "vtable for CIBFacePosition",
                             "typeinfo for CIBQuadrangle",
                             "CIBFacePosition::Multiply(double, double)",
                             "CIBPositionTransducer::init()",
                             "typeinfo for CIBCorrectionParam400"})
        EXPECT_TRUE(engine.count(name)) << name;
    // Looks anywhere in the name, because the pattern's open "(::.*)?" tail accepts whatever text
    // follows a class name.
    for (const std::string& name : engine) {
        EXPECT_EQ(name.find("CIB_CopyTo"), std::string::npos) << name;
        EXPECT_EQ(name.find("CIB_ConvertColorSpace"), std::string::npos) << name;
    }
}

TEST(CApi, GuardedCallsBeforeInitAnswerInitError) {
    TempBase base;
    std::filesystem::create_directories(base.Path("settings"));
    {
        // Lies directly in the temporary folder, not under base/ where initSdk puts its settings,
        // since no base path has been given at this point. It is closed before the library is
        // loaded, so the text is on disk by the first call.
        std::FILE* f = std::fopen(base.Path("settings/settings.json").c_str(), "w");
        std::fputs("{\"lang\":\"de_DE\"}", f);
        std::fclose(f);
    }
    CApiLibrary lib;
    for (const auto& call : kGuarded) {
        // The empty request would be refused by several of these calls for its missing members;
        // 2001 shows that the initialised test comes first.
        EXPECT_EQ(Reply(lib, call, "{}"), FailureWith(2001, "Init error", call.extras))
            << call.name;
    }
    // Members appear in byte order of their keys.
    EXPECT_EQ(lib.Call0("getVersion"),
              "{\"code\":2001,\"message\":\"Init error\",\"result\":\"false\",\"version\":\"\"}");

    // Starts at a value the library would not report, so the 1 below must have been written by the
    // call.
    int count = -1;
    // Returns a table of texts and its length instead of one text, and has its own code, 2020,
    // where the table's calls answer 2001.
    char** list = lib.Get<plsdk_test::ListFn>("startDiscovery")("{\"time\":5}", &count);
    ASSERT_EQ(count, 1);
    EXPECT_EQ(json::parse(list[0]), FailureWith(2020, "Start discovery error", json::object()));
    lib.Get<plsdk_test::FreeFn>("freeReturnValue")(list);

    // Takes three arguments, so it cannot go through Call0 or Call1.
    json rendering =
        json::parse(lib.Take(lib.Get<plsdk_test::TextFn3>("rendering")("a", "b", "c")));
    EXPECT_EQ(rendering, FailureWith(2001, "Init error", {{"path", ""}, {"thumbnailData", ""}}));

    // getLanguage is not guarded.
    EXPECT_EQ(json::parse(lib.Call0("getLanguage")), (json{{"result", "true"}, {"lang", "de_DE"}}));
}

TEST(CApi, FixedAnswersBeforeAndAfterInit) {
    TempBase base;
    CApiLibrary lib;
    // Round 0 runs before initSdk and round 1 after it; the call at the end of round 0 is the only
    // thing that changes between them.
    for (int round = 0; round < 2; ++round) {
        // The SVG calls here answer bare text, so the reply is compared as it is and not parsed.
        EXPECT_EQ(lib.Call1("saveSVG", "{}"), "0");
        EXPECT_EQ(lib.Call1("loadSVG", "not json"), "svg doesn't exist");
        EXPECT_EQ(lib.Call1("deleteSavedSVG", "{}"), "svg doesn't exist");
        EXPECT_EQ(json::parse(lib.Call1("getSavedSVGList", "{}")),
                  FailureWith(
                      2022, "Unknown error",
                      {{"offset", 0}, {"count", 0}, {"totalCount", 0}, {"items", json::array()}}));
        EXPECT_EQ(json::parse(lib.Call1("destroyJob", "{}")),
                  FailureWith(2022, "Unknown error", json::object()));
        if (round == 0) {
            ASSERT_EQ(lib.Get<plsdk_test::IntFn1>("initSdk")(base.Config().c_str()), 1);
        }
    }
    // These five are in the guarded table and answer 2001 before initSdk. Now that the guard lets
    // them through, their answer is 2022.
    for (const char* name : {"getAvailableSettingsList", "getPrintableAreaForRollFit",
                             "getRollWidthList", "checkJobStatus", "cancelPrint"}) {
        EXPECT_EQ(json::parse(lib.Call1(name, "{}")),
                  FailureWith(2022, "Unknown error", json::object()))
            << name;
    }
    EXPECT_EQ(json::parse(lib.Take(lib.Get<plsdk_test::TextFn3>("rendering")("", "", ""))),
              FailureWith(2021, "System error", {{"path", ""}, {"thumbnailData", ""}}));
    // A successful reply carries no "code" or "message"; the comparison of whole objects would
    // fail if it did.
    EXPECT_EQ(json::parse(lib.Call0("getVersion")),
              (json{{"result", "true"}, {"version", "4.0.6"}}));
}

TEST(CApi, ResultBlocksHoldTheTextAndItsNul) {
    TempBase base;
    CApiLibrary lib;
    ASSERT_EQ(lib.Get<plsdk_test::IntFn1>("initSdk")(base.Config().c_str()), 1);
    lib.Get<plsdk_test::FreeFn>("freeReturnValue")(nullptr);  // ignored

    int count = 0;
    char** list = lib.Get<plsdk_test::ListFn>("startDiscovery")("{\"time\":0}", &count);
    ASSERT_GE(count, 1);
    // The texts follow the pointer table, one after another.
    char* expected = reinterpret_cast<char*>(list + count);
    // Walks the block text by text. With two entries and 8-byte pointers the first text starts at
    // byte 16; if it has 20 characters, its NUL is byte 36 and the second text must start at byte
    // 37.
    for (int i = 0; i < count; ++i) {
        EXPECT_EQ(list[i], expected);
        expected += std::strlen(list[i]) + 1;
    }
    // The last entry marks the end of the search, with the text "true" and not a JSON boolean. It
    // has to be read before the list is freed, as the texts lie in the same block as the pointers.
    EXPECT_EQ(json::parse(list[count - 1])["isComplete"], "true");
    lib.Get<plsdk_test::FreeFn>("freeReturnValue")(list);

    // A time of 0 was accepted above; a negative or missing one is an argument error. The refusal
    // is still a list of one entry that has to be freed.
    for (const char* request : {"{\"time\":-1}", "{}"}) {
        list = lib.Get<plsdk_test::ListFn>("startDiscovery")(request, &count);
        ASSERT_EQ(count, 1);
        EXPECT_EQ(json::parse(list[0])["code"], 2002);
        lib.Get<plsdk_test::FreeFn>("freeReturnValue")(list);
    }
}

// A job naming a printer that was never found or added is refused, with an empty job id,
// however good the rest of the request is.
TEST(CApi, AJobForAnUnknownPrinterAnswersArgumentError) {
    TempBase base;
    CApiLibrary lib;
    ASSERT_EQ(lib.Get<plsdk_test::IntFn1>("initSdk")(base.Config().c_str()), 1);
    const std::string page = base.Path("page1.jpg");
    // The temporary stream closes at the end of the statement, so the file exists when the job is
    // created. That leaves the printer id as the reason for the refusal, not a missing page.
    std::ofstream(page) << "x";
    const json want = {
        {"result", "false"}, {"jobId", ""}, {"code", 2002}, {"message", "Argument error"}};
    for (const char* call : {"createImgJob", "createDocJob"}) {
        // Pages may be given as one path or as an array of paths; both forms must be refused
        // alike.
        for (const json& pages : {json(page), json::array({page, page})}) {
            const json request = {{"printerId", "no-such-printer"}, {"printImage", pages}};
            EXPECT_EQ(json::parse(lib.Call1(call, request.dump().c_str())), want) << call;
        }
    }
}

TEST(CApi, RequestsThatAreNotJsonAnswerArgumentError) {
    TempBase base;
    CApiLibrary lib;
    ASSERT_EQ(lib.Get<plsdk_test::IntFn1>("initSdk")(base.Config().c_str()), 1);
    // Let the first clean-up pass finish so the image calls get past the ready gate.
    for (int i = 0; i < 200; ++i) {
        // Polls for up to 200 times 10 ms, about two seconds. A reply without a code also ends the
        // wait, since null differs from 2001. If the library never gets ready, the loop simply
        // runs out and the image calls below fail with 2001 in place of 2002.
        if (json::parse(lib.Call1("createImage", "{}"))["code"] != 2001) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    for (const auto& call : kGuarded) {
        if (call.arity == 0) continue;
        const std::string name = call.name;
        const json reply = Reply(lib, call, "{not json");
        // Holds for each call that takes a request. The code is checked more narrowly: five of the
        // calls exempted below answered 2022 even to a well-formed "{}" in
        // FixedAnswersBeforeAndAfterInit.
        EXPECT_EQ(reply["result"], "false") << name;
        // Calls that never read their request answer their own failure.
        if (name == "imageProcessingExecFinal" || name == "getAvailableSettingsList" ||
            name == "getPrintableAreaForRollFit" || name == "getRollWidthList" ||
            name == "checkJobStatus" || name == "cancelPrint")
            continue;
        EXPECT_EQ(reply["code"], 2002) << name;
    }
    int count = 0;
    char** list = lib.Get<plsdk_test::ListFn>("startDiscovery")("nope", &count);
    ASSERT_EQ(count, 1);
    EXPECT_EQ(json::parse(list[0])["code"], 2002);
    lib.Get<plsdk_test::FreeFn>("freeReturnValue")(list);
    // These two return an int and no text, with 0 for failure, as initSdk does.
    EXPECT_EQ(lib.Get<plsdk_test::IntFn1>("setPrintSettings")("nope"), 0);
    EXPECT_EQ(lib.Get<plsdk_test::IntFn3>("launchApplication")("", "nope", "/nonexistent"), 0);
}

TEST(CApi, InitSdkLaysOutTheBaseFolder) {
    TempBase base;
    CApiLibrary lib;
    // The configuration spells the key "Version", while the settings file read back below stores
    // it as "version".
    ASSERT_EQ(lib.Get<plsdk_test::IntFn1>("initSdk")(base.Config("{\"Version\":3}").c_str()), 1);
    for (const char* sub : {"base/image", "base/svgs", "base/settings", "base/log"})
        EXPECT_TRUE(std::filesystem::is_directory(base.Path(sub))) << sub;
    std::ifstream settings(base.Path("base/settings/settings.json"));
    json stored = json::parse(settings);
    EXPECT_EQ(stored["version"], 3);

    // A second start-up with a base folder that cannot be made fails but stays initialised.
    EXPECT_EQ(lib.Get<plsdk_test::IntFn1>("initSdk")("{\"basePath\":\"/proc/no/such/place\"}"), 0);
    EXPECT_EQ(json::parse(lib.Call0("getVersion"))["result"], "true");
}

TEST(CApi, InitSdkWithoutABaseFolderIsRefused) {
    TempBase base;
    CApiLibrary lib;
    for (const char* config : {"{}", "{\"basePath\":\"\"}", "{\"Version\":3}", "nope",
                               "{\"basePath\":\"/proc/no/such/place\"}"}) {
        // One library instance takes all five configurations in turn, so each refusal must leave
        // it uninitialised for the next. getVersion shows that through the guard's 2001.
        EXPECT_EQ(lib.Get<plsdk_test::IntFn1>("initSdk")(config), 0) << config;
        EXPECT_EQ(json::parse(lib.Call0("getVersion"))["code"], 2001) << config;
    }
    // Nothing was laid out in the working folder.
    for (const char* sub : {"image", "svgs", "settings", "log"})
        EXPECT_FALSE(std::filesystem::exists(base.Path(sub))) << sub;
    // The refused attempts must not stand in the way of a later start-up with a usable folder.
    ASSERT_EQ(lib.Get<plsdk_test::IntFn1>("initSdk")(base.Config().c_str()), 1);
}

TEST(CApi, TermSdkFirstMakesTheLibraryCountAsInitialised) {
    TempBase base;
    CApiLibrary lib;
    // No initSdk comes before this call, so without it getVersion would answer 2001.
    lib.Get<plsdk_test::VoidFn>("termSDK")();
    EXPECT_EQ(json::parse(lib.Call0("getVersion"))["result"], "true");
}

}  // namespace
