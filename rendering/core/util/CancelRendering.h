// The cancel flag file that stops the final render, the shrinking and the print run.
#pragma once

#include <string>

namespace pelor::sdk::rendering::util {

// The cancel flag file: the print progress sheet's Cancel button creates it, the final render,
// the shrinking and the launcher test it, and the host removes it.
class CancelRendering {
public:
    // The configured "cancelRenderingFilePath" under the base folder, fixed once formed;
    // empty while none is configured.
    static std::string cancelRenderingFilePath();
    // True when the configured flag file exists as a file; with no flag configured nothing is
    // cancelled.
    static bool cancelRenderingCheck();
};

}  // namespace pelor::sdk::rendering::util
