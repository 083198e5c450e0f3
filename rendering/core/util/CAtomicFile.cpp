#include "util/CAtomicFile.h"

#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <utility>

#include "util/Util.h"

namespace pelor::sdk::rendering::util {

CAtomicFile::CAtomicFile(std::string path) : m_Path(std::move(path)) {}

CAtomicFile::~CAtomicFile() {
    Discard();
}

bool CAtomicFile::Open() {
    Discard();
    // A random name, created exclusively, so concurrent writers never share a temporary file.
    const std::string temporary = m_Path + ".part" + pelor::sdk::Util::CreateUUID().substr(0, 8);
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) {
        return false;
    }
    m_TemporaryPath = temporary;
    m_File.reset(::fdopen(fd, "wb"));
    if (m_File == nullptr) {
        ::close(fd);
        ::unlink(m_TemporaryPath.c_str());
        m_TemporaryPath.clear();
        return false;
    }
    return true;
}

bool CAtomicFile::Commit() {
    if (m_File == nullptr) {
        return false;
    }
    bool ok = std::fflush(m_File.get()) == 0 && ::fsync(::fileno(m_File.get())) == 0;
    // Closed here rather than by the owner: a failing close fails the commit.
    ok = std::fclose(m_File.release()) == 0 && ok;
    if (ok && ::rename(m_TemporaryPath.c_str(), m_Path.c_str()) == 0) {
        m_TemporaryPath.clear();
        return true;
    }
    Discard();
    return false;
}

void CAtomicFile::Discard() {
    m_File.reset();
    if (!m_TemporaryPath.empty()) {
        ::unlink(m_TemporaryPath.c_str());
        m_TemporaryPath.clear();
    }
}

}  // namespace pelor::sdk::rendering::util
