// Untyped image descriptor.
#pragma once

#include <cstdint>

#include "Image/CIBException.h"

// Untyped image descriptor: where the pixels are, how long a row is in memory, which pixel
// layout and colour space they have. It owns nothing.
class CIBImageBase {
public:
    enum colorFormat_t : int32_t {
        CF_DIB8_0 = 0,   // B,G,R bytes, bottom-up, rows padded to 4 bytes
        CF_RGBA8_0 = 1,  // R,G,B,A bytes
        CF_RAW8_8 = 2,   // R,G,B 16-bit samples in 8.8 fixed point
        CF_RAW8_0 = 3,   // R,G,B bytes
        CF_BGRA8_0 = 4,  // B,G,R,A bytes
        CF_BGR8_0 = 5,   // B,G,R bytes
        CF_XRGB8_0 = 6,  // pad byte, then R,G,B bytes
        CF_NONE = 7,     // layout known only from the class
    };

    enum colorSpace_t : int32_t {
        CS_SRGB = 0,
        CS_ADOBE_RGB = 2,
        CS_MONO = 99,
        CS_UNSET = 100,
    };

    CIBImageBase();
    explicit CIBImageBase(colorSpace_t colorSpace);
    virtual ~CIBImageBase();

    CIBImageBase(const CIBImageBase&) = default;
    CIBImageBase& operator=(const CIBImageBase&) = default;

    virtual void* GetImagePtr() const { return m_pixels; }

    void Init();

    int GetWidth() const { return m_width; }
    void SetWidth(int width) { m_width = width; }
    int GetHeight() const { return m_height; }
    void SetHeight(int height) { m_height = height; }
    int GetStride() const { return m_stride; }
    void SetStride(int stride) { m_stride = stride; }
    colorFormat_t GetColorFormat() const { return m_colorFormat; }
    void SetColorFormat(colorFormat_t format) { m_colorFormat = format; }
    colorSpace_t GetColorSpace() const { return m_colorSpace; }
    void SetColorSpace(colorSpace_t space) { m_colorSpace = space; }
    void SetImagePtr(void* pixels) { m_pixels = pixels; }

    // height x stride. The typed classes keep it within 2147483647 bytes; a descriptor filled
    // by hand with a larger product answers -1 rather than a wrapped number.
    int GetImageBufSize() const;

    bool CheckColorFormat() const { return static_cast<uint32_t>(m_colorFormat) < 7u; }
    bool CheckColorSpace() const { return m_colorSpace == CS_SRGB || m_colorSpace == CS_ADOBE_RGB; }

    void SetImageData(int width, int height, int stride, void* pixels, colorFormat_t format,
                      colorSpace_t space);
    void SetImageData(const CIBImageBase& other);

    tagIBRESULT GetStatus() const { return m_status; }
    bool SetStatus(tagIBRESULT status) {
        m_status = status;
        return status == IBRESULT_OK;
    }
    void ResetStatus() {
        m_status = IBRESULT_OK;
        m_errorCode = IBRESULT_OK;
    }
    tagIBRESULT GetErrorCode() const { return m_errorCode; }
    void SetErrorCode(tagIBRESULT code) { m_errorCode = code; }

protected:
    int m_width;
    int m_height;
    int m_stride;
    void* m_pixels;
    colorFormat_t m_colorFormat;
    colorSpace_t m_colorSpace;
    tagIBRESULT m_status;
    tagIBRESULT m_errorCode;
};
