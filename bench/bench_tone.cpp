// The tone, colour and dust operations on a 6000 x 4000 8.8 image made from a test photo, one
// thread, each beside a reference doing the same work: OpenCV's box blur, colour transform and
// inpainting, and a plain table look-up loop (the floor of a per-sample table).
#include <png.h>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#include <opencv2/photo.hpp>
#include <vector>

#include "BenchRatio.h"
#include "Function/CIBAdjustImage.h"
#include "Function/CIBCorrectionImage.h"
#include "Function/CIBManualCorrection.h"
#include "Function/CIBRGBFineTune.h"
#include "Function/IB_Monotone_Conversion.h"
#include "Function/RGBTuneParam.h"
#include "Image/CIBArray.h"

namespace {

constexpr int kW = 6000;
constexpr int kH = 4000;

// The photo scaled bilinearly to 6000 x 4000, as 8.8 samples; made once.
const CIBImageRAW8_8& Photo() {
    // The image is held by a pointer that is never deleted, so it stays valid until the process
    // ends and no static destructor runs for it.
    static CIBImageRAW8_8* image = [] {
        png_image png{};
        png.version = PNG_IMAGE_VERSION;
        std::vector<uint8_t> rgb;
        if (png_image_begin_read_from_file(&png, PLSDK_TEST_PHOTO_PNG)) {
            png.format = PNG_FORMAT_RGB;
            rgb.resize(PNG_IMAGE_SIZE(png));
            // A row stride of 0 asks libpng for tightly packed rows, which the index (yy * sw +
            // xx) * 3 + c below relies on.
            png_image_finish_read(&png, nullptr, rgb.data(), 0, nullptr);
        }
        const int sw = static_cast<int>(png.width), sh = static_cast<int>(png.height);
        auto* out = new CIBImageRAW8_8(CIBImageBase::CS_SRGB);
        out->Create(kW, kH);
        for (int y = 0; y < kH; ++y) {
            // Maps the centre of an output row to source rows. With 400 source rows, y = 0 gives
            // -0.45, which the limits below turn into row 0 with weight 0; y = 3999 gives 399.45,
            // cut to 399, so y0 and y1 are both the last row. Columns follow the same rule.
            const double fy = std::min((y + 0.5) * sh / kH - 0.5, sh - 1.0);
            const int y0 = std::max(0, static_cast<int>(fy)), y1 = std::min(y0 + 1, sh - 1);
            const double wy = std::max(0.0, fy - y0);
            uint16_t* row = out->RowPtr(y);
            for (int x = 0; x < kW; ++x) {
                const double fx = std::min((x + 0.5) * sw / kW - 0.5, sw - 1.0);
                const int x0 = std::max(0, static_cast<int>(fx)), x1 = std::min(x0 + 1, sw - 1);
                const double wx = std::max(0.0, fx - x0);
                for (int c = 0; c < 3; ++c) {
                    auto at = [&](int yy, int xx) { return rgb[(yy * sw + xx) * 3 + c]; };
                    const double v = (at(y0, x0) * (1 - wx) + at(y0, x1) * wx) * (1 - wy) +
                                     (at(y1, x0) * (1 - wx) + at(y1, x1) * wx) * wy;
                    // The 8-bit scale times 256 is 8.8: 255 becomes 65280, the highest sample made
                    // here, and an interpolated 100.5 keeps its half as 25728.
                    row[3 * x + c] = static_cast<uint16_t>(v * 256.0);
                }
            }
        }
        return out;
    }();
    return *image;
}

// Each benchmark builds its own pair before its timed loop, so the copying is not measured. The
// constructor also holds OpenCV to one thread, which the benchmarks here rely on instead of
// setting it themselves.
struct Buffers {
    Buffers() : src(CIBImageBase::CS_SRGB), dst(CIBImageBase::CS_SRGB) {
        cv::setNumThreads(1);
        const CIBImageRAW8_8& photo = Photo();
        src.Create(kW, kH);
        dst.Create(kW, kH);
        for (int y = 0; y < kH; ++y) {
            std::copy(photo.RowPtr(y), photo.RowPtr(y) + 3 * kW, src.RowPtr(y));
            // Written once here, so that no timed run pays for first touching its pages.
            std::copy(photo.RowPtr(y), photo.RowPtr(y) + 3 * kW, dst.RowPtr(y));
        }
    }
    // Both Mats are headers over the image memory, using its own stride; nothing is copied. They
    // are valid only while this object lives, and OpenCV's writes to DstMat land in dst.
    cv::Mat SrcMat() { return cv::Mat(kH, kW, CV_16UC3, src.GetImagePtr(), src.GetStride()); }
    cv::Mat DstMat() { return cv::Mat(kH, kW, CV_16UC3, dst.GetImagePtr(), dst.GetStride()); }
    CIBImageRAW8_8 src;
    CIBImageRAW8_8 dst;
};

// dst[i] = table[src[i]] over every sample.
void PlainLookUp(Buffers& b, const uint16_t* table) {
    // Walks the whole image as one run of 72,000,000 samples, so it needs rows without padding,
    // that is a stride of exactly 6000 x 3 x 2 = 36000 bytes.
    const uint16_t* s = b.src.GetImagePtr();
    uint16_t* d = b.dst.GetImagePtr();
    const size_t n = static_cast<size_t>(kW) * kH * 3;
    for (size_t i = 0; i < n; ++i) d[i] = table[s[i]];
    benchmark::DoNotOptimize(d);
}

// With 65536 entries any 16-bit sample is a valid index, so the loop needs no range check. Sample
// 256, for example, maps to 230 + 900 = 1130.
std::vector<uint16_t> SomeTable() {
    std::vector<uint16_t> t(65536);
    for (int i = 0; i < 65536; ++i) t[i] = static_cast<uint16_t>(std::min(65280, i * 9 / 10 + 900));
    return t;
}

void BM_ShadeOff_Ours(benchmark::State& s) {
    Buffers b;
    for (auto _ : s) CIBAdjustImage::ShadeOff(&b.src, &b.dst, 10, nullptr, nullptr);
}
void BM_ShadeOff_OpenCV(benchmark::State& s) {
    Buffers b;
    cv::Mat src = b.SrcMat(), dst = b.DstMat();
    // A box blur can be done with running sums, so its cost hardly grows with the 67 x 67 window.
    for (auto _ : s) cv::blur(src, dst, cv::Size(67, 67));
}
void BM_Sharpness_Ours(benchmark::State& s) {
    Buffers b;
    for (auto _ : s) CIBAdjustImage::Sharpness(&b.src, &b.dst, 10, nullptr, nullptr);
}
void BM_Sharpness_OpenCV(benchmark::State& s) {
    Buffers b;
    cv::Mat src = b.SrcMat(), dst = b.DstMat(), blur(kH, kW, CV_16UC3);
    for (auto _ : s) {
        cv::blur(src, blur, cv::Size(67, 67));
        // 2 x src - blur equals src + (src - blur), an unsharp mask of strength 1: a sample of
        // 1000 over a mean of 900 becomes 1100. Results are saturated to 16 bits.
        cv::addWeighted(src, 2, blur, -1, 0, dst);
    }
}
void BM_ToneTable_Ours(benchmark::State& s) {
    Buffers b;
    CIBArray<unsigned short, 256> curve;
    // The curve is made before the loop, so only its application to the image is timed.
    CIBAdjustImage::MakeLookUpTable(30, 20, curve);
    for (auto _ : s) CIBAdjustImage::AdjustImage(&b.src, &b.dst, curve);
}
void BM_FineTune_Ours(benchmark::State& s) {
    Buffers b;
    RGBTuneParam p{};
    const int mid[4] = {155, 115, 75, 125};
    for (int i = 0; i < 4; ++i) {
        p.white[i] = 255;
        p.middle[i] = mid[i];
    }
    // One entry for each 8.8 value from 0 to 65280 = 255 x 256, which covers every sample Photo
    // makes.
    std::vector<double> r(65281), g(65281), bl(65281);
    CIBRGBFineTune::makeRGBToneTBL(r.data(), g.data(), bl.data(), &p);
    for (auto _ : s) {
        CIBRGBFineTune::adjustRGBFineTune(&b.src, &b.dst, r.data(), g.data(), bl.data());
    }
}
void BM_CMYD_Ours(benchmark::State& s) {
    Buffers b;
    // A new object is made in every pass, so its construction and whatever the call prepares count
    // in the time, while the plain look-up has its table ready beforehand.
    for (auto _ : s)
        CIBManualCorrection().ManualCMYDAdjust(&b.src, &b.dst, 40, -30, 20, 10, 0, false);
}
void BM_LookUp_Plain(benchmark::State& s) {
    Buffers b;
    const std::vector<uint16_t> table = SomeTable();
    for (auto _ : s) PlainLookUp(b, table.data());
}
void BM_Sepia_Ours(benchmark::State& s) {
    Buffers b;
    for (auto _ : s) IB_Monotone_Conversion(&b.src, &b.dst, 147);
}
void BM_Sepia_OpenCV(benchmark::State& s) {
    Buffers b;
    // The same affine map in 8.8 units: Y = (5 R + 9 G + 2 B) / 16, C = Y x 100 / 255 + 2560,
    // R = Y + sin(t) C, G = Y - (2 cos(t) + 5 sin(t)) C / 9, B = Y + cos(t) C.
    const double t = 147 * 3.1415927410125732 / 180.0;
    // Putting C into the three formulas leaves each output as scale x Y + offset. For 147 degrees,
    // sin is about 0.545 and cos about -0.839, so R = 1.214 Y + 1394, G = 0.954 Y - 297 and B =
    // 0.671 Y - 2147; negative results saturate to 0.
    const double su = std::sin(t), cv = std::cos(t), k = 100.0 / 255.0;
    const double y[3] = {5 / 16.0, 9 / 16.0, 2 / 16.0};
    const double rows[3][2] = {{1 + su * k, su * 2560},
                               {1 - (2 * cv + 5 * su) * k / 9, -(2 * cv + 5 * su) * 2560 / 9},
                               {1 + cv * k, cv * 2560}};
    // The local variable cv does not hide the namespace here, since a name before :: is looked up
    // only among namespaces, types and templates.
    cv::Matx34f m;
    for (int r = 0; r < 3; ++r) {
        // Spreads the scale of Y over R, G and B by their weights, which sum to 1; the fourth
        // column is the offset that cv::transform adds.
        for (int c = 0; c < 3; ++c) m(r, c) = static_cast<float>(rows[r][0] * y[c]);
        m(r, 3) = static_cast<float>(rows[r][1]);
    }
    cv::Mat src = b.SrcMat(), dst = b.DstMat();
    for (auto _ : s) cv::transform(src, dst, m);
}
void BM_Dust_Ours(benchmark::State& s) {
    Buffers b;
    for (auto _ : s) {
        // Made anew in each pass because the call receives its address; every pass thus starts
        // from the same centre and radius, even if the call changes them.
        CIBCircle circle{3000, 2000, 250};
        CIBCorrectionImage::DustEraser(&b.src, &b.dst, &circle);
    }
}
void BM_Dust_OpenCV(benchmark::State& s) {
    Buffers b;
    cv::Mat eight;
    // cv::inpaint takes three-channel images only with 8-bit samples, so the 8.8 source is reduced
    // here, outside the timed loop.
    b.SrcMat().convertTo(eight, CV_8UC3, 1.0 / 256);
    cv::Mat mask = cv::Mat::zeros(kH, kW, CV_8U), out;
    cv::circle(mask, cv::Point(3000, 2000), 250, cv::Scalar(255), cv::FILLED);
    for (auto _ : s) cv::inpaint(eight, mask, out, 3, cv::INPAINT_TELEA);
}

// BENCHMARK registers the function under its own name, so the names in main have to follow any
// renaming here.
#define IB_BENCH(f) BENCHMARK(f)->Unit(benchmark::kMillisecond)->UseRealTime()
IB_BENCH(BM_ShadeOff_Ours);
IB_BENCH(BM_ShadeOff_OpenCV);
IB_BENCH(BM_Sharpness_Ours);
IB_BENCH(BM_Sharpness_OpenCV);
IB_BENCH(BM_ToneTable_Ours);
IB_BENCH(BM_FineTune_Ours);
IB_BENCH(BM_CMYD_Ours);
IB_BENCH(BM_LookUp_Plain);
IB_BENCH(BM_Sepia_Ours);
IB_BENCH(BM_Sepia_OpenCV);
IB_BENCH(BM_Dust_Ours);
IB_BENCH(BM_Dust_OpenCV);

}  // namespace

int main(int argc, char** argv) {
    // Each row holds a label, the engine's benchmark and its reference. BM_LookUp_Plain serves
    // three rows, so a change to it moves three ratios.
    return RunWithRatios(argc, argv,
                         {{"shadeoff_l10_6000x4000", "BM_ShadeOff_Ours", "BM_ShadeOff_OpenCV"},
                          {"sharpness_l10_6000x4000", "BM_Sharpness_Ours", "BM_Sharpness_OpenCV"},
                          {"tone_table_6000x4000", "BM_ToneTable_Ours", "BM_LookUp_Plain"},
                          {"rgb_fine_tune_6000x4000", "BM_FineTune_Ours", "BM_LookUp_Plain"},
                          {"cmyd_6000x4000", "BM_CMYD_Ours", "BM_LookUp_Plain"},
                          {"sepia_6000x4000", "BM_Sepia_Ours", "BM_Sepia_OpenCV"},
                          {"dust_r250_6000x4000", "BM_Dust_Ours", "BM_Dust_OpenCV"}});
}
