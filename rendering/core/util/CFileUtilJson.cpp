// The JSON-file operations of CFileUtil.
#include "json/CJsonObject.h"
#include "util/CFileUtil.h"
#include "util/CLogger.h"
#include "util/CTavoException.h"

namespace pelor::sdk::rendering::util {

using json::CJsonObject;

// ReadTextFile creates a missing file and gives empty text for it. Empty text is not parsed, so
// the object keeps what it held before the call; callers here pass a new object.
void CFileUtil::ReadJsonFileThrowException(const std::string& path, CJsonObject& object) {
    const std::string text = ReadTextFile(path);
    if (text.empty()) return;
    object.InitForSerialize(text);
}

// Unlike the raising form, this one answers false for an empty or newly created file, so true
// means that a text was parsed into the object.
bool CFileUtil::ReadJsonFile(const std::string& path, CJsonObject& object) {
    try {
        const std::string text = ReadTextFile(path);
        if (text.empty()) return false;
        object.InitForSerialize(text);
        return true;
    } catch (const CTavoException&) {
        TAVO_LOG(LOG_LEVEL_ERROR,
                 "Failed at CFileUtil::ReadJsonFile(const u8string& in_FileName, "
                 "json::CJsonObject& out_JsonObject)");
        return false;
    }
}

bool CFileUtil::GetKeyValueFromReadJsonFile(const std::string& path, const std::string& key,
                                            std::string& value) {
    CJsonObject object;
    ReadJsonFileThrowException(path, object);
    // A key without a text value is logged and leaves value as the caller passed it.
    if (auto member = object.GetStringValue(key)) {
        value = member->GetValue().get<std::string>();
    } else {
        TAVO_LOG(LOG_LEVEL_ERROR,
                 "Failed at CFileUtil::GetKeyValueFromReadJsonFile(const u8string& in_FileName, "
                 "const u8string& in_Key, u8string& out_Value)");
    }
    return true;
}

std::string CFileUtil::GetKeyValueFromReadJsonFileThrowException(const std::string& path,
                                                                 const std::string& key) {
    // Starts empty, so a missing key gives an empty string; a file that cannot be read or parsed
    // still raises.
    std::string value;
    GetKeyValueFromReadJsonFile(path, key, value);
    return value;
}

// The write goes through WriteTextFile, so the whole file is replaced in one step and a failure
// raises.
void CFileUtil::WriteJsonFile(const std::string& path, const CJsonObject& object) {
    WriteTextFile(path, object.ToJsonString());
}

// Reads the whole file, changes one member and writes everything back. No lock spans the two
// steps, so callers that change the same file at the same time must take turns or the last write
// wins.
void CFileUtil::WriteJsonFileThrowException(const std::string& path, const std::string& key,
                                            const std::string& value) {
    CJsonObject object;
    ReadJsonFileThrowException(path, object);
    // An empty file leaves the object unparsed, and a file may hold another kind of JSON. Both
    // start again from an empty object: a file with [1] ends up with just the new member.
    if (!object.GetJson().is_object()) object.InitForSerialize("{}");
    object.SetStringValue(key, value);
    WriteJsonFile(path, object);
}

// Turns the exceptions of the raising form into a log entry and false.
bool CFileUtil::WriteJsonFile(const std::string& path, const std::string& key,
                              const std::string& value) {
    try {
        WriteJsonFileThrowException(path, key, value);
        return true;
    } catch (const CTavoException&) {
        TAVO_LOG(LOG_LEVEL_ERROR,
                 "Failed at CFileUtil::WriteJsonFile(const u8string& in_FileName, const "
                 "u8string& in_Key, const u8string& in_StringValue)\n");
        return false;
    }
}

bool CFileUtil::RemoveKey(const std::string& path, const std::string& key) {
    try {
        CJsonObject object;
        ReadJsonFileThrowException(path, object);
        // A root that is not an object has no members to remove and is written back as it was
        // parsed.
        if (object.GetJson().is_object()) object.RemoveValue(key);
        TAVO_LOG(LOG_LEVEL_INFO, "in_Key : %s", key.c_str());
        const std::string text = object.ToJsonString();
        TAVO_LOG(LOG_LEVEL_INFO, "remove json : %s", text.c_str());
        // The file is rewritten even when the key was not there.
        WriteTextFile(path, text);
        return true;
    } catch (const CTavoException&) {
        TAVO_LOG(LOG_LEVEL_ERROR,
                 "Failed at bool CFileUtil::RemoveKey(const u8string& in_FileName, const "
                 "u8string& in_Key)\n");
        return false;
    }
}

}  // namespace pelor::sdk::rendering::util
