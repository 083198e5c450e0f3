// Tests of CIBCopyBase: copies an image into another of the same class.
#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <memory>
#include <vector>

#include "IBTestUtil.h"
#include "Image/CIBCopyBase.h"
#include "Image/CIBImageClasses.h"

namespace {

constexpr auto kS = CIBImageBase::CS_SRGB;
constexpr auto kA = CIBImageBase::CS_ADOBE_RGB;
constexpr auto kUnset = CIBImageBase::CS_UNSET;

TEST(CIB_CopyToSame, EqualSpacesCopyTheWholeBuffer) {
    CIBImageRAW8_0 src(kS);
    src.Create(3, 2);
    for (int i = 0; i < 18; ++i) src.GetImagePtr()[i] = static_cast<uint8_t>(i * 13);
    CIBImageRAW8_0 dst;  // unset: takes the source's space
    src.CopyTo(&dst);
    EXPECT_EQ(dst.GetColorSpace(), kS);
    EXPECT_EQ(0, memcmp(dst.GetImagePtr(), src.GetImagePtr(), 18));

    CIBImageY8 m1, m2;
    m1.Create(5, 1);
    std::fill_n(m1.GetImagePtr(), 5, 42);
    m1.CopyTo(&m2);
    EXPECT_EQ(m2.GetImagePtr()[4], 42);
    EXPECT_EQ(m2.GetColorSpace(), CIBImageBase::CS_MONO);
}

TEST(CIB_CopyToSame, SameBufferOrNoPixelsChangesNothing) {
    CIBImageRAW8_8 a(kS);
    a.Create(2, 2);
    a.CopyTo(&a);
    CIBImageRAW8_8 view;  // unset, wraps a's memory
    view.SetBufferWithoutCopy(a.GetImagePtr(), 2, 2, 12);
    a.CopyTo(&view);
    EXPECT_EQ(view.GetColorSpace(), kUnset);
    CIBImageRAW8_8 e1, e2;
    e1.CopyTo(&e2);
    EXPECT_EQ(e2.GetColorSpace(), kUnset);
}

TEST(CIB_CopyToSame, DifferingSpacesConvert) {
    CIBImageRAW8_0 src(kS), dst(kA);
    src.Create(1, 1);
    const uint8_t red[3] = {255, 0, 0};
    std::copy(red, red + 3, src.GetImagePtr());
    src.CopyTo(&dst);
    EXPECT_EQ(dst.GetColorSpace(), kA);
    EXPECT_EQ(dst.GetImagePtr()[0], 219);

    CIBImageRAW8_0 unsetSrc, srgbDst(kS);
    unsetSrc.Create(1, 1);
    ExpectIBThrow([&] { unsetSrc.CopyTo(&srgbDst); }, 17);
}

TEST(CIB_CopyToSame, DestinationSizeRules) {
    CIBImageRAW8_0 src(kS);
    src.Create(4, 3);
    CIBImageRAW8_0 owned(kS);
    owned.Create(9, 9);
    src.CopyTo(&owned);
    EXPECT_EQ(owned.GetWidth(), 4);
    EXPECT_EQ(owned.GetStride(), 12);

    std::vector<uint8_t> mem(5 * 3 * 3, 0x33);
    CIBImageRAW8_0 wrapped(kS);
    wrapped.SetBufferWithoutCopy(mem.data(), 5, 3, 15);
    ExpectIBThrow([&] { src.CopyTo(&wrapped); }, 3);
    EXPECT_EQ(mem, std::vector<uint8_t>(45, 0x33));

    // Same size but a padded stride: the buffers differ in size, so the plain copy refuses.
    std::vector<uint8_t> padded(16 * 3, 0x33);
    CIBImageRAW8_0 pad(kS);
    pad.SetBufferWithoutCopy(padded.data(), 4, 3, 16);
    ExpectIBThrow([&] { src.CopyTo(&pad); }, 11);
    EXPECT_EQ(padded, std::vector<uint8_t>(48, 0x33));

    // A source never given pixels into an owned image: recreated empty, then refused.
    CIBImageRAW8_0 none(kS);
    ExpectIBThrow([&] { none.CopyTo(&owned); }, 11);
    EXPECT_EQ(owned.GetImagePtr(), nullptr);
}

// A caller's buffer described by a descriptor, with room for any layout at w x h.
struct HostImage {
    std::vector<uint8_t> mem;
    CIBImageBase desc;
    HostImage(int format, CIBImageBase::colorSpace_t space, int w, int h, int stride = 0) {
        static const int bpp[] = {3, 4, 6, 3, 4, 3, 4};
        if (stride == 0) stride = format == 0 ? (3 * w + 3) / 4 * 4 : bpp[format] * w;
        mem.assign(static_cast<size_t>(stride) * h + 8, 0xcd);
        desc.SetImageData(w, h, stride, mem.data(),
                          static_cast<CIBImageBase::colorFormat_t>(format), space);
    }
};

template <class T>
std::vector<int> Rgb(T& img) {
    std::vector<int> out;
    for (int y = 0; y < img.GetHeight(); ++y)
        for (int x = 0; x < img.GetWidth(); ++x) {
            const auto* p = img.RowPtr(y) + x * T::kChannels;
            out.insert(out.end(), {p[T::kPosR], p[T::kPosG], p[T::kPosB]});
        }
    return out;
}

// Row of the table of pairs for class T, formats 0 to 7: "c" converts, "s" copies in place,
// "3" is refused with code 3. Each working pair must also read back what it wrote.
template <class T>
void CheckPairs(const char* row) {
    for (int f = 0; f < 8; ++f) {
        SCOPED_TRACE(testing::Message() << typeid(T).name() << " format " << f);
        T img(kS);
        img.Create(3, 2);
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 3; ++x) {
                auto* p = img.RowPtr(y) + x * T::kChannels;
                const int unit = 1 << T::kFracBits;
                p[T::kPosR] = static_cast<typename T::sample_type>((10 + x) * unit);
                p[T::kPosG] = static_cast<typename T::sample_type>((20 + y) * unit);
                p[T::kPosB] = static_cast<typename T::sample_type>(30 * unit);
            }
        HostImage host(f == 7 ? 3 : f, kS, 3, 2);
        host.desc.SetColorFormat(static_cast<CIBImageBase::colorFormat_t>(f));
        const std::vector<uint8_t> before = host.mem;
        T back(kS);
        if (row[f] == '3') {
            ExpectIBThrow([&] { img.CopyTo(&host.desc); }, 3);
            ExpectIBThrow([&] { back.CopyFrom(&host.desc); }, 3);
            EXPECT_EQ(host.mem, before);
        } else {
            img.CopyTo(&host.desc);
            EXPECT_NE(host.mem, before);
            back.CopyFrom(&host.desc);
            EXPECT_EQ(Rgb(back), Rgb(img));
        }
        EXPECT_EQ(host.desc.GetWidth(), 3);  // the descriptor itself never changes
        EXPECT_EQ(host.desc.GetColorFormat(), f);
        EXPECT_EQ(host.desc.GetColorSpace(), kS);
    }
}

