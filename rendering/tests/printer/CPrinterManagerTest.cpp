// The printer manager over the placeholder discovery: discovery texts, capability and the
// current-settings calls with their normalisation.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "printer/CPrinterManager.h"
#include "util/Url.h"

namespace {

using nlohmann::json;
using pelor::sdk::rendering::printer::CPrinterManager;

// Discovery answers are compared as exact text, so the alphabetical member order counts, and so
// does the form of the flags: "true" and "false" are strings here, not JSON booleans.
const char* const kPlaceholder =
    "{\"isComplete\":\"false\",\"printerId\":\"Dummy\",\"printerModelName\":\"PELOR dummy "
    "Model\",\"result\":\"true\"}";
// Closes a discovery list. A reader tells it from a printer by isComplete being "true" and by the
// empty id.
const char* const kTerminator =
    "{\"isComplete\":\"true\",\"printerId\":\"\",\"printerModelName\":\"\",\"result\":\"true\"}";

// Runs a discovery before each test, because a printer can be looked up by id only after one has
// registered it. Each test gets a manager of its own, so changes made through the printer pointer
// do not reach the next test.
class PrinterManager : public ::testing::Test {
protected:
    void SetUp() override {
        std::vector<std::string> list;
        manager.StartDiscovery(0, list);
    }
    CPrinterManager manager;
};

TEST(CPrinterManager, DiscoveryAddsThePlaceholderOnce) {
    CPrinterManager manager;
    EXPECT_EQ(manager.GetPrinterObject("Dummy"), nullptr);
    // Both rounds use one manager but a fresh list. The second round must give the same two texts,
    // so a printer that is already registered is not listed twice and the number of seconds does
    // not change the answer.
    for (unsigned seconds : {0u, 30u}) {
        std::vector<std::string> list;
        manager.StartDiscovery(seconds, list);
        EXPECT_EQ(list, (std::vector<std::string>{kPlaceholder, kTerminator}));
    }
    auto* printer = manager.GetPrinterObject("Dummy");
    ASSERT_NE(printer, nullptr);
    EXPECT_EQ(printer->printerNameOfDriver, "dummyMacPrinter001");
    EXPECT_EQ(printer->portName, "BBB");
    EXPECT_EQ(printer->ipAddress, "127.0.0.1");
    EXPECT_EQ(printer->macAddress, "00:00:00:00:00:00");
    EXPECT_EQ(printer->connectType, 1);
    // Ids match exactly.
    EXPECT_EQ(manager.GetPrinterObject("dummy"), nullptr);
    EXPECT_EQ(manager.GetPrinterObject("Dummy "), nullptr);
    // The discovery members stay in the printer's object.
    EXPECT_EQ(json::parse(printer->CreateJsonString())["isComplete"], "false");
}

TEST_F(PrinterManager, BadPrinterIdsAnswerArgumentError) {
    const json argumentError = {{"code", 2002}, {"message", "Argument error"}, {"result", "false"}};
    // Covers a missing id, an id of the wrong type, an unknown id, and valid JSON that is no
    // object at all. Even the bare string "Dummy", which spells a real id, must end in the error
    // reply and not in an exception.
    for (const char* request : {"{}", "{\"printerId\":1}", "{\"printerId\":null}",
                                "{\"printerId\":\"nobody\"}", "[]", "\"Dummy\""}) {
        EXPECT_EQ(json::parse(manager.AcquirePrinterCapability(request, "en_US")), argumentError)
            << request;
        EXPECT_EQ(json::parse(manager.SetCurrentImgSettings(request)), argumentError) << request;
        EXPECT_EQ(json::parse(manager.SetCurrentDocSettings(request)), argumentError) << request;
        EXPECT_EQ(json::parse(manager.GetCurrentImgSettings(request)), argumentError) << request;
        EXPECT_EQ(json::parse(manager.GetCurrentDocSettings(request)), argumentError) << request;
    }
}

// The limit lies between 1 and 2: types 2 and 3 are refused, while 0 and the 1 set by discovery
// pass. The type is changed through the pointer from GetPrinterObject, which reaches the manager's
// own record, so the next capability call sees it.
TEST_F(PrinterManager, ConnectTypeAboveOneAnswersCommunicationError) {
    auto* printer = manager.GetPrinterObject("Dummy");
    for (int type : {2, 3}) {
        printer->connectType = type;
        EXPECT_EQ(manager.AcquirePrinterCapability("{\"printerId\":\"Dummy\"}", "en_US"),
                  "{\"code\":2004,\"message\":\"Communication error\",\"result\":\"false\"}");
        EXPECT_FALSE(CPrinterManager::DiscriminateConnectionType(*printer));
    }
    printer->connectType = 0;
    EXPECT_TRUE(CPrinterManager::DiscriminateConnectionType(*printer));
    EXPECT_EQ(
        json::parse(manager.AcquirePrinterCapability("{\"printerId\":\"Dummy\"}", "fr_FR"))["lang"],
        "fr_FR");
}

// What is stored and what the getter answers, for image and document settings.
TEST_F(PrinterManager, SettingsAreNormalisedAgainstTheCapability) {
    // Each row gives the members sent and the values stored afterwards, where -1 means not set. In
    // the second row duplex 2 is stored as -1, borderless 2 as 1, and colorMode 1 stays.
    // Borderless 0 also becomes 1, so only a missing or -1 borderless stays unset. Numeric texts
    // count as numbers: "7" is stored as 7.
    struct Case {
        const char* settings;  // members besides "printerId"
        int imgDuplex, docDuplex, docBorderless, colorMode;
    } const cases[] = {
        {"", -1, -1, -1, -1},
        {",\"duplex\":2,\"borderless\":2,\"colorMode\":1", -1, -1, 1, 1},
        {",\"duplex\":-1,\"borderless\":-1", -1, -1, -1, -1},
        {",\"borderless\":\"1\",\"colorMode\":\"7\"", -1, -1, 1, 7},
        {",\"borderless\":0", -1, -1, 1, -1},
    };
    // The rows run against the same printer, so each one also shows that a set replaces the
    // earlier values: colorMode is 1 after the second row and must be back at -1 after the third,
    // which does not send it.
    for (const auto& c : cases) {
        // The settings text brings its own leading comma, so an empty one still leaves valid JSON
        // with just the printerId.
        const std::string request = std::string("{\"printerId\":\"Dummy\"") + c.settings + "}";
        EXPECT_EQ(manager.SetCurrentImgSettings(request), "{\"result\":\"true\"}");
        EXPECT_EQ(manager.SetCurrentDocSettings(request), "{\"result\":\"true\"}");
        auto* printer = manager.GetPrinterObject("Dummy");
        const auto img = printer->GetImgPrintSettings();
        const auto doc = printer->GetDocPrintSettings();
        EXPECT_EQ(img.duplex, c.imgDuplex) << request;
        EXPECT_EQ(doc.duplex, c.docDuplex) << request;
        EXPECT_EQ(doc.borderless, c.docBorderless) << request;
        EXPECT_EQ(img.colorMode, c.colorMode) << request;
        EXPECT_EQ(doc.colorMode, c.colorMode) << request;
        // The getters force duplex (image) or borderless (document) to 1 in the reply only.
        const json imgReply = json::parse(manager.GetCurrentImgSettings(request));
        const json docReply = json::parse(manager.GetCurrentDocSettings(request));
        EXPECT_EQ(imgReply["duplex"], 1) << request;
        EXPECT_EQ(docReply["borderless"], 1) << request;
        EXPECT_EQ(docReply["duplex"], c.docDuplex) << request;
        // Read again after the getters: the 1 they put into the reply must not have been written
        // back into the stored settings.
        EXPECT_EQ(printer->GetImgPrintSettings().duplex, c.imgDuplex);
        EXPECT_EQ(printer->GetDocPrintSettings().borderless, c.docBorderless);
    }
}

TEST_F(PrinterManager, ColourModeIsDroppedWhenTheCapabilityHasNone) {
    auto* printer = manager.GetPrinterObject("Dummy");
    // The capability has to exist before its lists can be edited, and the setters below must use
    // this edited one. If they built a new one, the emptied lists would be lost and the
    // expectations would fail.
    printer->CreatePrinterCapability();
    printer->GetCapability()->colorModeList.clear();
    printer->GetCapability()->duplexList = {1, 2};
    printer->GetCapability()->borderlessList.clear();
    manager.SetCurrentImgSettings("{\"printerId\":\"Dummy\",\"colorMode\":1,\"duplex\":3}");
    manager.SetCurrentDocSettings(
        "{\"printerId\":\"Dummy\",\"colorMode\":1,\"duplex\":3,\"borderless\":2}");
    EXPECT_EQ(printer->GetImgPrintSettings().colorMode, -1);
    // Duplex 3 is not in {1, 2}: the image settings fall back to 1, while the document settings
    // keep the 3. Borderless 2 is dropped to -1 because its list is empty.
    EXPECT_EQ(printer->GetImgPrintSettings().duplex, 1);
    EXPECT_EQ(printer->GetDocPrintSettings().duplex, 3);
    EXPECT_EQ(printer->GetDocPrintSettings().borderless, -1);
}

TEST_F(PrinterManager, GettersAnswerTheStoredRequestsOtherMembers) {
    // Before anything is stored the reply holds just the six settings and the result. The
    // printerId of this request is missing from it, since the request serves to find the printer
    // and is not echoed.
    EXPECT_EQ(manager.GetCurrentImgSettings("{\"printerId\":\"Dummy\"}"),
              "{\"borderless\":-1,\"colorMode\":-1,\"copies\":0,\"duplex\":1,\"media\":-1,"
              "\"result\":\"true\",\"size\":-1}");
    // The stored settings keep the JSON object they were parsed from, so "note" and "printerId"
    // come back in later replies although no field holds them.
    manager.SetCurrentImgSettings("{\"printerId\":\"Dummy\",\"note\":\"n\",\"size\":4}");
    EXPECT_EQ(manager.GetCurrentImgSettings("{\"printerId\":\"Dummy\"}"),
              "{\"borderless\":-1,\"colorMode\":-1,\"copies\":0,\"duplex\":1,\"media\":-1,"
              "\"note\":\"n\",\"printerId\":\"Dummy\",\"result\":\"true\",\"size\":4}");
}

TEST_F(PrinterManager, StoredSettingsNameTheLastUsedPrinterFile) {
    // The base path is set on the class, not on the fixture's manager, and nothing here restores
    // it. A later test that depends on the path should set its own.
    pelor::sdk::rendering::util::Url::SetBasePath("/base");
    EXPECT_EQ(manager.GetLastUsedPrinterFileName(),
              "/base/settings/printer/printer_last_used.json");
    // The request carries no path; the setter itself fills in the file name that
    // GetLastUsedPrinterFileName answers.
    manager.SetCurrentDocSettings("{\"printerId\":\"Dummy\"}");
    EXPECT_EQ(manager.GetPrinterObject("Dummy")->GetDocPrintSettings().lastUsedPrinterFilePath,
              "/base/settings/printer/printer_last_used.json");
}

TEST_F(PrinterManager, FixedAnswers) {
    EXPECT_EQ(manager.StopDiscovery(), "{\"result\":\"true\"}");
    EXPECT_EQ(manager.GetAvailableSettingsList("{}"), "{\"result\":\"true\"}");
    EXPECT_EQ(
        manager.GetIpAddress("{\"printerId\":\"Dummy\"}"),
        "{\"code\":2022,\"ipAddress\":\"\",\"message\":\"Unknown error\",\"result\":\"false\"}");
    EXPECT_EQ(
        manager.GetMacAddress("{}"),
        "{\"code\":2022,\"macAddress\":\"\",\"message\":\"Unknown error\",\"result\":\"false\"}");
}

}  // namespace
