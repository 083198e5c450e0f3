// Tone jobs through the built library on a real photo: sepia, and the art filters that tone,
// grey or brighten it, measured on the final BMP against the library's own decode.

#include <cmath>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "capi/ImportedPhotoTest.h"

using nlohmann::json;

namespace {

double MeanLuma(const std::vector<uint8_t>& rgb) {
    double sum = 0;
    for (size_t i = 0; i + 2 < rgb.size(); i += 3) {
        sum += 0.299 * rgb[i] + 0.587 * rgb[i + 1] + 0.114 * rgb[i + 2];
    }
    return sum / (rgb.size() / 3);
}

class ToneJobs : public plsdk_test::ImportedPhotoTest {
protected:
    void On(const char* call, int data) {
        const json reply =
            Call(call, json{{"print-image-id", id}, {"processType", 1001}, {"data", data}}.dump());
        ASSERT_EQ(reply, json({{"ret", "OK"}})) << call;
    }
    // The final image and the library's decode of the photo, as R, G, B triples.
    void Final(std::vector<uint8_t>& final, std::vector<uint8_t>& decode) {
        int w = 0, h = 0;
        final = FinalPixels(w, h);
        ASSERT_EQ(w, 640);
        ASSERT_EQ(h, 427);
        const std::vector<uint8_t> raw =
            plsdk_test::ReadWholeFile((base.Path("base/image") / (id + "_orig.tmp")).string());
        decode.assign(raw.begin(), raw.end());
        ASSERT_EQ(decode.size(), final.size());
    }
};

TEST_F(ToneJobs, SepiaTonesTheFinalImage) {
    On("setSepiaTransParam", 0);
    std::vector<uint8_t> final, decode;
    Final(final, decode);
    double angles = 0;
    int n = 0;
    for (size_t i = 0; i + 2 < final.size(); i += 3) {
        const int r = final[i], g = final[i + 1], b = final[i + 2];
        if (std::min({r, g, b}) == 0 || std::max({r, g, b}) == 255) continue;
        const double lum = (5.0 * r + 9.0 * g + 2.0 * b) / 16;
        const double angle = std::atan2(r - lum, b - lum) * 180 / M_PI;
        // Eight-bit rounding moves the angle of faint tints; strong tints hold it tightly.
        if (std::hypot(r - lum, b - lum) >= 40) {
            ASSERT_NEAR(angle, 147.0, 2.0) << r << "," << g << "," << b;
        }
        angles += angle;
        ++n;
    }
    ASSERT_GT(n, 640 * 427 / 2);
    EXPECT_NEAR(angles / n, 147.0, 1.0);
}

TEST_F(ToneJobs, ArtFilterThreeIsGrey) {
    On("setArtFilterParam", 3);
    std::vector<uint8_t> final, decode;
    Final(final, decode);
    for (size_t i = 0; i + 2 < final.size(); i += 3) {
        ASSERT_EQ(final[i], final[i + 1]) << i / 3;
        ASSERT_EQ(final[i + 1], final[i + 2]) << i / 3;
    }
    EXPECT_NE(final, decode);
}

TEST_F(ToneJobs, ArtFilterOneBrightens) {
    On("setArtFilterParam", 1);
    std::vector<uint8_t> final, decode;
    Final(final, decode);
    EXPECT_GT(MeanLuma(final), MeanLuma(decode) + 10);
}

}  // namespace
