// Red-eye removal through the built library, loaded with dlopen as a host loads it: a JPEG of
// the portrait with two painted flash-lit red pupils, the red-eye job on, the final BMP.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <nlohmann/json.hpp>

#include "LibraryFixture.h"
#include "ib/IBRedEyeTestEye.h"
#include "ib/IBTestPhoto.h"

// libjpeg needs size_t and FILE declared first.
#include <jpeglib.h>

using nlohmann::json;

namespace {

// Checks red-eye removal by comparing two final renders of the same JPEG, one after each of two
// processType settings. The painted photo is written to disk, handed to the library by path, and
// the finals come back as BMP files read into plain RGB rows. Comparing render with render,
// instead of with the painted pixels, keeps JPEG loss out of the difference, since both start from
// the same compressed file. The redness at each pupil must drop by more than half, and pixels away
// from the known spots must be identical.
constexpr int kScale = 3;
constexpr double kPupil = 10.0;
// Centres in enlarged pixels. Source pixel 204 covers columns 612 to 614 after the enlargement, so
// 204 * 3 + 1 = 613 is the middle of its block.
const double kEyes[2][2] = {{204.0 * kScale + 1, 100.0 * kScale + 1},
                            {246.0 * kScale + 1, 102.0 * kScale + 1}};

// Top-down R, G, B rows of an image.
struct Rgb {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> px;
    // Rows are packed without padding, so the stride is width * 3. The cast comes first so that
    // the product is computed in size_t.
    uint8_t* RowPtr(int y) { return px.data() + static_cast<size_t>(y) * width * 3; }
    int GetWidth() const { return width; }
    int GetHeight() const { return height; }
    const uint8_t* At(int x, int y) const {
        return px.data() + (static_cast<size_t>(y) * width + x) * 3;
    }
};

// The portrait enlarged three times (pixels repeated) with the two red pupils painted on.
Rgb PaintedPhoto() {
    IBTestPhoto photo;
    // An EXPECT, because the fatal ASSERT form cannot be used in a function that returns a value.
    EXPECT_TRUE(photo.Load("astronaut.png"));
    Rgb out;
    out.width = photo.width * kScale;
    out.height = photo.height * kScale;
    out.px.resize(static_cast<size_t>(out.width) * out.height * 3);
    for (int y = 0; y < out.height; ++y) {
        for (int x = 0; x < out.width; ++x) {
            // Integer division repeats each source pixel over a 3 by 3 block: x = 612, 613 and 614
            // all read source column 204.
            const uint8_t* in =
                photo.rgb.data() + (static_cast<size_t>(y / kScale) * photo.width + x / kScale) * 3;
            std::copy(in, in + 3, out.RowPtr(y) + 3 * x);
        }
    }
    // Painted after the enlargement, so the radius of 10 counts enlarged pixels and the pupils
    // have no 3 by 3 blocks.
    for (const auto& eye : kEyes) ibredeye_test::PaintRedPupil(out, eye[0], eye[1], kPupil);
    return out;
}

// Returns void so that ASSERT_NE can leave it. The image is not const because libjpeg takes rows
// through a non-const pointer.
void WriteJpeg(const std::string& path, Rgb& image) {
    FILE* file = std::fopen(path.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    jpeg_compress_struct jc{};
    jpeg_error_mgr error{};
    // The error manager must be in place before jpeg_create_compress, which already reports
    // through it. The standard one ends the process on a fatal error.
    jc.err = jpeg_std_error(&error);
    jpeg_create_compress(&jc);
    jpeg_stdio_dest(&jc, file);
    jc.image_width = static_cast<JDIMENSION>(image.width);
    jc.image_height = static_cast<JDIMENSION>(image.height);
    jc.input_components = 3;
    jc.in_color_space = JCS_RGB;
    // Reads in_color_space, so that is set first; it also resets the quality, so jpeg_set_quality
    // has to follow.
    jpeg_set_defaults(&jc);
    jpeg_set_quality(&jc, 95, TRUE);
    jpeg_start_compress(&jc, TRUE);
    for (int y = 0; y < image.height; ++y) {
        JSAMPROW rows[] = {image.RowPtr(y)};
        jpeg_write_scanlines(&jc, rows, 1);
    }
    // Writes out what is still buffered, so it must run before the file is closed.
    jpeg_finish_compress(&jc);
    jpeg_destroy_compress(&jc);
    std::fclose(file);
}

// A final BMP as top-down R, G, B rows.
Rgb ReadFinal(const std::string& path) {
    const library_test::Decoded d = library_test::ReadBmp(library_test::ReadFile(path));
    Rgb out;
    out.width = static_cast<int>(d.width);
    out.height = static_cast<int>(d.height);
    out.px.assign(d.rgb.begin(), d.rgb.end());
    return out;
}

// Mean of (R - G) / R over the pixels within r of the eye. A pixel with R = 200 and G = 40 gives
// 0.8, a grey one 0, and one with R = 0 counts as 0. There is no bounds check, so the whole disc
// must lie inside the image.
double Redness(const Rgb& image, const double* eye, double r) {
    double sum = 0;
    int n = 0;
    for (int y = static_cast<int>(eye[1] - r); y <= static_cast<int>(eye[1] + r); ++y) {
        for (int x = static_cast<int>(eye[0] - r); x <= static_cast<int>(eye[0] + r); ++x) {
            if (std::hypot(x - eye[0], y - eye[1]) > r) continue;
            const uint8_t* p = image.At(x, y);
            sum += p[0] > 0 ? static_cast<double>(p[0] - p[1]) / p[0] : 0.0;
            ++n;
        }
    }
    return n > 0 ? sum / n : 0.0;
}

class RedEyeEndToEnd : public LibraryFixture {
protected:
    json RedEye(const std::string& id, int op, int level) {
        return Call("setAutoRedeyeRemovalParam",
                    json{{"print-image-id", id}, {"processType", op}, {"data", level}}.dump());
    }
    // The file name depends on the id alone, so a second render of the same image uses the same
    // path. Each result is therefore read into memory before the next render starts.
    Rgb Final(const std::string& id) {
        EXPECT_EQ(Call("imageProcessingExecFinal", id), ok);
        return ReadFinal((base.Path("base/image") / (id + ".bmp")).string());
    }
};

TEST_F(RedEyeEndToEnd, TheFinalImageDiffersOnlyAtTheCorrectedEyes) {
    Rgb painted = PaintedPhoto();
    const std::string photo = base.Path("painted.jpg").string();
    WriteJpeg(photo, painted);
    const json created = Call("createImage", json{{"url", photo}, {"shortSize", 256}}.dump());
    // Stops here with the full reply in the message, because reading a missing key from a const
    // json object is undefined.
    ASSERT_TRUE(created.contains("id")) << created.dump();
    const std::string id = created["id"];

    ASSERT_EQ(RedEye(id, 1001, 3), ok);
    const Rgb corrected = Final(id);
    ASSERT_EQ(RedEye(id, 1002, 3), ok);
    const Rgb plain = Final(id);
    ASSERT_EQ(corrected.width, painted.width);
    ASSERT_EQ(plain.height, painted.height);

    for (const auto& eye : kEyes) {
        const double before = Redness(plain, eye, kPupil - 1);
        // Makes sure the painted red survived the JPEG and the render; without it the halving
        // below would prove little.
        EXPECT_GT(before, 0.5);
        EXPECT_LT(Redness(corrected, eye, kPupil - 1), before / 2) << eye[0];
    }
    // Every changed pixel lies near a pupil, or in the one other spot this photo yields: a
    // small reddish patch below the left eye, around (616, 424) of the enlarged photo.
    const double extra[2] = {616, 424};
    long changed = 0, elsewhere = 0;
    for (int y = 0; y < plain.height; ++y) {
        for (int x = 0; x < plain.width; ++x) {
            // An exact comparison of the three channel bytes: a difference of one level in one
            // channel counts as a change.
            if (std::equal(plain.At(x, y), plain.At(x, y) + 3, corrected.At(x, y))) continue;
            ++changed;
            // 2.5 * 10 allows 25 pixels around each centre, which leaves room for a correction
            // reaching past the painted edge.
            const bool nearEye = std::hypot(x - kEyes[0][0], y - kEyes[0][1]) < 2.5 * kPupil ||
                                 std::hypot(x - kEyes[1][0], y - kEyes[1][1]) < 2.5 * kPupil;
            const bool nearExtra = std::hypot(x - extra[0], y - extra[1]) < 15;
            if (!nearEye && !nearExtra) {
                ++elsewhere;
                // Counted before the check, so the first four stray pixels are printed and the
                // total is left to the final expectation.
                if (elsewhere < 5) ADD_FAILURE() << "changed at " << x << "," << y;
            }
        }
    }
    // Without this, two identical renders would pass the check on stray pixels.
    EXPECT_GT(changed, 0);
    EXPECT_EQ(elsewhere, 0);
}

}  // namespace
