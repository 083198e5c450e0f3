// The picture effects through the built library on a real photo: the pinhole and soft-focus
// art filters, measured on the final BMP.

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

// Luma of every pixel of a 24-bit bottom-up BMP, rows top-down (empty when it is not one).
std::vector<double> BmpLuma(const std::string& path, int& width, int& height) {
    std::ifstream in(path, std::ios::binary);
    const std::vector<uint8_t> file((std::istreambuf_iterator<char>(in)), {});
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
    std::vector<double> luma;
    for (int y = height - 1; y >= 0; --y) {
        const uint8_t* row = file.data() + offset + stride * y;
        for (int x = 0; x < width; ++x) {
            luma.push_back(0.114 * row[3 * x] + 0.587 * row[3 * x + 1] + 0.299 * row[3 * x + 2]);
        }
    }
    return luma;
}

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

double MeanOf(const std::vector<double>& l, int w, int x0, int y0, int size) {
    double sum = 0;
    for (int y = y0; y < y0 + size; ++y) {
        for (int x = x0; x < x0 + size; ++x) sum += l[static_cast<size_t>(y) * w + x];
    }
    return sum / (size * size);
}

class EffectJobs : public ::testing::Test {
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
    // The luma of the final image; the first call without any job gives the plain photo.
    std::vector<double> Final(int filter) {
        if (filter != 0) {
            const json reply =
                Call("setArtFilterParam",
                     json{{"print-image-id", id}, {"processType", 1001}, {"data", filter}}.dump());
            EXPECT_EQ(reply, json({{"ret", "OK"}}));
        }
        EXPECT_EQ(Call("imageProcessingExecFinal", id), json({{"ret", "OK"}}));
        return BmpLuma((base.Path("base/image") / (id + ".bmp")).string(), w, h);
    }

    plsdk_test::TempBase base;
    plsdk_test::CApiLibrary lib;
    std::string id;
    int w = 0, h = 0;
};

TEST_F(EffectJobs, PinholeDarkensTheCornersAgainstTheCentre) {
    const std::vector<double> plain = Final(0);
    const std::vector<double> final = Final(8);
    ASSERT_EQ(final.size(), static_cast<size_t>(w) * h);
    ASSERT_EQ(plain.size(), final.size());
    const int s = 32;
    const double centre = MeanOf(final, w, w / 2 - s / 2, h / 2 - s / 2, s);
    const double corners[4] = {MeanOf(final, w, 0, 0, s), MeanOf(final, w, w - s, 0, s),
                               MeanOf(final, w, 0, h - s, s), MeanOf(final, w, w - s, h - s, s)};
    const double plainCorners[4] = {MeanOf(plain, w, 0, 0, s), MeanOf(plain, w, w - s, 0, s),
                                    MeanOf(plain, w, 0, h - s, s),
                                    MeanOf(plain, w, w - s, h - s, s)};
    for (int i = 0; i < 4; ++i) {
        EXPECT_LT(corners[i], centre) << i;
        EXPECT_LT(corners[i], plainCorners[i]) << i;
    }
}

TEST_F(EffectJobs, SoftFocusLowersTheDetail) {
    const std::vector<double> plain = Final(0);
    const std::vector<double> final = Final(10);
    ASSERT_EQ(final.size(), static_cast<size_t>(w) * h);
    ASSERT_EQ(plain.size(), final.size());
    EXPECT_LT(MeanAbsLaplacian(final, w, h), 0.8 * MeanAbsLaplacian(plain, w, h));
}

}  // namespace
