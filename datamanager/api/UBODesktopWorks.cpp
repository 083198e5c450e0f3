// The work and photo commands: arguments read, the work store called, reply written.
#include "api/UBODesktopWorks.h"

#include <vector>

#include "base/log/CLogger.h"
#include "core/json/CJsonObject.h"
#include "store/UboDataManager.h"

namespace pelor::ubodatamanager::commands {

namespace {

using json::CJsonObject;

UboDataManager& Store() {
    return UboDataManager::sharedManager();
}

// Shared by the commands that refuse an empty work id, so that they all answer with the same
// number and text.
std::string EmptyId() {
    return UboDataManager::createErrorJson(10, "workId is empty");
}

std::string TextOf(CJsonObject& object, const std::string& key) {
    std::string text;
    object.GetStringValue(text, key);
    return text;
}

// The member is returned as an object by value. When the getter finds nothing it is still a
// default object, on which callers go on to read their keys without a check in between.
CJsonObject ObjectOf(CJsonObject& object, const std::string& key) {
    CJsonObject member;
    object.GetObjectValue(member, key);
    return member;
}

// "workId" under "params".
std::string ParamsWorkId(const std::string& arguments) {
    // Both steps start from empty values, so a missing "params" and a missing "workId" both end as
    // "", and callers need just one test for emptiness.
    CJsonObject root(arguments);
    CJsonObject params = ObjectOf(root, "params");
    return TextOf(params, "workId");
}

// The "workData" object of the arguments, its work id and its compact text.
struct WorkData {
    std::string workId;
    std::string text;
};
WorkData WorkDataOf(CJsonObject& root) {
    // The id and the text are taken from the same parsed object, so the id passed to the store
    // matches the one inside the work text.
    CJsonObject work = ObjectOf(root, "workData");
    WorkData data;
    data.workId = TextOf(work, "workId");
    work.ToJsonString(data.text);
    return data;
}

}  // namespace

std::string newWork(const std::string&) {
    return Store().newWork();
}

std::string createImageId(const std::string&) {
    return Store().createImageId();
}

std::string createWork(const std::string& arguments) {
    UBO_LOG(LOG_LEVEL_TRACE, "UBODesktop::createWork : arg : %s \n", arguments.c_str());
    CJsonObject root(arguments);
    // The work id comes from the top level of the argument, while theme, paper and layout come
    // from "params". ParamsWorkId() would therefore look in the wrong place for this command.
    const std::string workId = TextOf(root, "workId");
    if (workId.empty()) return EmptyId();
    CJsonObject params = ObjectOf(root, "params");
    // Stays 0 and is passed to the store as 0 when the request gives no layout number.
    int layoutNo = 0;
    params.GetIntValue(layoutNo, "layoutNo");
    return Store().createWork(workId, TextOf(params, "themeId"), TextOf(params, "paperOrientation"),
                              TextOf(params, "paperSize"), layoutNo);
}

std::string loadWork(const std::string& arguments) {
    // The temporary MallocText lives until the end of this statement, so the characters are copied
    // into the string before their block is released. loadWorkText() spares the host that copy.
    return std::string(loadWorkText(arguments).view());
}

util::MallocText loadWorkText(const std::string& arguments) {
    return Store().getWork(ParamsWorkId(arguments));
}

std::string copyWork(const std::string& arguments) {
    const std::string workId = ParamsWorkId(arguments);
    // The conditional evaluates just one side, so the store is not called when the id is empty.
    return workId.empty() ? EmptyId() : Store().copyWork(workId);
}

std::string saveWork(const std::string& arguments) {
    CJsonObject root(arguments);
    CJsonObject work = ObjectOf(root, "workData");
    // The id is copied out before the work is moved into the store below, because a moved-from
    // object can't be relied on for reads. The thumbnail path comes from root, which the move
    // leaves alone.
    const std::string workId = TextOf(work, "workId");
    if (workId.empty()) return EmptyId();
    // The parsed work goes to the store as it is: a work of many pages is not serialised and
    // parsed once more on its way.
    return Store().saveWork(workId, std::move(work), TextOf(root, "thumbnailImage"));
}

std::string getSaveWorkList(const std::string&) {
    return Store().getSaveWorkList();
}

std::string deleteWork(const std::string& arguments) {
    const std::string workId = ParamsWorkId(arguments);
    return workId.empty() ? EmptyId() : Store().deleteWork(workId);
}

std::string finishConvertWork(const std::string& arguments) {
    CJsonObject root(arguments);
    // Here the work is serialised and goes to the store as text, unlike in saveWork, which hands
    // over the parsed object.
    const WorkData work = WorkDataOf(root);
    if (work.workId.empty()) return EmptyId();
    bool save = false;
    root.GetBoolValue(save, "saveWork");
    return Store().finishConvertWork(work.workId, work.text, save);
}

std::string checkSVG(const std::string& arguments) {
    CJsonObject root(arguments);
    std::vector<std::string> paths;
    // The list may stay empty; the store is called all the same and decides on the reply.
    root.GetStringArrayValue(paths, "svgs");
    return Store().checkSVG(paths);
}

std::string registImages(const std::string& arguments) {
    CJsonObject root(arguments);
    const std::string workId = TextOf(root, "workId");
    if (workId.empty()) return EmptyId();
    std::vector<std::string> paths, originals;
    root.GetStringArrayValue(paths, "selectedImages");
    // Presence is recorded apart from content: without the key the store gets a null pointer,
    // while "originalImages": [] gives it a pointer to an empty list. The size of the vector alone
    // could not tell the two cases apart. The pointer refers to a local and is valid for the
    // duration of the call.
    const bool withOriginals = root.Exists("originalImages");
    if (withOriginals) root.GetStringArrayValue(originals, "originalImages");
    return Store().registImages(workId, paths, withOriginals ? &originals : nullptr);
}

}  // namespace pelor::ubodatamanager::commands
