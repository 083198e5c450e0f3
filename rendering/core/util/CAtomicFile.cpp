// A result file written under a temporary name and renamed into place on commit.
#include "util/CAtomicFile.h"

#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <atomic>
#include <utility>

#include "util/Util.h"

namespace pelor::sdk::rendering::util {

namespace {

std::atomic<CAtomicFile::FlushCall> g_flush{nullptr};

bool FlushToDisk(int fd) {
    const CAtomicFile::FlushCall flush = g_flush.load();
    return (flush != nullptr ? flush(fd) : ::fsync(fd)) == 0;
}

}  // namespace

void CAtomicFile::ReplaceFlushForTesting(FlushCall flush) {
    g_flush.store(flush);
}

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

bool CAtomicFile::StartFlush() {
    if (m_File == nullptr || m_Flush.valid()) {
        return false;
    }
    if (std::fflush(m_File.get()) != 0) {
        m_BufferLost = true;
        return false;
    }
    // Only the descriptor goes to the thread: it stays open until Commit or Discard has waited.
    const int fd = ::fileno(m_File.get());
    try {
        m_Flush = std::async(std::launch::async, [fd] { return FlushToDisk(fd); });
    } catch (const std::system_error&) {
        // No thread to be had: Commit flushes on the caller's thread.
    }
    return true;
}

bool CAtomicFile::Commit() {
    if (m_File == nullptr) {
        return false;
    }
    bool ok = !m_BufferLost;
    if (m_Flush.valid()) {
        ok = m_Flush.get() && ok;
    } else {
        ok = ok && std::fflush(m_File.get()) == 0 && FlushToDisk(::fileno(m_File.get()));
    }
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
    // The flush still uses the descriptor.
    if (m_Flush.valid()) {
        m_Flush.wait();
        m_Flush = {};
    }
    m_BufferLost = false;
    m_File.reset();
    if (!m_TemporaryPath.empty()) {
        ::unlink(m_TemporaryPath.c_str());
        m_TemporaryPath.clear();
    }
}

}  // namespace pelor::sdk::rendering::util
