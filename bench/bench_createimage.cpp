// The import of a 6000 x 4000 JPEG with the default pixel budget (the raw working copy of
// 3464 x 2309 and a 383 x 256 thumbnail) beside libvips making the same-size RGB image and a
// thumbnail of the same size from the same file, both single-threaded. After the table the
// program prints the ratio and the peak memory of one run of each side.
//
// Then the import of a photo-like 6000 x 4000 JPEG kept at its full size beside its floor: a
// plain libjpeg decode of the same file into a buffer, written to a file in the same folder and
// flushed to the disk, as the import writes and flushes its working file. The photo is the test
// photo tiled at its own scale (not scaled up, which would make it smoother and quicker to
// decode than a photo).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>
#include <vips/vips.h>

#include <cstdlib>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>

#include "BenchPhoto.h"
#include "BenchRatio.h"
#include "image/CImageManager.h"
#include "imageprocessing/CIBWrapper.h"

namespace {

namespace ip = pelor::sdk::rendering::imageprocessing;

constexpr int kWorkW = 3464;  // the working size under the default budget of 8000000 pixels
constexpr int kWorkH = 2309;
constexpr int kThumbW = 383;
constexpr int kThumbH = 256;

// Our import; the data set is released and the files removed afterwards.
bool Ours() {
    const std::string request =
        nlohmann::json{{"url", bench_photo::Jpeg()}, {"shortSize", kThumbH}}.dump();
    const auto reply =
        nlohmann::json::parse(pelor::sdk::rendering::image::CImageManager().CreateImage(request));
    return reply.value("width", 0) == kWorkW && reply.value("height", 0) == kWorkH;
}

void CleanUp() {
    {
        std::lock_guard<std::mutex> lock(ip::g_imgProcessMutex);
        ip::CIBWrapper::freeIBAllMemory();
    }
    std::error_code ec;
    for (const char* folder : {"image", "svgs"})
        std::filesystem::remove_all(bench_photo::Base() / folder, ec);
}

bool Reference() {
    const std::string raw = (bench_photo::Base() / "vips_raw.tmp").string();
    const std::string thumb = (bench_photo::Base() / "vips_thumb.jpg").string();
    VipsImage* in = vips_image_new_from_file(bench_photo::Jpeg().c_str(), "access",
                                             VIPS_ACCESS_SEQUENTIAL, nullptr);
    if (!in) return false;
    VipsImage* resized = nullptr;
    bool ok = vips_resize(in, &resized, static_cast<double>(kWorkW) / bench_photo::kW, "vscale",
                          static_cast<double>(kWorkH) / bench_photo::kH, "kernel",
                          VIPS_KERNEL_LINEAR, nullptr) == 0 &&
              vips_rawsave(resized, raw.c_str(), nullptr) == 0;
    if (resized) g_object_unref(resized);
    g_object_unref(in);
    VipsImage* small = nullptr;
    ok = ok &&
         vips_thumbnail(bench_photo::Jpeg().c_str(), &small, kThumbW, "height", kThumbH, "size",
                        VIPS_SIZE_FORCE, nullptr) == 0 &&
         vips_jpegsave(small, thumb.c_str(), "Q", 90, nullptr) == 0;
    if (small) g_object_unref(small);
    return ok;
}

// The tiled photo, made once per process.
const std::string& TiledJpeg() {
    static const std::string path =
        bench_photo::MakeJpeg((bench_photo::Base() / "photo-6000x4000-tiled.jpg").string(),
                              bench_photo::kW, bench_photo::kH, bench_photo::Fill::MirrorTiled);
    return path;
}

// Our import of the tiled photo at its full size.
bool OursFullSize() {
    const std::string request = nlohmann::json{
        {"url", TiledJpeg()},
        {"shortSize", kThumbH},
        {"imageSizeUpperLimit", 1}}.dump();
    const auto reply =
        nlohmann::json::parse(pelor::sdk::rendering::image::CImageManager().CreateImage(request));
    return reply.value("width", 0) == bench_photo::kW &&
           reply.value("height", 0) == bench_photo::kH;
}

// The floor's file, in the folder of the import's working file.
std::string FloorPath() {
    return (bench_photo::Base() / "image" / "floor.tmp").string();
}

// libjpeg's decode of the tiled photo into one buffer, written and flushed to a file.
bool DecodeWrite() {
    FILE* source = std::fopen(TiledJpeg().c_str(), "rb");
    if (!source) return false;
    jpeg_decompress_struct in{};
    jpeg_error_mgr error{};
    in.err = jpeg_std_error(&error);
    jpeg_create_decompress(&in);
    jpeg_stdio_src(&in, source);
    jpeg_read_header(&in, TRUE);
    in.out_color_space = JCS_RGB;
    jpeg_start_decompress(&in);
    const size_t rowBytes = static_cast<size_t>(in.output_width) * 3;
    // Left uninitialised, as a decoder's output buffer can be: the decode writes every byte.
    const size_t size = rowBytes * in.output_height;
    const auto pixels = std::make_unique_for_overwrite<unsigned char[]>(size);
    while (in.output_scanline < in.output_height) {
        JSAMPROW row = pixels.get() + in.output_scanline * rowBytes;
        jpeg_read_scanlines(&in, &row, 1);
    }
    jpeg_finish_decompress(&in);
    jpeg_destroy_decompress(&in);
    std::fclose(source);
    const int fd = ::open(FloorPath().c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) return false;
    size_t done = 0;
    while (done < size) {
        const ssize_t wrote = ::write(fd, pixels.get() + done, size - done);
        if (wrote <= 0) break;
        done += static_cast<size_t>(wrote);
    }
    const bool ok = done == size && ::fsync(fd) == 0;
    return ::close(fd) == 0 && ok;
}

void BM_CreateImage24mp_Ours(benchmark::State& state) {
    for (auto _ : state) {
        if (!OursFullSize()) state.SkipWithError("createImage failed");
        state.PauseTiming();
        CleanUp();
        state.ResumeTiming();
    }
}

void BM_DecodeWrite24mp(benchmark::State& state) {
    std::error_code ec;
    std::filesystem::create_directories(bench_photo::Base() / "image", ec);
    for (auto _ : state) {
        if (!DecodeWrite()) state.SkipWithError("decode and write failed");
        state.PauseTiming();
        ::unlink(FloorPath().c_str());
        state.ResumeTiming();
    }
}

void BM_CreateImage_Ours(benchmark::State& state) {
    for (auto _ : state) {
        if (!Ours()) state.SkipWithError("createImage failed");
        state.PauseTiming();
        CleanUp();
        state.ResumeTiming();
    }
}

void BM_CreateImage_Vips(benchmark::State& state) {
    for (auto _ : state) {
        if (!Reference()) state.SkipWithError("libvips failed");
    }
}

BENCHMARK(BM_CreateImage_Ours)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_CreateImage_Vips)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_CreateImage24mp_Ours)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_DecodeWrite24mp)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
    setenv("VIPS_CONCURRENCY", "1", 1);
    bench_photo::Jpeg();
    TiledJpeg();
    // Peak memory first, each side in a child of its own, before libvips starts any thread.
    const long baseline = bench_photo::ChildPeakKiB([] {});
    const long ours = bench_photo::ChildPeakKiB([] {
        Ours();
        CleanUp();
    });
    const long vips = bench_photo::ChildPeakKiB([&] {
        if (VIPS_INIT(argv[0]) == 0) {
            vips_concurrency_set(1);
            vips_cache_set_max(0);
            Reference();
        }
    });
    if (VIPS_INIT(argv[0]) != 0) return 1;
    vips_concurrency_set(1);
    vips_cache_set_max(0);
    const int result = RunWithRatios(
        argc, argv,
        {{"createimage_6000x4000_default_budget", "BM_CreateImage_Ours", "BM_CreateImage_Vips"},
         {"createimage_24mp_vs_decode_write", "BM_CreateImage24mp_Ours", "BM_DecodeWrite24mp"}});
    std::printf("peak memory createimage ours: %ld KiB, libvips: %ld KiB (beyond %ld KiB)\n",
                ours - baseline, vips - baseline, baseline);
    vips_shutdown();
    return result;
}
