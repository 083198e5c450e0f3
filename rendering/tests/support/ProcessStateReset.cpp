// Linked into every test program of the library's core: before each test the process-wide
// services return to their state at load time (no base folder, an empty configuration, a
// logger with no channel, nothing pushed into the print path, which has its built-in panel and
// run and the CUPS print service again, a fresh shared print info, and result files flushed
// with fsync again), so a program passes whether its tests run one per process or all in one,
// in any order.
#include <gtest/gtest.h>

#include "config/CConfig.h"
#include "util/CAtomicFile.h"
#include "util/CLogger.h"
#include "util/Url.h"
#include "wrapper/print/PLPrinter.h"

namespace {

class ProcessStateReset : public ::testing::EmptyTestEventListener {
    void OnTestStart(const ::testing::TestInfo&) override {
        pelor::sdk::rendering::util::Url::SetBasePath("");
        pelor::sdk::CConfig::GetInstance().SetConfig("{}");
        auto& logger = pelor::sdk::rendering::util::CLogger::GetInstance();
        logger.DestroyImpl();
        // No channel, as before the first Create.
        logger.Create("Logger", pelor::sdk::rendering::util::CLogger::LOG_LEVEL_ERROR, 0, "");
        pelor::sdk::rendering::OCWrapper::PLPrinter::GetInstance().RestoreInitialState();
        pelor::sdk::rendering::util::CAtomicFile::ReplaceFlushForTesting(nullptr);
    }
};

const bool g_Installed = [] {
    ::testing::UnitTest::GetInstance()->listeners().Append(new ProcessStateReset);
    return true;
}();

}  // namespace