TEST(CIB_CopyToBase, TableOfPairs) {
    CheckPairs<CIBImageRAW8_8>("ccscccc3");
    CheckPairs<CIBImageDIB8_0>("scccc333");
    CheckPairs<CIBImageRGBA8_0>("csccc333");
    CheckPairs<CIBImageRAW8_0>("cccsc333");
    CheckPairs<CIBImageBGRA8_0>("ccccs333");
    CheckPairs<CIBImageBGR8_0>("33c33s33");
    CheckPairs<CIBImageXRGB8_0>("33c333s3");
}

TEST(CIB_CopyToBase, WritesInPlaceWithTheDescriptorsStrideAndSpace) {
    CIBImageRAW8_8 work(kS);
    work.Create(2, 2);
    std::fill_n(work.GetImagePtr(), 12, 65280);

    // Format 3 with a padded stride converts and leaves the padding alone.
    HostImage rgb(3, kS, 2, 2, 8);
    work.CopyTo(&rgb.desc);
    EXPECT_EQ(rgb.mem[5], 255);
    EXPECT_EQ(rgb.mem[6], 0xcd);
    EXPECT_EQ(rgb.mem[13], 255);

    // Format 2 with a padded stride needs the whole-buffer copy: refused.
    HostImage wide(2, kS, 2, 2, 16);
    ExpectIBThrow([&] { work.CopyTo(&wide.desc); }, 11);

    // Format 2 with an unset space: copied unchanged, the descriptor's space stays unset.
    HostImage same(2, kUnset, 2, 2);
    work.CopyTo(&same.desc);
    EXPECT_EQ(0, memcmp(same.mem.data(), work.GetImagePtr(), 24));
    EXPECT_EQ(same.desc.GetColorSpace(), kUnset);

    // Another size: refused before anything is written.
    HostImage other(3, kS, 3, 2);
    ExpectIBThrow([&] { work.CopyTo(&other.desc); }, 3);
    EXPECT_EQ(other.mem, std::vector<uint8_t>(other.mem.size(), 0xcd));

    // An Adobe RGB descriptor receives converted pixels.
    HostImage adobe(3, kA, 2, 2);
    CIBImageRAW8_8 red(kS);
    red.Create(2, 2);
    for (int i = 0; i < 4; ++i) {
        red.GetImagePtr()[i * 3] = 255 << 8;
        red.GetImagePtr()[i * 3 + 1] = 0;
        red.GetImagePtr()[i * 3 + 2] = 0;
    }
    red.CopyTo(&adobe.desc);
    EXPECT_EQ(adobe.mem[0], 219);
}

