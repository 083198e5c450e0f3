// Tests of the tone, colour and dust operations on real photos.
#include <gtest/gtest.h>

#include <cmath>

#include "Function/CIBAdjustImage.h"
#include "Function/CIBCorrectionImage.h"
#include "Function/CIBRGBFineTune.h"
#include "Function/IB_Monotone_Conversion.h"
#include "Function/RGBTuneParam.h"
#include "IBPhotoCheck.h"
#include "Image/CIBArray.h"

// The tone, colour and dust operations on real photos, measured with plain statistics.
namespace {

namespace pc = ib_photo_check;

// Both halves read the same photo and overwrite `out`, so the brightness table is measured against
// the original and not on top of the contrast change.
TEST(CIBTonePhoto, ContrastSpreadsAndBrightnessLiftsTheLuma) {
    CIBImageRAW8_8 photo, out;
    ASSERT_TRUE(pc::Load("coffee.png", photo));
    CIBArray<unsigned short, 256> curve;
    CIBAdjustImage::MakeLookUpTable(50, 0, curve);
    CIBAdjustImage::AdjustImage(&photo, &out, curve);
    EXPECT_GT(pc::LumaStats(out).deviation, pc::LumaStats(photo).deviation * 1.15);

    CIBAdjustImage::MakeLookUpTable(0, 40, curve);
    CIBAdjustImage::AdjustImage(&photo, &out, curve);
    double before = 0, after = 0;
    int n = 0;
    for (int y = 0; y < photo.GetHeight(); ++y) {
        for (int x = 0; x < photo.GetWidth(); ++x) {
            const uint16_t* s = photo.RowPtr(y) + 3 * x;
            // Samples run to 255 * 256 = 65280, so 40 levels are 40 * 256 = 10240. A pixel whose
            // largest channel is above 55040 would be cut off at the top and gain less than 40,
            // which would pull the mean away from the exact value expected below.
            if (std::max({s[0], s[1], s[2]}) + 40 * 256 > 65280) continue;  // would clip
            before += pc::Luma(s);
            after += pc::Luma(out.RowPtr(y) + 3 * x);
            ++n;
        }
    }
    // Keeps the division below from running on zero and the mean from resting on a handful of
    // pixels.
    ASSERT_GT(n, 10000);
    EXPECT_NEAR((after - before) / n, 40.0, 1e-6);
}

TEST(CIBTonePhoto, SharpnessRaisesAndShadeOffLowersTheLaplacian) {
    CIBImageRAW8_8 photo, out;
    ASSERT_TRUE(pc::Load("chelsea.png", photo));
    const double original = pc::MeanAbsLaplacian(photo);
    CIBAdjustImage::Sharpness(&photo, &out, 5, nullptr, nullptr);
    EXPECT_GT(pc::MeanAbsLaplacian(out), original * 1.5);
    // Starts from the photo again and not from the sharpened image, so both results are held
    // against the same original value.
    CIBAdjustImage::ShadeOff(&photo, &out, 5, nullptr, nullptr);
    EXPECT_LT(pc::MeanAbsLaplacian(out), original * 0.5);
}

TEST(CIBTonePhoto, MonochromeIsGreyAndSepiaIsToned) {
    CIBImageRAW8_8 photo, out;
    ASSERT_TRUE(pc::Load("coffee.png", photo));
    IB_Monotone_Conversion(&photo, &out, -1);
    EXPECT_TRUE(pc::AllGrey(out));
    IB_Monotone_Conversion(&photo, &out, 147);
    int toned = 0;
    for (int y = 0; y < photo.GetHeight(); ++y) {
        for (int x = 0; x < photo.GetWidth(); ++x) {
            const uint16_t* s = photo.RowPtr(y) + 3 * x;
            const uint16_t* d = out.RowPtr(y) + 3 * x;
            // A channel at either end of the range may have been cut off there, which shifts the
            // luminance and the angle. Only pixels with all three channels strictly inside are
            // held to the tolerances.
            if (std::min({d[0], d[1], d[2]}) == 0 || std::max({d[0], d[1], d[2]}) == 65280) {
                continue;
            }
            const pc::Tone t = pc::ToneOf(d[0], d[1], d[2]);
            ASSERT_NEAR(t.luminance, pc::ToneOf(s[0], s[1], s[2]).luminance, 1.0);
            ASSERT_NEAR(t.angle, 147.0, 0.5);
            ++toned;
        }
    }
    // Without this count the test would also pass if nearly every pixel were skipped as clipped.
    EXPECT_GT(toned, photo.GetWidth() * photo.GetHeight() / 2);
}

TEST(CIBTonePhoto, ArtFilterFineTuneMovesTheChannelMeans) {
    // The fine tune of the fifth art filter: middle points R 155, G 115, B 75 (red darker, green
    // lighter, blue much lighter), then for all channels black 20, middle 125, brightness 5 and
    // contrast -15.
    RGBTuneParam p{};
    const int mid[4] = {155, 115, 75, 125};
    // Slots 0 to 2 are R, G and B, and slot 3 acts on all channels. What is not set here stays 0
    // from `p{}`, so black, brightness and contrast come in through slot 3 alone.
    for (int i = 0; i < 4; ++i) {
        p.white[i] = 255;
        p.middle[i] = mid[i];
    }
    p.black[3] = 20;
    p.brightness[3] = 5;
    p.contrast[3] = -15;
    // One entry for each sample value from 0 to 65280, so a sample can index its table directly.
    std::vector<double> r(65281), g(65281), b(65281);
    CIBRGBFineTune::makeRGBToneTBL(r.data(), g.data(), b.data(), &p);
    CIBImageRAW8_8 photo, out;
    ASSERT_TRUE(pc::Load("coffee.png", photo));
    CIBRGBFineTune::adjustRGBFineTune(&photo, &out, r.data(), g.data(), b.data());
    double moved[3];
    for (int c = 0; c < 3; ++c) moved[c] = pc::ChannelMean(out, c) - pc::ChannelMean(photo, c);
    // A higher middle point darkens, so the shifts must rank red, green, blue. Two gaps of more
    // than 5 put blue more than 10 above red, whatever the settings shared by all channels add.
    EXPECT_LT(moved[0], moved[1] - 5);
    EXPECT_LT(moved[1], moved[2] - 5);
    EXPECT_GT(moved[2], 10);
    EXPECT_LT(moved[0], 0);
}

TEST(CIBTonePhoto, AnErasedSpeckLeavesLittleOfItself) {
    CIBImageRAW8_8 photo, speck, out;
    ASSERT_TRUE(pc::Load("coffee.png", photo));
    // A speck of radius 4 under a circle of radius 12 (a pixel at distance t keeps (t / 12)^2
    // of itself), where the photo is smoothest among its light parts: the flattest light
    // 25 x 25 square of a grid. The difference is measured over the speck.
    const int r = 12, speckR = 4;
    int cx = 0, cy = 0;
    double flattest = 1e300;
    // The margin of 20 is wider than the radius of 12, so the square read around each grid point
    // stays inside the photo.
    for (int y = 20; y + 20 < photo.GetHeight(); y += 10) {
        for (int x = 20; x + 20 < photo.GetWidth(); x += 10) {
            double sum = 0, squares = 0;
            for (int yy = y - r; yy <= y + r; ++yy) {
                for (int xx = x - r; xx <= x + r; ++xx) {
                    const double l = pc::Luma(photo.RowPtr(yy) + 3 * xx);
                    sum += l;
                    squares += l * l;
                }
            }
            const double n = (2 * r + 1) * (2 * r + 1);
            // Mean of the squares minus the square of the mean, which needs one pass over the
            // square.
            const double variance = squares / n - (sum / n) * (sum / n);
            // The speck is painted with 2000, about 8 of 255 levels, so a mean above 120 makes it
            // stand out clearly.
            if (sum / n > 120 && variance < flattest) {
                flattest = variance;
                cx = x;
                cy = y;
            }
        }
    }
    pc::Copy(photo, speck);
    for (int y = cy - speckR; y <= cy + speckR; ++y) {
        for (int x = cx - speckR; x <= cx + speckR; ++x) {
            if ((x - cx) * (x - cx) + (y - cy) * (y - cy) <= speckR * speckR) {
                for (int c = 0; c < 3; ++c) speck.RowPtr(y)[3 * x + c] = 2000;
            }
        }
    }
    pc::Copy(speck, out);
    CIBCircle circle{cx, cy, r};
    CIBCorrectionImage::DustEraser(&speck, &out, &circle);
    // The three channel differences are added up but divided by the number of pixels, so the
    // result is per pixel and not per sample.
    auto difference = [&](const CIBImageRAW8_8& image) {
        double sum = 0;
        int n = 0;
        for (int y = cy - speckR; y <= cy + speckR; ++y) {
            for (int x = cx - speckR; x <= cx + speckR; ++x) {
                if ((x - cx) * (x - cx) + (y - cy) * (y - cy) > speckR * speckR) continue;
                for (int c = 0; c < 3; ++c) {
                    sum += std::abs(image.RowPtr(y)[3 * x + c] - photo.RowPtr(y)[3 * x + c]);
                }
                ++n;
            }
        }
        return sum / n;
    };
    const double before = difference(speck);
    ASSERT_GT(before, 1000);
    // By the rule above, a pixel at the speck's rim keeps (4 / 12)^2 = 1/9 of itself. Over the 49
    // pixels of the speck the mean share is about 0.054, so a limit of a tenth leaves some room
    // for a fill that differs from the photo.
    EXPECT_LT(difference(out), before / 10);
}

}  // namespace
