// The printer tests of the printer utility against the queues of the private scheduler that
// scripts/with-print-services.sh starts: PelorDriver's PPD says driver version "10.1" and
// 1200 x 600 dpi, Raw has no PPD, the IPP Everywhere queues' PPDs say version "2.4" and 600 dpi.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "SpoolFiles.h"
#include "wrapper/print/PLCupsPrinting.h"
#include "wrapper/print/PLPrintInfo.h"
#include "wrapper/print/PLPrintOperation.h"
#include "wrapper/print/PLPrinterUtility.h"

using namespace pelor::sdk::rendering::OCWrapper;

namespace {

// Tests of this fixture need the running scheduler. The fatal assertion in SetUp keeps a test body
// from running without it, while the PLPrinterUtilityRules tests below use plain TEST and need no
// queues.
class PLPrinterUtilityQueueTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(Env("PLSDK_PRINT_ROOT"), "")
            << "run this program through scripts/with-print-services.sh";
    }
    // The queue as the scheduler lists it.
    static PLPrinterInfo Queue(const std::string& name) {
        // Asks the scheduler anew on each call. value_or returns a list of its own that lives as
        // long as the loop, and a list that cannot be had becomes an empty one, ending in the same
        // "no queue" failure.
        PLCupsPrinting cups;
        for (const PLPrinterInfo& printer :
             cups.GetPrinters().value_or(std::vector<PLPrinterInfo>{}))
            if (printer.name == name) return printer;
        // Marks the test as failed but lets it go on with an empty printer; a fatal assertion
        // cannot be used in a function that returns a value.
        ADD_FAILURE() << "no queue " << name;
        return {};
    }
};

}  // namespace

// Only the version "10.1" lies above nine, so PelorDriver alone counts as a CUPS driver. Its
// unequal 1200 x 600 would also reveal swapped axes. Without a PPD the answers are false and 600 x
// 600.
TEST_F(PLPrinterUtilityQueueTest, DriverVersionAndResolutionOfEachQueue) {
    const struct {
        const char* queue;
        bool cupsDriver;
        PLResolution resolution;
    } cases[] = {
        {"PelorDriver", true, {1200, 600}},
        {"Raw", false, {600, 600}},
        {"PelorA", false, {600, 600}},
        {"Acme", false, {600, 600}},
    };
    const PLPrintInfo settings;
    for (const auto& c : cases) {
        const PLPrinterInfo printer = Queue(c.queue);
        EXPECT_EQ(PLPrinterUtility::IsCUPSDriver(printer), c.cupsDriver) << c.queue;
        const PLResolution resolution = PLPrinterUtility::GetPrinterResolution(printer, settings);
        EXPECT_EQ(resolution.x, c.resolution.x) << c.queue;
        EXPECT_EQ(resolution.y, c.resolution.y) << c.queue;
    }
    // A queue that does not exist, and a printer without an identifier.
    for (const PLPrinterInfo& printer :
         {PLPrinterInfo{"NoSuchQueue", "Pelor PX-Test A", "", false}, PLPrinterInfo{}}) {
        // The maker's name in the model text does not help: without a PPD to read, the answer
        // stays false.
        EXPECT_FALSE(PLPrinterUtility::IsCUPSDriver(printer)) << printer.name;
        EXPECT_EQ(PLPrinterUtility::GetPrinterResolution(printer, settings),
                  (PLResolution{600, 600}))
            << printer.name;
    }
}

// The view takes its scale from the print info's printer: 1200 / 25.4 is about 47.24 pixels per
// millimetre, 600 / 25.4 about 23.62. For PelorDriver this follows the horizontal resolution, not
// the vertical 600.
TEST_F(PLPrinterUtilityQueueTest, ThePageViewShrinksAtItsPrintersResolution) {
    const struct {
        const char* queue;
        double resolution;
    } cases[] = {{"PelorDriver", 1200}, {"Raw", 600}};
    for (const auto& c : cases) {
        PLPrintInfo info;
        info.printer = Queue(c.queue);
        PLPrintImageView view(PLRect{0, 0, 1, 1});
        view.setPrintInfo(info);
        EXPECT_EQ(view.resolutionX(), c.resolution) << c.queue;
        EXPECT_DOUBLE_EQ(view.mmPixel(), c.resolution / 25.4) << c.queue;
    }
}

