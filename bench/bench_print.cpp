// The print run: ten 4000 x 6000 JPEG pages as one job on a maker queue's A4, the scripted print
// panel accepting, against plain cairo writing the same pages and cupsPrintFile2 of the file.
// Runs inside scripts/with-print-services.sh (its private scheduler and virtual printers).
#include <cairo-pdf.h>
#include <cairo.h>
#include <cups/cups.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <thread>

#include "BenchPhoto.h"
#include "BenchRatio.h"
#include "CTavoController.h"
#include "printing/ScriptedPanel.h"
#include "wrapper/print/PLPrintInfo.h"
#include "wrapper/print/PLPrintOperation.h"

using namespace pelor::sdk::rendering::OCWrapper;
using nlohmann::json;
using pelor::sdk::rendering::CTavoController;

namespace {

// This count sizes everything below: the copied files, the job ids, the totalPage and copies of
// the dialog, the loop of the floor and the height of the view in main.
constexpr int kPages = 10;
const char* const kQueue = "PelorA";

const std::string& Photo() {
    static const std::string path =
        bench_photo::MakeJpeg((bench_photo::Base() / "photo-4000x6000.jpg").string(), 4000, 6000);
    return path;
}

// Ten page files (copies of the photo), so that every page is read on its own.
const std::vector<std::string>& PageFiles() {
    // The static makes the copies on the first call only, and the order of the list is the page
    // order that both sides print.
    static const std::vector<std::string> files = [] {
        std::vector<std::string> made;
        for (int i = 0; i < kPages; ++i) {
            const auto path = bench_photo::Base() / ("page-" + std::to_string(i) + ".jpg");
            // Without overwrite_existing, copy_file throws when a page is left over from an
            // earlier run.
            std::filesystem::copy_file(Photo(), path,
                                       std::filesystem::copy_options::overwrite_existing);
            made.push_back(path.string());
        }
        return made;
    }();
    return files;
}

// Waits until the queue holds no active job (bounded).
void Drain() {
    // After 180 seconds the wait just ends, so a stuck queue delays the next run but cannot hang
    // the benchmark.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(180);
    while (std::chrono::steady_clock::now() < deadline) {
        cups_job_t* jobs = nullptr;
        // The 0 asks for the jobs of all users. An empty queue gives 0 and a failed query gives
        // -1, and both end the wait.
        const int count = cupsGetJobs2(CUPS_HTTP_DEFAULT, &jobs, kQueue, 0, CUPS_WHICHJOBS_ACTIVE);
        cupsFreeJobs(count, jobs);
        if (count <= 0) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
}

CTavoController& Controller() {
    // The SDK is set up once, on the first call. That call comes from Dialog, which both
    // benchmarks run before they start their clock, so the setup is not timed. The panel is
    // installed before the controller is handed out, so no dialog can open without it.
    static CTavoController& controller = []() -> CTavoController& {
        CTavoController& c = CTavoController::GetInstance();
        c.InitSdk(json{{"basePath", (bench_photo::Base() / "sdk").string()},
                       {"tavoLogger", {{"logChannels", 0}, {"logLevel", 5}}}}
                      .dump());
        c.SetLanguage(R"({"lang":"en_US"})");
        c.StartDiscovery(R"({"time":0})");
        c.SetCurrentImgSettings(R"({"printerId":"Dummy","size":4,"copies":1})");
        InstallScriptedPanel();  // accepts every dialog
        return c;
    }();
    return controller;
}

// Answers an empty id when the reply has no jobId; a reply that is not JSON throws.
std::string NewJob(const std::string& page) {
    return json::parse(
               Controller().CreateImgJob(json{{"printerId", "Dummy"}, {"printImage", page}}.dump()))
        .value("jobId", "");
}

// The accepted dialog of a ten-page job; leaves the print info with the queue's A4.
void Dialog() {
    // This job serves the dialog alone; BM_Ours makes ten others for the pages. The settings go in
    // before the dialog is opened for the same id.
    const std::string id = NewJob(PageFiles().front());
    // The round brackets of the copies vector matter: they give ten ones, where braces would give
    // the two numbers 10 and 1.
    Controller().SetPrintSettings(json{
        {"jobId", id},
        {"localizedStrings", {{"en_US", {{"printing", "Printing"}}}}},
        {"totalPage", kPages},
        {"copies",
         std::vector<int>(kPages, 1)}}.dump());
    Controller().GetPrintDialogSettings(json{{"jobId", id}}.dump());
}

void BM_Ours(benchmark::State& state) {
    // Numbers the runs, so that each one has a job name of its own in the queue.
    int run = 0;
    for (auto _ : state) {
        Dialog();
        std::vector<std::string> ids;
        // The ids are made before the clock starts, in page order, so ids[i] belongs to
        // PageFiles()[i].
        for (const std::string& page : PageFiles()) ids.push_back(NewJob(page));
        const std::string name = "bench ours " + std::to_string(++run);
        const auto start = std::chrono::steady_clock::now();
        // Only i = 0 carries isFirstJob and only i = 9 carries isLastJob; the calls between have
        // both false. The shared name and these two flags tie the ten calls into one job.
        for (int i = 0; i < kPages; ++i) {
            Controller().ExecutePrint(json{
                {"jobId", ids[i]},
                {"jobName", name},
                {"copies", 1},
                {"printImage", PageFiles()[i]},
                {"isFirstJob", i == 0},
                {"isLastJob",
                 i == kPages - 1}}.dump());
        }
        // With UseManualTime only this value counts, so the dialog, the job ids and the drain stay
        // out of the result.
        state.SetIterationTime(
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        // Lets the printer finish first, so that its work on this job does not slow the next timed
        // run.
        Drain();
    }
}

// The same pages with cairo alone: page size and rectangles as the print run makes them.
std::string FloorPdf(const PLPrintInfo& info, const std::string& path) {
    std::ifstream stream(Photo(), std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(stream)),
                            std::istreambuf_iterator<char>());
    cairo_surface_t* pdf =
        cairo_pdf_surface_create(path.c_str(), info.paper.width, info.paper.height);
    cairo_t* cr = cairo_create(pdf);
    // Paper less margins on each axis. A paper of 595 x 842 with margins of 18 leaves 559 x 806.
    const double width = info.paper.width - info.leftMargin - info.rightMargin;
    const double height = info.paper.height - info.topMargin - info.bottomMargin;
    for (int i = 0; i < kPages; ++i) {
        std::ifstream page(PageFiles()[i], std::ios::binary);
        // On the heap because cairo keeps the pointer, not a copy: the bytes must outlive this
        // pass of the loop. The callback deletes them once cairo lets go of them.
        auto* data = new std::string((std::istreambuf_iterator<char>(page)),
                                     std::istreambuf_iterator<char>());
        // The pixels of this surface stay blank. With the JPEG attached, the PDF surface embeds
        // those bytes as they are, so nothing is decoded or encoded again. The size has to match
        // the JPEG's own.
        cairo_surface_t* image = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 4000, 6000);
        cairo_surface_set_mime_data(
            image, CAIRO_MIME_TYPE_JPEG, reinterpret_cast<const unsigned char*>(data->data()),
            data->size(), [](void* p) { delete static_cast<std::string*>(p); }, data);
        // Save and restore undo the shift and scale after each page; otherwise they would pile up
        // from page to page.
        cairo_save(cr);
        cairo_translate(cr, info.leftMargin, info.topMargin);
        // Each axis has its own scale, so the photo fills the whole area: 559 / 4000 across and
        // 806 / 6000 down in the example above.
        cairo_scale(cr, width / 4000, height / 6000);
        cairo_set_source_surface(cr, image, 0, 0);
        cairo_paint(cr);
        cairo_restore(cr);
        cairo_surface_destroy(image);
        cairo_show_page(cr);
    }
    cairo_destroy(cr);
    // Finishing writes the rest of the PDF, so the file is complete when a caller prints or
    // measures it.
    cairo_surface_finish(pdf);
    cairo_surface_destroy(pdf);
    return path;
}

void BM_Floor(benchmark::State& state) {
    Dialog();  // the same paper and margins as ours
    // Read after the dialog, which sets it, and once for all runs.
    const PLPrintInfo info = PLPrintInfo::SharedPrintInfo();
    const std::string path = (bench_photo::Base() / "floor.pdf").string();
    int run = 0;
    for (auto _ : state) {
        const std::string name = "bench floor " + std::to_string(++run);
        const auto start = std::chrono::steady_clock::now();
        // Writing the PDF and handing it to the scheduler are both timed, as the counterpart of
        // the ExecutePrint calls.
        FloorPdf(info, path);
        cups_option_t* options = nullptr;
        // Each call takes the count so far and returns the new one; cupsFreeOptions needs the
        // last.
        int count = cupsAddOption(CUPS_COPIES, "1", 0, &options);
        count = cupsAddOption(CUPS_SIDES, CUPS_SIDES_ONE_SIDED, count, &options);
        count = cupsAddOption(CUPS_MEDIA, info.paper.name.c_str(), count, &options);
        const int job =
            cupsPrintFile2(CUPS_HTTP_DEFAULT, kQueue, path.c_str(), name.c_str(), count, options);
        cupsFreeOptions(count, options);
        state.SetIterationTime(
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        // Job id 0 means failure. The error text is read before Drain, whose own CUPS calls would
        // replace it.
        if (job == 0) state.SkipWithError(cupsLastErrorString());
        Drain();
    }
}

BENCHMARK(BM_Ours)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Floor)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    // Without this variable the CUPS library would turn to the machine's usual scheduler, so
    // nothing is printed.
    if (!std::getenv("CUPS_SERVER")) {
        std::fprintf(stderr, "run through scripts/with-print-services.sh\n");
        return 1;
    }
    RunWithRatios(argc, argv, {{"print_10_pages_24mp_jpeg", "BM_Ours", "BM_Floor"}});

