// What the Cancel button of the print progress sheet does beyond the sheet itself.
#pragma once

namespace pelor::sdk::rendering::OCWrapper {

// What the Cancel button of the print progress sheet does beyond the sheet itself: it leaves the
// cancel flag file (empty, replacing any file there), which makes later launches of the
// page-rendering application end at once, and posts "cancelPrintNotification" in the process,
// whose observers (every launch of the application, which kills it) run before this returns.
void PLPrintCancel();

}  // namespace pelor::sdk::rendering::OCWrapper
