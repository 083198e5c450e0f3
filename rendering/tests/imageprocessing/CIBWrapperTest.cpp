// The JSON front of correction: keys, types and replies, unknown ids, the cancel flag and the
// Exif tags an import hands to the engine, against a recording engine.
#include <gmock/gmock.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <vector>

#include "RecordingEngine.h"
#include "imageprocessing/CIBWrapper.h"
#include "json/CJsonObject.h"
#include "util/CTavoException.h"

using nlohmann::json;
using pelor::sdk::rendering::json::CJsonObject;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace {

// Each test sends a JSON request to a CIBWrapper and checks three things in turn: the parsed
// reply, the last log text and the calls the recording engine received. Taking the calls also
// clears them, so a test must take the calls of its preparation before it can claim that a later
// request made none. SetUp registers one 64 x 48 photo and drops the calls this made. ExifTest
// builds on the same fixture but registers further photos itself and looks at the tag calls alone.
// Failures differ by call: 2002 for setters, 2012 for the preview, 2021 for the final run.
class CIBWrapperTest : public HandlerFixture {
protected:
    void SetUp() override {
        HandlerFixture::SetUp();
        id = Register(TestId(1), 64, 48);
        engine.Take();
    }

    // Replies are compared as parsed values, so key order and spacing in the text do not matter. A
    // reply that is not JSON throws and fails the test.
    static json Reply(const std::string& text) { return json::parse(text); }
    // The code picks the message, and a code not named here, such as 1008, falls through to the
    // cancel text. "result" is the text "false", not a JSON boolean, so a reply with a real
    // boolean would not compare equal.
    static json Failure(int code) {
        const char* message = code == 2002   ? "Argument error"
                              : code == 2003 ? "Getting values error"
                              : code == 2012 ? "Memory error"
                              : code == 2021 ? "System error"
                                             : "Rendering cancelled.";
        return {{"result", "false"}, {"code", code}, {"message", message}};
    }

    RecordingEngine engine;
    ip::CIBWrapper wrapper;
    std::string id;
};

// Sends broken requests to four setters through member pointers. For a request with n keys there
// are n starting points times four kinds of wrong value, so the six keys of setAutoImageFixParam
// give 24 refused requests.
TEST_F(CIBWrapperTest, KeysAreReadInOrderAndTheFirstBadOneIsReported) {
    using Call = std::string (ip::CIBWrapper::*)(const std::string&);
    // The order of keys is the order in which the setter is expected to read them, since the loop
    // below breaks a key together with those after it. The log texts are compared exactly,
    // irregular wording included.
    struct Case {
        Call call;
        json request;                                           // complete and valid
        std::vector<std::pair<std::string, std::string>> keys;  // key, its log text
    };
    const json autoFix = {{"print-image-id", id}, {"processType", 1001}, {"autoRedEyeFlag", true},
                          {"expWBFlag", false},   {"crFlag", true},      {"sceneManualSetting", 2}};
    // Builds the request shared by the three setters that take a single number. The value must be
    // one that the setter accepts, because the unbroken request is sent first and has to succeed.
    auto data = [&](int value) {
        return json{{"print-image-id", id}, {"processType", 1001}, {"data", value}};
    };
    const Case cases[] = {
        {&ip::CIBWrapper::setAutoImageFixParam,
         autoFix,
         {{"print-image-id", "setAutoImageFixParam : identifier error"},
          {"processType", "setAutoImageFixParam : processType error"},
          {"autoRedEyeFlag", "setAutoImageFixParam : data AutoRedEyeFlag"},
          {"expWBFlag", "setAutoImageFixParam : ExpWBFlag error"},
          {"crFlag", "setAutoImageFixParam : CRFlag error"},
          {"sceneManualSetting", "setAutoImageFixParam : SceneManualSetting error"}}},
        {&ip::CIBWrapper::setAutoRedeyeRemovalParam,
         data(2),
         {{"print-image-id", "setAutoRedeyeRemovalParam : identifier error"},
          {"processType", "setAutoRedeyeRemovalParam : processType error"},
          {"data", "setAutoRedeyeRemovalParam : data error"}}},
        {&ip::CIBWrapper::setSepiaTransParam,
         data(0),
         {{"print-image-id", "setSepiaTransParam : identifier error"},
          {"processType", "setSepiaTransParam : processType error"},
          {"data", "setSepiaTransParam : data error"}}},
        {&ip::CIBWrapper::setArtFilterParam,
         data(4),
         {{"print-image-id", "setArtFilterParam : identifier error"},
          {"processType", "setArtFilterParam : processType error"},
          {"data", "setArtFilterParam : filterNo error"}}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Reply((wrapper.*c.call)(c.request.dump())), json({{"ret", "OK"}}));
        // Shows that the valid request got through to the engine, and empties the record so that
        // the checks for no calls below speak of the broken requests alone.
        EXPECT_FALSE(engine.Take().empty());
        // Every key from the bad one onwards is broken: the first one is the one reported.
        for (size_t bad = 0; bad < c.keys.size(); ++bad) {
            // The null value stands for a missing key, which is erased below. The other three are
            // of a type that neither a text, an integer nor a flag accepts: 1.5 is a number, but
            // not a whole one.
            for (const json& wrong : {json(), json(1.5), json::array(), json::object()}) {
                json request = c.request;
                for (size_t k = bad; k < c.keys.size(); ++k) {
                    if (wrong.is_null())
                        request.erase(c.keys[k].first);
                    else
                        request[c.keys[k].first] = wrong;
                }
                EXPECT_EQ(Reply((wrapper.*c.call)(request.dump())), Failure(2002))
                    << request.dump();
                // The reply is the same for each bad key, so the log text alone tells which key
                // was refused. With bad = 1, for instance, processType and the keys after it are
                // broken, yet processType must be named.
                EXPECT_EQ(LastLogText(), c.keys[bad].second) << request.dump();
                // A request that fails on its last key must not have passed its earlier, valid
                // values on to the engine.
                EXPECT_THAT(engine.Take(), IsEmpty());
            }
        }
    }
}

TEST_F(CIBWrapperTest, IntegersAndFlagsMayArriveAsTextsButNotAsOtherTypes) {
    json request = {{"print-image-id", id}, {"processType", "1001"}, {"data", "0"}};
    EXPECT_EQ(Reply(wrapper.setSepiaTransParam(request.dump())), json({{"ret", "OK"}}));
    EXPECT_THAT(engine.Take(), ElementsAre("Sepia On 0"));
    // 4294968297 is 2^32 + 1001, so cutting it to 32 bits would give the valid code 1001. It is
    // refused only if the range is checked before the value is narrowed. The flag true is not
    // taken as the number 1 either.
    for (const json& refused : {json(1001.5), json(true), json("x"), json(4294968297LL)}) {
        request["processType"] = refused;
        EXPECT_EQ(Reply(wrapper.setSepiaTransParam(request.dump())), Failure(2002));
        EXPECT_EQ(LastLogText(), "setSepiaTransParam : processType error");
    }
    // Mixes texts and real JSON types in one request: the flags come as "true", "false" and false,
    // the scene as "-1". The engine must see 1 0 0 -1, which also shows that a negative number in
    // a text is read.
    const json autoFix = {{"print-image-id", id},     {"processType", 1001},
                          {"autoRedEyeFlag", "true"}, {"expWBFlag", "false"},
                          {"crFlag", false},          {"sceneManualSetting", "-1"}};
    EXPECT_EQ(Reply(wrapper.setAutoImageFixParam(autoFix.dump())), json({{"ret", "OK"}}));
    EXPECT_THAT(engine.Take(), ElementsAre("AutoImageFix On 1 0 0 -1"));
    // Text that is not JSON gets no failure reply: the exception leaves the setter, so a caller
    // has to catch it.
    EXPECT_THROW(wrapper.setSepiaTransParam("{oops"), pelor::sdk::rendering::util::CTavoException);
}

TEST_F(CIBWrapperTest, OperationCodesAndRefusedValues) {
    auto sepia = [&](int op, int value) {
        return Reply(wrapper.setSepiaTransParam(
            json{{"print-image-id", id}, {"processType", op}, {"data", value}}.dump()));
    };
    auto art = [&](int op, int value) {
        return Reply(wrapper.setArtFilterParam(
            json{{"print-image-id", id}, {"processType", op}, {"data", value}}.dump()));
    };
    // 1005 is accepted without an engine call, while 1006, the next code, is refused. An OK reply
    // therefore does not prove that something was queued.
    EXPECT_EQ(sepia(1005, 0), json({{"ret", "OK"}}));
    EXPECT_THAT(engine.Take(), IsEmpty());
    EXPECT_EQ(sepia(1006, 0), Failure(2002));
    EXPECT_EQ(LastLogText(), "setSepiaTransParam : call error");
    // The values are well typed but out of range: sepia takes 0 but not 1, and 12 lies past the
    // last art filter, 11. No filter has been set on this photo yet, so the refused 12 does not
    // switch one off first and the record stays empty.
    EXPECT_EQ(sepia(1001, 1), Failure(2002));
    EXPECT_EQ(art(1001, 12), Failure(2002));
    EXPECT_THAT(engine.Take(), IsEmpty());
    // Switching off does not check the filter number, so the 12 refused just above passes with
    // 1002. It has no extra job, which leaves the fine tune as the one call.
    EXPECT_EQ(art(1002, 12), json({{"ret", "OK"}}));
    EXPECT_THAT(engine.Take(), ElementsAre("FineTune Off"));
    // A request the engine cannot queue is not reported as taken.
    engine.queueFull = true;
    EXPECT_EQ(sepia(1001, 0), Failure(2002));
}

TEST_F(CIBWrapperTest, UnknownIdsAnswerTheirCallsErrorAndReachNoFile) {
    // The list mixes a well-formed id that is not registered with variants built on the registered
    // one, a path and an overlong text. They must get the same replies, so the form of an id
    // cannot be told from the answer.
    const std::string unknown[] = {
        TestId(7), "asis_" + TestId(1),  "../../etc/passwd", TestId(1) + "/x",
        "",        std::string(300, 'a')};
    for (const std::string& other : unknown) {
        const json request = {{"print-image-id", other}, {"processType", 1001}, {"data", 0}};
        EXPECT_EQ(Reply(wrapper.setSepiaTransParam(request.dump())), Failure(2002)) << other;
        // The preview reads its id from JSON, while the final run further down is given the bare
        // id. Passing one form to the other call ends in a failure reply.
        EXPECT_EQ(Reply(wrapper.execNormalToIB(json{{"print-image-id", other}}.dump())),
                  Failure(2012))
            << other;
        EXPECT_EQ(LastLogText(), "execNormal : call error");
        EXPECT_EQ(Reply(wrapper.execFinalToIB(other)), Failure(2021)) << other;
        EXPECT_EQ(LastLogText(), "ibhExecFinal : error");
    }
    // The final run takes the whole text as the id, even JSON naming a registered photo.
    EXPECT_EQ(Reply(wrapper.execFinalToIB(json{{"print-image-id", id}}.dump())), Failure(2021));
    // A missing id is an argument error, 2002, whereas an id that is present but unknown gave 2012
    // above.
    EXPECT_EQ(Reply(wrapper.execNormalToIB("{}")), Failure(2002));
    EXPECT_THAT(engine.Take(), IsEmpty());
    // The form check looks at the text alone. It accepts an id with the "asis_" prefix although
    // such an id was refused as unknown above, and it refuses an upper-case hexadecimal digit.
    EXPECT_TRUE(ip::CIBWrapper::IsImageIdForm(id));
    EXPECT_TRUE(ip::CIBWrapper::IsImageIdForm("asis_" + id));
    EXPECT_FALSE(ip::CIBWrapper::IsImageIdForm("00000000-0000-4000-8000-00000000000A"));
}

// Photos registered under ids that are not of the id form (as no import makes them): every
// correction call refuses them with its unknown-id error before any engine call or file.
TEST_F(CIBWrapperTest, IdsNotOfTheIdFormReachNoPhotoEvenWhenRegistered) {
    // The directory must exist for a path through TestId(3) and ".." to resolve. Without it,
    // writing to that path would fail anyway and the unchanged listing would prove nothing.
    std::filesystem::create_directories(Path(TestId(3)));
    // This id contains letters, so upper-casing really changes it. An id made of digits alone
    // would stay the same and be accepted.
    const std::string lower = "0f8fad5b-d9cb-469f-a165-70867728950e";
    std::string upper = lower;
    // std::toupper is undefined for negative values other than EOF, and char may be signed, hence
    // the cast to unsigned char first.
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    // Makes sure that letter case is the one reason the upper-case id is refused below.
    ASSERT_TRUE(ip::CIBWrapper::IsImageIdForm(lower));
    const std::string traversal = TestId(3) + "/../x";
    // Registers directly, past the import, so that a lookup by id alone would succeed for both
    // ids. A refusal must then come from the check of the form.
    Register(traversal, 64, 48);
    Register(upper, 64, 48);
    engine.Take();
    // Lists each path with its size, or 0 for a directory, so a file that was created, removed or
    // resized shows up. The iterator gives no fixed order, hence the sort. A rewrite that keeps
    // the size would go unnoticed.
    auto listing = [&] {
        std::vector<std::string> files;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(Path("")))
            files.push_back(entry.path().string() + " " +
                            std::to_string(entry.is_regular_file() ? entry.file_size() : 0));
        std::sort(files.begin(), files.end());
        return files;
    };
    const auto before = listing();
    for (const std::string& other : {traversal, upper}) {
        const json data = {{"print-image-id", other}, {"processType", 1001}, {"data", 1}};
        const json autoFix = {{"print-image-id", other}, {"processType", 1001},
                              {"autoRedEyeFlag", true},  {"expWBFlag", true},
                              {"crFlag", true},          {"sceneManualSetting", -1}};
        EXPECT_EQ(Reply(wrapper.setAutoImageFixParam(autoFix.dump())), Failure(2002)) << other;
        EXPECT_EQ(Reply(wrapper.setAutoRedeyeRemovalParam(data.dump())), Failure(2002)) << other;
        EXPECT_EQ(Reply(wrapper.setSepiaTransParam(data.dump())), Failure(2002)) << other;
        EXPECT_EQ(Reply(wrapper.setArtFilterParam(data.dump())), Failure(2002)) << other;
        EXPECT_EQ(Reply(wrapper.execNormalToIB(json{{"print-image-id", other}}.dump())),
                  Failure(2012))
            << other;
        EXPECT_EQ(Reply(wrapper.execFinalToIB(other)), Failure(2021)) << other;
    }
    EXPECT_THAT(engine.Take(), IsEmpty());
    EXPECT_EQ(listing(), before);
}

