// What the Cancel button of the print progress sheet does beyond the sheet itself.
#include "wrapper/print/PLPrintCancel.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "util/CLogger.h"
#include "util/CancelRendering.h"
#include "wrapper/print/PLNotificationCenter.h"

namespace pelor::sdk::rendering::OCWrapper {

void PLPrintCancel() {
    const std::string flag = util::CancelRendering::cancelRenderingFilePath();
    if (!flag.empty()) {
        const int fd = open(flag.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (fd >= 0) {
            close(fd);
        } else {
            TAVO_LOG(LOG_LEVEL_ERROR, "PLPrintCancel : cannot create %s (%d)", flag.c_str(), errno);
        }
    }
    PLNotificationCenter::DefaultCenter().PostNotification(kCancelPrintNotification);
}

}  // namespace pelor::sdk::rendering::OCWrapper
