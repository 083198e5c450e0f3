// The host's work and photo commands.
#pragma once

#include <string>

#include "core/util/MallocText.h"

namespace pelor::ubodatamanager::commands {

// The host's work and photo commands, from the argument text to the reply text: each reads its
// arguments, checks the work id where the command needs one ("workId is empty", error 10) and
// answers the store's reply unchanged.

std::string newWork(const std::string& arguments);
std::string createImageId(const std::string& arguments);
// "workId" at the top level; "params" {"themeId", "paperOrientation", "paperSize", "layoutNo"}.
std::string createWork(const std::string& arguments);
// "params" {"workId"}; an empty id goes to the store as it is.
std::string loadWork(const std::string& arguments);
// The same reply in the block the work file was read into.
util::MallocText loadWorkText(const std::string& arguments);
std::string copyWork(const std::string& arguments);
// "workData" (the work JSON, its "workId"), "thumbnailImage" (path of the page image).
std::string saveWork(const std::string& arguments);
std::string getSaveWorkList(const std::string& arguments);
std::string deleteWork(const std::string& arguments);
// "workData", "saveWork" (boolean, default false).
std::string finishConvertWork(const std::string& arguments);
// "svgs": paths of SVG files.
std::string checkSVG(const std::string& arguments);
// "workId", "selectedImages": photo paths, "originalImages": their URIs, only when present.
std::string registImages(const std::string& arguments);

}  // namespace pelor::ubodatamanager::commands