TEST_F(CIBWrapperTest, PreviewAndFinalReplies) {
    const json preview = Reply(wrapper.execNormalToIB(json{{"print-image-id", id}}.dump()));
    // Has to stop the test on failure: a failure reply has no "path", and reading a missing key
    // from a const json is undefined.
    ASSERT_EQ(preview["result"], "true");
    const std::string url = preview["path"];
    // Searching backwards from position 0 can match at the start only, so this is a prefix test
    // that does not scan the long text.
    EXPECT_EQ(url.rfind("data:image/jpeg;base64,/9j/", 0), 0u) << url.substr(0, 40);
    EXPECT_EQ(Reply(wrapper.execFinalToIB(id)), json({{"ret", "OK"}}));
    EXPECT_TRUE(std::filesystem::exists(Path(id + ".bmp")));

    // The preview file cannot be written: no data URL either.
    const std::string blocked = Register(TestId(2), 64, 48);
    // A directory now takes the name of the preview file, so opening it for writing fails even for
    // a user whom file permissions would not stop.
    std::filesystem::remove(Path(blocked + ".jpg"));
    std::filesystem::create_directory(Path(blocked + ".jpg"));
    EXPECT_EQ(Reply(wrapper.execNormalToIB(json{{"print-image-id", blocked}}.dump())),
              Failure(2012));
}

