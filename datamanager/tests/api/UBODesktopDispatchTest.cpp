// The command object's dispatch, white-box: handlers put in place of a command's own show what
// execute makes of a failing handler and which commands run under the lock.
#include <gtest/gtest.h>

#include <new>
#include <stdexcept>
#include <string>

#include "api/UBODesktop.h"
#include "support/StoreEnvironment.h"

namespace {

using pelor::ubodatamanager::UBODesktop;
using pelor::ubodatamanager::uboMutex;

const char kInternalError[] = R"({ "errorCode" : "10029999", "errorMessage" : "internal error" })";

std::string ThrowsRuntimeError(const std::string&) {
    throw std::runtime_error("the disk went away");
}
std::string ThrowsBadAlloc(const std::string&) {
    throw std::bad_alloc();
}
std::string ThrowsInteger(const std::string&) {
    // An int is not a std::exception, so only a catch-all clause in execute can turn this one into
    // a reply.
    throw 7;
}
std::string Echo(const std::string& arguments) {
    return "echo:" + arguments;
}
// Whether uboMutex is held while the handler runs.
std::string ReportsLock(const std::string&) {
    if (!uboMutex().try_lock()) return "locked";
    // A successful try_lock owns the mutex, so it is given back before answering; otherwise the
    // next locked command would find it taken.
    uboMutex().unlock();
    return "unlocked";
}

const char* const kLockedCommands[] = {"saveWork",       "getSaveWorkList",   "deleteWork",
                                       "checkSVG",       "finishConvertWork", "getCloudDataList",
                                       "getCloudContent"};
const char* const kUnlockedCommands[] = {
    "startApplication", "getPreferences",        "newWork",
    "setCollageType",   "cancelGetCloudContent", "getHttpJsonContent"};

class UBODesktopDispatch : public ::testing::Test {
protected:
    void SetUp() override { dm_test::ResetProcessState(); }
    void TearDown() override {
        for (const char* name : kLockedCommands)
            UBODesktop::ReplaceHandlerForTesting(name, nullptr);
        for (const char* name : kUnlockedCommands) {
            UBODesktop::ReplaceHandlerForTesting(name, nullptr);
        }
    }
    static std::string Execute(const std::string& name, const std::string& arguments = "{}") {
        return UBODesktop::GetInstance().execute(name, arguments);
    }
};

TEST_F(UBODesktopDispatch, AnExceptionFromAHandlerAnswersTheInternalError) {
    struct Row {
        const char* name;
        UBODesktop::Handler handler;
    };
    // Each kind of throw appears twice, first with a command that runs without the lock and then
    // with one that runs under it.
    const Row rows[] = {
        {"startApplication", ThrowsRuntimeError},
        {"getPreferences", ThrowsBadAlloc},
        {"newWork", ThrowsInteger},
        {"saveWork", ThrowsRuntimeError},
        {"getCloudContent", ThrowsBadAlloc},
        {"checkSVG", ThrowsInteger},
    };
    for (const Row& row : rows) {
        ASSERT_TRUE(UBODesktop::ReplaceHandlerForTesting(row.name, row.handler)) << row.name;
        EXPECT_EQ(Execute(row.name), kInternalError) << row.name;
        // A locked command leaves the lock free after its handler threw.
        EXPECT_EQ(ReportsLock(""), "unlocked") << row.name;
    }
}

TEST_F(UBODesktopDispatch, TheSevenLockedCommandsRunUnderTheLock) {
    for (const char* name : kLockedCommands) {
        ASSERT_TRUE(UBODesktop::ReplaceHandlerForTesting(name, ReportsLock)) << name;
        EXPECT_EQ(Execute(name), "locked") << name;
    }
    // The same probe has to answer the opposite here, which shows that execute takes the lock by
    // command and not for every call.
    for (const char* name : kUnlockedCommands) {
        ASSERT_TRUE(UBODesktop::ReplaceHandlerForTesting(name, ReportsLock)) << name;
        EXPECT_EQ(Execute(name), "unlocked") << name;
    }
}

TEST_F(UBODesktopDispatch, AReplacedHandlerTakesTheArgumentsUntilItIsRestored) {
    EXPECT_FALSE(UBODesktop::ReplaceHandlerForTesting("startapplication", Echo));
    EXPECT_FALSE(UBODesktop::ReplaceHandlerForTesting("", Echo));
    ASSERT_TRUE(UBODesktop::ReplaceHandlerForTesting("startApplication", Echo));
    // The broken JSON arrives at the handler byte for byte, so execute itself neither parses nor
    // checks the arguments.
    EXPECT_EQ(Execute("startApplication", "not json {"), "echo:not json {");
    // Names are matched by exact case, and the refused replacement above has not added an entry
    // under the lower-case name.
    EXPECT_EQ(Execute("startapplication"), UBODesktop::NoSuchMethodReply());
    ASSERT_TRUE(UBODesktop::ReplaceHandlerForTesting("startApplication", nullptr));
    EXPECT_EQ(Execute("startApplication", "not json {"), "{}");
}

}  // namespace
