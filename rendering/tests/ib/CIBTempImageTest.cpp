// Tests of CIBTempImage: the stage images of one photo's correction pipeline.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "IBTestUtil.h"
#include "Image/CIBTempImage.h"

namespace {

using E = CIBTempImage::TempImg_t;
// The loops below visit just what is listed here, so a new entry of the enum goes untested until
// it is added by hand.
constexpr E kEntries[] = {CIBTempImage::TEMPIMG_CORRECTION, CIBTempImage::TEMPIMG_LATE_ADJUST,
                          CIBTempImage::TEMPIMG_FAST_ADJUST};

void Paint(CIBImageRAW8_8& image, int width, int height, uint16_t seed) {
    image.Create(width, height);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width * 3; ++x) {
            image.RowPtr(y)[x] = static_cast<uint16_t>((seed + 977 * y + 131 * x) % 65281);
        }
    }
}

// Reads row by row through RowPtr, so padding between rows never enters a comparison. The size is
// not part of the result: 6 x 4 and 4 x 6 both give 72 samples, so a test that cares about the
// shape checks it separately. An empty image gives an empty vector.
std::vector<uint16_t> Samples(CIBImageRAW8_8& image) {
    std::vector<uint16_t> out;
    for (int y = 0; y < image.GetHeight(); ++y) {
        out.insert(out.end(), image.RowPtr(y), image.RowPtr(y) + image.GetWidth() * 3);
    }
    return out;
}

TEST(CIBTempImage, BuiltEmptyOrWithBuffers) {
    CIBTempImage empty;
    CIBTempImage sized(7, 5);
    for (E n : kEntries) {
        // An entry without a buffer is still an image object, not a null pointer; its zero size
        // and null image pointer mark it as empty.
        EXPECT_EQ(empty.getTempIamge(n)->GetWidth(), 0);
        EXPECT_EQ(empty.getTempIamge(n)->GetHeight(), 0);
        EXPECT_EQ(empty.getTempIamge(n)->GetImagePtr(), nullptr);
        EXPECT_EQ(empty.getTempIamge(n)->GetColorSpace(), CIBImageBase::CS_UNSET);
        EXPECT_EQ(empty.getTempImageFlag(n), 0);
        CIBImageRAW8_8* image = sized.getTempIamge(n);
        EXPECT_EQ(image->GetWidth(), 7);
        EXPECT_EQ(image->GetHeight(), 5);
        EXPECT_NE(image->GetImagePtr(), nullptr);
        EXPECT_EQ(image->GetOwnsFlag(), 1);
        EXPECT_EQ(sized.getTempImageFlag(n), 0);
    }
    // Each stage needs memory of its own, or writing one would overwrite another.
    EXPECT_NE(sized.getTempIamge(kEntries[0])->GetImagePtr(),
              sized.getTempIamge(kEntries[1])->GetImagePtr());
}

TEST(CIBTempImage, FailedBuffersFailTheConstruction) {
    IBAllocHookGuard guard;
    // An impossible size is reported as 9, distinct from the 2 that a failed allocation gives
    // below.
    ExpectIBThrow([] { CIBTempImage t(100000, 100000); }, 9);
    IBAllocTestHook::FailAfter(2);  // the third buffer fails; the first two are released
    ExpectIBThrow([] { CIBTempImage t(4, 4); }, 2);
}

TEST(CIBTempImage, SettingAllEntriesCopiesAndKeepsTheFlags) {
    CIBTempImage cache;
    // Set before the images are stored, so the checks at the end show that storing does not reset
    // a flag.
    cache.setTempImageFlag(CIBTempImage::TEMPIMG_LATE_ADJUST, 0x40);
    CIBImageRAW8_8 image(CIBImageBase::CS_SRGB);
    Paint(image, 6, 4, 3);
    cache.setTempImage(image);
    for (E n : kEntries) {
        CIBImageRAW8_8* entry = cache.getTempIamge(n);
        EXPECT_NE(entry->GetImagePtr(), image.GetImagePtr());
        // The entries had no colour space yet, so they take the source's and the samples arrive
        // unconverted.
        EXPECT_EQ(entry->GetColorSpace(), CIBImageBase::CS_SRGB);
        EXPECT_EQ(Samples(*entry), Samples(image));
    }
    EXPECT_EQ(cache.getTempImageFlag(CIBTempImage::TEMPIMG_CORRECTION), 0);
    EXPECT_EQ(cache.getTempImageFlag(CIBTempImage::TEMPIMG_LATE_ADJUST), 0x40);
    EXPECT_EQ(cache.getTempImageFlag(CIBTempImage::TEMPIMG_FAST_ADJUST), 0);
    // The entries are copies: writing one changes neither the source nor the others.
    cache.getTempIamge(CIBTempImage::TEMPIMG_CORRECTION)->RowPtr(0)[0] = 12345;
    // Paint put the seed, 3, in this sample, so 12345 could only come from shared memory.
    EXPECT_NE(image.RowPtr(0)[0], 12345);
    EXPECT_NE(cache.getTempIamge(CIBTempImage::TEMPIMG_FAST_ADJUST)->RowPtr(0)[0], 12345);
}