TEST_F(CIBWrapperTest, TheCancelFlagStopsTheFinalRunBeforeTheHandler) {
    const std::string flag = (TestBase() / "cancel.flag").string();
    // The file is empty: its presence is the signal, not its content. The temporary stream closes
    // at the end of the statement, so the file exists before the run starts.
    std::ofstream(flag) << "";
    EXPECT_EQ(Reply(wrapper.execFinalToIB(id)), Failure(1008));
    EXPECT_EQ(LastLogText(), "Cancelled execFinalToIB");
    std::filesystem::remove(flag);
    EXPECT_THAT(engine.Take(), IsEmpty());
    EXPECT_FALSE(std::filesystem::exists(Path(id + ".bmp")));
    // With the flag gone the same id succeeds, so a cancelled run neither unregisters the photo
    // nor leaves a lasting cancelled state.
    EXPECT_EQ(Reply(wrapper.execFinalToIB(id)), json({{"ret", "OK"}}));
}

TEST_F(CIBWrapperTest, StatusQueriesAreNotSupported) {
    // The id is registered, so 2003 comes from the query itself. The second query has no id and
    // gets 2002, which shows that the id is read before the query is refused.
    EXPECT_EQ(Reply(wrapper.getAutoImageFixParam(json{{"print-image-id", id}}.dump())),
              Failure(2003));
    EXPECT_EQ(LastLogText(), "getAutoImageFixParam : call error");
    EXPECT_EQ(Reply(wrapper.getArtFilterParam("{}")), Failure(2002));
    EXPECT_EQ(LastLogText(), "getArtFileterParam : identifier error");
}

