// The collage commands through execute of the built library, each table in a fresh child (a new
// process starts with a fresh layout engine). Layouts are compared with ones worked by hand.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "capi/ChildLibrary.h"
#include "support/DmTestEnvironment.h"

namespace {

using capi_test::Api;
using capi_test::RunInChild;
using Json = nlohmann::json;

const std::string kTrue = R"({ "result" : "true"})";

std::string Error(const char* message) {
    return std::string(R"({ "errorCode" : "10020010", "errorMessage" : ")") + message + "\" }";
}

std::string Layout(int id, int x, int y, int width, int height, int rotation) {
    return Json{{"height", height}, {"imgId", id}, {"rotation", rotation},
                {"width", width},   {"x", x},      {"y", y}}
        .dump();
}

// 999 photos dealt in rotation on 125 prints: 124 of 8 and the last of 7.
std::string NineHundredNinetyNineOnPrintsOfEight() {
    std::vector<int> counts(125, 8);
    counts.back() = 7;
    return Json{{"imgNums", counts}}.dump();
}

struct Call {
    const char* name;
    std::string arguments;
    std::string reply;
};

// Runs the calls in order in one fresh child and compares every reply.
void ExpectReplies(const std::vector<Call>& calls) {
    dm_test::TempFolder root;
    const std::string config = Json{{"appBasePath", root.Path("app")}}.dump();
    const Json out = RunInChild(root.Path(), [&](const Api& api, Json& out) {
        api.Take(api.initialize(config.c_str()));
        for (const Call& call : calls) out.push_back(api.Execute(call.name, call.arguments));
    });
    ASSERT_EQ(out.size(), calls.size());
    for (std::size_t i = 0; i < calls.size(); ++i) {
        EXPECT_EQ(out[i], calls[i].reply)
            << "call " << i << ": " << calls[i].name << " " << calls[i].arguments;
    }
}

TEST(CollageCommands, ArgumentsRepliesAndErrors) {
    ExpectReplies({
        // No collage type yet: no capacity to share photos by, no room for a photo.
        {"getImageNumOnOnePrint", R"({"imgNum":3})", Error("Invalid number of image")},
        {"setCollageType", R"({"collageType":12})", Error("Invalid collage type")},
        {"setCollageType", "{}", Error("Invalid collage type")},
        {"setCollageType", "not json", Error("Invalid collage type")},
        {"setCollageType", R"({"collageType":[8]})", Error("Invalid collage type")},
        {"setCollageType", R"({"collageType":20})", kTrue},
        {"setCollageType", R"({"collageType":"8"})", kTrue},
        {"getImageNumOnOnePrint", R"({"imgNum":0})", Error("Invalid number of image")},
        {"getImageNumOnOnePrint", R"({"imgNum":1000})", Error("Invalid number of image")},
        {"getImageNumOnOnePrint", "{}", Error("Invalid number of image")},
        {"getImageNumOnOnePrint", R"({"imgNum":1})", R"({"imgNums":[1]})"},
        {"getImageNumOnOnePrint", R"({"imgNum":9})", R"({"imgNums":[5,4]})"},
        {"getImageNumOnOnePrint", R"({"imgNum":999})", NineHundredNinetyNineOnPrintsOfEight()},
        // No print yet.
        {"calculateCollageLayoutWithCheckResult", "{}", Error("Invalid argument")},
        {"initializeCollagePrint", R"({"printWidth":0,"printHeight":1000})",
         Error("Invalid argument")},
        {"initializeCollagePrint", R"({"printWidth":1000})", Error("Invalid argument")},
        {"initializeCollagePrint", R"({"printWidth":299,"printHeight":299})",
         Error("Invalid argument")},
        {"initializeCollagePrint", R"({"printWidth":1000,"printHeight":200})",
         Error("Invalid argument")},
        // Sizes given as text and as a fraction are read as their numbers.
        {"initializeCollagePrint", R"({"printWidth":"1000","printHeight":1400.9})", kTrue},
        {"getCollageLayout", R"({"imgId":7})", Error("Error happened")},
        {"calculateCollageLayoutWithCheckResult", R"({"retryCnt":0})", Error("Invalid argument")},
        // Every missing key is -1, which no side passes.
        {"addCollageImage", "{}", Error("Error happened")},
        {"addCollageImage", R"({"imgId":7,"imgWidth":64,"imgHeight":193})",
         Error("Error happened")},
        {"addCollageImage", R"({"imgId":7,"imgWidth":4000,"imgHeight":3000,"exifOrientation":6})",
         kTrue},
        {"addCollageImage", R"({"imgId":7,"imgWidth":400,"imgHeight":300,"exifOrientation":1})",
         Error("Error happened")},
        {"calculateCollageLayoutWithCheckResult", R"({"retryCnt":15})", Error("Invalid argument")},
        {"calculateCollageLayoutWithCheckResult", R"({"retryCnt":-1})", Error("Invalid argument")},
        {"calculateCollageLayoutWithCheckResult", R"({"retryCnt":14})", kTrue},
        // Page, twenty-layout and landscape arguments change nothing.
        {"calculateCollageLayoutWithCheckResult",
         R"({"retryCnt":0,"activePageIndex":3,"IsLayOutTwenty":1,"Islandscape":true})", kTrue},
        // 3000 x 4000 on the frame 800 x 1200: width fitted at 266/1000 to 798 x 1064, margins
        // 101 and 168, snapped to the grid of 8 and inset by 4; orientation 6 turns by 90.
        {"getCollageLayout", R"({"imgId":7})", Layout(7, 100, 172, 792, 1056, 90)},
        {"getCollageLayout", R"({"imgId":"7"})", Layout(7, 100, 172, 792, 1056, 90)},
        {"getCollageLayout", R"({"imgId":-1})", Error("Error happened")},
        {"getCollageLayout", "{}", Error("Error happened")},
        {"getCollageLayout", R"({"imgId":8})", Error("Error happened")},
        {"resetCollageCounter", "", kTrue},
        {"resetCollageCounter", "not json", kTrue},
        // -5 is refused by the command: the engine would take it as 4294967291 and forget the
        // layout.
        {"initializeCollagePrint", R"({"printWidth":-5,"printHeight":1000})",
         Error("Invalid argument")},
        {"getCollageLayout", R"({"imgId":7})", Layout(7, 100, 172, 792, 1056, 90)},
        // A new print forgets the layout; -1 as the id goes on as 4294967295.
        {"initializeCollagePrint", R"({"landscape":true,"printWidth":1000,"printHeight":1000})",
         kTrue},
        {"getCollageLayout", R"({"imgId":7})", Error("Error happened")},
        {"addCollageImage", R"({"imgId":-1,"imgWidth":1600,"imgHeight":1200,"exifOrientation":1})",
         kTrue},
        {"addCollageImage",
         R"({"imgId":4294967295,"imgWidth":1600,"imgHeight":1200,"exifOrientation":1})",
         Error("Error happened")},
    });
}

// The host's chain for one print of two photos and for a turned print, worked by hand.
//
// 1800 x 1200 landscape: the frame is 1600 x 1000, not turned. The first attempt starts at
// position 1 descending (the portrait 600 x 800 first, doubled to 1200 x 1600) and puts the
// landscape below it (1200 x 900): the box 1200 x 2500 fits the height at 400/1000, coverage 30.
// The second attempt keeps the order and goes across: the landscape right of the portrait
// (2133 x 1600), the box 3333 x 1600 fits the width at 480/1000 to 1599 x 768, margins 100 and
// 216, coverage 76. No layout of two photos gets above 76 or reaches 80, so the second one
// stands after all 25 attempts.
//
// 1000 x 1000 landscape: the frame 800 x 800 is turned. 800 x 1200 with orientation 8 is kept
// as 1200 x 800, fitted by its width at 666/1000 to 799 x 532, turned a quarter clockwise to
// 532 x 799, margins 234 and 100; orientation 8 on a turned frame needs no rotation.
TEST(CollageCommands, FullChainGivesTheLayoutsWorkedByHand) {
    ExpectReplies({
        {"setCollageType", R"({"collageType":8})", kTrue},
        {"getImageNumOnOnePrint", R"({"imgNum":2})", R"({"imgNums":[2]})"},
        {"initializeCollagePrint", R"({"landscape":true,"printWidth":1800,"printHeight":1200})",
         kTrue},
        {"addCollageImage", R"({"imgId":10,"imgWidth":800,"imgHeight":600,"exifOrientation":1})",
         kTrue},
        {"addCollageImage", R"({"imgId":20,"imgWidth":600,"imgHeight":800,"exifOrientation":1})",
         kTrue},
        {"calculateCollageLayoutWithCheckResult", R"({"retryCnt":0})", kTrue},
        {"getCollageLayout", R"({"imgId":10})", Layout(10, 676, 220, 1016, 760, 0)},
        {"getCollageLayout", R"({"imgId":20})", Layout(20, 100, 220, 568, 760, 0)},
        {"resetCollageCounter", "{}", kTrue},
        {"getCollageLayout", R"({"imgId":20})", Layout(20, 100, 220, 568, 760, 0)},

        {"initializeCollagePrint", R"({"landscape":true,"printWidth":1000,"printHeight":1000})",
         kTrue},
        {"addCollageImage", R"({"imgId":5,"imgWidth":800,"imgHeight":1200,"exifOrientation":8})",
         kTrue},
        {"calculateCollageLayoutWithCheckResult", "{}", kTrue},
        {"getCollageLayout", R"({"imgId":5})", Layout(5, 236, 100, 520, 792, 0)},
        {"getCollageLayout", R"({"imgId":10})", Error("Error happened")},
    });
}

}  // namespace
