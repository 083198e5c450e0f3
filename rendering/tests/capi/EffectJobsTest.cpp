// The picture effects through the built library on a real photo: the pinhole and soft-focus
// art filters, measured on the final BMP.

#include <cmath>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "capi/ImportedPhotoTest.h"

using nlohmann::json;

namespace {

// Luma of every pixel, rows top-down.
std::vector<double> Luma(const std::vector<uint8_t>& rgb) {
    // The weights add up to 1, so a grey pixel keeps its value: 255, 255, 255 gives 255. Trailing
    // bytes that do not fill a triple are left out.
    std::vector<double> luma;
    luma.reserve(rgb.size() / 3);
    for (size_t i = 0; i + 2 < rgb.size(); i += 3) {
        luma.push_back(0.299 * rgb[i] + 0.587 * rgb[i + 1] + 0.114 * rgb[i + 2]);
    }
    return luma;
}

// Measures fine detail: a flat area gives 0, and a pixel 10 above four equal neighbours gives 40.
// The border is skipped for want of neighbours, so the divisor is (w - 2)(h - 2) and both sides
// must exceed 2.
double MeanAbsLaplacian(const std::vector<double>& l, int w, int h) {
    double sum = 0;
    for (int y = 1; y + 1 < h; ++y) {
        for (int x = 1; x + 1 < w; ++x) {
            const size_t i = static_cast<size_t>(y) * w + x;
            sum += std::fabs(4 * l[i] - l[i - 1] - l[i + 1] - l[i - w] - l[i + w]);
        }
    }
    return sum / ((w - 2.0) * (h - 2.0));
}

// The square must lie wholly inside the image, as nothing here clips it.
double MeanOf(const std::vector<double>& l, int w, int x0, int y0, int size) {
    double sum = 0;
    for (int y = y0; y < y0 + size; ++y) {
        for (int x = x0; x < x0 + size; ++x) sum += l[static_cast<size_t>(y) * w + x];
    }
    return sum / (size * size);
}

class EffectJobs : public plsdk_test::ImportedPhotoTest {
protected:
    // The luma of the final image; the first call without any job gives the plain photo.
    std::vector<double> Final(int filter) {
        if (filter != 0) {
            const json reply =
                Call("setArtFilterParam",
                     json{{"print-image-id", id}, {"processType", 1001}, {"data", filter}}.dump());
            EXPECT_EQ(reply, json({{"ret", "OK"}}));
        }
        // Also sets w and h, so tests must call Final before they use either.
        return Luma(FinalPixels(w, h));
    }

    int w = 0, h = 0;
};

TEST_F(EffectJobs, PinholeDarkensTheCornersAgainstTheCentre) {
    const std::vector<double> plain = Final(0);
    const std::vector<double> final = Final(8);
    ASSERT_EQ(final.size(), static_cast<size_t>(w) * h);
    ASSERT_EQ(plain.size(), final.size());
    // For a 640 by 427 image the centre square starts at x = 304, y = 197.
    const int s = 32;
    const double centre = MeanOf(final, w, w / 2 - s / 2, h / 2 - s / 2, s);
    const double corners[4] = {MeanOf(final, w, 0, 0, s), MeanOf(final, w, w - s, 0, s),
                               MeanOf(final, w, 0, h - s, s), MeanOf(final, w, w - s, h - s, s)};
    const double plainCorners[4] = {MeanOf(plain, w, 0, 0, s), MeanOf(plain, w, w - s, 0, s),
                                    MeanOf(plain, w, 0, h - s, s),
                                    MeanOf(plain, w, w - s, h - s, s)};
    for (int i = 0; i < 4; ++i) {
        // Darker than the centre alone could be true of the photo itself, so each corner is also
        // compared with the same corner of the plain image.
        EXPECT_LT(corners[i], centre) << i;
        EXPECT_LT(corners[i], plainCorners[i]) << i;
    }
}

TEST_F(EffectJobs, SoftFocusLowersTheDetail) {
    const std::vector<double> plain = Final(0);
    const std::vector<double> final = Final(10);
    ASSERT_EQ(final.size(), static_cast<size_t>(w) * h);
    ASSERT_EQ(plain.size(), final.size());
    // Asks for a drop of more than a fifth: a plain value of 10 needs a final one below 8.
    EXPECT_LT(MeanAbsLaplacian(final, w, h), 0.8 * MeanAbsLaplacian(plain, w, h));
}

}  // namespace
