// The host's template-image commands.
#pragma once

#include <string>

namespace pelor::ubodatamanager::commands {

// The host's template-image commands, from the argument text to the reply text. None takes a
// lock.

// {"workId", "printImgList"}: the list with data URLs of the decodable template images.
std::string getTemplateImages(const std::string& arguments);
// {"path"} of a legacy image container: the Base64 lines of its image, or "".
std::string decodeTemplateImage(const std::string& arguments);
// {"printImgList": [{"path", "url"}], "isPreview"}: decodes each container or scrambled JPEG at
// "path" into the file at "url"; always {}.
std::string decodeTemplateImages(const std::string& arguments);
// The split request itself: the tile list, or the error result 701 or 703.
std::string splitPNG(const std::string& arguments);
// {"path", "themeId"}: {} or the error result 500.
std::string prepareDownloadedTemplate(const std::string& arguments);

}  // namespace pelor::ubodatamanager::commands
