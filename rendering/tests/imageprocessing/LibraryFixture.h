// A fixture of the built library loaded with dlopen under a private base folder.
#pragma once

// A test of the built library loaded with dlopen as a host loads it: initialised under a
// private base folder, waited for until image calls are ready, every photo's correction data
// released at the end.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "capi/CApiLibrary.h"

namespace library_test {

struct Decoded {
    uint32_t width = 0;
    uint32_t height = 0;
    std::string rgb;
    int lumaH = 0;  // luminance sampling factors
    int lumaV = 0;
    // The first row of the luminance and of the chrominance quantisation table.
    std::vector<int> lumaQuant, chromaQuant;
};

inline std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The pixels of a bottom-up 24-bit BMP as top-down R,G,B rows.
inline Decoded ReadBmp(const std::string& bytes) {
    Decoded out;
    if (bytes.size() < 54 || bytes.compare(0, 2, "BM") != 0) return out;
    auto le32 = [&](size_t at) {
        uint32_t v = 0;
        for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<uint8_t>(bytes[at + i]);
        return v;
    };
    out.width = le32(18);
    out.height = le32(22);
    const size_t row = (static_cast<size_t>(out.width) * 3 + 3) / 4 * 4;
    if (bytes.size() != 54 + row * out.height) return Decoded{};
    out.rgb.resize(static_cast<size_t>(out.width) * out.height * 3);
    for (uint32_t y = 0; y < out.height; ++y) {
        const char* in = bytes.data() + 54 + (out.height - 1 - y) * row;
        char* to = out.rgb.data() + static_cast<size_t>(y) * out.width * 3;
        for (uint32_t x = 0; x < out.width; ++x) {
            to[x * 3] = in[x * 3 + 2];
            to[x * 3 + 1] = in[x * 3 + 1];
            to[x * 3 + 2] = in[x * 3];
        }
    }
    return out;
}

}  // namespace library_test

class LibraryFixture : public ::testing::Test {
protected:
    using json = nlohmann::json;

    void SetUp() override {
        ASSERT_EQ(lib.Get<plsdk_test::IntFn1>("initSdk")(base.Config().c_str()), 1);
        for (int i = 0; i < 500; ++i) {
            if (Call("createImage", "{}")["code"] != 2001) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    void TearDown() override { Call("cleanUpGarbage", R"({"cleanUpMode":0})"); }

    json Call(const char* name, const std::string& argument) {
        return json::parse(lib.Call1(name, argument.c_str()));
    }

    plsdk_test::TempBase base;
    plsdk_test::CApiLibrary lib;
    const json ok = {{"ret", "OK"}};
};
