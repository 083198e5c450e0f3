// What every shrinker sets up around its walk over the line ring.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "image/CLineRing.h"
#include "util/CAtomicFile.h"

namespace pelor::sdk::rendering::image {

// What every shrinker sets up around its walk over the line ring, in one place: the output file
// written under a temporary name, the ring of source rows (and a second one for converted rows),
// the block of output rows with its row pointers and the column table; then the writes of
// whole blocks and the commit. Each step logs as "<caller> : ..." and answers 0 or the code of
// the failure.
class CShrinkSetUp {
public:
    struct Texts {
        const char* caller;
        const char* sourceLabel = "in_imagePath";            // names the source in the log
        const char* fileError = "in_shrinkImagePath error";  // an output that fails to open
        int fileCode = 0;  // the code of an output that fails to open, be written or committed
    };

    CShrinkSetUp(const Texts& texts, const std::string& source, const std::string& target);

    // Opens the output file under its temporary name.
    int Open();
    // The ring of source rows of rowBytes each, and with `converted` a second one.
    int MakeRings(uint64_t rowBytes, bool converted = false);
    // blockRows output rows of width pixels (3 bytes each) and the columns over srcWidth.
    int MakeOutput(uint64_t width, uint64_t srcWidth, uint64_t blockRows);
    // Open, MakeRings (one ring) and MakeOutput in turn, for a shrinker with nothing in between.
    int Prepare(uint64_t ringRowBytes, uint64_t width, uint64_t srcWidth, uint64_t blockRows);
    // Writes the first `rows` rows of the block as they are.
    int WriteRows(uint64_t rows);
    // Moves the finished file into place.
    int Commit();
    // Starts the flush of the finished file and hands it to the caller, who commits it: the
    // caller can read the rows under the file's temporary name meanwhile.
    int HandOver(std::unique_ptr<util::CAtomicFile>& pending);

    CLineRing& Ring() { return *m_Ring; }
    CLineRing& Converted() { return *m_Converted; }
    const CBilinearColumns& Columns() const { return *m_Columns; }
    uint8_t* Buffer() { return m_Buffer.data(); }
    const uint8_t* const* BlockRows() const { return m_BlockRows.data(); }
    FILE* File() const { return m_Output->File(); }

private:
    int FileFailure(const char* what) const;

    Texts m_Texts;
    std::string m_Source;
    std::string m_Target;
    std::unique_ptr<util::CAtomicFile> m_Output;
    std::unique_ptr<CLineRing> m_Ring;
    std::unique_ptr<CLineRing> m_Converted;
    uint64_t m_OutRowBytes = 0;
    std::vector<uint8_t> m_Buffer;
    std::vector<const uint8_t*> m_BlockRows;
    std::unique_ptr<CBilinearColumns> m_Columns;
};

}  // namespace pelor::sdk::rendering::image
