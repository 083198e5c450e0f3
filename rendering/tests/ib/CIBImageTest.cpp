// Tests of CIBImage.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "IBTestUtil.h"
#include "Image/CIBImageClasses.h"

namespace {

// Checks how image objects describe, own, wrap and release pixel memory. The base class carries
// the description (size, stride, format, colour space, status), and the derived classes fix the
// format and work out the stride when Create allocates. Create reports failure by throwing a
// numeric code, while CreateImageBuffer returns false and stores an error code. The allocation
// hook makes memory failures repeatable, so limits near 2 GB are tested without using that much
// memory.
TEST(CIBImageBase, DefaultsInitAndChecks) {
    CIBImageBase d;
    EXPECT_EQ(d.GetColorFormat(), CIBImageBase::CF_NONE);
    EXPECT_EQ(d.GetColorSpace(), CIBImageBase::CS_UNSET);
    EXPECT_EQ(d.GetImagePtr(), nullptr);
    uint8_t px[12];
    d.SetImageData(2, 2, 6, px, CIBImageBase::CF_RAW8_0, CIBImageBase::CS_SRGB);
    d.SetStatus(IBRESULT_INVALID_ARGUMENT);
    // The size is stride times height, 6 * 2 = 12, which is exactly the array on the stack that
    // the base object points to.
    EXPECT_EQ(d.GetImageBufSize(), 12);
    d.Init();
    EXPECT_EQ(d.GetColorFormat(), CIBImageBase::CF_NONE);
    EXPECT_EQ(d.GetColorSpace(), CIBImageBase::CS_UNSET);
    EXPECT_EQ(d.GetStatus(), IBRESULT_OK);

    // Being carried by an image class does not make a value pass these checks: format 7 and colour
    // spaces 99 and 100 appear on real classes in a later test, yet are refused here. The value 6
    // shows that the two ranges differ, being a format but not a colour space.
    const struct {
        int value;
        bool format, space;
    } checks[] = {{0, true, true},    {2, true, true},    {6, true, false},   {7, false, false},
                  {-1, false, false}, {99, false, false}, {100, false, false}};
    for (const auto& c : checks) {
        d.SetColorFormat(static_cast<CIBImageBase::colorFormat_t>(c.value));
        d.SetColorSpace(static_cast<CIBImageBase::colorSpace_t>(c.value));
        EXPECT_EQ(d.CheckColorFormat(), c.format) << c.value;
        EXPECT_EQ(d.CheckColorSpace(), c.space) << c.value;
    }
}

// The description is taken over with the pixel pointer itself, so both objects refer to one buffer
// and src has to outlive any use of d's pixels. Status and error code belong to the receiving
// object and survive, so an earlier failure is not hidden by new image data.
TEST(CIBImageBase, SetImageDataFromAnotherKeepsStatus) {
    CIBImageRAW8_0 src(CIBImageBase::CS_SRGB);
    src.Create(4, 2);
    CIBImageBase d;
    // SetStatus returns false when given an error.
    EXPECT_FALSE(d.SetStatus(IBRESULT_INTERNAL_ERROR));
    d.SetErrorCode(IBRESULT_IMAGE_TOO_LARGE);
    d.SetImageData(src);
    EXPECT_EQ(d.GetImagePtr(), src.GetImagePtr());
    EXPECT_EQ(d.GetStride(), 12);
    EXPECT_EQ(d.GetColorFormat(), CIBImageBase::CF_RAW8_0);
    EXPECT_EQ(d.GetColorSpace(), CIBImageBase::CS_SRGB);
    EXPECT_EQ(d.GetStatus(), IBRESULT_INTERNAL_ERROR);
    EXPECT_EQ(d.GetErrorCode(), IBRESULT_IMAGE_TOO_LARGE);
}

TEST(CIBImage, ClassesCarryTheirFormatAndSpace) {
    // The numbers are the raw enum values, so renumbering an enum shows up here. Format 7 is
    // shared by classes with different pixel layouts and cannot identify a layout by itself. The
    // last row shows that a colour space given to the constructor replaces the class's default of
    // 100.
    const struct {
        CIBImageBase* image;
        int format, space;
    } rows[] = {
        {new CIBImageDIB8_0, 0, 100},  {new CIBImagesDIB8_0, 0, 0},
        {new CIBImageRGBA8_0, 1, 100}, {new CIBImagesRGBA8_0, 1, 0},
        {new CIBImageRAW8_8, 2, 100},  {new CIBImagesRAW8_8, 2, 0},
        {new CIBImageaRAW8_8, 2, 2},   {new CIBImageRAW8_0, 3, 100},
        {new CIBImagesRAW8_0, 3, 0},   {new CIBImageYCC24, 7, 0},
        {new CIBImageBGRA8_0, 4, 100}, {new CIBImagesBGRA8_0, 4, 0},
        {new CIBImageBGR8_0, 5, 100},  {new CIBImageXRGB8_0, 6, 100},
        {new CIBImageY8, 7, 99},       {new CIBImageY32, 7, 99},
        {new CIBMatrixY32, 7, 100},    {new CIBImageSRGB48, 7, 0},
        {new CIBImageEXSRGB48, 7, 0},  {new CIBImageRAW8_8(CIBImageBase::CS_ADOBE_RGB), 2, 2},
    };
    for (const auto& r : rows) {
        EXPECT_EQ(r.image->GetColorFormat(), r.format);
        EXPECT_EQ(r.image->GetColorSpace(), r.space);
        // The objects are deleted through the base pointer, which relies on the base class having
        // a virtual destructor.
        delete r.image;
    }
}

TEST(CIBImage, OwnStrideByLayout) {
    // DIB rows are padded to a multiple of 4 bytes: 5 pixels take 15 bytes and become 16. The
    // other layouts stay unpadded, so RAW8_0 keeps 15 for the same width. Widths 1 and 5 show the
    // padding, while 4 needs none.
    const struct {
        int width, dib, rgba, raw88, raw80, y8, y32;
    } rows[] = {{1, 4, 4, 6, 3, 1, 4}, {4, 12, 16, 24, 12, 4, 16}, {5, 16, 20, 30, 15, 5, 20}};
    for (const auto& r : rows) {
        CIBImageDIB8_0 dib;
        CIBImageRGBA8_0 rgba;
        CIBImageRAW8_8 raw88;
        CIBImageRAW8_0 raw80;
        CIBImageY8 y8;
        CIBImageY32 y32;
        dib.Create(r.width, 3);
        rgba.Create(r.width, 3);
        raw88.Create(r.width, 3);
        raw80.Create(r.width, 3);
        y8.Create(r.width, 3);
        y32.Create(r.width, 3);
        EXPECT_EQ(dib.GetStride(), r.dib) << r.width;
        EXPECT_EQ(rgba.GetStride(), r.rgba);
        EXPECT_EQ(raw88.GetStride(), r.raw88);
        EXPECT_EQ(raw80.GetStride(), r.raw80);
        EXPECT_EQ(y8.GetStride(), r.y8);
        EXPECT_EQ(y32.GetStride(), r.y32);
        // The buffer size includes the row padding: at width 5 it is 16 * 3 = 48 bytes, not 45.
        EXPECT_EQ(dib.GetImageBufSize(), r.dib * 3);
        EXPECT_EQ(dib.GetOwnsFlag(), 1);
    }
}

// The byte limit, without allocating: a budget of 0 bytes makes every accepted request fail
// with 2 after the limit test, so 9 and 2 tell refused and accepted apart.
TEST(CIBImage, ByteLimit) {
    IBAllocHookGuard guard;
    IBAllocTestHook::SetByteBudget(0);
    // The largest accepted size is 2147483647 bytes. RGBA at 32768 x 16384 x 4 is 2147483648, one
    // too many, and one column less fits. DIB padding decides the two-row case: 3 * 357913941 =
    // 1073741823 pads to 1073741824, and twice that is over. A negative width also gives 9, not
    // the 3 used for bad arguments.
    const struct {
        const char* what;
        std::function<void()> create;
        int code;
    } rows[] = {
        {"RGBA 32768x16384", [] { CIBImageRGBA8_0().Create(32768, 16384); }, 9},
        {"RGBA 32767x16384", [] { CIBImageRGBA8_0().Create(32767, 16384); }, 2},
        {"negative width", [] { CIBImageRAW8_0().Create(-1, 10); }, 9},
        {"8.8 beyond", [] { CIBImageRAW8_8().Create(65536, 5462); }, 9},
        // 3 x 715827882 = 2147483646 bytes unpadded, but padded rows reach 2147483648.
        {"DIB padded row too long", [] { CIBImageDIB8_0().Create(715827882, 1); }, 9},
        {"DIB padded 2 rows", [] { CIBImageDIB8_0().Create(357913941, 2); }, 9},
        {"float beyond", [] { CIBImageFloat().Create(65536, 8192); }, 9},
        {"float within", [] { CIBImageFloat().Create(65535, 8192); }, 2},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        ExpectIBThrow(r.create, r.code);
    }
    CIBImageRGBA8_0 img;
    // The byte budget is still 0 here, yet the error is the size limit and not memory, because the
    // limit is tested before any allocation. The refused request leaves the width at 0.
    EXPECT_FALSE(img.CreateImageBuffer(32768, 16384));
    EXPECT_EQ(img.GetErrorCode(), IBRESULT_IMAGE_TOO_LARGE);
    EXPECT_EQ(img.GetWidth(), 0);
}

TEST(CIBImage, OutOfMemoryLeavesAnEmptyImage) {
    IBAllocHookGuard guard;
    CIBImageRAW8_8 img(CIBImageBase::CS_SRGB);
    img.Create(8, 8);
    // From here on the next allocation fails. The 8 x 8 picture does not survive the failed
    // Create: pointer, sizes, stride and ownership are all cleared, so a caller cannot fall back
    // on the old pixels.
    IBAllocTestHook::FailAfter(0);
    ExpectIBThrow([&] { img.Create(16, 16); }, 2);
    EXPECT_EQ(img.GetImagePtr(), nullptr);
    EXPECT_EQ(img.GetWidth(), 0);
    EXPECT_EQ(img.GetHeight(), 0);
    EXPECT_EQ(img.GetStride(), 0);
    EXPECT_EQ(img.GetOwnsFlag(), 0);
    // The fault is still active, so the non-throwing variant meets the same failure and reports it
    // by its return value and error code.
    EXPECT_FALSE(img.CreateImageBuffer(4, 4));
    EXPECT_EQ(img.GetErrorCode(), IBRESULT_OUT_OF_MEMORY);
    IBAllocTestHook::Reset();
    EXPECT_TRUE(img.CreateImageBuffer(4, 4));  // usable again

    CIBImageDouble dbl;
    // The fault is armed again because the reset above cleared it. The double image must also end
    // up empty after a failure.
    IBAllocTestHook::FailAfter(0);
    ExpectIBThrow([&] { dbl.Create(4, 4); }, 2);
    EXPECT_EQ(dbl.GetWidth(), 0);
    EXPECT_EQ(dbl.GetStride(), 0);
}

// A zero width is no error: Create succeeds without allocating and the image still counts as the
// owner. A null pointer is therefore no sign that an image is unowned or that Create failed.
TEST(CIBImage, ZeroWidthHasNoBuffer) {
    CIBImageRAW8_0 img;
    img.Create(0, 10);
    EXPECT_EQ(img.GetImagePtr(), nullptr);
    EXPECT_EQ(img.GetOwnsFlag(), 1);
    EXPECT_EQ(img.GetStride(), 0);
    img.Delete();
    EXPECT_EQ(img.GetHeight(), 0);
}

TEST(CIBImage, CreateOnOwnedImageReplacesTheBuffer) {
    IBAllocHookGuard guard;
    CIBImageRAW8_0 img;
    img.Create(10, 10);
    IBAllocTestHook::FailAfter(0);  // a new allocation is asked for even at the same size
    ExpectIBThrow([&] { img.Create(10, 10); }, 2);
}

TEST(CIBImage, WrappedBufferLifeCycle) {
    // The vector is declared outside the inner block so that it outlives the image and can be read
    // after the destructor has run. It has 40 bytes more than the 300 * 80 = 24000 that the image
    // uses.
    std::vector<uint8_t> mem(100 * 80 * 3 + 40, 0x5a);
    {
        CIBImageRAW8_0 img(CIBImageBase::CS_SRGB);
        img.Create(4, 4);  // an owned buffer is freed when wrapping
        img.SetBufferWithoutCopy(mem.data(), 100, 80, 300);
        EXPECT_EQ(img.GetOwnsFlag(), 0);
        // On a wrapped buffer, Create with the same size keeps the caller's memory, unlike on an
        // owned one, where a new allocation is made. A larger size is refused with 3 instead of
        // switching to an owned buffer, and the wrapping stays intact.
        img.Create(100, 80);
        EXPECT_EQ(img.GetImagePtr(), mem.data());
        EXPECT_EQ(img.GetStride(), 300);
        ExpectIBThrow([&] { img.Create(101, 80); }, 3);
        EXPECT_EQ(img.GetImagePtr(), mem.data());
        EXPECT_EQ(img.GetWidth(), 100);
        EXPECT_EQ(img.GetColorFormat(), CIBImageBase::CF_RAW8_0);
    }  // destroying a wrapping image frees nothing (ASan would report a bad free)
    EXPECT_EQ(mem[0], 0x5a);
}

TEST(CIBImage, WrapRefusesTooLargeAndShortStrides) {
    uint8_t mem[64] = {};
    CIBImageRAW8_0 img;
    // The stride 65536 * 3 = 196608 is right for the width, but times 10923 rows it gives
    // 2147549184 bytes, past the limit. The array has just 64 bytes, so the test must come before
    // any access to the pixels.
    ExpectIBThrow([&] { img.SetBufferWithoutCopy(mem, 65536, 10923, 196608); }, 9);
    // Four pixels need 12 bytes a row, so 11 is too short. A negative stride is refused as well,
    // and cannot be used to describe bottom-up rows.
    ExpectIBThrow([&] { img.SetBufferWithoutCopy(mem, 4, 2, 11); }, 3);
    ExpectIBThrow([&] { img.SetBufferWithoutCopy(mem, 4, 2, -12); }, 3);
    // A stride that makes stride x height pass 2147483647 bytes.
    ExpectIBThrow([&] { img.SetBufferWithoutCopy(mem, 4, 2, 1 << 30); }, 9);
    EXPECT_EQ(img.GetImagePtr(), nullptr);
    // A stride longer than the row is accepted and kept as given, 16 for 12 bytes of pixels, and
    // the earlier refusals do not stop the object from being used.
    img.SetBufferWithoutCopy(mem, 4, 2, 16);
    EXPECT_EQ(img.GetStride(), 16);
}

// Delete drops the pixels and resets the status, but unlike Init it keeps the format and colour
// space, so the object can be filled again as the same kind of image.
TEST(CIBImage, DeleteKeepsFormatAndSpaceAndClearZeroes) {
    CIBImageRAW8_8 img(CIBImageBase::CS_ADOBE_RGB);
    img.Create(3, 2);
    img.GetImagePtr()[0] = 77;
    img.Clear();
    EXPECT_EQ(img.GetImagePtr()[0], 0);
    img.SetStatus(IBRESULT_INVALID_ARGUMENT);
    img.Delete();
    EXPECT_EQ(img.GetImagePtr(), nullptr);
    EXPECT_EQ(img.GetStatus(), IBRESULT_OK);
    EXPECT_EQ(img.GetColorFormat(), CIBImageBase::CF_RAW8_8);
    EXPECT_EQ(img.GetColorSpace(), CIBImageBase::CS_ADOBE_RGB);
    img.Delete();  // harmless on an empty image
}

// Row 0 is the top of the picture but lies last in memory. Two pixels take 6 bytes, padded to 8,
// so with three rows it starts at byte 16 and row 2 at byte 0. Code that walks the buffer from
// GetImagePtr instead of RowPtr meets the rows upside down.
TEST(CIBImage, BottomUpRowAddressing) {
    CIBImageDIB8_0 dib;
    dib.Create(2, 3);
    EXPECT_EQ(dib.RowPtr(0), dib.GetImagePtr() + 2 * 8);
    EXPECT_EQ(dib.RowPtr(2), dib.GetImagePtr());
}

}  // namespace