TEST_F(PLPrinterUtilityQueueTest, TheRawQueueHasNoPPDAndTheDriverQueueItsOwn) {
    EXPECT_FALSE(PLCupsPrinting::GetPPD("Raw").has_value());
    const auto ppd = PLCupsPrinting::GetPPD("PelorDriver");
    ASSERT_TRUE(ppd.has_value());
    EXPECT_NE(ppd->find("*FileVersion: \"10.1\""), std::string::npos);
    // No default is reported here, so the 600 x 600 that GetPrinterResolution gives for Raw is its
    // own fallback.
    EXPECT_EQ(PLCupsPrinting::GetDefaultResolution("Raw"), std::nullopt);
}

// The answer is true even for PelorDriver, which IsCUPSDriver accepts, and for print info without
// a printer, so it cannot be used to tell these queues apart.
TEST_F(PLPrinterUtilityQueueTest, EveryQueueIsDrivenWithoutTheMakersDriverFramework) {
    for (const char* queue : {"PelorDriver", "PelorA", "Raw", "Acme"}) {
        PLPrintInfo info;
        info.printer = Queue(queue);
        EXPECT_TRUE(PLPrinterUtility::IsAirPrint(info)) << queue;
    }
    EXPECT_TRUE(PLPrinterUtility::IsAirPrint(PLPrintInfo{}));
}

// Only the number before the first dot counts, and it must be all digits once outer spaces are
// removed: "9.9" is 9 and not above nine, "10x.1" is refused. 99999999999 does not fit a 32-bit
// integer and must give false, not an exception or a wrapped number.
TEST(PLPrinterUtilityRules, DriverVersionsAboveNine) {
    const struct {
        const char* version;
        bool above;
    } cases[] = {
        {"10.1", true}, {"10", true},     {" 11.0.2 ", true},       {"9.9", false},
        {"2.4", false}, {"", false},      {"x.1", false},           {"10x.1", false},
        {".10", false}, {"-12.0", false}, {"99999999999.1", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PLPrinterUtility::IsCUPSDriverVersion(c.version), c.above) << c.version;
}

// The keyword must match whole and at the start of its line: FileVersionX comes first but is not
// taken for FileVersion, and the Resolution inside the OpenUI line is no value. Quotes and the
// carriage return are stripped.
TEST(PLPrinterUtilityRules, PPDValuesAndResolutions) {
    const std::string ppd =
        "*PPD-Adobe: \"4.3\"\r\n*FileVersionX: \"1\"\r\n*FileVersion: \"10.1\"\r\n"
        "*OpenUI *Resolution/Output: PickOne\r\n*DefaultResolution: 300x150dpi\r\n";
    EXPECT_EQ(PLPrinterUtility::PPDValue(ppd, "FileVersion"), "10.1");
    EXPECT_EQ(PLPrinterUtility::PPDValue(ppd, "DefaultResolution"), "300x150dpi");
    EXPECT_EQ(PLPrinterUtility::PPDValue(ppd, "Resolution"), std::nullopt);
    EXPECT_EQ(PLPrinterUtility::PPDValue(ppd, "NickName"), std::nullopt);

    // A unit is required, one number serves both axes, and zero or a missing second number gives
    // nothing. Values per centimetre are rounded, not cut: 609.6 becomes 610.
    const struct {
        const char* value;
        std::optional<PLResolution> resolution;
    } cases[] = {
        {"600dpi", PLResolution{600, 600}},
        {"1200x600dpi", PLResolution{1200, 600}},
        {"240dpcm", PLResolution{610, 610}},  // 240 x 2.54 = 609.6
        {"600", std::nullopt},
        {"dpi", std::nullopt},
        {"0dpi", std::nullopt},
        {"600xdpi", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PLPrinterUtility::ParsePPDResolution(c.value), c.resolution) << c.value;
}
