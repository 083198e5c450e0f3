// The image class template over a pixel layout, and the byte limit of every image.
#pragma once

#include <cstdint>
#include <type_traits>

#include "Image/CIBDebug.h"
#include "Image/CIBException.h"
#include "Image/CIBImageBase.h"
#include "Image/IBMemory.h"

// Byte limit shared by every image class: no buffer beyond 2147483647 bytes.
constexpr int64_t kIBMaxImageBytes = INT32_MAX;

// A typed image whose pixel layout is fixed at compile time by its eight parameters:
//   TSample    sample type (uint8_t, uint16_t, int16_t, uint32_t)
//   Channels   samples per pixel (1, 3 or 4)
//   IntBits, FracBits  fixed-point split of a sample (8.0, 8.8, 10.6, 32.0)
//   Order      0 R,G,B; 1 B,G,R; 2 a single channel
//   Direction  1 top-down rows; -1 bottom-up rows (picture row i at (height - 1 - i) x stride)
//   Align      row alignment in bytes (1 packed, 4 padded)
//   Pad        1: a 4-byte pixel starts with a pad byte (X,R,G,B); 0: the fourth byte follows
// The pixel routines read these as traits (kPosR, kFullScale, RowPtr ...), so one template per
// algorithm serves every pair of classes.
template <typename TSample, int Channels, int IntBits, int FracBits, int Order, int Direction,
          int Align, int Pad>
class CIBImage : public CIBImageBase {
public:
    using sample_type = TSample;
    static constexpr int kChannels = Channels;
    static constexpr int kIntBits = IntBits;
    static constexpr int kFracBits = FracBits;
    static constexpr int kOrder = Order;
    static constexpr int kDirection = Direction;
    static constexpr int kAlign = Align;
    static constexpr int kPad = Pad;
    static constexpr int kBytesPerPixel = static_cast<int>(sizeof(TSample)) * Channels;
    // Stored value standing for 255.0 (for the 32-bit count layouts: none, the type's maximum).
    static constexpr int32_t kFullScale =
        IntBits == 8 || IntBits == 10 ? (255 << FracBits) : INT32_MAX;
    // Sample positions of red, green and blue inside a pixel.
    static constexpr int kPosR = Pad ? 1 : (Order == 1 ? 2 : 0);
    static constexpr int kPosG = Channels == 1 ? 0 : (Pad ? 2 : 1);
    static constexpr int kPosB = Channels == 1 ? 0 : (Pad ? 3 : (Order == 1 ? 0 : 2));
    // Layouts that can wrap caller memory: 8-bit ones and the 8.8 one.
    static constexpr bool kCanWrap =
        sizeof(TSample) == 1 || (std::is_same_v<TSample, uint16_t> && FracBits == 8);
    static constexpr bool kCanClear =
        (Channels == 1 && (sizeof(TSample) == 1 || sizeof(TSample) == 4)) || FracBits == 8;

    static_assert(Channels == 1 || Channels == 3 || Channels == 4);
    static_assert(Direction == 1 || Direction == -1);
    static_assert(Align == 1 || Align == 4);

    CIBImage() : CIBImageBase(), m_cursor(nullptr), m_owns(0), m_debug(nullptr) { ResetStatus(); }
    explicit CIBImage(colorSpace_t space)
        : CIBImageBase(space), m_cursor(nullptr), m_owns(0), m_debug(nullptr) {
        ResetStatus();
    }
    ~CIBImage() override { Delete(); }

    // An image may own its buffer: copying the object would free it twice.
    CIBImage(const CIBImage&) = delete;
    CIBImage& operator=(const CIBImage&) = delete;

    using CIBImageBase::GetImagePtr;
    virtual TSample* GetImagePtr() { return static_cast<TSample*>(m_pixels); }

    // Bytes of one row without alignment padding (what the byte limit counts).
    static constexpr uint64_t RowBytes(int width) {
        return static_cast<uint64_t>(static_cast<int64_t>(width)) * kBytesPerPixel;
    }
    // The stride of an owned buffer of this layout.
    static constexpr int64_t OwnStride(int width) {
        const int64_t row = static_cast<int64_t>(width) * kBytesPerPixel;
        return Align == 4 ? (row + 3) / 4 * 4 : row;
    }

