// The image classes: the template instances, one per pixel layout.
#pragma once

#include <cstdint>

#include "Image/CIB3DLUT.h"
#include "Image/CIBImage.h"
#include "Image/CIBImageDbl.h"
#include "Image/CIBImagePairs.h"

// The template instances, one per pixel layout.
using CIBImageDIB8_0_t = CIBImage<uint8_t, 3, 8, 0, 1, -1, 4, 0>;
using CIBImageRGBA8_0_t = CIBImage<uint8_t, 4, 8, 0, 0, 1, 1, 0>;
using CIBImageRAW8_8_t = CIBImage<uint16_t, 3, 8, 8, 0, 1, 1, 0>;
using CIBImageRAW8_0_t = CIBImage<uint8_t, 3, 8, 0, 0, 1, 1, 0>;
using CIBImageBGRA8_0_t = CIBImage<uint8_t, 4, 8, 0, 1, 1, 1, 0>;
using CIBImageBGR8_0_t = CIBImage<uint8_t, 3, 8, 0, 1, 1, 1, 0>;
using CIBImageXRGB8_0_t = CIBImage<uint8_t, 4, 8, 0, 0, 1, 1, 1>;
using CIBImageY8_t = CIBImage<uint8_t, 1, 8, 0, 2, 1, 1, 0>;
using CIBImageY32_t = CIBImage<uint32_t, 1, 32, 0, 2, 1, 1, 0>;
using CIBMatrixY64_t = CIBImage<uint64_t, 1, 64, 0, 2, 1, 1, 0>;
using CIBImageSRGB48_t = CIBImage<uint16_t, 3, 10, 6, 0, 1, 1, 0>;
using CIBImageEXSRGB48_t = CIBImage<int16_t, 3, 10, 6, 0, 1, 1, 0>;

// The pair lists declare members that take pointers to classes defined further down, so these
// names must be known before the first class body.
class CIBImageDIB8_0;
class CIBImagesDIB8_0;
class CIBImageRGBA8_0;
class CIBImagesRGBA8_0;
class CIBImageRAW8_8;
class CIBImagesRAW8_8;
class CIBImageaRAW8_8;
class CIBImageRAW8_0;
class CIBImagesRAW8_0;
class CIBImageYCC24;
struct CIBRect;
class CIBImageBGRA8_0;
class CIBImagesBGRA8_0;
class CIBImageBGR8_0;
class CIBImageXRGB8_0;
class CIBImageY8;
class CIBImageY32;
class CIBMatrixY32;
class CIBMatrixY64;
class CIBImageSRGB48;
class CIBImageEXSRGB48;

// Classes that take their colour space at construction (unset when none is given).
#define IB_IMAGE_CTORS_ANY_SPACE(Class, Base, Format)  \
    Class() : Base() {                                 \
        SetColorFormat(Format);                        \
    }                                                  \
    explicit Class(colorSpace_t space) : Base(space) { \
        SetColorFormat(Format);                        \
    }                                                  \
    ~Class() override {}

// Classes whose colour space is fixed by construction.
#define IB_IMAGE_CTORS_FIXED_SPACE(Class, Base, Format, Space) \
    Class() : Base(Space) {                                    \
        SetColorFormat(Format);                                \
    }                                                          \
    ~Class() override {}

// Rows are stored bottom-up and padded to 4 bytes: at width 5 a row is 15 bytes and the owned
// stride 16, and with 3 rows the top one starts at offset 32. RowPtr accounts for this; stepping
// forward from the image pointer does not.
class CIBImageDIB8_0 : public CIBImageDIB8_0_t {
public:
    IB_IMAGE_CTORS_ANY_SPACE(CIBImageDIB8_0, CIBImageDIB8_0_t, CF_DIB8_0)
    IB_DECLARE_PAIRS(CIBImageDIB8_0)
};

// The same layout with the colour space set to sRGB by the constructor. Being a separate type, it
// has its own list of targets, and a pointer to it does not convert to CIBImageDIB8_0.
class CIBImagesDIB8_0 : public CIBImageDIB8_0_t {
public:
    IB_IMAGE_CTORS_FIXED_SPACE(CIBImagesDIB8_0, CIBImageDIB8_0_t, CF_DIB8_0, CS_SRGB)
    IB_DECLARE_PAIRS(CIBImagesDIB8_0)
};

class CIBImageRGBA8_0 : public CIBImageRGBA8_0_t {
public:
    IB_IMAGE_CTORS_ANY_SPACE(CIBImageRGBA8_0, CIBImageRGBA8_0_t, CF_RGBA8_0)
    IB_DECLARE_PAIRS(CIBImageRGBA8_0)
};

