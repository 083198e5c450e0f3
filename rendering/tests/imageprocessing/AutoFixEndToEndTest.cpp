// The automatic photo fix through the built library, loaded with dlopen as a host loads it:
// JPEG fixtures made from a test photo (PNG imports take no correction) are imported, the fix
// is switched on with setAutoImageFixParam and the final BMP is compared with the library's
// own decode of the photo.
#include <cstdio>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "LibraryFixture.h"
#include "ib/IBTestPhoto.h"

// libjpeg needs size_t and FILE declared first.
#include <jpeglib.h>

using nlohmann::json;

namespace {

using library_test::Decoded;
using library_test::ReadBmp;
using library_test::ReadFile;

// Writes R,G,B bytes as a baseline JPEG of quality 95; false on failure.
bool WriteJpeg(const std::string& path, const std::vector<uint8_t>& rgb, int w, int h) {
    FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) return false;
    jpeg_compress_struct jc{};
    jpeg_error_mgr error{};
    jc.err = jpeg_std_error(&error);
    jpeg_create_compress(&jc);
    jpeg_stdio_dest(&jc, file);
    jc.image_width = static_cast<JDIMENSION>(w);
    jc.image_height = static_cast<JDIMENSION>(h);
    jc.input_components = 3;
    jc.in_color_space = JCS_RGB;
    jpeg_set_defaults(&jc);
    jpeg_set_quality(&jc, 95, TRUE);
    jpeg_start_compress(&jc, TRUE);
    for (int y = 0; y < h; ++y) {
        JSAMPROW row = const_cast<JSAMPROW>(rgb.data() + static_cast<size_t>(y) * w * 3);
        jpeg_write_scanlines(&jc, &row, 1);
    }
    jpeg_finish_compress(&jc);
    jpeg_destroy_compress(&jc);
    return std::fclose(file) == 0;
}

double MeanLuma(const std::string& rgb) {
    double sum = 0;
    const size_t n = rgb.size() / 3;
    for (size_t i = 0; i < n; ++i) {
        const auto* p = reinterpret_cast<const uint8_t*>(rgb.data() + 3 * i);
        sum += 0.299 * p[0] + 0.587 * p[1] + 0.114 * p[2];
    }
    return n > 0 ? sum / n : 0.0;
}

class AutoFixEndToEnd : public LibraryFixture {
protected:
    // The photo edited per pixel, written as a JPEG fixture, imported, fixed and rendered:
    // answers the final image and the library's decode of the fixture.
    void Run(const std::string& name, void (*edit)(uint8_t*), Decoded& final,
             std::string& decoded) {
        IBTestPhoto photo;
        ASSERT_TRUE(photo.Load("astronaut.png"));
        for (size_t i = 0; i + 2 < photo.rgb.size(); i += 3) edit(photo.rgb.data() + i);
        const std::string path = base.Path(name + ".jpg").string();
        ASSERT_TRUE(WriteJpeg(path, photo.rgb, photo.width, photo.height));
        const json created = Call("createImage", json{{"url", path}, {"shortSize", 256}}.dump());
        ASSERT_TRUE(created.contains("id")) << created.dump();
        const std::string id = created["id"];
        ASSERT_EQ(Call("setAutoImageFixParam", json{{"print-image-id", id},
                                                    {"processType", 1001},
                                                    {"autoRedEyeFlag", false},
                                                    {"expWBFlag", true},
                                                    {"crFlag", true},
                                                    {"sceneManualSetting", -1}}
                                                   .dump()),
                  ok);
        ASSERT_EQ(Call("imageProcessingExecFinal", id), ok);
        final = ReadBmp(ReadFile((base.Path("base/image") / (id + ".bmp")).string()));
        decoded = ReadFile((base.Path("base/image") / (id + "_orig.tmp")).string());
        ASSERT_EQ(final.rgb.size(), decoded.size());
    }
};

TEST_F(AutoFixEndToEnd, DarkenedPhotoIsBrightened) {
    Decoded final;
    std::string decoded;
    Run(
        "astronaut-dark",
        [](uint8_t* p) {
            for (int c = 0; c < 3; ++c) p[c] = static_cast<uint8_t>(p[c] * 0.4);
        },
        final, decoded);
    const double before = MeanLuma(decoded), after = MeanLuma(final.rgb);
    std::printf("astronaut at 40 %% through the library: mean luma %.2f -> %.2f\n", before, after);
    EXPECT_GE(after - before, 10.0);
}

TEST_F(AutoFixEndToEnd, GreyPhotoIsTheDecodedPhotoByteForByte) {
    Decoded final;
    std::string decoded;
    Run(
        "astronaut-grey",
        [](uint8_t* p) {
            const uint8_t g = static_cast<uint8_t>((77 * p[0] + 150 * p[1] + 29 * p[2]) >> 8);
            p[0] = p[1] = p[2] = g;
        },
        final, decoded);
    EXPECT_TRUE(final.rgb == decoded);
}

}  // namespace