    // Gives the image a buffer for width x height pixels. An owned buffer (or none) is freed
    // and allocated anew; a wrapped buffer is kept when the size matches, otherwise code 3.
    void Create(int width, int height) {
        CheckByteLimit(width, height);
        const int64_t stride = OwnStride(width);
        const int64_t bytes = stride * static_cast<int64_t>(height);
        if (stride > kIBMaxImageBytes || bytes > kIBMaxImageBytes) {
            // The padded rows can pass the unpadded test and still not fit.
            throw CIBException(CIBException::IBEX_IMAGE_TOO_LARGE);
        }
        if (m_pixels == nullptr || m_owns == 1) {
            Delete();
            m_width = width;
            m_height = height;
            m_stride = static_cast<int>(stride);
            try {
                m_pixels = IBAlloc(bytes > 0 ? static_cast<unsigned long>(bytes) : 0ul);
            } catch (...) {
                // Out of memory: leave an empty image, not a size without a buffer.
                m_width = 0;
                m_height = 0;
                m_stride = 0;
                m_owns = 0;
                throw;
            }
            m_owns = 1;
            return;
        }
        if (width != m_width || height != m_height) {
            throw CIBException(CIBException::IBEX_INVALID_ARGUMENT);
        }
    }

    // Makes the image wrap caller memory without copying it; the caller keeps ownership.
    void SetBufferWithoutCopy(TSample* pixels, int width, int height,
                              int stride) requires kCanWrap {
        CheckByteLimit(width, height);
        if (width > 0 && height > 0) {
            // Rows that overlap or run past stride x height bytes would be written out of bounds.
            if (stride < 0 || static_cast<uint64_t>(stride) < RowBytes(width)) {
                throw CIBException(CIBException::IBEX_INVALID_ARGUMENT);
            }
            if (static_cast<int64_t>(stride) * height > kIBMaxImageBytes) {
                throw CIBException(CIBException::IBEX_IMAGE_TOO_LARGE);
            }
        }
        Delete();
        m_pixels = pixels;
        m_width = width;
        m_height = height;
        m_stride = stride;
    }

    void Delete() {
        if (m_pixels != nullptr) {
            if (m_owns == 1) {
                IBFree(m_pixels);
            }
            m_pixels = nullptr;
        }
        m_stride = 0;
        m_width = 0;
        m_height = 0;
        m_owns = 0;
        ResetStatus();
    }

    void Clear() requires kCanClear {
        if (m_pixels != nullptr) {
            const int size = GetImageBufSize();
            IBmemset(m_pixels, 0, size > 0 ? static_cast<unsigned long>(size) : 0ul);
        }
    }

    // Non-throwing Create: false plus the error code on failure.
    bool CreateImageBuffer(int width, int height) noexcept {
        try {
            Create(width, height);
            return true;
        } catch (const CIBException& e) {
            SetErrorCode(e.getIBResult());
        } catch (...) {
            SetErrorCode(IBRESULT_INTERNAL_ERROR);
        }
        return false;
    }

    int GetOwnsFlag() const { return m_owns; }
    TSample* GetCursor() const { return m_cursor; }
    void SetCursor(TSample* cursor) { m_cursor = cursor; }
    CIBDebug* GetDebugObject() const { return m_debug; }
    void SetDebugObject(CIBDebug* debug) { m_debug = debug; }

    // First sample of picture row y (0 = top), by the layout's row direction.
    TSample* RowPtr(int y) const {
        auto* base = static_cast<uint8_t*>(m_pixels);
        const int64_t row = Direction == 1 ? y : static_cast<int64_t>(m_height) - 1 - y;
        return reinterpret_cast<TSample*>(base + row * m_stride);
    }

private:
    // Refuses with code 9 when height x (width x bytes per pixel) exceeds the byte limit. The
    // row is taken as unsigned, so a negative width with a positive height is refused; a height
    // of 0 or below always passes.
    static void CheckByteLimit(int width, int height) {
        const double bytes = static_cast<double>(height) * static_cast<double>(RowBytes(width));
        if (bytes > static_cast<double>(kIBMaxImageBytes)) {
            throw CIBException(CIBException::IBEX_IMAGE_TOO_LARGE);
        }
    }

    TSample* m_cursor;
    int32_t m_owns;
    CIBDebug* m_debug;
};
