// The template-image commands: arguments read, template images decoded and written.
#include "api/UBODesktopTemplates.h"

#include <nlohmann/json.hpp>
#include <vector>

#include "base/log/CLogger.h"
#include "core/image/ExtractPAJpeg.h"
#include "core/image/ExtractVux.h"
#include "core/json/CJsonObject.h"
#include "core/json/JsonText.h"
#include "core/util/Base64.h"
#include "platform/AtomicFile.h"
#include "store/TemplateImageHelpers.h"
#include "store/UboDataManager.h"

namespace pelor::ubodatamanager::commands {

namespace {

std::string StringArgument(json::CJsonObject& request, const char* key) {
    std::string value;
    request.GetStringValue(value, key);
    return value;
}

}  // namespace

std::string getTemplateImages(const std::string& arguments) {
    nlohmann::json request;
    // Text that can't be parsed, or that is JSON but no object, goes on as an object without
    // members. The store is then still called, with null for both values, and its answer is the
    // reply.
    if (!json::ParseJsonText(arguments, request) || !request.is_object()) {
        request = nlohmann::json::object();
    }
    // A missing key passes nothing, which the store reads like a null value.
    const auto member = [&](const char* key) {
        const auto it = request.find(key);
        return it == request.end() ? nlohmann::json() : *it;
    };
    return UboDataManager::sharedManager().getTemplateImages(member("workId"),
                                                             member("printImgList"));
}

std::string decodeTemplateImage(const std::string& arguments) {
    json::CJsonObject request(arguments);
    util::ExtractVux vux;
    vux.extract(StringArgument(request, "path"));
    // The length is the one sign of the outcome read here: 0 after extract() means there is no
    // image to encode.
    if (vux.getLength() == 0) return "";
    return util::Base64EncodeLines(vux.getBuffer(), vux.getLength());
}

std::string decodeTemplateImages(const std::string& arguments) {
    json::CJsonObject request(arguments);
    std::vector<json::CJsonObject> list;
    request.GetObjectArrayValue(list, "printImgList");
    bool isPreview = false;
    request.GetBoolValue(isPreview, "isPreview");
    const UboDataManager& store = UboDataManager::sharedManager();
    // A destination is written only on success, so a failed element leaves a file already
    // standing at its "url" as it was; a written one is on disk when the answer comes.
    std::vector<uint8_t> jpeg;
    for (json::CJsonObject& element : list) {
        const std::string path = StringArgument(element, "path");
        const std::string url = StringArgument(element, "url");
        // The extension alone chooses the decoder, not the content of the file. It is compared
        // with lower-case names, and an element with another extension is passed over without a
        // write.
        const std::string extension = LowerCasePathExtension(path);
        if (extension == "vux") {
            // A new extractor for each element, so the length tested below belongs to this path
            // and not to the one before.
            util::ExtractVux vux;
            vux.extract(path);
            if (vux.getLength() > 0) {
                // The view points straight at the extractor's buffer without a copy, so the
                // extractor must live until the write is done; sharing its block ensures that.
                platform::WriteFileAtomically(
                    url, std::string_view(reinterpret_cast<const char*>(vux.getBuffer()),
                                          vux.getLength()));
            }
        } else if (extension == "pajpeg") {
            util::ExtractPAJpeg extractor;
            // Must be set before the extraction it applies to. For a preview the limit is worked
            // out from the longest short edge among the screens; otherwise 0 is passed and the
            // screens aren't asked.
            extractor.setMaximumShortEdgeLength(
                isPreview ? MaximumShortEdgeFor(store.longestShortEdgeLengthInScreens()) : 0);
            if (extractor.extractToBuffer(path, jpeg)) {
                platform::WriteFileAtomically(
                    url, std::string_view(reinterpret_cast<const char*>(jpeg.data()), jpeg.size()));
            }
        }
    }
    // Neither a failed decode nor the result of a write shows in the answer, so the host has to
    // look at the destination files to learn which elements succeeded.
    return "{}";
}

std::string splitPNG(const std::string& arguments) {
    UBO_LOG(LOG_LEVEL_TRACE, "UBODesktop::splitPNG : arg : %s \n", arguments.c_str());
    // The argument text is passed on unparsed; the store reads the split request itself. The
    // result is kept in a local so that it can be logged before it is returned.
    const std::string result = UboDataManager::sharedManager().splitPNG(arguments);
    UBO_LOG(LOG_LEVEL_TRACE, "UBODesktop::splitPNG : result : %s \n", result.c_str());
    return result;
}

std::string prepareDownloadedTemplate(const std::string& arguments) {
    json::CJsonObject request(arguments);
    // The host's keys are read by name, so their order in the request is of no importance, but the
    // store takes the theme id first and the path second.
    const std::string path = StringArgument(request, "path");
    const std::string themeId = StringArgument(request, "themeId");
    return UboDataManager::sharedManager().prepareDownloadedTemplate(themeId, path);
}

}  // namespace pelor::ubodatamanager::commands