    // Both documents' sizes: ours rendered by the print run's own renderer.
    Dialog();
    PLPrintInfo info = PLPrintInfo::SharedPrintInfo();
    // One paper height per page, stacked: with a height of 842 the view is 8420 tall.
    PLPrintImageView view(PLRect{0, 0, info.paper.width, kPages * info.paper.height});
    std::vector<PLPageEntry> entries;
    for (const std::string& page : PageFiles()) entries.push_back({page, 1});
    view.createPageList(entries, 0);
    const std::string ours = (bench_photo::Base() / "ours.pdf").string();
    PLRenderPages(view, info, ours);
    // Uses the same info and page files as ours, so the two sizes compare like with like.
    const std::string floor = FloorPdf(info, (bench_photo::Base() / "floor.pdf").string());
    const double oursSize = static_cast<double>(std::filesystem::file_size(ours));
    const double floorSize = static_cast<double>(std::filesystem::file_size(floor));
    std::printf("pdf size ours: %.0f bytes, floor: %.0f bytes, ours/floor %.4f\n", oursSize,
                floorSize, oursSize / floorSize);

    // The spooled documents of the runs go.
    if (const char* spool = std::getenv("PLSDK_PELOR_SPOOL")) {
        // With an error code, a missing spool directory gives an empty loop instead of an
        // exception.
        std::error_code error;
        for (const auto& entry : std::filesystem::directory_iterator(spool, error))
            if (entry.path().filename().string().find("bench_") != std::string::npos)
                std::filesystem::remove(entry.path(), error);
    }
    // Comes last, since the sizes above are read from files in this directory.
    std::filesystem::remove_all(bench_photo::Base());
    return 0;
}