class CIBImagesRGBA8_0 : public CIBImageRGBA8_0_t {
public:
    IB_IMAGE_CTORS_FIXED_SPACE(CIBImagesRGBA8_0, CIBImageRGBA8_0_t, CF_RGBA8_0, CS_SRGB)
    IB_DECLARE_PAIRS(CIBImagesRGBA8_0)
};

// The working image of every correction.
class CIBImageRAW8_8 : public CIBImageRAW8_8_t, public CIB3DexsRGBHolder {
public:
    // Three 16-bit samples in 8.8 make 6 bytes per pixel, with 255.0 stored as 65280. The space
    // stays CS_UNSET unless the caller passes one.
    IB_IMAGE_CTORS_ANY_SPACE(CIBImageRAW8_8, CIBImageRAW8_8_t, CF_RAW8_8)
    void Apply3DLUT(CIBImageRAW8_8* dst, CIB3DRGB* table);
    // dst has to be of this same class; a null area means the whole image, which is what the
    // overload without an area passes.
    void Apply3DLUT(CIBImageRAW8_8* dst, CIB3DRGB* table, CIBRect* area);
    void Apply3DLUT(CIBImageRAW8_8* dst, CIB3DexsRGB* table);
    void Apply3DLUT(CIBImageRAW8_8* dst, CIB3DexsRGB* table, CIBRect* area);
    IB_DECLARE_PAIRS(CIBImageRAW8_8)
};

class CIBImagesRAW8_8 : public CIBImageRAW8_8_t, public CIB3DexsRGBHolder {
public:
    IB_IMAGE_CTORS_FIXED_SPACE(CIBImagesRAW8_8, CIBImageRAW8_8_t, CF_RAW8_8, CS_SRGB)
    void Apply3DLUT(CIBImagesRAW8_8* dst, CIB3DRGB* table);
    void Apply3DLUT(CIBImagesRAW8_8* dst, CIB3DRGB* table, CIBRect* area);
    void Apply3DLUT(CIBImagesRAW8_8* dst, CIB3DexsRGB* table);
    void Apply3DLUT(CIBImagesRAW8_8* dst, CIB3DexsRGB* table, CIBRect* area);
    IB_DECLARE_PAIRS(CIBImagesRAW8_8)
};

// Shares the 8.8 layout but is marked Adobe RGB. It has neither the CIB3DexsRGBHolder base nor an
// Apply3DLUT member.
class CIBImageaRAW8_8 : public CIBImageRAW8_8_t {
public:
    IB_IMAGE_CTORS_FIXED_SPACE(CIBImageaRAW8_8, CIBImageRAW8_8_t, CF_RAW8_8, CS_ADOBE_RGB)
    IB_DECLARE_PAIRS(CIBImageaRAW8_8)
};

class CIBImageRAW8_0 : public CIBImageRAW8_0_t {
public:
    IB_IMAGE_CTORS_ANY_SPACE(CIBImageRAW8_0, CIBImageRAW8_0_t, CF_RAW8_0)
    IB_DECLARE_PAIRS(CIBImageRAW8_0)
};

class CIBImagesRAW8_0 : public CIBImageRAW8_0_t {
public:
    IB_IMAGE_CTORS_FIXED_SPACE(CIBImagesRAW8_0, CIBImageRAW8_0_t, CF_RAW8_0, CS_SRGB)
    IB_DECLARE_PAIRS(CIBImagesRAW8_0)
};

// Y, Cb + 128, Cr + 128 bytes in the places of R, G, B.
class CIBImageYCC24 : public CIBImageRAW8_0_t {
public:
    // No colorFormat_t value describes this layout, so CF_NONE is set and CheckColorFormat answers
    // false; the class is what tells these bytes from RGB ones laid out the same way.
    IB_IMAGE_CTORS_FIXED_SPACE(CIBImageYCC24, CIBImageRAW8_0_t, CF_NONE, CS_SRGB)
    void Apply3DLUT(CIBImageYCC24* dst, CIB3DRGB* table, CIBRect* area);
    IB_DECLARE_PAIRS(CIBImageYCC24)
};

class CIBImageBGRA8_0 : public CIBImageBGRA8_0_t {
public:
    IB_IMAGE_CTORS_ANY_SPACE(CIBImageBGRA8_0, CIBImageBGRA8_0_t, CF_BGRA8_0)
    IB_DECLARE_PAIRS(CIBImageBGRA8_0)
};

