// The face operations on a 6000 x 4000 8.8 image made from a test portrait, one 1500 x 1500
// face quadrangle at the centre, one thread, beside OpenCV doing the same kinds of work:
//   face_sharpness: the application at level 10 beside cv::blur with the same radius and
//                   cv::addWeighted over the mask's bounding box;
//   smart_skin:     smart skin at level 10 beside cv::floodFill (4-connected, colour range,
//                   mask only) from the box centre, cv::blur with the smoothing window and
//                   cv::addWeighted over the face box;
//   backlight:      the correction with a made curve beside cv::cvtColor to YCrCb and back on
//                   CV_16UC3 with one table pass on Y between.
#include <benchmark/benchmark.h>
#include <png.h>

#include <cstdint>
#include <cstring>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#include <vector>

#include "BenchRatio.h"
#include "Function/CIBBackLight.h"
#include "Function/CIBFaceSharpness.h"
#include "Function/CIBSmartSkin.h"
#include "Function/UsmTable.h"
#include "Image/CIBArray.h"
#include "Image/CIBImageClasses.h"
#include "Image/IBMemory.h"

namespace {

constexpr int kW = 6000;
constexpr int kH = 4000;
// Edge length of the face square. The OpenCV skin reference also derives its box and its blur
// window from it.
constexpr int kFace = 1500;

// The portrait scaled bilinearly to 6000 x 4000, as 16-bit samples (v x 256).
cv::Mat& Photo16() {
    // Decoded and scaled once, then shared by all the benchmarks, which is why each takes a clone
    // before anything can write to it.
    static cv::Mat photo = [] {
        png_image image{};
        image.version = PNG_IMAGE_VERSION;
        png_image_begin_read_from_file(&image, PLSDK_BENCH_PHOTO);
        // Set between the two read calls: the first fills in the picture's dimensions, and both
        // the buffer size and the decoding then depend on this format.
        image.format = PNG_FORMAT_RGB;
        std::vector<uint8_t> rgb(PNG_IMAGE_SIZE(image));
        png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr);
        // Only a header over rgb, which must stay alive until the resize has read it. The scaled
        // picture has its own pixels, so the result outlives both.
        cv::Mat small(static_cast<int>(image.height), static_cast<int>(image.width), CV_8UC3,
                      rgb.data());
        cv::Mat big;
        cv::resize(small, big, cv::Size(kW, kH), 0, 0, cv::INTER_LINEAR);
        cv::Mat out;
        // 255 becomes 65280, so no sample saturates.
        big.convertTo(out, CV_16UC3, 256.0);
        return out;
    }();
    return photo;
}

// The image borrows the Mat's pixels without copying, so the Mat must outlive it and must not be
// reallocated. The step passed on is in bytes.
void View(cv::Mat& m, CIBImageRAW8_8& img) {
    img.SetBufferWithoutCopy(m.ptr<uint16_t>(), m.cols, m.rows, static_cast<int>(m.step));
    img.SetColorSpace(CIBImageBase::CS_SRGB);
}

CIBFacePosition Face() {
    CIBFacePosition f;
    // Gives x0 = 2250 and y0 = 1250, so the square runs to 3750 and 2750.
    const int x0 = (kW - kFace) / 2, y0 = (kH - kFace) / 2;
    f.topLeft = {x0, y0};
    f.topRight = {x0 + kFace, y0};
    f.bottomLeft = {x0, y0 + kFace};
    f.bottomRight = {x0 + kFace, y0 + kFace};
    return f;
}

void BM_FaceSharpness_Ours(benchmark::State& state) {
    cv::Mat src = Photo16().clone(), dst = Photo16().clone();
    CIBImageRAW8_8 s, d;
    View(src, s);
    View(dst, d);
    const CIBFacePosition face = Face();
    UsmTable table{};
    // The mask is built once before the loop, so only its application is timed.
    CIBFaceSharpness::CIBMakeUnSharpMask(&s, &face, CIBUSMTARGET_FACE, 10, table);
    for (auto _ : state) {
        CIBFaceSharpness::CIBFaceSharpnessCorrect(&s, &d, &table);
        benchmark::ClobberMemory();
    }
    state.counters["radius"] = table.radius;
    // The mask made above belongs to the caller and is read by every iteration, so it is released
    // only after the loop.
    IBFree(table.mask);
}

void BM_FaceSharpness_OpenCV(benchmark::State& state) {
    cv::setNumThreads(1);
    cv::Mat src = Photo16().clone(), dst = Photo16().clone();
    CIBImageRAW8_8 s;
    View(src, s);
    const CIBFacePosition face = Face();
    UsmTable table{};
    // Run only to learn the mask's box and radius, so that the reference covers the same area with
    // the same blur. The mask itself is released before the timing; the numbers in the table stay
    // usable.
    CIBFaceSharpness::CIBMakeUnSharpMask(&s, &face, CIBUSMTARGET_FACE, 10, table);
    const cv::Rect box(table.x, table.y, table.width, table.height);
    // A radius r needs r samples on each side and the centre: 3 would give a window of 7.
    const int k = 2 * table.radius + 1;
    IBFree(table.mask);
    cv::Mat blurred;
    for (auto _ : state) {
        cv::blur(src(box), blurred, cv::Size(k, k));
        cv::Mat out = dst(box);
        // Twice the source minus the blur adds the local difference once: 10000 over a blurred
        // 9000 gives 11000. Results saturate to 16 bits. The output is a view of matching size and
        // type, so this writes straight into dst.
        cv::addWeighted(src(box), 2.0, blurred, -1.0, 0.0, out);
        benchmark::ClobberMemory();
    }
}

