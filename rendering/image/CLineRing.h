// The ring of source rows through which every shrinker streams an image.
#pragma once

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

namespace pelor::sdk::rendering::image {

// The window of source rows through which every shrinker streams an image: 1000 row buffers
// holding the source rows [base, end). Output rows are interpolated from two neighbouring rows
// of the window. The buffers are not cleared when made: a slot is only read after it was
// filled, and clearing would touch megabytes that the first rows then write again. Rings of
// several megabytes lie on transparent huge pages where the system has them: fresh memory
// faults once per 2 MiB instead of once per 4 KiB, and those faults cost a small photo's import
// a large share of its time.
class CLineRing {
public:
    static constexpr uint64_t kRows = 1000;

    // Raises std::bad_alloc when the rows cannot be allocated.
    explicit CLineRing(uint64_t rowBytes);

    uint8_t* const* Rows() const { return m_Rows.data(); }
    uint8_t* Slot(uint64_t slot) const { return m_Rows[slot]; }

    // Whether the two source rows that an output row with top source row `top` reads are not
    // both held.
    bool NeedsRefill(uint64_t top, uint64_t sourceHeight) const {
        const uint64_t bottom = top + 1 < sourceHeight ? top + 1 : sourceHeight - 1;
        return bottom >= m_End;
    }

    // Moves the window to start at `top`: rows already delivered that the new window holds are
    // moved to its first slots, rows above `top` not yet delivered are passed over with
    // skip(count), and the rest are decoded with read(slot buffer) in order. Each callback
    // answers false to stop; Fill then answers false.
    template <typename Read, typename Skip>
    bool Fill(uint64_t top, uint64_t sourceHeight, Read&& read, Skip&& skip) {
        const uint64_t newEnd = top + kRows < sourceHeight ? top + kRows : sourceHeight;
        uint64_t slot = 0;
        if (top < m_Delivered) {
            for (uint64_t row = top; row < m_Delivered; ++row, ++slot) {
                if (row - m_Base != slot) {
                    std::memcpy(m_Rows[slot], m_Rows[row - m_Base], m_RowBytes);
                }
            }
        } else if (top > m_Delivered) {
            if (!skip(top - m_Delivered)) {
                return false;
            }
            m_Delivered = top;
        }
        while (m_Delivered < newEnd) {
            if (!read(m_Rows[slot])) {
                return false;
            }
            ++slot;
            ++m_Delivered;
        }
        m_Base = top;
        m_End = newEnd;
        return true;
    }

    // Marks [top, end) as held after the caller filled the slots from 0 itself.
    void SetWindow(uint64_t top, uint64_t end) {
        m_Base = top;
        m_End = end;
        m_Delivered = end;
    }

    uint64_t Base() const { return m_Base; }
    uint64_t End() const { return m_End; }

    // The source position of output index `index` of `outSize` over `srcSize`: the low
    // neighbour and the position itself (at most the last source index). The last source index
    // never becomes the low neighbour: it is the bottom neighbour, with weight 1 when reached.
    static void MapCoordinate(uint64_t index, uint64_t outSize, uint64_t srcSize, uint64_t& low,
                              double& position);

private:
    struct Release {
        void operator()(uint8_t* memory) const;
    };

    uint64_t m_RowBytes;
    std::unique_ptr<uint8_t, Release> m_Memory;
    std::vector<uint8_t*> m_Rows;
    uint64_t m_Base = 0;
    uint64_t m_End = 0;
    uint64_t m_Delivered = 0;
};

// The column half of the bilinear mapping of an output width over a source width, made once
// per image: for each output column the byte offsets of its left and right source pixels and
// the weights of the right neighbour (fx) and of the left one (wx0).
struct CBilinearColumns {
    CBilinearColumns(uint64_t outWidth, uint64_t srcWidth, int bytesPerPixel);

    std::vector<uint64_t> left;
    std::vector<uint64_t> right;
    std::vector<double> fx;
    std::vector<double> wx0;
    // Output width equal to the source width: each output column is its source column.
    bool sameWidth;
};

}  // namespace pelor::sdk::rendering::image
