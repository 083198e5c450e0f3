// Untyped image descriptor.
#include "Image/CIBImageBase.h"

#include <cstdint>

CIBImageBase::CIBImageBase() : CIBImageBase(CS_UNSET) {}

CIBImageBase::CIBImageBase(colorSpace_t colorSpace)
    : m_width(0),
      m_height(0),
      m_stride(0),
      m_pixels(nullptr),
      m_colorFormat(CF_NONE),
      m_colorSpace(colorSpace),
      m_status(IBRESULT_OK),
      m_errorCode(IBRESULT_OK) {}

CIBImageBase::~CIBImageBase() {}

// Drops the pixel pointer without freeing it, because the base keeps no ownership; a buffer that
// must be freed has to be released first.
void CIBImageBase::Init() {
    m_width = 0;
    m_height = 0;
    m_stride = 0;
    m_pixels = nullptr;
    m_colorFormat = CF_NONE;
    m_colorSpace = CS_UNSET;
    m_status = IBRESULT_OK;
    m_errorCode = IBRESULT_OK;
}

int CIBImageBase::GetImageBufSize() const {
    // The product is taken in 64 bits: 65536 rows of 65536 bytes give 4294967296, which would wrap
    // to 0 in 32 bits but answers -1 here.
    const int64_t size = static_cast<int64_t>(m_height) * m_stride;
    if (size > INT32_MAX || size < INT32_MIN) {
        return -1;
    }
    return static_cast<int>(size);
}

void CIBImageBase::SetImageData(int width, int height, int stride, void* pixels,
                                colorFormat_t format, colorSpace_t space) {
    m_width = width;
    m_height = height;
    m_stride = stride;
    m_pixels = pixels;
    m_colorFormat = format;
    m_colorSpace = space;
}

// Afterwards both descriptors point at the same pixels; the status and error code of the target
// stay as they were.
void CIBImageBase::SetImageData(const CIBImageBase& other) {
    SetImageData(other.m_width, other.m_height, other.m_stride, other.GetImagePtr(),
                 other.m_colorFormat, other.m_colorSpace);
}
