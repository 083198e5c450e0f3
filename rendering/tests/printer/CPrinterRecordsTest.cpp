// The printer records: settings, printer and capability, and how their JSON objects are shared
// and accumulate members.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "printer/CPrinterDevice.h"
#include "util/CTavoException.h"

namespace {

using nlohmann::json;
using pelor::sdk::rendering::printer::CPrinterCapability;
using pelor::sdk::rendering::printer::CPrinterDevice;
using pelor::sdk::rendering::printer::CPrintSettings;
using pelor::sdk::rendering::printer::WOBK_PAPERSIZEINFO;

// Five members use -1 for not set, while copies starts at 0. The text is compared exactly, so a
// new member or a changed default shows up here.
TEST(CPrintSettings, DefaultsSerialiseToTheSixMembers) {
    CPrintSettings settings;
    EXPECT_EQ(settings.CreateJsonString(),
              "{\"borderless\":-1,\"colorMode\":-1,\"copies\":0,\"duplex\":-1,\"media\":-1,"
              "\"size\":-1}");
}

// A value that cannot be read leaves the field at its default and raises nothing: true, [1], {}
// and the text "x" all end as if the member were missing, while "7" is read as 7.
TEST(CPrintSettings, ReadsIntegersAndNumericTextsAndSkipsOtherTypes) {
    struct Case {
        const char* request;
        int size, media, colorMode, duplex, borderless, copies;
    } const cases[] = {
        {"{}", -1, -1, -1, -1, -1, 0},
        {"{\"size\":4,\"media\":2,\"colorMode\":1,\"duplex\":3,\"borderless\":2,\"copies\":5}", 4,
         2, 1, 3, 2, 5},
        {"{\"size\":\"7\",\"copies\":\"3\"}", 7, -1, -1, -1, -1, 3},
        {"{\"size\":true,\"media\":[1],\"colorMode\":{},\"copies\":\"x\"}", -1, -1, -1, -1, -1, 0},
    };
    for (const auto& c : cases) {
        CPrintSettings s(c.request);
        // Comparing the six fields as one vector makes a failure print them all together; both
        // lists must keep the same order.
        EXPECT_EQ(
            (std::vector<int>{s.size, s.media, s.colorMode, s.duplex, s.borderless, s.copies}),
            (std::vector<int>{c.size, c.media, c.colorMode, c.duplex, c.borderless, c.copies}))
            << c.request;
    }
}

// Copying a record copies its fields but not its JSON object. Setting copies to 2 changes only the
// copy's field, and CreateJsonString then writes the copy's fields into the object that parsed
// holds too. Members without a field, such as "note", survive because they are never removed from
// that object.
TEST(CPrintSettings, ACopySharesTheObjectOfTheRequest) {
    CPrintSettings parsed("{\"note\":\"n\",\"size\":4}");
    parsed.lastUsedPrinterFilePath = "/x/last.json";
    CPrintSettings copy = parsed;
    copy.copies = 2;
    EXPECT_EQ(copy.GetJsonObject(), parsed.GetJsonObject());
    // Whichever record writes last, both write into the one object.
    EXPECT_EQ(json::parse(copy.CreateJsonString()), (json{{"note", "n"},
                                                          {"size", 4},
                                                          {"media", -1},
                                                          {"colorMode", -1},
                                                          {"duplex", -1},
                                                          {"borderless", -1},
                                                          {"copies", 2}}));
    // The path is a plain field of the record and is not written to the JSON, so it does not turn
    // up in replies.
    EXPECT_EQ(copy.CreateJsonString().find("last.json"), std::string::npos);
}

// Text that is not JSON raises the library's own exception type from the constructor, unlike a
// readable object with unusable members, which falls back to defaults.
TEST(CPrintSettings, MalformedTextRaises) {
    EXPECT_THROW(CPrintSettings("{size"), pelor::sdk::rendering::util::CTavoException);
    EXPECT_THROW(CPrinterDevice("nope"), pelor::sdk::rendering::util::CTavoException);
}

// A device made without text starts at 3, which the printer manager refuses as a communication
// error, whereas one parsed from text without the member gets 0, which it accepts. Switching
// constructors therefore changes whether capability calls succeed.
TEST(CPrinterDevice, ConnectTypeDefaultsDifferByConstructor) {
    EXPECT_EQ(CPrinterDevice().connectType, 3);
    EXPECT_EQ(CPrinterDevice("{}").connectType, 0);
    EXPECT_EQ(CPrinterDevice("{\"connectType\":2}").connectType, 2);
    EXPECT_EQ(CPrinterDevice("{\"connectType\":\"1\"}").connectType, 1);
}

TEST(CPrinterDevice, BuiltFromJsonKeepsEveryMemberAndNeverReadsTheId) {
    const char* text =
        "{\"printerId\":\"fromText\",\"printerModelName\":\"M\",\"printerNameOfDriver\":\"D\","
        "\"portName\":\"P\",\"ipAddress\":\"1.2.3.4\",\"macAddress\":\"aa\",\"extra\":7}";
    CPrinterDevice printer(text);
    EXPECT_EQ(printer.sourceText, text);
    // The id in the text is ignored, so whoever builds a printer from JSON must assign printerId
    // before serialising.
    EXPECT_EQ(printer.printerId, "");
    EXPECT_EQ(printer.printerModelName, "M");
    EXPECT_EQ(printer.printerNameOfDriver, "D");
    EXPECT_EQ(printer.portName, "P");
    EXPECT_EQ(printer.ipAddress, "1.2.3.4");
    EXPECT_EQ(printer.macAddress, "aa");
    printer.printerId = "id1";
    printer.printerModelName = "M2";
    // Fields are written over the parsed object: the id changes from "fromText" to "id1" and the
    // model from "M" to "M2", while "extra", which has no field, stays 7.
    json want = json::parse(text);
    want["printerId"] = "id1";
    want["printerModelName"] = "M2";
    EXPECT_EQ(json::parse(printer.CreateJsonString()), want);
}

TEST(CPrinterDevice, StoredSettingsShareTheObjectOfTheGivenSettings) {
    CPrinterDevice printer;
    CPrintSettings request("{\"printerId\":\"x\",\"duplex\":2}");
    // The flag picks the slot: true stores image settings, false document settings. The two stay
    // apart, so the size 9 stored for documents leaves the image size at -1.
    EXPECT_TRUE(printer.SetPrintSettings(request, true));
    EXPECT_TRUE(printer.SetPrintSettings(CPrintSettings("{\"size\":9}"), false));
    EXPECT_EQ(printer.GetImgPrintSettings().GetJsonObject(), request.GetJsonObject());
    EXPECT_EQ(printer.GetImgPrintSettings().duplex, 2);
    EXPECT_EQ(printer.GetDocPrintSettings().size, 9);
    EXPECT_EQ(printer.GetImgPrintSettings().size, -1);
    EXPECT_TRUE(printer.Save("/nonexistent/printer.json"));
}

TEST(CPrinterDevice, CapabilityIsMadeOnceAndKeepsItsReplyMembers) {
    CPrinterDevice printer;
    printer.printerModelName = "Model";
    // No capability exists until the first acquire call. The second call must then give the same
    // text and the same pointer, which shows that the capability was reused and not rebuilt.
    EXPECT_EQ(printer.GetCapability(), nullptr);
    const std::string first = printer.AcquirePrinterCapAndConf("ja_JP");
    const CPrinterCapability* capability = printer.GetCapability();
    ASSERT_NE(capability, nullptr);
    EXPECT_EQ(printer.AcquirePrinterCapAndConf("ja_JP"), first);
    EXPECT_EQ(printer.GetCapability(), capability);
    const json reply = json::parse(first);
    EXPECT_EQ(reply["result"], "true");
    EXPECT_EQ(reply["lang"], "ja_JP");
    EXPECT_EQ(reply["printerModelName"], "Model");
    // The members stay in the capability's object.
    EXPECT_EQ(json::parse(printer.GetCapability()->CreateJsonString()), reply);
}

TEST(CPrinterCapability, SupportInfoFollowsTheListsAndAreasAreKeyedByPaperId) {
    CPrinterCapability capability;
    capability.sizeList.clear();
    capability.duplexList = {1};
    // Copying the first default area needs a new capability to come with at least one. The copy
    // also supplies the values not set below, such as the height 6826 expected in the reply.
    WOBK_PAPERSIZEINFO second = capability.printableAreas.front();
    second.paperSizeId = 65535;  // unsigned: written as 65535, not -1
    second.borderWidth = 1;
    second.borderMargin = {11, 12, 13, 14};
    capability.printableAreas.push_back(second);
    const json reply = json::parse(capability.CreateJsonString());
    // Each entry tells, as text, whether its list has content: the cleared sizeList gives "false",
    // duplexList with its single 1 gives "true". An empty list is still written, as an empty
    // array.
    EXPECT_EQ(reply["SupportInfo"]["sizeList"], "false");
    EXPECT_EQ(reply["SupportInfo"]["duplexList"], "true");
    EXPECT_EQ(reply["SupportInfo"]["multiTrayTypeList"], "false");
    EXPECT_EQ(reply["SupportInfo"].size(), 11u);
    EXPECT_EQ(reply["sizeList"], json::array());
    EXPECT_EQ(reply["printableArea"]["border"]["65535"], (json{{"width", 1},
                                                               {"height", 6826},
                                                               {"marginTop", 11},
                                                               {"marginLeft", 12},
                                                               {"marginBottom", 13},
                                                               {"marginRight", 14}}));
    // Areas are keyed by paper id, so the two areas give two entries only because the copy got an
    // id of its own; with equal ids one would replace the other.
    EXPECT_EQ(reply["printableArea"]["duplex"].size(), 2u);
}

}  // namespace
