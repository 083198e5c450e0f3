// Text files, listings, copies, folders and deletions, without state or locks.
#pragma once

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

namespace pelor::sdk::rendering::json {
class CJsonObject;
}

namespace pelor::sdk::rendering::util {

// Text files, listings, copies, folders and deletions. Holds no state and takes no lock.
class CFileUtil {
public:
    struct CExtenstions {
        static constexpr const char* m_jpeg = ".jpg";
        static constexpr const char* m_svg = ".svg";
        static constexpr const char* m_json = ".json";
        static constexpr const char* m_txt = ".txt";
    };

    // The file's bytes with every line feed dropped. A missing file is created empty and gives
    // empty text. Raises CTavoException (TAVOSDK_OPEN_FILE_ERROR) when the file exists but cannot
    // be read, or cannot be created.
    static std::string ReadTextFile(const std::string& path);
    // Replaces the file's content with the text: written to a temporary file in the same folder
    // and renamed into place, so a reader never sees half a file. Raises CTavoException
    // (TAVOSDK_OPEN_FILE_ERROR) on failure.
    static void WriteTextFile(const std::string& path, const std::string& text);
    // The same with the texts joined by ", ".
    static void WriteTextFile(const std::string& path, const std::vector<std::string>& texts);

    // Appends the names of the files directly in the folder whose extension (without the dot)
    // equals the given one; an empty extension takes every file.
    static bool GetFileList(const std::string& folder, const std::string& extension,
                            std::vector<std::string>& list);
    // With folders set, appends the names of the sub-folders instead, ignoring the extension.
    static bool GetFileList(const std::string& folder, const std::string& extension, bool folders,
                            std::vector<std::string>& list);
    static bool GetFolderList(const std::string& folder, std::vector<std::string>& list);

    // Removes the item at Url::GetFilePath(folder, name, extension).
    static bool DeleteFile(const std::string& folder, const std::string& name,
                           const std::string& extension);
    // Removes the item at Url::CombinePath(folder, name) with everything in it.
    static bool DeleteDirectory(const std::string& folder, const std::string& name);
    // Copies onto the destination, replacing an existing one.
    static bool CopyFile(const std::string& source, const std::string& destination);
    // 1 when the path exists afterwards (an existing item is left alone), -1 when creation failed.
    static int CreateDirectory(const std::string& path);
    static bool Exists(const std::string& path);
    // The same test as Exists: true for a plain file as well.
    static bool ExistsDirectory(const std::string& path);

    // fopen; null on failure. The caller closes the file.
    static FILE* FileOpen(const std::string& path, const char* mode);
    static void StreamOpen(std::ifstream& stream, const std::string& path,
                           std::ios_base::openmode mode);
    static void StreamOpen(std::ofstream& stream, const std::string& path,
                           std::ios_base::openmode mode);

    // Whole JSON files and single text members of them. The raising forms raise
    // CTavoException (2011 for files, 1 for malformed JSON); the others log and answer false.
    static bool ReadJsonFile(const std::string& path, json::CJsonObject& object);
    static void ReadJsonFileThrowException(const std::string& path, json::CJsonObject& object);
    static bool GetKeyValueFromReadJsonFile(const std::string& path, const std::string& key,
                                            std::string& value);
    static std::string GetKeyValueFromReadJsonFileThrowException(const std::string& path,
                                                                 const std::string& key);
    static void WriteJsonFile(const std::string& path, const json::CJsonObject& object);
    static void WriteJsonFileThrowException(const std::string& path, const std::string& key,
                                            const std::string& value);
    static bool WriteJsonFile(const std::string& path, const std::string& key,
                              const std::string& value);
    static bool RemoveKey(const std::string& path, const std::string& key);
};

}  // namespace pelor::sdk::rendering::util
