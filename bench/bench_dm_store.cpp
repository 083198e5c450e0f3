// The works and photos of the store through the built library, each beside its floor:
// saving and loading a 24-page work, listing 50 saved works, registering 20 photos of 24 MP and
// converting a 12 MP HEIC photo to JPEG. The floors of the save and the registration are fixed
// references that make the same files durable: the same writes and copies with one fsync per
// file and one per folder.
#include <dlfcn.h>
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
// jpeglib.h needs FILE declared first.
#include <jpeglib.h>
#include <libheif/heif.h>

#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <random>
#include <string>
#include <vector>

#include "BenchRatio.h"

namespace {

namespace fs = std::filesystem;
using Json = nlohmann::json;

// SetUp fills these from the loaded library. Replies of initialize and execute go back through
// release, not through free.
struct Library {
    char* (*initialize)(const char*) = nullptr;
    char* (*execute)(const char*, const char*) = nullptr;
    void (*release)(char*) = nullptr;
};

// SetUp writes these once and the benchmarks only read them. The work id and the save request
// belong to the same work, the first of the fifty.
std::string g_Root;
Library g_Dm;
std::string g_WorkId;
std::string g_SaveRequest;
std::vector<std::string> g_Photos;
std::string g_Heic;

// Copies the reply so that the library's buffer can be released before returning. A null reply
// becomes an empty string, which callers see as a failed request.
std::string Execute(const std::string& name, const std::string& arguments) {
    char* reply = g_Dm.execute(name.c_str(), arguments.c_str());
    std::string text = reply != nullptr ? reply : "";
    g_Dm.release(reply);
    return text;
}

void Write(const std::string& path, const std::string& text) {
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

// Must match where the library keeps its works: "data" is the XDG_DATA_HOME set in SetUp and
// "Bench" the application name given to initialize. The floors read saved works through this
// layout, and the registrations empty their pictures folder through it.
std::string WorkFolder(const std::string& workId) {
    return g_Root + "/data/Pelor/Bench/WorkData/" + workId;
}

// A reply that isn't JSON or has no workId string throws here, so no later request goes out with
// an empty id.
std::string NewWork() {
    return Json::parse(Execute("newWork", ""))["workId"].get<std::string>();
}

// A work of 24 pages of about 64 KB of page SVG each, about 1.5 MB.
Json Work(const std::string& workId) {
    Json pages = Json::array();
    // Seeded anew on each call, so all the works have the same pages and differ only in their id.
    std::mt19937 random(5);
    for (int i = 0; i < 24; ++i) {
        std::string svg = "<svg xmlns=\"http://www.w3.org/2000/svg\">";
        // A rectangle adds at most 46 bytes, so the loop overshoots only slightly and a finished
        // page has between 64,006 and 64,051 bytes.
        while (svg.size() < 64000) {
            svg += "<rect x=\"" + std::to_string(random() % 1000) + "\" y=\"" +
                   std::to_string(random() % 1000) + "\" width=\"20\" height=\"30\"/>";
        }
        pages.push_back({{"pageData", svg + "</svg>"}, {"pageInfo", {{"index", i}}}});
    }
    return {{"workId", workId},
            {"pages", pages},
            {"images", Json::array()},
            {"workSettings", {{"commonSettings", {{"projectSettings", {{"themeId", "t"}}}}}}}};
}

// Writes rows of 8-bit RGB as a baseline JPEG at quality 90 (libjpeg's default 4:2:0).
template <typename Row>
void WriteRgbJpeg(const std::string& path, int width, int height, Row row) {
    FILE* file = std::fopen(path.c_str(), "wb");
    jpeg_compress_struct info{};
    jpeg_error_mgr error{};
    // The error manager has to be in place before jpeg_create_compress, which may already report
    // through it. libjpeg's standard one prints the message and exits the process on a fatal
    // error, so the calls below return no status to check.
    info.err = jpeg_std_error(&error);
    jpeg_create_compress(&info);
    jpeg_stdio_dest(&info, file);
    info.image_width = static_cast<JDIMENSION>(width);
    info.image_height = static_cast<JDIMENSION>(height);
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    // The defaults depend on the input colour space, so that is set first. The quality comes after
    // them because the defaults would reset its tables.
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, 90, TRUE);
    jpeg_start_compress(&info, TRUE);
    // jpeg_write_scanlines advances next_scanline, which drives the loop. Each row is consumed
    // before the next is requested, so the callback may return the same buffer every time. The
    // cast is needed because libjpeg's row type isn't const, although compression only reads it.
    while (info.next_scanline < info.image_height) {
        JSAMPROW rows[1] = {const_cast<JSAMPROW>(row(static_cast<int>(info.next_scanline)))};
        jpeg_write_scanlines(&info, rows, 1);
    }
    // Finishing writes the remaining compressed data, so it must come before the file is closed.
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    std::fclose(file);
}

// A JPEG of width x height with a smooth picture and some grain.
void WriteJpeg(const std::string& path, int width, int height) {
    // One row is enough for the whole picture, since the writer asks for a row only after it has
    // taken the previous one.
    std::vector<unsigned char> row(static_cast<std::size_t>(width) * 3);
    std::mt19937 random(3);
    WriteRgbJpeg(path, width, height, [&](int y) {
        for (int x = 0; x < width; ++x) {
            const int grain = static_cast<int>(random() % 9);
            // The mask wraps values beyond 255: at x 5999 of 6000 the gradient gives 254, and with
            // a grain of 8 the sum of 262 is stored as 6. The same grain goes into all three
            // channels of a pixel.
            row[x * 3] = static_cast<unsigned char>((x * 255 / width + grain) & 255);
            row[x * 3 + 1] = static_cast<unsigned char>((y * 255 / height + grain) & 255);
            row[x * 3 + 2] = static_cast<unsigned char>(((x + y) / 16 + grain) & 255);
        }
        return row.data();
    });
}

void WriteHeic(const std::string& path, int width, int height) {
    heif_context* context = heif_context_alloc();
    heif_encoder* encoder = nullptr;
    heif_context_get_encoder_for_format(context, heif_compression_HEVC, &encoder);
    heif_encoder_set_lossy_quality(encoder, 80);
    // The fast preset shortens the encoding, which happens only in SetUp and is never timed.
    heif_encoder_set_parameter_string(encoder, "preset", "ultrafast");
    heif_image* image = nullptr;
    heif_image_create(width, height, heif_colorspace_RGB, heif_chroma_interleaved_RGB, &image);
    heif_image_add_plane(image, heif_channel_interleaved, width, height, 8);
    int stride = 0;
    uint8_t* plane = heif_image_get_plane(image, heif_channel_interleaved, &stride);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // Rows are addressed by the stride that libheif reports, because a row may be padded
            // beyond its width * 3 bytes.
            uint8_t* p = plane + static_cast<std::size_t>(y) * stride + x * 3;
            p[0] = static_cast<uint8_t>(x * 255 / width);
            p[1] = static_cast<uint8_t>(y * 255 / height);
            p[2] = static_cast<uint8_t>((x ^ y) & 255);
        }
    }
    heif_context_encode_image(context, image, encoder, nullptr, nullptr);
    heif_context_write_to_file(context, path.c_str());
    heif_image_release(image);
    heif_encoder_release(encoder);
    heif_context_free(context);
}

