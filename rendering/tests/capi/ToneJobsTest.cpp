// Tone jobs through the built library on a real photo: sepia, and the art filters that tone,
// grey or brighten it, measured on the final BMP against the library's own decode.

#include <chrono>
#include <cmath>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "capi/CApiLibrary.h"

using nlohmann::json;

namespace {

const std::string kPhotos = std::string(PLSDK_TEST_DATA) + "/photos/";

std::vector<uint8_t> Slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// Top-down R, G, B triples of a 24-bit bottom-up BMP (empty when it is not one).
std::vector<uint8_t> BmpPixels(const std::vector<uint8_t>& file, int& width, int& height) {
    auto u32 = [&](size_t at) {
        return static_cast<uint32_t>(file[at]) | file[at + 1] << 8 | file[at + 2] << 16 |
               static_cast<uint32_t>(file[at + 3]) << 24;
    };
    if (file.size() < 54 || file[0] != 'B' || file[1] != 'M') return {};
    width = static_cast<int>(u32(18));
    height = static_cast<int>(u32(22));
    const size_t stride = (static_cast<size_t>(width) * 3 + 3) & ~size_t{3};
    const size_t offset = u32(10);
    if (file.size() < offset + stride * height) return {};
    std::vector<uint8_t> rgb;
    rgb.reserve(static_cast<size_t>(width) * height * 3);
    for (int y = height - 1; y >= 0; --y) {
        const uint8_t* row = file.data() + offset + stride * y;
        for (int x = 0; x < width; ++x) {
            rgb.push_back(row[3 * x + 2]);
            rgb.push_back(row[3 * x + 1]);
            rgb.push_back(row[3 * x]);
        }
    }
    return rgb;
}

double MeanLuma(const std::vector<uint8_t>& rgb) {
    double sum = 0;
    for (size_t i = 0; i + 2 < rgb.size(); i += 3) {
        sum += 0.299 * rgb[i] + 0.587 * rgb[i + 1] + 0.114 * rgb[i + 2];
    }
    return sum / (rgb.size() / 3);
}

class ToneJobs : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(lib.Get<plsdk_test::IntFn1>("initSdk")(base.Config().c_str()), 1);
        // The library finishes its initialisation in the background (code 2001 until then).
        const std::string request =
            json{{"url", kPhotos + "rocket.jpg"}, {"shortSize", 256}}.dump();
        json created = Call("createImage", request);
        for (int i = 0; i < 500 && created.value("code", 0) == 2001; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            created = Call("createImage", request);
        }
        ASSERT_TRUE(created.contains("id")) << created.dump();
        id = created["id"];
    }
    void TearDown() override { Call("cleanUpGarbage", R"({"cleanUpMode":0})"); }

    json Call(const char* name, const std::string& argument) {
        return json::parse(lib.Call1(name, argument.c_str()));
    }
    void On(const char* call, int data) {
        const json reply =
            Call(call, json{{"print-image-id", id}, {"processType", 1001}, {"data", data}}.dump());
        ASSERT_EQ(reply, json({{"ret", "OK"}})) << call;
    }
    // The final image and the library's decode of the photo, as R, G, B triples.
    void Final(std::vector<uint8_t>& final, std::vector<uint8_t>& decode) {
        ASSERT_EQ(Call("imageProcessingExecFinal", id), json({{"ret", "OK"}}));
        int w = 0, h = 0;
        final = BmpPixels(Slurp((base.Path("base/image") / (id + ".bmp")).string()), w, h);
        ASSERT_EQ(w, 640);
        ASSERT_EQ(h, 427);
        const std::vector<uint8_t> raw =
            Slurp((base.Path("base/image") / (id + "_orig.tmp")).string());
        decode.assign(raw.begin(), raw.end());
        ASSERT_EQ(decode.size(), final.size());
    }

    plsdk_test::TempBase base;
    plsdk_test::CApiLibrary lib;
    std::string id;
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