// The engine calls that registering a photo with the given "exifData" makes.
class ExifTest : public CIBWrapperTest {
protected:
    // Hides the fixture's Register of the same name, while the base SetUp still uses its own. The
    // result holds just the calls of this one registration, because earlier ones are dropped right
    // before it.
    std::vector<std::string> Register(const json& exifData) {
        const std::string raw = Path("exif_orig.tmp");
        std::ofstream(raw, std::ios::binary) << Pattern(64, 48);
        CJsonObject exif(exifData.dump());
        engine.Take();
        // Each registration takes a fresh id, from TestId(50) upwards, so a test can register
        // several times without meeting its earlier photos. EXPECT is used because the ASSERT
        // macros need a function that returns void.
        EXPECT_EQ(wrapper.setImageToIB(TestId(50 + count_++), 64, 48, raw, Path("e.bmp"),
                                       Path("e.jpg"), 0, &exif, 3, 90),
                  0);
        return engine.Take();
    }
    // Starts at 0 in each test, since the framework builds a new fixture object for every one.
    int count_ = 0;
};

// The expected order is that of the importing code, not of the request: nlohmann::json sorts
// object keys, and ColorSpace would then come before CustomRendered.
TEST_F(ExifTest, TagsReachTheEngineConverted) {
    const json exifData = {{"image",
                            {{"Orientation", 6},
                             {"WhitePoint", {0.3127, 0.329}},
                             {"PrimaryChromaticities", {0.64, 0.33, 0.3, 0.6, 0.15, 0.06}},
                             {"YCbCrCoefficients", {0.299, 0.587}}}},
                           {"exif",
                            {{"ExifVersion", {{"data", {48, 50, 50, 48}}}},
                             {"DateTimeOriginal", "2019:01:02 03:04:05"},
                             {"ExposureTime", 0.004},
                             {"Flash", 16},
                             {"ExposureMode", 1},
                             {"SceneCaptureType", 2},
                             {"WhiteBalance", 1},
                             {"CustomRendered", 0},
                             {"ISO", 200},
                             {"FileSource", {{"data", {3, 1}}}},
                             {"ColorSpace", 1},
                             {"Gamma", 2.2}}},
                           {"thumbnail", json::object()},
                           {"interoperability", json::object()},
                           {"makernote", json::object()}};
    // Fractions become millionths, cut and not rounded: 0.329 as a float is slightly less than
    // 0.329 and gives 328999, while 0.3127 is slightly more and gives 312700. YCbCrCoefficients
    // has two of its three values, and the missing one is sent as 0/0. FileSource {3, 1} becomes 3
    // + 1 * 100 = 103.
    EXPECT_THAT(Register(exifData),
                ElementsAre("Exif reset", "Exif 274 6", "Exif 318 312700/1000000 328999/1000000",
                            "Exif 319 639999/1000000 330000/1000000 300000/1000000 "
                            "600000/1000000 150000/1000000 59999/1000000",
                            "Exif 529 298999/1000000 587000/1000000 0/0", "Exif 36864 220",
                            "Exif date 20190102 30405", "Exif 33434 4000/1000000", "Exif 37385 16",
                            "Exif 41986 1", "Exif 41990 2", "Exif 41987 1", "Exif 41985 0",
                            "Exif 34855 200", "Exif 41728 103", "Exif 40961 1",
                            "Exif 42240 2200000/1000000"));
}