// The order matters: the folders and the environment come before the library is loaded, initialize
// before the first request, and the saved works before the benchmarks that load and list them.
void SetUp() {
    char pattern[] = "/tmp/bench-dm-store-XXXXXX";
    g_Root = mkdtemp(pattern);
    // The first four are what the environment variables below point to, "floor" takes the output
    // of the reference benchmarks and "photos" holds the inputs.
    for (const char* sub : {"data", "config", "tmp", "home", "floor", "photos"}) {
        fs::create_directories(g_Root + "/" + sub);
    }
    setenv("XDG_DATA_HOME", (g_Root + "/data").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (g_Root + "/config").c_str(), 1);
    setenv("TMPDIR", (g_Root + "/tmp").c_str(), 1);
    setenv("HOME", (g_Root + "/home").c_str(), 1);
    void* handle = dlopen(UBO_DM_SO, RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        std::fprintf(stderr, "dlopen: %s\n", dlerror());
        std::exit(1);
    }
    g_Dm.initialize = reinterpret_cast<char* (*)(const char*)>(dlsym(handle, "initialize"));
    g_Dm.execute = reinterpret_cast<char* (*)(const char*, const char*)>(dlsym(handle, "execute"));
    g_Dm.release = reinterpret_cast<void (*)(char*)>(dlsym(handle, "freeReturnValue"));
    // The temporary JSON text lives until the end of the full statement, so the pointer stays
    // valid during the call. The reply isn't needed and is released straight away.
    g_Dm.release(g_Dm.initialize(
        Json{{"applicationName", "Bench"}, {"appBasePath", g_Root + "/app"}}.dump().c_str()));

    // 50 saved works, the first of them the one saved and loaded by the benchmarks.
    std::string thumbnail(100 * 1024, 'j');
    // The page picture is 100 KB of one repeated byte, a JPEG in name only.
    Write(g_Root + "/photos/page.jpg", thumbnail);
    for (int i = 0; i < 50; ++i) {
        const std::string workId = NewWork();
        const std::string request =
            Json{{"workData", Work(workId)}, {"thumbnailImage", g_Root + "/photos/page.jpg"}}
                .dump();
        Execute("saveWork", request);
        // The comma puts both assignments under the condition, so the id and the request can't
        // come from different works.
        if (i == 0) g_WorkId = workId, g_SaveRequest = request;
    }
    // 6000 x 4000 is the 24 MP of the benchmark. The picture is encoded once and then copied, so
    // the twenty photos have different names but equal content.
    WriteJpeg(g_Root + "/photos/photo.jpg", 6000, 4000);
    for (int i = 0; i < 20; ++i) {
        g_Photos.push_back(g_Root + "/photos/p" + std::to_string(i) + ".jpg");
        fs::copy_file(g_Root + "/photos/photo.jpg", g_Photos.back());
    }
    g_Heic = g_Root + "/photos/photo.heic";
    // 4000 x 3000 pixels, the 12 MP of the conversion benchmark.
    WriteHeic(g_Heic, 4000, 3000);
}

