// Text files, listings, copies, folders and deletions, without state or locks.
#include "util/CFileUtil.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "util/CLogger.h"
#include "util/CTavoException.h"
#include "util/Url.h"
#include "util/Util.h"
#include "util/PLFileUtil.h"

namespace pelor::sdk::rendering::util {

using OCWrapper::PLFileUtil;

namespace {

// Logs the path and then raises. Being noreturn, it lets callers continue after their check
// without a return of their own. WriteTextFile also uses it for failed writes, flushes and
// renames, so the same error code covers those.
[[noreturn]] void RaiseCannotOpen(const std::string& path) {
    TAVO_LOG(LOG_LEVEL_ERROR, "Cannot open file.\tFile name is %s", path.c_str());
    const std::string message = "Cannot open file.\tFile name is " + path;
    throw CTavoException(CTavoErrorMessage::TAVOSDK_OPEN_FILE_ERROR, message.c_str());
}

// A single write may take fewer bytes than asked, so the loop moves on by what was taken: of 10
// bytes, a first write of 4 leaves 6 for the next. Empty text makes no call and succeeds.
bool WriteAll(int fd, const std::string& text) {
    const char* data = text.data();
    std::size_t left = text.size();
    while (left > 0) {
        const ssize_t written = ::write(fd, data, left);
        if (written < 0) {
            // A signal arrived before anything was written, so the same range is tried again.
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        data += written;
        left -= static_cast<std::size_t>(written);
    }
    return true;
}

}  // namespace

std::string CFileUtil::ReadTextFile(const std::string& path) {
    std::ifstream in(path, std::ios::in | std::ios::binary);
    if (!in.is_open()) {
        // Only a missing file is created; an unreadable one keeps its content.
        if (Exists(path)) {
            RaiseCannotOpen(path);
        }
        // A failure to create the file raises from here and reaches the caller.
        WriteTextFile(path, std::string());
        return std::string();
    }
    std::string result;
    std::string line;
    // getline removes the line feed but, in binary mode, leaves a carriage return: "a\r\nb"
    // becomes "a\rb". Lines are joined with nothing between them, so text that relies on its line
    // breaks does not survive a read.
    while (std::getline(in, line)) {
        result += line;
    }
    return result;
}

void CFileUtil::WriteTextFile(const std::string& path, const std::string& text) {
    // A random name, created exclusively, so concurrent writers never share a temporary file.
    const std::string temporary = path + ".tmp" + pelor::sdk::Util::CreateUUID().substr(0, 8);
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) {
        RaiseCannotOpen(path);
    }
    // The bytes are flushed before the rename, so that the final name is not given to content that
    // has yet to reach the disk.
    bool ok = WriteAll(fd, text) && ::fsync(fd) == 0;
    // close stands first in the expression so that the descriptor is released even when the write
    // or the flush failed.
    ok = ::close(fd) == 0 && ok;
    // Until the rename succeeds the old file keeps its content; a failure at this point removes
    // the temporary file and raises.
    if (!ok || ::rename(temporary.c_str(), path.c_str()) != 0) {
        ::unlink(temporary.c_str());
        RaiseCannotOpen(path);
    }
}

// The texts "a" and "b" are written as "a, b", and an empty list writes an empty file. Separators
// inside a text are not escaped, so the list cannot be split back reliably if a text contains ",
// ".
void CFileUtil::WriteTextFile(const std::string& path, const std::vector<std::string>& texts) {
    std::string joined;
    for (std::size_t i = 0; i < texts.size(); ++i) {
        if (i > 0) {
            joined += ", ";
        }
        joined += texts[i];
    }
    WriteTextFile(path, joined);
}

bool CFileUtil::GetFileList(const std::string& folder, const std::string& extension,
                            std::vector<std::string>& list) {
    return GetFileList(folder, extension, false, list);
}

bool CFileUtil::GetFileList(const std::string& folder, const std::string& extension, bool folders,
                            std::vector<std::string>& list) {
    return PLFileUtil().EnumeratorAtPath(folder, extension, folders, list);
}

bool CFileUtil::GetFolderList(const std::string& folder, std::vector<std::string>& list) {
    return GetFileList(folder, std::string(), true, list);
}

// A refused path becomes false instead of an exception, which lets a loop such as the one in
// CLogger::Rotate go on with its next file.
bool CFileUtil::DeleteFile(const std::string& folder, const std::string& name,
                           const std::string& extension) {
    try {
        return PLFileUtil().DeleteFile(Url::GetFilePath(folder, name, extension));
    } catch (const CTavoException&) {
        return false;  // refused path, already logged
    }
}

bool CFileUtil::DeleteDirectory(const std::string& folder, const std::string& name) {
    try {
        // The same removal call as in DeleteFile; the path is built without an extension.
        return PLFileUtil().DeleteFile(Url::CombinePath(folder, name));
    } catch (const CTavoException&) {
        return false;  // refused path, already logged
    }
}

bool CFileUtil::CopyFile(const std::string& source, const std::string& destination) {
    return PLFileUtil().CopyFile(source, destination);
}

int CFileUtil::CreateDirectory(const std::string& path) {
    // CLogger::Create compares the answer with -1, so both values are part of the contract.
    return PLFileUtil().CreateDirectory(path) ? 1 : -1;
}

bool CFileUtil::Exists(const std::string& path) {
    return PLFileUtil().FileExistsAtPath(path);
}

bool CFileUtil::ExistsDirectory(const std::string& path) {
    return PLFileUtil().FileExistsAtPath(path);
}

FILE* CFileUtil::FileOpen(const std::string& path, const char* mode) {
    return std::fopen(path.c_str(), mode);
}

void CFileUtil::StreamOpen(std::ifstream& stream, const std::string& path,
                           std::ios_base::openmode mode) {
    // Nothing is answered here: the caller has to test the stream afterwards, as
    // CBase64::EncodeFile does with is_open.
    stream.open(path, mode);
}

void CFileUtil::StreamOpen(std::ofstream& stream, const std::string& path,
                           std::ios_base::openmode mode) {
    stream.open(path, mode);
}

}  // namespace pelor::sdk::rendering::util
