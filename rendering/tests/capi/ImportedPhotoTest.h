// A fixture of correction tests through the built library on an imported photo.
#pragma once

// A test of correction jobs through the built library: each test starts the library on a
// private base folder and imports rocket.jpg at a short side of 256; the final BMP is read back
// as top-down R, G, B triples.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "capi/CApiLibrary.h"

namespace plsdk_test {

inline std::vector<uint8_t> ReadWholeFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// Top-down R, G, B triples of a 24-bit bottom-up BMP (empty when it is not one).
inline std::vector<uint8_t> BmpPixels(const std::vector<uint8_t>& file, int& width, int& height) {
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

class ImportedPhotoTest : public ::testing::Test {
protected:
    using json = nlohmann::json;

    void SetUp() override {
        ASSERT_EQ(lib.Get<IntFn1>("initSdk")(base.Config().c_str()), 1);
        // The library finishes its initialisation in the background (code 2001 until then).
        const std::string request = json{
            {"url", std::string(PLSDK_TEST_DATA) + "/photos/rocket.jpg"},
            {"shortSize", 256}}.dump();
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
    // The final BMP's pixels (top-down R, G, B) after imageProcessingExecFinal.
    std::vector<uint8_t> FinalPixels(int& width, int& height) {
        EXPECT_EQ(Call("imageProcessingExecFinal", id), json({{"ret", "OK"}}));
        return BmpPixels(ReadWholeFile((base.Path("base/image") / (id + ".bmp")).string()), width,
                         height);
    }

    TempBase base;
    CApiLibrary lib;
    std::string id;
};

}  // namespace plsdk_test
