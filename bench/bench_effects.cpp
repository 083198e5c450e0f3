// The effect toolkit and the picture effects on a 6000 x 4000 8.8 image made from a test photo,
// one thread, each beside a reference doing the same work in OpenCV on CV_16UC3 buffers (for
// the pinhole: our soft focus plus one plain table pass).
#include <algorithm>
#include <cmath>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#include <vector>

#include "BenchPhoto88.h"
#include "BenchRatio.h"
#include "Function/Effect/CIBEffectTool.h"
#include "Function/Effect/CIBFishEye.h"
#include "Function/Effect/CIBMiniature.h"
#include "Function/Effect/CIBPinhole.h"
#include "Function/Effect/CIBSoftFocus.h"

namespace {

using bench_photo88::kH;
using bench_photo88::kW;
using bench_photo88::MatOf;
using bench_photo88::Photo;
using bench_photo88::Target;

void CopyPhoto(CIBImageRAW8_8& to) {
    // copyTo writes into the image's own buffer only while size and type match the photo;
    // otherwise OpenCV would allocate new pixels for the temporary Mat and leave the image
    // unchanged.
    MatOf(Photo()).copyTo(MatOf(to));
}

// The weights add up to 16/16, so flat areas keep their value. The same column serves for both the
// horizontal and the vertical pass.
const cv::Mat& Binomial5() {
    static const cv::Mat k =
        (cv::Mat_<float>(5, 1) << 1 / 16.f, 4 / 16.f, 6 / 16.f, 4 / 16.f, 1 / 16.f);
    return k;
}

// One table pass over every sample, in place.
void TablePass(CIBImageRAW8_8& image, const std::vector<uint16_t>& table) {
    // The table needs 65536 entries, one for each 16-bit sample, since the lookup checks no
    // bounds. Going row by row over 3 x width samples leaves any row padding alone.
    for (int y = 0; y < image.GetHeight(); ++y) {
        uint16_t* row = image.RowPtr(y);
        for (int i = 0; i < 3 * image.GetWidth(); ++i) row[i] = table[row[i]];
    }
    benchmark::DoNotOptimize(image.GetImagePtr());
}

std::vector<uint16_t> SomeTable() {
    std::vector<uint16_t> t(65536);
    // The product stays within int: 65535 x 9 / 10 is 58981, plus 900 makes 59881. The cap of
    // 65280, which is 255 in 8.8, is therefore not reached. The reference passes need a table of
    // realistic cost, not a particular curve.
    for (int i = 0; i < 65536; ++i) t[i] = static_cast<uint16_t>(std::min(65280, i * 9 / 10 + 900));
    return t;
}

// The factors differ by axis: 6000 / 1000 is 6, while 4000 / 750 is about 5.33, so the rows do not
// shrink by a whole number.
void BM_ResizeDown_Ours(benchmark::State& s) {
    Target dst(1000, 750);
    for (auto _ : s) CIBEffectTool().ResizeFast(Photo(), dst.image, 1000, 750);
}
void BM_ResizeDown_OpenCV(benchmark::State& s) {
    Target dst(1000, 750);
    // A header over the target's pixels. As the requested size and type match, cv::resize writes
    // there and the loop allocates no output.
    cv::Mat out = MatOf(dst.image);
    for (auto _ : s) cv::resize(MatOf(Photo()), out, out.size(), 0, 0, cv::INTER_AREA);
}
void BM_ResizeUp_Ours(benchmark::State& s) {
    Target small(1000, 750), dst;
    // The small picture is made before the loop, so only the enlargement is timed.
    CIBEffectTool().ResizeFast(Photo(), small.image, 1000, 750);
    for (auto _ : s) CIBEffectTool().ResizeFast(small.image, dst.image, kW, kH);
}
void BM_ResizeUp_OpenCV(benchmark::State& s) {
    Target small(1000, 750), dst;
    // Shrunk with the engine's own resize here too, so both enlargements start from the same
    // pixels.
    CIBEffectTool().ResizeFast(Photo(), small.image, 1000, 750);
    cv::Mat in = MatOf(small.image), out = MatOf(dst.image);
    for (auto _ : s) cv::resize(in, out, out.size(), 0, 0, cv::INTER_LINEAR);
}
void BM_Binomial5_Ours(benchmark::State& s) {
    Target dst;
    for (auto _ : s) CIBEffectTool().GaussianFiller(Photo(), dst.image, 2);
}
void BM_Binomial5_OpenCV(benchmark::State& s) {
    Target dst;
    cv::Mat out = MatOf(dst.image);
    for (auto _ : s) {
        // Point(-1, -1) centres the kernel, 0 adds no offset, and the replicated border repeats
        // the edge pixels where the five taps reach outside the photo.
        cv::sepFilter2D(MatOf(Photo()), out, CV_16U, Binomial5(), Binomial5(), cv::Point(-1, -1), 0,
                        cv::BORDER_REPLICATE);
    }
}
void BM_SoftFocus_Ours(benchmark::State& s) {
    Target dst;
    for (auto _ : s) CIBSoftFocus().softFocus(&Photo(), &dst.image, 1);
}
void BM_SoftFocus_OpenCV(benchmark::State& s) {
    Target dst, small(1000, 750), blurred(1000, 750);
    cv::Mat out = MatOf(dst.image), in = MatOf(Photo());
    cv::Mat sm = MatOf(small.image), bl = MatOf(blurred.image);
    // Shrink, blur the small picture, enlarge it, then blend. Blurring at 1000 x 750 is cheap and
    // spreads widely once enlarged.
    for (auto _ : s) {
        cv::resize(in, sm, sm.size(), 0, 0, cv::INTER_AREA);
        cv::sepFilter2D(sm, bl, CV_16U, Binomial5(), Binomial5(), cv::Point(-1, -1), 0,
                        cv::BORDER_REPLICATE);
        cv::resize(bl, out, out.size(), 0, 0, cv::INTER_LINEAR);
        // The weights add up to 1, so brightness is kept: an original sample of 10000 over a
        // blurred 20000 gives 4000 + 12000 = 16000. The blurred picture is both input and output,
        // which works because each sample depends only on its own position.
        cv::addWeighted(in, 0.4, out, 0.6, 0, out);
    }
}
void BM_FishEye_Ours(benchmark::State& s) {
    Target dst;
    CIBPoint centre{kW / 2, kH / 2};
    for (auto _ : s) CIBFishEye().fishEye(&Photo(), &dst.image, 2, centre);
}
// The same two scalings into float maps, then OpenCV's bilinear remap.
void BM_FishEye_OpenCV(benchmark::State& s) {
    Target dst;
    cv::Mat out = MatOf(dst.image);
    cv::Mat mapX(kH, kW, CV_32FC1), mapY(kH, kW, CV_32FC1);
    CIBFishEye f;
    // Gives the effect object the image size and centre before SourcePosition is asked for any
    // pixel.
    f.SetUp(kW, kH, CIBPoint{kW / 2, kH / 2});
    const double* k = CIBFishEye::Coefficients(2);
    // The maps are filled again in every iteration, so working out the positions counts in the
    // reference's time. Moving this before the loop would leave only the remap to be timed.
    for (auto _ : s) {
        for (int y = 0; y < kH; ++y) {
            float* mx = mapX.ptr<float>(y);
            float* my = mapY.ptr<float>(y);
            for (int x = 0; x < kW; ++x) {
                double sx = 0, sy = 0;
                f.SourcePosition(x, y, k[0], k[1], k[2], k[3], sx, sy);
                mx[x] = static_cast<float>(sx);
                my[x] = static_cast<float>(sy);
            }
        }
        // For each output pixel the maps name the place in the photo to read, and fractional
        // positions are interpolated. Positions outside the photo take the nearest edge pixel.
        cv::remap(MatOf(Photo()), out, mapX, mapY, cv::INTER_LINEAR, cv::BORDER_REPLICATE);
    }
}
void BM_Pinhole_Ours(benchmark::State& s) {
    // The work image is allocated once, outside the timing, and reused by every call.
    Target dst, work;
    for (auto _ : s) CIBPinhole().pinholeFAST(&Photo(), &dst.image, 5, work.image);
}
void BM_Pinhole_Floor(benchmark::State& s) {
    Target dst;
    const std::vector<uint16_t> table = SomeTable();
    for (auto _ : s) {
        CIBSoftFocus().softFocus(&Photo(), &dst.image, 3);
        // Runs in place on the soft focus result, so it has to follow it; the next iteration
        // overwrites the target again.
        TablePass(dst.image, table);
    }
}
void BM_Miniature_Ours(benchmark::State& s) {
    Target src, dst;
    for (auto _ : s) {
        // The source is refilled with the timer stopped, so every call starts from the same pixels
        // even if it writes to its source, and the copy is not counted.
        s.PauseTiming();
        CopyPhoto(src.image);
        s.ResumeTiming();
        CIBMiniature().miniature(&src.image, &dst.image, kH / 2, 2, 0);
    }
}
void BM_Miniature_OpenCV(benchmark::State& s) {
    // The intermediate picture is a third of the width, 6000 / 2000, and about 1 / 2.69 of the
    // height, 4000 / 1488.
    Target dst, work(2000, 1488);
    const std::vector<uint16_t> table = SomeTable();
    cv::Mat out = MatOf(dst.image), w = MatOf(work.image);
    for (auto _ : s) {
        cv::resize(MatOf(Photo()), w, w.size(), 0, 0, cv::INTER_AREA);
        cv::resize(w, out, out.size(), 0, 0, cv::INTER_LINEAR);
        // Changes the enlarged picture in place, so it must come after the second resize.
        TablePass(dst.image, table);
    }
}

// One pass over 24 million pixels is slow, so each benchmark is given at least a second to collect
// several iterations.
BENCHMARK(BM_ResizeDown_Ours)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_ResizeDown_OpenCV)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_ResizeUp_Ours)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_ResizeUp_OpenCV)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_Binomial5_Ours)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_Binomial5_OpenCV)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_SoftFocus_Ours)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_SoftFocus_OpenCV)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_FishEye_Ours)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_FishEye_OpenCV)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_Pinhole_Ours)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_Pinhole_Floor)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_Miniature_Ours)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_Miniature_OpenCV)->Unit(benchmark::kMillisecond)->MinTime(1.0);

}  // namespace

int main(int argc, char** argv) {
    // Each row holds the printed name, our benchmark and its reference. The last two are strings,
    // so renaming a function above means changing them here as well.
    return RunWithRatios(
        argc, argv,
        {
            {"resize_fast_6000x4000_to_1000x750", "BM_ResizeDown_Ours", "BM_ResizeDown_OpenCV"},
            {"resize_fast_1000x750_to_6000x4000", "BM_ResizeUp_Ours", "BM_ResizeUp_OpenCV"},
            {"binomial5_6000x4000", "BM_Binomial5_Ours", "BM_Binomial5_OpenCV"},
            {"soft_focus_l1_6000x4000", "BM_SoftFocus_Ours", "BM_SoftFocus_OpenCV"},
            {"fish_eye_l2_6000x4000", "BM_FishEye_Ours", "BM_FishEye_OpenCV"},
            {"pinhole_l5_6000x4000", "BM_Pinhole_Ours", "BM_Pinhole_Floor"},
            {"miniature_l2_6000x4000", "BM_Miniature_Ours", "BM_Miniature_OpenCV"},
        });
}
