// Tests of CTavoErrorMessage: the reply message of each SDK error code.
#include <gtest/gtest.h>

#include "json/CJsonObject.h"
#include "util/CTavoException.h"

using pelor::sdk::rendering::json::CJsonObject;
using pelor::sdk::rendering::util::CTavoErrorMessage;
using pelor::sdk::rendering::util::CTavoException;
using pelor::sdk::rendering::util::TAVOSDK_ERROR_CODE;

namespace {

// Reply and log text are held apart because they come from different lookups and need not agree
// for a code.
struct MessageCase {
    int code;
    const char* reply;   // what a reply carries
    const char* logged;  // the exception's log name
};

// Code 0 is "Success" in the log but "Unknown error" in a reply, and 1008 and 2023 have a reply
// text but an empty log name. Codes such as 2022 and 3000 fall back to "Unknown error" and an
// empty name.
const MessageCase kCases[] = {
    {0, "Unknown error", "Success"},
    {1, "Unknown error", "Unknown error"},
    {2, "Unknown error", "Not exist"},
    {1001, "Unknown error", "FAILED"},
    {1007, "Unknown error", "CANCEL"},
    {1008, "Rendering cancelled.", ""},
    {2001, "Init error", "Init error"},
    {2002, "Argument error", "Argument error"},
    {2005, "printer busy error", "printer busy error"},
    {2011, "Open file error", "Open file error"},
    {2018, "Unconnected Wi-Fi error", "Unconnected Wi-Fi error"},
    {2021, "System error", "System error"},
    {2022, "Unknown error", ""},
    {2023, "Disk full error", ""},
    {2099, "Terminate Error", "Terminate Error"},
    {3000, "Unknown error", ""},
};

TEST(ErrorMessages, ReplyAndLogTexts) {
    for (const auto& c : kCases) {
        const auto code = static_cast<TAVOSDK_ERROR_CODE>(c.code);
        CJsonObject reply;
        // An old string under the same key must be replaced by the number, not kept.
        reply.SetStringValue("code", "stale");
        CTavoErrorMessage::SetErrorMessage(code, reply);
        EXPECT_EQ(reply.GetJson()["code"], c.code);
        // The comparison above would also accept a floating-point 2001.0, so the type is checked
        // separately.
        EXPECT_TRUE(reply.GetJson()["code"].is_number_integer());
        EXPECT_EQ(reply.GetJson()["message"], c.reply) << c.code;
        // SetErrorMessage fills in code and message; a result is the caller's business.
        EXPECT_FALSE(reply.GetJson().contains("result"));
        EXPECT_EQ(CTavoException(code).GetResultMessage(), c.logged) << c.code;
    }
}

TEST(ErrorMessages, FailureReplyReadsCodeMessageResult) {
    CJsonObject reply;
    // The boolean ends up as the string "false", and although it is set first it comes last in the
    // text, after code and message.
    reply.SetStringValue("result", false);
    CTavoErrorMessage::SetErrorMessage(CTavoErrorMessage::TAVOSDK_INIT_ERROR, reply);
    EXPECT_EQ(reply.ToJsonString(),
              "{\"code\":2001,\"message\":\"Init error\",\"result\":\"false\"}");
}

TEST(TavoException, CarriesCodeAndText) {
    // A null text is allowed and reads as an empty message, so callers need no check of their own.
    CTavoException withNull(CTavoErrorMessage::TAVOSDK_OPEN_FILE_ERROR, nullptr);
    EXPECT_EQ(withNull.GetAdditionalMessage(), "");
    CTavoException withText(CTavoErrorMessage::TAVOSDK_OPEN_FILE_ERROR, "detail");
    EXPECT_EQ(withText.GetMessageCode(), 2011);
    EXPECT_EQ(withText.GetAdditionalMessage(), "detail");
    // The detail is reached through GetAdditionalMessage; what() does not return it.
    EXPECT_STRNE(withText.what(), "detail");
}

}  // namespace
