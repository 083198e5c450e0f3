// The controller's job calls with a printer id that names no printer record.
#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <string>

#include "CTavoController.h"
#include "support/TempFolder.h"

using nlohmann::json;
using pelor::sdk::rendering::CTavoController;

namespace {

// The page file exists and the SDK is initialised first, so the printer id is what the calls
// refuse. The whole reply is compared, since a refused job must still carry "jobId", as empty
// text.
TEST(CTavoControllerPrinterId, AnUnknownPrinterIsRefusedWithAnEmptyJobId) {
    TempFolder base;
    CTavoController& controller = CTavoController::GetInstance();
    ASSERT_TRUE(controller.InitSdk(
        json{{"basePath", base.Path()}, {"tavoLogger", {{"logChannels", 0}}}}.dump()));
    const std::string page = base / "page1.jpg";
    std::ofstream(page) << "x";
    const json want = {
        {"result", "false"}, {"jobId", ""}, {"code", 2002}, {"message", "Argument error"}};
    // An empty id is handled like an unknown one; it does not select some default printer.
    for (const std::string& id : {std::string("no-such-printer"), std::string("")}) {
        const std::string request = json{{"printerId", id}, {"printImage", page}}.dump();
        EXPECT_EQ(json::parse(controller.CreateImgJob(request)), want) << id;
        EXPECT_EQ(json::parse(controller.CreateDocJob(request)), want) << id;
    }
}

}  // namespace
