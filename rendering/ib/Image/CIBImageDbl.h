// Floating-point single-channel images.
#pragma once

#include <cstdint>
#include <cstdlib>

#include "Image/CIBDebug.h"
#include "Image/CIBException.h"
#include "Image/IBMemory.h"

// Floating-point single-channel images: a root class of their own (no descriptor, no colour
// format or space), always owning their buffer.
template <typename TSample, int Channels, int IntBits, int FracBits, int Order, int Direction,
          int Align>
class CIBImageDbl {
public:
    using sample_type = TSample;

    CIBImageDbl()
        : m_width(0),
          m_height(0),
          m_stride(0),
          m_pixels(nullptr),
          m_cursor(nullptr),
          m_owns(0),
          m_status(IBRESULT_OK),
          m_errorCode(IBRESULT_OK) {}
    virtual ~CIBImageDbl() { Delete(); }

    // Two objects holding the same m_pixels with m_owns set would both free the buffer.
    CIBImageDbl(const CIBImageDbl&) = delete;
    CIBImageDbl& operator=(const CIBImageDbl&) = delete;

    // Replaces the buffer. Both limit tests come before the old one is released, so a request that
    // is too large leaves the current image intact.
    void Create(int width, int height) {
        // Multiplying as doubles keeps the test itself from overflowing an integer: 16384 x 16384
        // samples of 8 bytes need 2147483648 bytes, one more than allowed, and are refused.
        const double bytes = static_cast<double>(height) * static_cast<double>(width) *
                             static_cast<double>(sizeof(TSample));
        if (bytes > static_cast<double>(INT32_MAX)) {
            throw CIBException(CIBException::IBEX_IMAGE_TOO_LARGE);
        }
        const int64_t stride = static_cast<int64_t>(width) * static_cast<int64_t>(sizeof(TSample));
        // A height of 0 passes the test above whatever the width; this one keeps the stride within
        // int, for example against 600000000 floats giving 2400000000.
        if (stride > INT32_MAX) {
            throw CIBException(CIBException::IBEX_IMAGE_TOO_LARGE);
        }
        if (m_owns != 0) {
            IBFree(m_pixels);
        }
        // Cleared before allocating, so that a failing IBAlloc leaves no pointer to the freed
        // buffer.
        m_pixels = nullptr;
        m_width = width;
        m_height = height;
        m_stride = static_cast<int>(stride);
        const int64_t size = stride * height;
        try {
            m_pixels =
                static_cast<TSample*>(IBAlloc(size > 0 ? static_cast<unsigned long>(size) : 0ul));
        } catch (...) {
            // No buffer was obtained: the size goes back to 0 so that it does not promise rows
            // that do not exist, and the exception goes on to the caller.
            m_width = 0;
            m_height = 0;
            m_stride = 0;
            m_owns = 0;
            throw;
        }
        m_owns = 1;
    }

    void Delete() {
        // The pointer test makes a second call, such as the destructor's after an explicit Delete,
        // free nothing.
        if (m_owns != 0 && m_pixels != nullptr) {
            IBFree(m_pixels);
        }
        m_pixels = nullptr;
        m_width = 0;
        m_height = 0;
        m_stride = 0;
        m_status = IBRESULT_OK;
        m_errorCode = IBRESULT_OK;
    }

    void Clear() {
        if (m_pixels != nullptr) {
            // A product of 0 or less becomes a length of 0, since converting a negative one to
            // unsigned long would give a huge length.
            const int64_t size = static_cast<int64_t>(std::abs(m_stride)) * m_height;
            IBmemset(m_pixels, 0, size > 0 ? static_cast<unsigned long>(size) : 0ul);
        }
    }

    bool CreateImageBuffer(int width, int height) noexcept {
        try {
            Create(width, height);
            return true;
        } catch (const CIBException& e) {
            // The failure is recorded in the error code alone; m_status is not touched, and a
            // later success does not reset the code, so callers should go by the return value.
            m_errorCode = e.getIBResult();
        } catch (...) {
            m_errorCode = IBRESULT_INTERNAL_ERROR;
        }
        return false;
    }

    int GetWidth() const { return m_width; }
    int GetHeight() const { return m_height; }
    int GetStride() const { return m_stride; }
    TSample* GetImagePtr() const { return m_pixels; }
    int GetOwnsFlag() const { return m_owns; }
    tagIBRESULT GetStatus() const { return m_status; }
    tagIBRESULT GetErrorCode() const { return m_errorCode; }
    // The stride counts bytes, so the step is made on a byte pointer. y is not checked and must
    // lie in 0 to height - 1.
    TSample* RowPtr(int y) const {
        return reinterpret_cast<TSample*>(reinterpret_cast<uint8_t*>(m_pixels) +
                                          static_cast<int64_t>(y) * m_stride);
    }

protected:
    CIBDebug m_debug;
    int m_width;
    int m_height;
    int m_stride;
    TSample* m_pixels;
    TSample* m_cursor;
    int32_t m_owns;
    tagIBRESULT m_status;
    tagIBRESULT m_errorCode;
};

// Summed-area results of the floating-point images, of the same layout.
class CIBMatrixFloat : public CIBImageDbl<float, 1, 0, 0, 2, 1, 1> {
public:
    ~CIBMatrixFloat() override {}
};
class CIBMatrixDouble : public CIBImageDbl<double, 1, 0, 0, 2, 1, 1> {
public:
    ~CIBMatrixDouble() override {}
};

class CIBImageFloat : public CIBImageDbl<float, 1, 0, 0, 2, 1, 1> {
public:
    ~CIBImageFloat() override {}
    void MakeIntegralImage(CIBMatrixFloat* sums);
    void MakeIntegralImage(CIBMatrixFloat* sums, CIBMatrixFloat* squares);
};
class CIBImageDouble : public CIBImageDbl<double, 1, 0, 0, 2, 1, 1> {
public:
    ~CIBImageDouble() override {}
    void MakeIntegralImage(CIBMatrixDouble* sums);
    void MakeIntegralImage(CIBMatrixDouble* sums, CIBMatrixDouble* squares);
};