TEST(CIB_CopyFromBase, ReadsIntoTheWorkingImage) {
    HostImage rgb(3, kS, 2, 1);
    const uint8_t px[6] = {255, 128, 0, 1, 2, 3};
    std::copy(px, px + 6, rgb.mem.begin());
    CIBImageRAW8_8 work(kS);
    work.CopyFrom(&rgb.desc);
    EXPECT_EQ(work.GetWidth(), 2);
    EXPECT_EQ(work.GetImagePtr()[0], 65280);
    EXPECT_EQ(work.GetImagePtr()[1], 32768);
    EXPECT_EQ(work.GetImagePtr()[5], 768);

    // An unset image takes the descriptor's space only through the same-layout copy.
    HostImage raw(2, kS, 2, 1);
    CIBImageRAW8_8 unset;
    unset.CopyFrom(&raw.desc);
    EXPECT_EQ(unset.GetColorSpace(), kS);
    CIBImageRAW8_0 unset8;
    ExpectIBThrow([&] { unset8.CopyFrom(&raw.desc); }, 17);
}

TEST(CIB_CopyBase, NullPixelPointerIsRefused) {
    CIBImageRAW8_8 work(kS);
    work.Create(2, 2);
    for (int f : {2, 3}) {
        CIBImageBase desc;
        desc.SetImageData(2, 2, f == 2 ? 12 : 6, nullptr,
                          static_cast<CIBImageBase::colorFormat_t>(f), kS);
        ExpectIBThrow([&] { work.CopyTo(&desc); }, 3);
        ExpectIBThrow([&] { work.CopyFrom(&desc); }, 3);
    }
    ExpectIBThrow([&] { work.CopyTo(static_cast<CIBImageBase*>(nullptr)); }, 3);
}

TEST(CIB_CopyBase, DescriptorWithAShortStrideIsRefused) {
    CIBImageRAW8_8 work(kS);
    work.Create(4, 2);
    HostImage rgb(3, kS, 4, 2, 8);  // rows of 12 bytes cannot live 8 bytes apart
    ExpectIBThrow([&] { work.CopyTo(&rgb.desc); }, 3);
    ExpectIBThrow([&] { work.CopyFrom(&rgb.desc); }, 3);
}

}  // namespace
