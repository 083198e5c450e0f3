// The ready gate needs a process whose first folder clean-up pass is still to come, so it is a
// program of its own: every other test of the clean-up runs passes.
#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <string>
#include <thread>

#include "CApplicationContext.h"
#include "CTavoController.h"
#include "imageprocessing/CIBWrapper.h"
#include "json/CJsonObject.h"
#include "support/TempFolder.h"

using pelor::sdk::rendering::CApplicationContext;
using pelor::sdk::rendering::CTavoController;
using pelor::sdk::rendering::json::CJsonObject;

namespace {

// The first pass holds the ready gate shut: image calls are refused until it ends, while
// getShrinkImages is carried out.
TEST(ReadyGate, ImageCallsWaitForTheFirstPass) {
    TempFolder base;
    CTavoController& controller = CTavoController::GetInstance();
    std::unique_lock<std::mutex> engine(pelor::sdk::rendering::imageprocessing::g_imgProcessMutex);
    ASSERT_TRUE(controller.InitSdk("{\"basePath\":\"" + base.Path() +
                                   "\",\"tavoLogger\":{\"logChannels\":0}}"));
    EXPECT_FALSE(CApplicationContext::GetInstance().IsReady());
    const std::string request = "{\"url\":\"/x.jpg\",\"shortSize\":100,\"print-image-id\":\"a\"}";
    for (const std::string& reply :
         {controller.CreateImage(request), controller.ImageProcessingExecNormal(request),
          controller.SetSepiaTransParam(request), controller.ImageProcessingExecFinal("a")}) {
        EXPECT_EQ(CJsonObject(reply).GetJson()["code"], 2001) << reply;
    }
    EXPECT_NE(CJsonObject(controller.GetShrinkImages("{}")).GetJson()["code"], 2001);
    engine.unlock();
    for (int i = 0; i < 500 && !CApplicationContext::GetInstance().IsReady(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_TRUE(CApplicationContext::GetInstance().IsReady());
    EXPECT_NE(CJsonObject(controller.CreateImage(request)).GetJson()["code"], 2001);
}

}  // namespace
