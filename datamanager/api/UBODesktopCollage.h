// The host's collage commands.
#pragma once

#include <string>

namespace pelor::ubodatamanager::commands {

// The host's collage commands, from the argument text to the reply text. Each answers
// { "result" : "true"} (or its data) on success and the error result text with number 10 on
// failure. They share one lock: the collage engine's state is process-wide, so two host threads
// never run inside it at once.

// {"collageType": 8 or 20}.
std::string setCollageType(const std::string& arguments);
// {"landscape", "printWidth", "printHeight"}.
std::string initializeCollagePrint(const std::string& arguments);
// {"imgNum"}: answers {"imgNums":[photos of each print]}.
std::string getImageNumOnOnePrint(const std::string& arguments);
// {"imgId", "imgWidth", "imgHeight", "exifOrientation"}.
std::string addCollageImage(const std::string& arguments);
// {"retryCnt", "activePageIndex", "IsLayOutTwenty", "Islandscape"}.
std::string calculateCollageLayoutWithCheckResult(const std::string& arguments);
// {"imgId"}: answers {"height","imgId","rotation","width","x","y"}.
std::string getCollageLayout(const std::string& arguments);
// Arguments ignored; has no effect on the layout.
std::string resetCollageCounter(const std::string& arguments);

}  // namespace pelor::ubodatamanager::commands