void BM_SmartSkin_Ours(benchmark::State& state) {
    cv::Mat src = Photo16().clone(), dst = Photo16().clone();
    CIBImageRAW8_8 s, d;
    View(src, s);
    View(dst, d);
    const CIBFacePosition face = Face();
    for (auto _ : state) {
        CIBSmartSkin::SmartSkin(&s, &d, &face, 10);
        benchmark::ClobberMemory();
    }
}

void BM_SmartSkin_OpenCV(benchmark::State& state) {
    cv::setNumThreads(1);
    cv::Mat src = Photo16().clone(), dst = Photo16().clone();
    // The face box: the centre, reaching the edge length in every direction.
    const cv::Rect box = cv::Rect(kW / 2 - kFace, kH / 2 - kFace, 2 * kFace, 2 * kFace) &
                         cv::Rect(0, 0, kW, kH);
    cv::Mat box8;
    // cv::floodFill does not take 16-bit samples, so it gets an 8-bit copy, made once outside the
    // timing.
    src(box).convertTo(box8, CV_8UC3, 1.0 / 256);
    // Integer division first: 1500 / 48 is 31, so the window is 63, odd and therefore centred.
    const int t = 2 * (kFace / 48) + 1;
    // floodFill requires a mask one pixel larger on every side.
    cv::Mat mask(box.height + 2, box.width + 2, CV_8UC1);
    cv::Mat blurred;
    for (auto _ : state) {
        // Nonzero mask pixels stop the fill, so without clearing, the previous iteration's region
        // would block this one.
        mask.setTo(0);
        // A pixel joins when each channel is within 20 of a neighbour already in the region. Only
        // the mask is written, with 255, so box8 stays unchanged for the next iteration and the
        // empty colour is not used.
        cv::floodFill(box8, mask, cv::Point(box.width / 2, box.height / 2), cv::Scalar(), nullptr,
                      cv::Scalar(20, 20, 20), cv::Scalar(20, 20, 20),
                      4 | cv::FLOODFILL_MASK_ONLY | (255 << 8));
        cv::blur(src(box), blurred, cv::Size(t, t));
        cv::Mat out = dst(box);
        // Blends the whole box without consulting the mask, so the mask is marked as used below to
        // keep the fill from counting as dead work.
        cv::addWeighted(src(box), 0.35, blurred, 0.65, 0.0, out);
        benchmark::DoNotOptimize(mask.data);
        benchmark::ClobberMemory();
    }
}

CIBArray<unsigned short, 256>& Curve() {
    static CIBArray<unsigned short, 256> curve;
    // Made on first use, while the array is still empty; both backlight benchmarks then share one
    // curve.
    if (curve.GetCount() == 0) CIBBackLight::CIBMakeBLCGammaCurve(30000, 12000, &curve, 5);
    return curve;
}

void BM_BackLight_Ours(benchmark::State& state) {
    cv::Mat src = Photo16().clone(), dst = Photo16().clone();
    CIBImageRAW8_8 s, d;
    View(src, s);
    View(dst, d);
    for (auto _ : state) {
        CIBBackLight::CIBCorrectBackLight(&s, &d, &Curve());
        benchmark::ClobberMemory();
    }
}

void BM_BackLight_OpenCV(benchmark::State& state) {
    cv::setNumThreads(1);
    cv::Mat src = Photo16().clone(), dst;
    const unsigned short* lut = Curve().GetData();
    cv::Mat ycc;
    for (auto _ : state) {
        cv::cvtColor(src, ycc, cv::COLOR_RGB2YCrCb);
        for (int y = 0; y < ycc.rows; ++y) {
            uint16_t* p = ycc.ptr<uint16_t>(y);
            // Y is the first of the three channels, so the step of 3 leaves Cr and Cb alone. The
            // index is the full 16-bit Y, so the curve needs an entry for every value up to 65535.
            for (int x = 0; x < ycc.cols; ++x) p[3 * x] = lut[p[3 * x]];
        }
        cv::cvtColor(ycc, dst, cv::COLOR_YCrCb2RGB);
        benchmark::ClobberMemory();
    }
}

// Wall-clock time is measured, so work done on other threads would count as well.
BENCHMARK(BM_FaceSharpness_Ours)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FaceSharpness_OpenCV)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SmartSkin_Ours)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SmartSkin_OpenCV)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_BackLight_Ours)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_BackLight_OpenCV)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    return RunWithRatios(
        argc, argv,
        {{"face_sharpness_6000x4000", "BM_FaceSharpness_Ours", "BM_FaceSharpness_OpenCV"},
         {"smart_skin_6000x4000", "BM_SmartSkin_Ours", "BM_SmartSkin_OpenCV"},
         {"backlight_6000x4000", "BM_BackLight_Ours", "BM_BackLight_OpenCV"}});
}