class CIBImagesBGRA8_0 : public CIBImageBGRA8_0_t {
public:
    IB_IMAGE_CTORS_FIXED_SPACE(CIBImagesBGRA8_0, CIBImageBGRA8_0_t, CF_BGRA8_0, CS_SRGB)
    IB_DECLARE_PAIRS(CIBImagesBGRA8_0)
};

// Blue comes first as in the DIB layout, but rows run top-down and unpadded: a width of 5 gives an
// owned stride of 15, not 16.
class CIBImageBGR8_0 : public CIBImageBGR8_0_t {
public:
    IB_IMAGE_CTORS_ANY_SPACE(CIBImageBGR8_0, CIBImageBGR8_0_t, CF_BGR8_0)
    IB_DECLARE_PAIRS(CIBImageBGR8_0)
};

// The leading pad byte moves the samples to positions 1, 2 and 3, where the RGBA layout has them
// at 0, 1 and 2.
class CIBImageXRGB8_0 : public CIBImageXRGB8_0_t {
public:
    IB_IMAGE_CTORS_ANY_SPACE(CIBImageXRGB8_0, CIBImageXRGB8_0_t, CF_XRGB8_0)
    IB_DECLARE_PAIRS(CIBImageXRGB8_0)
};

class CIBImageY8 : public CIBImageY8_t {
public:
    // CS_MONO is neither sRGB nor Adobe RGB, so CheckColorSpace answers false for a grey image.
    IB_IMAGE_CTORS_FIXED_SPACE(CIBImageY8, CIBImageY8_t, CF_NONE, CS_MONO)
    IB_DECLARE_PAIRS(CIBImageY8)
    void MakeIntegralImage(CIBMatrixY32* sums);
    void MakeIntegralImage(CIBMatrixY32* sums, CIBMatrixY64* squares);
};

class CIBImageY32 : public CIBImageY32_t {
public:
    IB_IMAGE_CTORS_FIXED_SPACE(CIBImageY32, CIBImageY32_t, CF_NONE, CS_MONO)
    IB_DECLARE_PAIRS(CIBImageY32)
};

// Summed-area table: the 32-bit single-channel layout with the template's defaults.
class CIBMatrixY32 : public CIBImageY32_t {
public:
    // At 255 per pixel a 32-bit sum holds up to 16843009 pixels. No format or space is set here,
    // so they stay CF_NONE and CS_UNSET.
    ~CIBMatrixY32() override {}
};

// Table of squares of an 8-bit image's summed-area table: 64-bit entries, since 65025 per pixel
// would wrap 32 bits past 66051 pixels.
class CIBMatrixY64 : public CIBMatrixY64_t {
public:
    // Clear is not available for this class: kCanClear admits single-channel samples of 1 or 4
    // bytes, and these have 8.
    ~CIBMatrixY64() override {}
};

// In 10.6 fixed point 255.0 is stored as 255 x 64 = 16320. The requires clauses of
// SetBufferWithoutCopy and Clear rule out both members for this layout.
class CIBImageSRGB48 : public CIBImageSRGB48_t, public CIB3DexsRGBHolder {
public:
    IB_IMAGE_CTORS_FIXED_SPACE(CIBImageSRGB48, CIBImageSRGB48_t, CF_NONE, CS_SRGB)
    IB_DECLARE_PAIRS(CIBImageSRGB48)
};

// Signed samples leave room for values below 0 and above 255: int16_t in 10.6 spans -512 to just
// under 512.
class CIBImageEXSRGB48 : public CIBImageEXSRGB48_t, public CIB3DexsRGBHolder {
public:
    IB_IMAGE_CTORS_FIXED_SPACE(CIBImageEXSRGB48, CIBImageEXSRGB48_t, CF_NONE, CS_SRGB)
    void Apply3DLUT(CIBImageEXSRGB48* dst, CIB3DRGB* table);
    void Apply3DLUT(CIBImageEXSRGB48* dst, CIB3DRGB* table, CIBRect* area);
    void Apply3DLUT(CIBImageEXSRGB48* dst, CIB3DexsRGB* table);
    void Apply3DLUT(CIBImageEXSRGB48* dst, CIB3DexsRGB* table, CIBRect* area);
    IB_DECLARE_PAIRS(CIBImageEXSRGB48)
};

#undef IB_IMAGE_CTORS_ANY_SPACE
#undef IB_IMAGE_CTORS_FIXED_SPACE