// write may accept fewer bytes than it was given, so the loop goes on from the first unwritten
// byte. A result of zero or less aborts the process, so the floor is never timed on a partly
// written file.
void WriteAll(int fd, const std::string& text) {
    for (std::size_t at = 0; at < text.size();) {
        const ssize_t n = write(fd, text.data() + at, text.size() - at);
        if (n <= 0) std::abort();
        at += static_cast<std::size_t>(n);
    }
}

// Copies a file, flushed before it is closed.
void CopyFile(const std::string& from, const std::string& to) {
    const int in = open(from.c_str(), O_RDONLY | O_CLOEXEC);
    const int out = open(to.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    // Null offsets make the call use and advance the descriptors' own positions; it returns 0 once
    // the source is exhausted.
    while (copy_file_range(in, nullptr, out, nullptr, std::size_t{1} << 30, 0) > 0) {
    }
    fsync(out);
    close(in);
    close(out);
}

// Makes the names created or renamed in the folder durable, which flushing the files alone doesn't
// guarantee.
void SyncFolder(const std::string& folder) {
    const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    fsync(fd);
    close(fd);
}

// Also works when the folder doesn't exist yet, as remove_all accepts a missing path.
void EmptyFolder(const std::string& folder) {
    fs::remove_all(folder);
    fs::create_directories(folder);
}

void BM_Ours_SaveWork24Pages(benchmark::State& state) {
    for (auto _ : state) {
        // An empty JSON object is the reply that counts as success; any other text marks the
        // benchmark as failed, so it can't pass as a fast save.
        if (Execute("saveWork", g_SaveRequest) != "{}") state.SkipWithError("saveWork failed");
    }
}

void BM_Floor_SaveWork24Pages(benchmark::State& state) {
    const std::string folder = g_Root + "/floor/work";
    fs::create_directories(folder);
    for (auto _ : state) {
        // Parsing, stamping the time and serialising are part of the floor, since the library also
        // receives the work as JSON text.
        Json request = Json::parse(g_SaveRequest);
        Json& work = request["workData"];
        work["updateDatetime"] = static_cast<long>(std::time(nullptr));
        const std::string text = work.dump();
        const std::string temporary = folder + "/work-info.json.tmp";
        const int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        WriteAll(fd, text);
        // The data is flushed before the rename, so the final name never refers to a partly
        // written file after a crash. The folder is flushed after it, so that the rename itself
        // lasts.
        fsync(fd);
        close(fd);
        rename(temporary.c_str(), (folder + "/work-info.json").c_str());
        SyncFolder(folder);
        // The thumbnail goes the same way, through a temporary name, a rename and a second flush
        // of the folder.
        CopyFile(request["thumbnailImage"].get<std::string>(), folder + "/WorkPage001.jpg.tmp");
        rename((folder + "/WorkPage001.jpg.tmp").c_str(), (folder + "/WorkPage001.jpg").c_str());
        SyncFolder(folder);
    }
}

void BM_Ours_LoadWork24Pages(benchmark::State& state) {
    const std::string arguments = Json{{"params", {{"workId", g_WorkId}}}}.dump();
    for (auto _ : state) {
        // Calls the library directly instead of through Execute, so the time doesn't include a
        // copy of the 1.5 MB reply.
        char* reply = g_Dm.execute("loadWork", arguments.c_str());
        benchmark::DoNotOptimize(reply);
        g_Dm.release(reply);
    }
}

void BM_Floor_LoadWork24Pages(benchmark::State& state) {
    const std::string path = WorkFolder(g_WorkId) + "/work-info.json";
    for (auto _ : state) {
        FILE* file = std::fopen(path.c_str(), "rb");
        std::fseek(file, 0, SEEK_END);
        const long size = std::ftell(file);
        std::fseek(file, 0, SEEK_SET);
        // The extra byte holds the terminating zero, so the block is a C string like the library's
        // reply. The zero is placed after the bytes actually read.
        char* block = static_cast<char*>(std::malloc(static_cast<std::size_t>(size) + 1));
        const std::size_t got = std::fread(block, 1, static_cast<std::size_t>(size), file);
        block[got] = '\0';
        std::fclose(file);
        benchmark::DoNotOptimize(block);
        // Allocation and release are both timed, as they are on the library's side.
        std::free(block);
    }
}

void BM_Ours_GetSaveWorkList50Works(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(Execute("getSaveWorkList", ""));
}

void BM_Floor_GetSaveWorkList50Works(benchmark::State& state) {
    const std::string root = g_Root + "/data/Pelor/Bench/WorkData";
    for (auto _ : state) {
        std::size_t works = 0;
        for (const auto& entry : fs::directory_iterator(root)) {
            // The works that the photo registrations make are never saved: no record to read.
            if (!fs::exists(entry.path() / "work-info.json")) continue;
            std::ifstream in(entry.path() / "work-info.json", std::ios::binary);
            const std::string text((std::istreambuf_iterator<char>(in)), {});
            // A record that parses to an object adds 1, and using the sum afterwards keeps the
            // parsing from being optimised away.
            works += Json::parse(text).is_object();
        }
        benchmark::DoNotOptimize(works);
    }
}

// "registImages" of the photos into a work of their own, its pictures emptied between the runs.
// The work is made once per process, however often the benchmark runs.
void RegisterPhotos(benchmark::State& state, const std::string& workId,
                    const std::vector<std::string>& photos) {
    const std::string arguments = Json{{"workId", workId}, {"selectedImages", photos}}.dump();
    for (auto _ : state) {
        // A reply without a "data" key counts as a failure and marks the benchmark as failed.
        if (Execute("registImages", arguments).find("\"data\"") == std::string::npos) {
            state.SkipWithError("registImages failed");
        }
        // Emptying the folder isn't timed, and it lets every iteration register into an equally
        // empty one.
        state.PauseTiming();
        EmptyFolder(WorkFolder(workId) + "/pictures");
        state.ResumeTiming();
    }
}

void BM_Ours_RegistImages20Jpegs24Mp(benchmark::State& state) {
    static const std::string workId = NewWork();
    RegisterPhotos(state, workId, g_Photos);
}

void BM_Floor_RegistImages20Jpegs24Mp(benchmark::State& state) {
    const std::string folder = g_Root + "/floor/pictures";
    fs::create_directories(folder);
    for (auto _ : state) {
        int i = 0;
        for (const std::string& photo : g_Photos) {
            // The copies are named 0.jpg to 19.jpg and each is flushed on its own. The folder
            // needs just one flush after the last of them.
            CopyFile(photo, folder + "/" + std::to_string(i++) + ".jpg");
        }
        SyncFolder(folder);
        state.PauseTiming();
        EmptyFolder(folder);
        state.ResumeTiming();
    }
}

void BM_Ours_HeicToJpeg12Mp(benchmark::State& state) {
    static const std::string workId = NewWork();
    // The list holds a single photo, so the time covers everything that registering it involves
    // and not the conversion alone.
    RegisterPhotos(state, workId, {g_Heic});
}

void BM_Floor_HeicToJpeg12Mp(benchmark::State& state) {
    const std::string out = g_Root + "/floor/photo.jpg";
    for (auto _ : state) {
        heif_context* context = heif_context_alloc();
        heif_context_read_from_file(context, g_Heic.c_str(), nullptr);
        heif_image_handle* handle = nullptr;
        heif_context_get_primary_image_handle(context, &handle);
        heif_image* image = nullptr;
        // Asking for interleaved RGB gives rows in the layout that the JPEG writer takes, so no
        // conversion step is needed between the two.
        heif_decode_image(handle, &image, heif_colorspace_RGB, heif_chroma_interleaved_RGB,
                          nullptr);
        int stride = 0;
        const uint8_t* plane =
            heif_image_get_plane_readonly(image, heif_channel_interleaved, &stride);
        const int width = heif_image_get_width(image, heif_channel_interleaved);
        const int height = heif_image_get_height(image, heif_channel_interleaved);
        WriteRgbJpeg(out, width, height, [&](int y) {
            // The rows point straight into the decoded image, so the image may be released only
            // after the JPEG is written.
            return plane + static_cast<std::size_t>(y) * static_cast<std::size_t>(stride);
        });
        heif_image_release(image);
        heif_image_handle_release(handle);
        heif_context_free(context);
    }
}

// Each library benchmark is registered right before its floor, and by default they run in this
// order, so the two sides of a ratio are measured close together.
BENCHMARK(BM_Ours_SaveWork24Pages)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Floor_SaveWork24Pages)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Ours_LoadWork24Pages)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Floor_LoadWork24Pages)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Ours_GetSaveWorkList50Works)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Floor_GetSaveWorkList50Works)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Ours_RegistImages20Jpegs24Mp)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Floor_RegistImages20Jpegs24Mp)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Ours_HeicToJpeg12Mp)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Floor_HeicToJpeg12Mp)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    // Runs in full whatever the arguments select, because it takes none of them and every
    // benchmark relies on the globals it fills.
    SetUp();
    const int result =
        RunWithRatios(argc, argv,
                      {{"savework_24_pages", "BM_Ours_SaveWork24Pages", "BM_Floor_SaveWork24Pages"},
                       {"loadwork_24_pages", "BM_Ours_LoadWork24Pages", "BM_Floor_LoadWork24Pages"},
                       {"getsaveworklist_50_works", "BM_Ours_GetSaveWorkList50Works",
                        "BM_Floor_GetSaveWorkList50Works"},
                       {"registimages_20_jpegs_24mp", "BM_Ours_RegistImages20Jpegs24Mp",
                        "BM_Floor_RegistImages20Jpegs24Mp"},
                       {"heic_to_jpeg_12mp", "BM_Ours_HeicToJpeg12Mp", "BM_Floor_HeicToJpeg12Mp"}});
    // The result is kept in a variable so that the temporary tree can be removed before returning.
    fs::remove_all(g_Root);
    return result;
}
