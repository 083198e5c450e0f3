// A print job against a recording print path: what the dialog pushes, the reply forms built
// from the panel's answers, the page hand-over and the dialog texts.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "job/CPrintJob.h"
#include "job/RecordingPrintPath.h"

namespace {

using nlohmann::json;
using pelor::sdk::rendering::job::CPrintJob;
using pelor::sdk::rendering::OCWrapper::PLPrinter;
using pelor::sdk::rendering::OCWrapper::PLPushedSettings;

// The job-status reply written out by hand.
std::string Status(int jobId, const std::string& totalPage, bool accepted) {
    // The members stand in alphabetical order without spaces, since replies are compared as exact
    // text. Accepted or not changes jobStatus and jobStatusId only: result and isFinished stay
    // "true" either way. The page total is passed in as text because the reply quotes it.
    return "{\"isFinished\":\"true\",\"jobId\":\"" + std::to_string(jobId) +
           "\",\"jobProgress\":\"\",\"jobStatus\":\"" +
           (accepted ? "16_1_printing" : "4000_043_job_status_canceled") + "\",\"jobStatusId\":\"" +
           (accepted ? "2" : "5") +
           "\",\"lang\":\"en_US\",\"printerStatus\":\"\",\"printerStatusId\":\"\","
           "\"printingPage\":\"0\",\"result\":\"true\",\"supportCode\":\"\",\"totalPage\":\"" +
           totalPage + "\"}";
}

// Every pushed value set to something no job would push, so that what a job leaves alone shows.
void PrefillPrintPath() {
    // The singleton holds the pushed values, so they last from one job to the next until something
    // overwrites them.
    PLPrinter& p = PLPrinter::GetInstance();
    p.SetSize(77);
    p.SetMedia(77);
    p.SetColorMode(77);
    p.SetBorderless(77);
    p.SetDuplexMode(77);
    p.SetCopies(77);
    p.SetLastUsedPrinterFilePath("before");
}

// Pins what counts as unset. For size, media, colorMode, borderless and duplex it is -1, and 0 is
// a real value that gets pushed. For copies it is 0, and -1 is pushed. An empty path is left
// alone. A value that is not pushed shows as 77 or "before".
TEST(CPrintJob, DialogPushesOnlyTheSetValues) {
    struct Case {
        int size, media, colorMode, borderless, duplex, copies;
        const char* path;
        bool lump;
        // expected in the print path
        int wSize, wMedia, wColorMode, wBorderless, wDuplex, wCopies;
        const char* wPath;
    } const cases[] = {
        {-1, -1, -1, -1, -1, 0, "", false, 77, 77, 77, 77, 77, 77, "before"},
        {4, 2, 1, 2, 3, 5, "/b/last.json", true, 4, 2, 1, 2, 3, 5, "/b/last.json"},
        {0, -1, 0, -1, 0, -1, "", true, 0, 77, 0, 77, 0, -1, "before"},
        {-1, 0, -1, 1, -1, 0, "/p", false, 77, 0, 77, 1, 77, 77, "/p"},
    };
    for (const auto& c : cases) {
        // A new record per row keeps the list of dialog calls at one entry.
        auto record = InstallRecordingPrintPath();
        // Has to run before the dialog call, which passes the pushed values to the panel at that
        // moment.
        PrefillPrintPath();
        CPrintJob job(3);
        job.printSettings.size = c.size;
        job.printSettings.media = c.media;
        job.printSettings.colorMode = c.colorMode;
        job.printSettings.borderless = c.borderless;
        job.printSettings.duplex = c.duplex;
        job.printSettings.copies = c.copies;
        job.printSettings.lastUsedPrinterFilePath = c.path;
        job.GetPrintDialogSettings("en_US", c.lump);
        ASSERT_EQ(record->dialogSettings.size(), 1u);
        const PLPushedSettings& s = record->dialogSettings[0];
        // Six values compared as one vector, so a failure shows them together; size and copies in
        // the message identify the row.
        EXPECT_EQ(
            (std::vector<int>{s.size, s.media, s.colorMode, s.borderless, s.duplexMode, s.copies}),
            (std::vector<int>{c.wSize, c.wMedia, c.wColorMode, c.wBorderless, c.wDuplex,
                              c.wCopies}))
            << c.size << " " << c.copies;
        EXPECT_EQ(s.lastUsedPrinterFilePath, c.wPath);
        EXPECT_EQ(s.lumpCopies, c.lump);
        // The panel gets the same option value in each row, whatever the settings hold.
        EXPECT_EQ(record->dialogOptions, std::vector<uint32_t>{0x20137});
    }
}

TEST(CPrintJob, DialogRepliesFromThePanelsAnswer) {
    const std::string accepted =
        "{\n  \"dpi\": 600,\n  \"firstPageIndex\": 0,\n  \"isOutOfRange\": false,\n"
        "  \"lastPageIndex\": 5,\n  \"marginBottom\": 14.2,\n  \"marginLeft\": 9.6,\n"
        "  \"marginRight\": 9.6,\n  \"marginTop\": 8.5,\n  \"paperHeight\": 841.9,\n"
        "  \"paperWidth\": 595.2\n}";
    // A cancel answer is replaced by the status reply, with the job's copies as its page total:
    // copies 3 gives "3". The two cancel rows differ in spacing, so the answer has to be parsed
    // and not matched as text. The odd rows, a number as result, an array and plain text, must
    // come through without an exception.
    struct Case {
        std::string answer;
        int copies;
        std::string want;
    } const cases[] = {
        {"{\n  \"result\": \"cancel\"\n}", 0, Status(4, "0", false)},
        {"{\"result\":\"cancel\"}", 3, Status(4, "3", false)},
        {accepted, 3, accepted},
        // Anything else passes through as the panel gave it.
        {"{\"result\":\"true\"}", 3, "{\"result\":\"true\"}"},
        {"{\"result\":5}", 0, "{\"result\":5}"},
        {"[\"cancel\"]", 0, "[\"cancel\"]"},
        {"not json", 0, "not json"},
    };
    for (const auto& c : cases) {
        auto record = InstallRecordingPrintPath();
        // Set before the call, as the recording path hands back whatever the record holds at that
        // time.
        record->dialogAnswer = c.answer;
        CPrintJob job(4);
        job.printSettings.copies = c.copies;
        EXPECT_EQ(job.GetPrintDialogSettings("en_US", false), c.want) << c.answer;
    }
}

// The copies argument is 6 in both rounds. With settings of 0 it is not pushed and the earlier 9
// stays; with settings of 2 it is pushed as 6, so the settings decide whether to push and the
// argument decides what.
TEST(CPrintJob, StartPrintPushesCopiesOnlyWhenTheSettingsHoldCopies) {
    for (int settingsCopies : {0, 2}) {
        auto record = InstallRecordingPrintPath();
        PLPrinter::GetInstance().SetCopies(9);
        CPrintJob job(5);
        job.printSettings.copies = settingsCopies;
        // Two pages are given and one is handed over, the first.
        job.pageImages = {"/pages/a.jpg", "/pages/b.jpg"};
        job.StartPrint("en_US", "name", true, false, 6);
        ASSERT_EQ(record->pages.size(), 1u);
        EXPECT_EQ(record->pages[0].settings.copies, settingsCopies == 0 ? 9 : 6);
        EXPECT_EQ(record->pages[0].path, "/pages/a.jpg");
        EXPECT_EQ(record->pages[0].jobName, "name");
        EXPECT_TRUE(record->pages[0].isFirstJob);
        EXPECT_FALSE(record->pages[0].isLastJob);
    }
}

// The page total is 4 before the hand-over, and the recording path changes it to 7 during it. The
// reply must say 4, so StartPrint has to read the total before it passes the page on. This holds
// for accepted and refused pages alike.
TEST(CPrintJob, StartPrintAnswersThePageTotalFromBeforeTheHandOver) {
    for (bool accept : {true, false}) {
        auto record = InstallRecordingPrintPath();
        record->acceptPages = accept;
        record->totalPageAfterPage = 7;
        PLPrinter::GetInstance().SetTotalPage(4);
        CPrintJob job(6);
        job.pageImages = {"/pages/a.jpg"};
        EXPECT_EQ(job.StartPrint("en_US", "", false, true, 1), Status(6, "4", accept));
        // Shows that the change to 7 did happen, so the 4 in the reply is not just an unchanged
        // total.
        EXPECT_EQ(PLPrinter::GetInstance().getTotalPage(), 7);
    }
}

TEST(CPrintJob, DialogTextsReachThePrintPathInItsOrder) {
    CPrintJob job(1);
    // Three different letters, so a mix-up between the similar keys cancel and canceling would
    // show.
    job.SetPrintSettings("en_US", "{\"printing\":\"P\",\"cancel\":\"C\",\"canceling\":\"G\"}", 3,
                         {2, 1, 3});
    // A copy of the pushed state, so it has to be fetched again after the second call.
    PLPushedSettings s = PLPrinter::GetInstance().GetPushedSettings();
    EXPECT_EQ(s.printingText, "P");
    EXPECT_EQ(s.cancelingText, "G");
    EXPECT_EQ(s.cancelText, "C");
    EXPECT_EQ(s.totalPage, 3);
    EXPECT_EQ(s.copiesList, (std::vector<int32_t>{2, 1, 3}));
    // Absent texts are empty, texts of another type too.
    job.SetPrintSettings("en_US", "{\"cancel\":1}", 0, {});
    s = PLPrinter::GetInstance().GetPushedSettings();
    // The three texts joined are empty only if each one is. The earlier P, G and C must be gone,
    // so an absent text clears the old value instead of keeping it.
    EXPECT_EQ(s.printingText + s.cancelingText + s.cancelText, "");
    EXPECT_TRUE(s.copiesList.empty());
}

// Installs no recording path and so depends on the built-in one being in place when the test
// starts.
TEST(CPrintJob, TheBuiltInPrintPathShowsNoPanelAndRefusesPages) {
    CPrintJob job(8);
    job.printSettings.copies = 2;
    // With no panel the dialog answers as if cancelled, with the job's 2 copies as the page total.
    EXPECT_EQ(job.GetPrintDialogSettings("en_US", false), Status(8, "2", false));
    // A page with a path and one without are refused in the same way.
    for (const char* page : {"/pages/a.jpg", ""}) {
        job.pageImages = {page};
        EXPECT_EQ(json::parse(job.StartPrint("en_US", "", true, true, 1))["jobStatusId"], "5");
    }
}

}  // namespace
