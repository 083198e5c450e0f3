// The collage commands: arguments read, the layout engine run, reply written.
#include "api/UBODesktopCollage.h"

#include <cstdint>
#include <mutex>
#include <vector>

#include "base/error/ErrorResultText.h"
#include "core/collage/CollageSetting.h"
#include "core/json/CJsonObject.h"

namespace pelor::ubodatamanager::commands {

namespace {

// The value is the string "true", not a JSON boolean, and the spacing belongs to the text sent to
// the host.
constexpr const char* kCollageSuccess = "{ \"result\" : \"true\"}";
constexpr int kCollageErrorNumber = 10;

// Held around the calls into the collage engine. Arguments are parsed before it is taken, so slow
// parsing does not hold up another thread. A std::mutex can't be locked twice by one thread, so a
// command must not call another command while holding it.
std::mutex g_CollageMutex;

std::string CollageError(const char* message) {
    return CreateErrorResultText(kErrorFamilyDataManager, kCollageErrorNumber, message);
}

// The fallback is put in place before the read and stays there when the getter writes nothing.
// Callers choose it to suit their own check: -1 where a missing value should be refused, 0 where
// it should pass.
int IntArgument(json::CJsonObject& request, const char* key, int fallback) {
    int value = fallback;
    request.GetIntValue(value, key);
    return value;
}

}  // namespace

std::string setCollageType(const std::string& arguments) {
    json::CJsonObject request(arguments);
    const int type = IntArgument(request, "collageType", -1);
    std::lock_guard<std::mutex> lock(g_CollageMutex);
    // The host's numbers are mapped to the engine's: 8 becomes 0 and 20 becomes 1.
    // Short-circuiting keeps other values, including the fallback -1, away from the engine, and an
    // engine result other than 0 ends in the same error.
    if ((type == 8 && SetCollageType(0) == 0) || (type == 20 && SetCollageType(1) == 0)) {
        return kCollageSuccess;
    }
    return CollageError("Invalid collage type");
}

std::string initializeCollagePrint(const std::string& arguments) {
    json::CJsonObject request(arguments);
    bool landscape = false;
    request.GetBoolValue(landscape, "landscape");
    const int width = IntArgument(request, "printWidth", -1);
    const int height = IntArgument(request, "printHeight", -1);
    std::lock_guard<std::mutex> lock(g_CollageMutex);
    // The sizes are tested while still signed. Cast first, the fallback -1 would become 4294967295
    // and pass as a huge print. The && also keeps the engine from being called with a size of 0 or
    // less.
    if (width > 0 && height > 0 &&
        InitializeCollagePrint(landscape, static_cast<std::uint32_t>(width),
                               static_cast<std::uint32_t>(height)) == 0) {
        return kCollageSuccess;
    }
    return CollageError("Invalid argument");
}

std::string getImageNumOnOnePrint(const std::string& arguments) {
    json::CJsonObject request(arguments);
    const int count = IntArgument(request, "imgNum", -1);
    std::lock_guard<std::mutex> lock(g_CollageMutex);
    int prints = -1;
    const std::uint8_t* table = GetImageNumOnOnePrint(count, &prints);
    // The table is not read until the count is within 1 to 999, the pointer is set and there is at
    // least one print. prints starts at -1, so it fails the test if the engine leaves it alone.
    if (count < 1 || count > 999 || table == nullptr || prints < 1) {
        return CollageError("Invalid number of image");
    }
    // The bytes are copied, widened to int, while the lock is still held, so the engine's table is
    // not read after another command may have run. With prints at 3, the first three bytes become
    // the three numbers of the reply.
    std::vector<int> counts(table, table + prints);
    json::CJsonObject reply;
    reply.SetIntArrayValue("imgNums", counts);
    std::string text;
    reply.ToJsonString(text);
    return text;
}

std::string addCollageImage(const std::string& arguments) {
    json::CJsonObject request(arguments);
    // -1, the default, goes on as 4294967295.
    const auto unsignedArgument = [&request](const char* key) {
        return static_cast<std::uint32_t>(IntArgument(request, key, -1));
    };
    const std::uint32_t id = unsignedArgument("imgId");
    const std::uint32_t width = unsignedArgument("imgWidth");
    const std::uint32_t height = unsignedArgument("imgHeight");
    const std::uint32_t orientation = unsignedArgument("exifOrientation");
    std::lock_guard<std::mutex> lock(g_CollageMutex);
    // There is no range check in this command, so the engine's result alone decides between
    // success and error.
    if (AddCollageImage(id, width, height, orientation) == 0) {
        return kCollageSuccess;
    }
    return CollageError("Error happened");
}

std::string calculateCollageLayoutWithCheckResult(const std::string& arguments) {
    json::CJsonObject request(arguments);
    // The fallbacks are 0 here, so absent members reach the engine as 0 and not as 4294967295,
    // which -1 would become in the casts below. "IsLayOutTwenty" is read as a number, while
    // "Islandscape" is read as a boolean.
    const int retry = IntArgument(request, "retryCnt", 0);
    const int page = IntArgument(request, "activePageIndex", 0);
    const int twenty = IntArgument(request, "IsLayOutTwenty", 0);
    bool landscape = false;
    request.GetBoolValue(landscape, "Islandscape");
    std::lock_guard<std::mutex> lock(g_CollageMutex);
    if (CalculateCollageLayoutWithCheckResult(static_cast<std::uint32_t>(retry),
                                              static_cast<std::uint32_t>(page),
                                              static_cast<std::uint32_t>(twenty), landscape) == 0) {
        return kCollageSuccess;
    }
    return CollageError("Invalid argument");
}

std::string getCollageLayout(const std::string& arguments) {
    json::CJsonObject request(arguments);
    const int id = IntArgument(request, "imgId", -1);
    // A negative id is refused before the cast, which would turn -1 into the id 4294967295. This
    // also covers a missing "imgId" and needs no lock.
    if (id < 0) {
        return CollageError("Error happened");
    }
    int x = 0;
    int y = 0;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint32_t rotation = 0;
    {
        // The inner block ends the lock right after the engine has filled the locals; the reply is
        // then built from those copies without holding up other commands.
        std::lock_guard<std::mutex> lock(g_CollageMutex);
        if (GetCollageLayout(static_cast<std::uint32_t>(id), &x, &y, &width, &height, &rotation) !=
            0) {
            return CollageError("Error happened");
        }
    }
    json::CJsonObject reply;
    // Sizes and rotation come from the engine as unsigned and are converted for the long setter. x
    // and y are signed throughout, so a position left of or above the origin keeps its minus sign.
    reply.SetLongValue("height", static_cast<long>(height));
    reply.SetLongValue("imgId", id);
    reply.SetLongValue("rotation", static_cast<long>(rotation));
    reply.SetLongValue("width", static_cast<long>(width));
    reply.SetLongValue("x", x);
    reply.SetLongValue("y", y);
    std::string text;
    reply.ToJsonString(text);
    return text;
}

std::string resetCollageCounter(const std::string& /*arguments*/) {
    std::lock_guard<std::mutex> lock(g_CollageMutex);
    ResetCollageCounter();
    return kCollageSuccess;
}

}  // namespace pelor::ubodatamanager::commands
