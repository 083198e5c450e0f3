// What every shrinker sets up around its walk over the line ring.
#include "image/CShrinkSetUp.h"

#include <cstdio>
#include <new>
#include <utility>

#include "util/CLogger.h"
#include "util/CTavoException.h"

namespace pelor::sdk::rendering::image {

using util::CTavoErrorMessage;

// Holds the output file, row buffers and column table that a shrinker works with, and turns
// failures into a log line and a code. Open has to succeed before rows are written, and MakeOutput
// has to run before Buffer, Columns or WriteRows are of use; Prepare does these steps in order
// with a single ring, so Converted() needs MakeRings with its flag set instead. Commit or HandOver
// ends the work. The texts are kept as bare pointers and must outlive the object.
CShrinkSetUp::CShrinkSetUp(const Texts& texts, const std::string& source, const std::string& target)
    : m_Texts(texts),
      m_Source(source),
      m_Target(target),
      m_Output(std::make_unique<util::CAtomicFile>(target)) {}

int CShrinkSetUp::FileFailure(const char* what) const {
    // Callers take 0 as success, so the fileCode given in Texts has to be nonzero for a failure to
    // be noticed.
    TAVO_LOG(LOG_LEVEL_ERROR, "%s : %s(%s)", m_Texts.caller, what, m_Target.c_str());
    return m_Texts.fileCode;
}

int CShrinkSetUp::Open() {
    return m_Output->Open() ? 0 : FileFailure(m_Texts.fileError);
}

int CShrinkSetUp::MakeRings(uint64_t rowBytes, bool converted) {
    const char* failure = "inputBuffer error";
    try {
        m_Ring = std::make_unique<CLineRing>(rowBytes);
        // Moved on before the second allocation, so that the log names the ring that failed.
        failure = "inputBufferSRGB error";
        if (converted) {
            m_Converted = std::make_unique<CLineRing>(rowBytes);
        }
    } catch (const std::bad_alloc&) {
        TAVO_LOG(LOG_LEVEL_ERROR, "%s : %s(%s) error(%s)", m_Texts.caller, m_Texts.sourceLabel,
                 m_Source.c_str(), failure);
        return CTavoErrorMessage::TAVOSDK_MEMORY_ERROR;
    }
    return 0;
}

int CShrinkSetUp::MakeOutput(uint64_t width, uint64_t srcWidth, uint64_t blockRows) {
    m_OutRowBytes = width * 3;
    try {
        m_Buffer.resize(blockRows * m_OutRowBytes);
        m_BlockRows.resize(blockRows);
        m_Columns = std::make_unique<CBilinearColumns>(width, srcWidth, 3);
    } catch (const std::bad_alloc&) {
        TAVO_LOG(LOG_LEVEL_ERROR, "%s : in_shrinkImagePath(%s) error(%s)", m_Texts.caller,
                 m_Target.c_str(), "outputbuffer error");
        return CTavoErrorMessage::TAVOSDK_MEMORY_ERROR;
    }
    // Taken after the resize, which may move the buffer. With a width of 100, each row has 300
    // bytes and row 3 starts at byte 900.
    for (uint64_t r = 0; r < blockRows; ++r) {
        m_BlockRows[r] = m_Buffer.data() + r * m_OutRowBytes;
    }
    return 0;
}

int CShrinkSetUp::Prepare(uint64_t ringRowBytes, uint64_t width, uint64_t srcWidth,
                          uint64_t blockRows) {
    if (const int opened = Open(); opened != 0) {
        return opened;
    }
    if (const int made = MakeRings(ringRowBytes); made != 0) {
        return made;
    }
    return MakeOutput(width, srcWidth, blockRows);
}

int CShrinkSetUp::WriteRows(uint64_t rows) {
    // rows may not exceed the blockRows given to MakeOutput, as the bytes come straight from that
    // block.
    const uint64_t bytes = rows * m_OutRowBytes;
    if (std::fwrite(m_Buffer.data(), 1, bytes, m_Output->File()) != bytes) {
        return FileFailure("in_shrinkImagePath error");
    }
    return 0;
}

int CShrinkSetUp::Commit() {
    return m_Output->Commit() ? 0 : FileFailure(m_Texts.fileError);
}

int CShrinkSetUp::HandOver(std::unique_ptr<util::CAtomicFile>& pending) {
    if (!m_Output->StartFlush()) {
        return FileFailure(m_Texts.fileError);
    }
    pending = std::move(m_Output);
    // Keeps m_Output non-null after the move. The new file is not open yet, so Open must come
    // before further writes.
    m_Output = std::make_unique<util::CAtomicFile>(m_Target);
    return 0;
}

}  // namespace pelor::sdk::rendering::image