TEST_F(ExifTest, VersionsDatesAndMissingGroups) {
    // The digits are character codes: 48, 50, 50, 49 is the text "0221" and gives 221. The reset
    // comes first in each result, so tags of an earlier photo cannot carry over.
    auto version = [&](std::vector<int> digits) {
        return Register({{"exif", {{"ExifVersion", {{"data", digits}}}}}});
    };
    EXPECT_THAT(version({48, 50, 50, 49}), ElementsAre("Exif reset", "Exif 36864 221"));
    EXPECT_THAT(version({49, 50, 50, 48}), ElementsAre("Exif reset", "Exif 36864 221"));
    EXPECT_THAT(version({48, 50, 51, 48}), ElementsAre("Exif reset", "Exif 36864 230"));
    // 0.29 lies just below itself as a float.
    EXPECT_THAT(Register({{"exif", {{"Gamma", 0.29}}}}),
                ElementsAre("Exif reset", "Exif 42240 289999/1000000"));
    // A date without a time gets time 0; an empty exifData registers with no tag.
    EXPECT_THAT(Register({{"exif", {{"DateTimeOriginal", "2019:01:02"}}}}),
                ElementsAre("Exif reset", "Exif date 20190102 0"));
    EXPECT_THAT(Register(json::object()), ElementsAre("Exif reset"));
    // A missing group is logged and skipped without failing the registration. The last text logged
    // is the one about the maker note.
    EXPECT_EQ(LastLogText(), "setupExifDataStruct : Exif-Makernote Read Error");
    // Values of the wrong type count as absent.
    EXPECT_THAT(Register({{"image", {{"Orientation", "six"}, {"WhitePoint", 0.3}}}}),
                ElementsAre("Exif reset"));
}