TEST(CIBTempImage, OneEntryTakesANewSizeAndLeavesTheOthers) {
    CIBTempImage cache(8, 8);
    cache.setTempImageFlag(CIBTempImage::TEMPIMG_CORRECTION, 1);
    cache.setTempImageFlag(CIBTempImage::TEMPIMG_FAST_ADJUST, 3);
    cache.setTempImageFlag(CIBTempImage::TEMPIMG_LATE_ADJUST, 0x2);
    CIBImageRAW8_8 image(CIBImageBase::CS_SRGB);
    // Narrower but taller than the 8 x 8 entry, so keeping either old dimension would show.
    Paint(image, 3, 9, 11);
    cache.setTempImage(CIBTempImage::TEMPIMG_LATE_ADJUST, image);
    CIBImageRAW8_8* entry = cache.getTempIamge(CIBTempImage::TEMPIMG_LATE_ADJUST);
    EXPECT_EQ(entry->GetWidth(), 3);
    EXPECT_EQ(entry->GetHeight(), 9);
    // 3 pixels of 3 samples at 2 bytes each, with no row padding.
    EXPECT_EQ(entry->GetStride(), 18);
    EXPECT_EQ(Samples(*entry), Samples(image));
    EXPECT_EQ(cache.getTempIamge(CIBTempImage::TEMPIMG_CORRECTION)->GetWidth(), 8);
    EXPECT_EQ(cache.getTempImageFlag(CIBTempImage::TEMPIMG_CORRECTION), 1);
    EXPECT_EQ(cache.getTempImageFlag(CIBTempImage::TEMPIMG_LATE_ADJUST), 2);
    EXPECT_EQ(cache.getTempImageFlag(CIBTempImage::TEMPIMG_FAST_ADJUST), 3);
    // Storing an entry's own image into it changes nothing.
    cache.setTempImage(CIBTempImage::TEMPIMG_LATE_ADJUST, *entry);
    // The entry was both source and destination, so re-creating its buffer before reading it would
    // lose the pixels. The separate image still holds the expected samples, and the pointer
    // fetched earlier must still be valid.
    EXPECT_EQ(Samples(*entry), Samples(image));
}

TEST(CIBTempImage, AnEntryWithItsOwnColourSpaceReceivesConvertedPixels) {
    CIBTempImage cache;
    // A colour space set beforehand, even on an entry without pixels, makes storing convert into
    // it instead of adopting the source's.
    cache.getTempIamge(CIBTempImage::TEMPIMG_FAST_ADJUST)
        ->SetColorSpace(CIBImageBase::CS_ADOBE_RGB);
    CIBImageRAW8_8 image(CIBImageBase::CS_SRGB);
    Paint(image, 4, 4, 5);
    cache.setTempImage(image);
    CIBImageRAW8_8* adobe = cache.getTempIamge(CIBTempImage::TEMPIMG_FAST_ADJUST);
    EXPECT_EQ(adobe->GetColorSpace(), CIBImageBase::CS_ADOBE_RGB);
    EXPECT_EQ(adobe->GetWidth(), 4);
    EXPECT_NE(Samples(*adobe), Samples(image));
    EXPECT_EQ(Samples(*cache.getTempIamge(CIBTempImage::TEMPIMG_CORRECTION)), Samples(image));

    CIBImageRAW8_8 mono(CIBImageBase::CS_MONO);
    Paint(mono, 4, 4, 5);
    // Storing into this entry needs a conversion from mono to Adobe RGB, which is refused with 17.
    ExpectIBThrow([&] { cache.setTempImage(CIBTempImage::TEMPIMG_FAST_ADJUST, mono); }, 17);
}

TEST(CIBTempImage, EntryNumbersOutsideTheCacheAreRefused) {
    CIBTempImage cache;
    CIBImageRAW8_8 image;
    // The nearest numbers on either side of the valid entries; the getters must refuse them as
    // well as the setters.
    for (int n : {-1, 3}) {
        const E e = static_cast<E>(n);
        ExpectIBThrow([&] { cache.getTempIamge(e); }, 3);
        ExpectIBThrow([&] { cache.getTempImageFlag(e); }, 3);
        ExpectIBThrow([&] { cache.setTempImageFlag(e, 1); }, 3);
        ExpectIBThrow([&] { cache.setTempImage(e, image); }, 3);
    }
}

}  // namespace
