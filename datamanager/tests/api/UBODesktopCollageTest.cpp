// Tests of the collage commands: the command table, the full chain and concurrent chains.
#include <gtest/gtest.h>

#include <atomic>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "api/UBODesktopCollage.h"
#include "core/collage/CollageSetting.h"

namespace {

namespace commands = pelor::ubodatamanager::commands;

// The commands work on one collage held for the whole process, so each call depends on those
// before it: the type sets the capacity, the print sets the frame, photos are added, the layout is
// calculated and then read photo by photo. Replies are compared as exact text in the table and as
// parsed numbers in the full chain. The last test drives the same collage from two threads and
// checks just that the replies stay well formed.
const std::string kTrue = R"({ "result" : "true"})";

// The spaces around the colons belong to the expected text, since replies are compared character
// by character.
std::string Error(const char* message) {
    return std::string(R"({ "errorCode" : "10020010", "errorMessage" : ")") + message + "\" }";
}

class CollageCommands : public ::testing::Test {
protected:
    // Resetting before and after keeps the shared collage from passing between these tests and
    // others in the process.
    void SetUp() override { pelor::ubodatamanager::collage_detail::ResetCollageStateForTesting(); }
    void TearDown() override {
        pelor::ubodatamanager::collage_detail::ResetCollageStateForTesting();
    }
};

using Handler = std::string (*)(const std::string&);

TEST_F(CollageCommands, CommandTable) {
    struct Row {
        Handler handler;
        const char* arguments;
        std::string reply;
    };
    // The rows are one sequence, not independent cases: moving or removing one changes the state
    // that later rows expect. Type 8 replaces type 20, so 9 photos need two prints, shared as 5
    // and 4, and 17 need three, shared as 6, 6 and 5. Photo 7 is 4000 x 3000 with orientation 6,
    // so it stands upright at 3:4, which 792 x 1056 keeps; 172 + 1056 + 172 fills the height of
    // 1400.
    const Row rows[] = {
        // Before a collage type: no capacity, so nothing can be shared or added.
        {commands::getImageNumOnOnePrint, R"({"imgNum":3})", Error("Invalid number of image")},
        {commands::setCollageType, R"({"collageType":12})", Error("Invalid collage type")},
        {commands::setCollageType, R"({})", Error("Invalid collage type")},
        {commands::setCollageType, "not json", Error("Invalid collage type")},
        {commands::setCollageType, R"({"collageType":0})", Error("Invalid collage type")},
        {commands::setCollageType, R"({"collageType":20})", kTrue},
        {commands::setCollageType, R"({"collageType":8})", kTrue},
        // Photos before any print: taken, but there is no frame to lay them out in.
        {commands::addCollageImage,
         R"({"imgId":1,"imgWidth":400,"imgHeight":300,"exifOrientation":1})", kTrue},
        {commands::calculateCollageLayoutWithCheckResult, R"({})", Error("Invalid argument")},
        {commands::getImageNumOnOnePrint, R"({"imgNum":0})", Error("Invalid number of image")},
        {commands::getImageNumOnOnePrint, R"({"imgNum":1000})", Error("Invalid number of image")},
        {commands::getImageNumOnOnePrint, R"({})", Error("Invalid number of image")},
        {commands::getImageNumOnOnePrint, R"({"imgNum":1})", R"({"imgNums":[1]})"},
        {commands::getImageNumOnOnePrint, R"({"imgNum":9})", R"({"imgNums":[5,4]})"},
        {commands::getImageNumOnOnePrint, R"({"imgNum":17})", R"({"imgNums":[6,6,5]})"},
        {commands::initializeCollagePrint, R"({"printWidth":0,"printHeight":1000})",
         Error("Invalid argument")},
        {commands::initializeCollagePrint, R"({"printWidth":1000})", Error("Invalid argument")},
        {commands::initializeCollagePrint, R"({"printWidth":299,"printHeight":299})",
         Error("Invalid argument")},
        {commands::initializeCollagePrint, R"({"printWidth":1000,"printHeight":1400})", kTrue},
        {commands::calculateCollageLayoutWithCheckResult, R"({})", Error("Invalid argument")},
        {commands::getCollageLayout, R"({"imgId":7})", Error("Error happened")},
        {commands::addCollageImage, R"({})", Error("Error happened")},
        {commands::addCollageImage,
         R"({"imgId":7,"imgWidth":4000,"imgHeight":3000,"exifOrientation":6})", kTrue},
        {commands::addCollageImage,
         R"({"imgId":7,"imgWidth":400,"imgHeight":300,"exifOrientation":1})",
         Error("Error happened")},
        {commands::addCollageImage, R"({"imgId":8,"imgWidth":64,"imgHeight":193})",
         Error("Error happened")},
        {commands::calculateCollageLayoutWithCheckResult, R"({"retryCnt":15})",
         Error("Invalid argument")},
        {commands::calculateCollageLayoutWithCheckResult, R"({"retryCnt":-1})",
         Error("Invalid argument")},
        {commands::calculateCollageLayoutWithCheckResult,
         R"({"retryCnt":0,"activePageIndex":3,"IsLayOutTwenty":1,"Islandscape":true})", kTrue},
        // Worked by hand in the engine's tests.
        {commands::getCollageLayout, R"({"imgId":7})",
         R"({"height":1056,"imgId":7,"rotation":90,"width":792,"x":100,"y":172})"},
        {commands::getCollageLayout, R"({"imgId":-1})", Error("Error happened")},
        {commands::getCollageLayout, R"({})", Error("Error happened")},
        {commands::getCollageLayout, R"({"imgId":8})", Error("Error happened")},
        {commands::resetCollageCounter, "", kTrue},
        {commands::resetCollageCounter, R"({"anything":1})", kTrue},
        // Sizes that are not above 0 never reach the engine, whose print stays as it was:
        // -5 would reach it as 4294967291, a size it accepts.
        {commands::initializeCollagePrint, R"({"printWidth":-5,"printHeight":1000})",
         Error("Invalid argument")},
        {commands::getCollageLayout, R"({"imgId":7})",
         R"({"height":1056,"imgId":7,"rotation":90,"width":792,"x":100,"y":172})"},
        // A photo id of -1 goes on as 4294967295, which the engine takes.
        {commands::initializeCollagePrint,
         R"({"landscape":true,"printWidth":1000,"printHeight":1000})", kTrue},
        {commands::addCollageImage,
         R"({"imgId":-1,"imgWidth":1600,"imgHeight":1200,"exifOrientation":1})", kTrue},
        // The same id again, written as the unsigned number.
        {commands::addCollageImage,
         R"({"imgId":4294967295,"imgWidth":1600,"imgHeight":1200,"exifOrientation":1})",
         Error("Error happened")},
    };
    int line = 0;
    for (const Row& row : rows) {
        // A failed row does not stop the loop, so failures further down may only follow from the
        // first. The number counts from 0 and tells apart rows that have the same arguments.
        EXPECT_EQ(row.handler(row.arguments), row.reply) << "row " << line << ": " << row.arguments;
        ++line;
    }
}

// The host's chain for a print of eight photos, calculated with three retry counts.
TEST_F(CollageCommands, FullChainFromTypeToLayouts) {
    // Every step is asserted because the next has no meaning without it: with no type there is no
    // capacity, and with no print there is no frame.
    ASSERT_EQ(commands::setCollageType(R"({"collageType":8})"), kTrue);
    // Eight photos just fill the capacity of type 8, so they stay on a single print.
    ASSERT_EQ(commands::getImageNumOnOnePrint(R"({"imgNum":8})"), R"({"imgNums":[8]})");
    ASSERT_EQ(commands::initializeCollagePrint(
                  R"({"landscape":true,"printWidth":1800,"printHeight":1200})"),
              kTrue);
    // Each row is width, height and EXIF orientation, with wide, tall and square shapes and the
    // turned orientations 3, 6 and 8.
    const int sizes[8][3] = {{400, 300, 1}, {300, 400, 1}, {500, 500, 3}, {640, 480, 6},
                             {480, 640, 8}, {900, 300, 1}, {300, 900, 1}, {800, 600, 1}};
    for (int id = 0; id < 8; ++id) {
        // Ids run 0, 11, 22 up to 77, so a reply that used the photo's position in place of its id
        // would be noticed.
        const nlohmann::json args = {{"imgId", id * 11},
                                     {"imgWidth", sizes[id][0]},
                                     {"imgHeight", sizes[id][1]},
                                     {"exifOrientation", sizes[id][2]}};
        ASSERT_EQ(commands::addCollageImage(args.dump()), kTrue);
    }
    // The photos are added once and laid out three times: a calculation must leave them in place
    // for the next.
    for (int round = 0; round < 3; ++round) {
        ASSERT_EQ(commands::calculateCollageLayoutWithCheckResult(
                      nlohmann::json{{"retryCnt", round}}.dump()),
                  kTrue);
        // Sums the photo areas; the check below wants more than 800000, half of the frame, which
        // is the 1800 x 1200 print less 100 on each side.
        long long area = 0;
        for (int id = 0; id < 8; ++id) {
            const nlohmann::json reply = nlohmann::json::parse(
                commands::getCollageLayout(nlohmann::json{{"imgId", id * 11}}.dump()));
            ASSERT_EQ(reply["imgId"], id * 11);
            const int x = reply["x"];
            const int y = reply["y"];
            const int w = reply["width"];
            const int h = reply["height"];
            EXPECT_GE(x, 0);
            EXPECT_GE(y, 0);
            // Right and bottom edges may touch the print's border but not pass it.
            EXPECT_LE(x + w, 1800);
            EXPECT_LE(y + h, 1200);
            // Indexed by EXIF orientation: 3 needs a turn of 180, 6 of 90 and 8 of 270 degrees.
            // Orientations start at 1, so slot 0 is only filler.
            const int unturned[9] = {0, 0, 0, 180, 0, 0, 90, 0, 270};
            EXPECT_EQ(reply["rotation"], unturned[sizes[id][2]]);
            area += static_cast<long long>(w) * h;
        }
        // The photos cover a good part of the frame of 1600 x 1000.
        EXPECT_GT(area, 1600LL * 1000 / 2);
    }
}

// Two host threads driving the collage at once never run inside the engine together: without
// the lock one thread's new print clears the photos another is laying out (sides of 0).
TEST_F(CollageCommands, ConcurrentChainsStayWellFormed) {
    // Atomic because both threads read and write it; a failure in one also ends the rounds of the
    // other.
    std::atomic<bool> failed{false};
    auto chain = [&failed](int seed) {
        for (int round = 0; round < 300 && !failed; ++round) {
            // Gives 4 to 20 photos, within the capacity of type 20. The seed shifts the cycle, so
            // in round 0 one thread takes 5 and the other 6.
            const int count = 4 + (seed + round) % 17;
            // Replies of the set-up commands are ignored: the other thread may start a new print
            // or add the same id in between, so an error is a legitimate answer here.
            commands::setCollageType(R"({"collageType":20})");
            commands::initializeCollagePrint(R"({"printWidth":2000,"printHeight":1500})");
            for (int id = 0; id < count; ++id) {
                // Even for id 19 the sides stay positive: 300 + 37 * 19 = 1003 and 900 - 23 * 19 =
                // 463.
                commands::addCollageImage(nlohmann::json{
                    {"imgId", id},
                    {"imgWidth", 300 + 37 * id},
                    {"imgHeight", 900 - 23 * id},
                    {"exifOrientation", 1}}.dump());
            }
            commands::calculateCollageLayoutWithCheckResult(R"({"retryCnt":0})");
            for (int id = 0; id < count; ++id) {
                const std::string reply =
                    commands::getCollageLayout(nlohmann::json{{"imgId", id}}.dump());
                // Parsing without exceptions matters in a thread: one that escaped it would end
                // the whole process instead of failing the test.
                const nlohmann::json parsed = nlohmann::json::parse(reply, nullptr, false);
                // An error reply is valid JSON without a width and passes; broken text or a width
                // beyond the print's 2000 does not.
                if (parsed.is_discarded() ||
                    (parsed.contains("width") && parsed["width"].get<long long>() > 2000)) {
                    failed = true;
                }
            }
        }
    };
    std::thread a(chain, 1);
    std::thread b(chain, 2);
    // Both threads use failed and chain by reference or copy from this scope, so they must end
    // before the result is read and the scope is left.
    a.join();
    b.join();
    EXPECT_FALSE(failed);
}

}  // namespace