TEST_F(ExifTest, ValuesBeyondTheirIntegerFormAreClampedOrSkipped) {
    // Fractions are clamped: 1e6 in millionths is 1e12, beyond 32 bits, so the numerator stops at
    // 2147483647. The version with 300, the date with six parts and the ten-value FileSource are
    // dropped instead. At two decimal places per value, the tenth alone would be 10 * 100^9 =
    // 1e19, more than a signed 64-bit integer holds.
    EXPECT_THAT(Register({{"exif",
                           {{"ExposureTime", 1e6},
                            {"Gamma", -3e9},
                            {"ExifVersion", {{"data", {48, 50, 300, 48}}}},
                            {"DateTimeOriginal", "2019:01:02:03:04:05 03:04:05"},
                            {"FileSource", {{"data", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}}}}}}}),
                ElementsAre("Exif reset", "Exif 33434 2147483647/1000000",
                            "Exif 42240 -2147483648/1000000"));
    // A date or time with fewer parts is still sent. In FileSource the first value is the lowest:
    // 3 + 1 * 100 + 2 * 10000 = 20103.
    EXPECT_THAT(
        Register({{"exif",
                   {{"DateTimeOriginal", "2019:01 1:2"}, {"FileSource", {{"data", {3, 1, 2}}}}}}}),
        ElementsAre("Exif reset", "Exif date 2019100 1200", "Exif 41728 20103"));
    // Fractions in the data are cut toward zero; one beyond any 64-bit integer skips the tag.
    EXPECT_THAT(Register({{"exif", {{"FileSource", {{"data", {2.9, 1}}}}}}}),
                ElementsAre("Exif reset", "Exif 41728 102"));
    EXPECT_THAT(Register({{"exif", {{"FileSource", {{"data", {1e30, 1}}}}}}}),
                ElementsAre("Exif reset"));
}

}  // namespace
