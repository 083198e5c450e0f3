// The print path through the controller's JSON calls with the scripted print panel, against the
// private scheduler and virtual printers of scripts/with-print-services.sh: the dialog, the
// pages, the document in the printer's spool, Cancel and the failures.
#include <cairo.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "CTavoController.h"
#include "ScriptedPanel.h"
#include "SpoolFiles.h"
#include "support/SolidPng.h"
#include "support/TempFolder.h"
#include "util/CLogger.h"
#include "wrapper/print/PLCupsPrinting.h"
#include "wrapper/print/PLMainQueue.h"
#include "wrapper/print/PLPrintInfo.h"

using namespace pelor::sdk::rendering::OCWrapper;
using nlohmann::json;
using pelor::sdk::rendering::CTavoController;

namespace {

// Hundredths of a millimetre to points, worked by hand: 2540 of them to 72 points.
double Hmm(int value) {
    return value * 72.0 / 2540.0;
}

// For each page of the PDF, whether anything but white is on it (pdftoppm at 10 dpi, grey).
std::vector<bool> PagesDrawn(const std::string& pdfPath) {
    TempFolder folder;
    Output("pdftoppm -r 10 -gray '" + pdfPath + "' '" + (folder / "p") + "' 2>/dev/null");
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator(folder.Path()))
        files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    std::vector<bool> drawn;
    for (const auto& file : files) {
        std::ifstream stream(file, std::ios::binary);
        std::string magic;
        int width = 0, height = 0, maxValue = 0;
        stream >> magic >> width >> height >> maxValue;
        stream.get();
        std::string pixels(static_cast<size_t>(width) * height, '\0');
        stream.read(pixels.data(), static_cast<std::streamsize>(pixels.size()));
        drawn.push_back(std::any_of(pixels.begin(), pixels.end(),
                                    [](char c) { return static_cast<unsigned char>(c) < 200; }));
    }
    return drawn;
}

int PdfPages(const std::string& pdfPath) {
    const std::string info = Output("pdfinfo '" + pdfPath + "' 2>/dev/null");
    const auto at = info.find("Pages:");
    return at == std::string::npos ? -1 : std::atoi(info.c_str() + at + 6);
}

// pdfinfo's page size as two numbers.
std::pair<double, double> PageSizeOf(const std::string& pdfPath) {
    double width = 0, height = 0;
    sscanf(PageSize(pdfPath).c_str(), "%lf x %lf", &width, &height);
    return {width, height};
}

// Whether a job of that name reached the spool folder within the time.
bool Spooled(const std::string& spool, const std::string& name, int milliseconds) {
    std::string fileName = name;
    std::transform(fileName.begin(), fileName.end(), fileName.begin(), [](unsigned char c) {
        return c == ' ' ? '_' : static_cast<char>(std::tolower(c));
    });
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    do {
        for (const auto& entry : std::filesystem::directory_iterator(spool))
            if (entry.path().string().ends_with("-" + fileName + ".pdf")) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    } while (std::chrono::steady_clock::now() < deadline);
    return false;
}

std::string Unique(const std::string& stem) {
    static std::atomic<int> counter{0};
    return stem + std::to_string(getpid()) + "x" + std::to_string(++counter);
}

class PLPrintPathTest : public ::testing::Test {
protected:
    // The cancel flag's path is fixed once formed: one base folder serves the whole program.
    static void SetUpTestSuite() { s_Base = std::make_unique<TempFolder>(); }
    static void TearDownTestSuite() { s_Base.reset(); }

    void SetUp() override {
        ASSERT_NE(Env("PLSDK_PRINT_ROOT"), "")
            << "run this program through scripts/with-print-services.sh";
        const json config = {{"basePath", s_Base->Path()},
                             {"printImageRendering", {{"cancelRenderingFilePath", "cancel.flag"}}},
                             {"tavoLogger", {{"logChannels", 0}, {"logLevel", 5}}}};
        ASSERT_TRUE(controller.InitSdk(config.dump()));
        controller.SetLanguage(R"({"lang":"en_US"})");
        ASSERT_FALSE(controller.StartDiscovery(R"({"time":0})").empty());
        script = InstallScriptedPanel();
        std::filesystem::remove(s_Base->Path() + "/cancel.flag");
        // A printer an earlier test remembered would be restored instead of the maker choice.
        if (const std::string lastUsed = LastUsedFile(); !lastUsed.empty())
            std::filesystem::remove(lastUsed);
        pelorA4 = Paper("PelorA", "iso_a4_210x297mm");
    }
    void TearDown() override {
        PanelScript::Settle();
        controller.TermSDK();
    }

    static PLPaper Paper(const std::string& queue, const std::string& name) {
        PLCupsPrinting cups;
        for (const PLPaper& paper : cups.GetPapers(queue).value_or(std::vector<PLPaper>{}))
            if (paper.name == name) return paper;
        ADD_FAILURE() << queue << " has no " << name;
        return {};
    }
    static PLPrinterInfo Queue(const std::string& name) {
        PLCupsPrinting cups;
        for (const PLPrinterInfo& printer :
             cups.GetPrinters().value_or(std::vector<PLPrinterInfo>{}))
            if (printer.name == name) return printer;
        ADD_FAILURE() << "no queue " << name;
        return {};
    }

    // A job over the pages with the given current image settings and the copies list pushed.
    std::string NewJob(const json& settings, const std::vector<int>& copies, int totalPage) {
        json request = settings;
        request["printerId"] = "Dummy";
        controller.SetCurrentImgSettings(request.dump());
        const std::string page = Page("first", 0.1, 0.5, 0.9);
        const json job = json::parse(
            controller.CreateImgJob(json{{"printerId", "Dummy"}, {"printImage", page}}.dump()));
        const std::string id = job.value("jobId", "");
        EXPECT_FALSE(id.empty());
        const json strings = {
            {"en_US",
             {{"printing", "Printing"}, {"canceling", "Canceling"}, {"cancel", "Cancel"}}}};
        controller.SetPrintSettings(json{
            {"jobId", id},
            {"localizedStrings", strings},
            {"totalPage", totalPage},
            {"copies", copies}}.dump());
        return id;
    }
    json Dialog(const std::string& id, bool lump = false) {
        return json::parse(
            controller.GetPrintDialogSettings(json{{"jobId", id}, {"isLumpCopies", lump}}.dump()));
    }
    // Hands one page over in a job of its own, as a host does: a job prints one page.
    json PrintPage(const std::string& path, int copies, bool first, bool last,
                   const std::string& jobName = "") {
        const json job = json::parse(
            controller.CreateImgJob(json{{"printerId", "Dummy"}, {"printImage", path}}.dump()));
        return json::parse(controller.ExecutePrint(json{
            {"jobId", job.value("jobId", "")},
            {"jobName", jobName},
            {"copies", copies},
            {"printImage", path},
            {"isFirstJob", first},
            {"isLastJob", last}}.dump()));
    }
    // A page image: a PNG of one colour with a unique name.
    std::string Page(const std::string& stem, double r, double g, double b) {
        const std::string path = pages / (Unique(stem) + ".png");
        WriteSolidPng(path, 60, 90, r, g, b);
        return path;
    }
    std::string Photo(const std::string& stem) {
        const std::string path = pages / (Unique(stem) + ".jpg");
        std::filesystem::copy_file(std::string(PLSDK_TEST_DATA) + "/photos/rocket.jpg", path);
        return path;
    }
    static std::string LastUsedFile() {
        for (const auto& entry : std::filesystem::recursive_directory_iterator(s_Base->Path()))
            if (entry.path().filename() == "printer_last_used.json") return entry.path().string();
        return "";
    }

    static std::unique_ptr<TempFolder> s_Base;
    CTavoController& controller = CTavoController::GetInstance();
    std::shared_ptr<PanelScript> script;
    TempFolder pages;
    PLPaper pelorA4;
};

std::unique_ptr<TempFolder> PLPrintPathTest::s_Base;

}  // namespace

TEST_F(PLPrintPathTest, TheWholeRoadEndsAsOneDocumentOnTheChosenQueue) {
    const std::string id = NewJob({{"size", 4}, {"copies", 1}}, {2, 1}, 2);
    int panelCopies = 0;
    script->choose = [&](PLPrintInfo& info) {
        panelCopies = info.copies;
        info.sides = kPLDuplexNoTumble;
    };
    const json reply = Dialog(id);
    ASSERT_TRUE(reply.contains("paperWidth")) << reply.dump();
    EXPECT_EQ(panelCopies, 1);
    EXPECT_EQ(script->panelOptions, std::vector<uint32_t>{0x117u});
    // The maker queue's A4 and its margins (hand-worked from the printer's hundredths of mm).
    EXPECT_NEAR(reply["paperWidth"].get<double>(), Hmm(21000), 1e-6);
    EXPECT_NEAR(reply["paperHeight"].get<double>(), Hmm(29700), 1e-6);
    EXPECT_NEAR(reply["marginTop"].get<double>(), Hmm(102), 1e-6);
    EXPECT_NEAR(reply["marginLeft"].get<double>(), Hmm(340), 1e-6);
    EXPECT_NEAR(reply["marginBottom"].get<double>(), Hmm(1168), 1e-6);
    EXPECT_NEAR(reply["marginRight"].get<double>(), Hmm(340), 1e-6);
    EXPECT_EQ(reply["dpi"], 600);
    EXPECT_EQ(reply["firstPageIndex"], 0);
    EXPECT_EQ(reply["lastPageIndex"], 2);
    EXPECT_EQ(reply["isOutOfRange"], false);
    EXPECT_EQ(reply.size(), 10u);

    const std::string jobName = Unique("Road Job ");
    const std::string photo = Photo("road");
    const json first = PrintPage(photo, 2, true, false, jobName);
    EXPECT_EQ(first["jobStatusId"], "2");
    EXPECT_EQ(first["totalPage"], "3");
    const std::string second = Page("road", 0.8, 0.1, 0.1);
    const json last = PrintPage(second, 1, false, true, "ignored");
    EXPECT_EQ(last["jobStatusId"], "2") << last.dump();

    std::string spooled;
    const auto attributes = WaitForJob(Env("PLSDK_PELOR_SPOOL"), jobName, spooled);
    ASSERT_FALSE(attributes.empty()) << jobName;
    EXPECT_EQ(attributes.at("IPP_JOB_NAME"), jobName);
    EXPECT_EQ(attributes.count("IPP_COPIES") ? attributes.at("IPP_COPIES") : "1", "1");
    EXPECT_EQ(attributes.at("IPP_SIDES"), "two-sided-long-edge");
    EXPECT_EQ(PdfPages(spooled), 3);
    EXPECT_EQ(PagesDrawn(spooled), (std::vector<bool>{true, true, true}));
    const auto [width, height] = PageSizeOf(spooled);
    EXPECT_NEAR(width, Hmm(21000), 0.01);
    EXPECT_NEAR(height, Hmm(29700), 0.01);

    const std::string lastUsed = LastUsedFile();
    ASSERT_FALSE(lastUsed.empty());
    EXPECT_EQ(json::parse(ReadBytes(lastUsed))["printerNameOfDriver"], "PelorA");
    PanelScript::Settle();
    EXPECT_EQ(script->sheetsShown, 1);
    EXPECT_EQ(script->sheetsEnded, 1);
}

TEST_F(PLPrintPathTest, AnEmptyJobNameNamesTheJobAfterTheFirstPage) {
    const std::string id = NewJob({{"size", 4}, {"copies", 1}}, {1}, 1);
    script->choose = [](PLPrintInfo& info) { info.copies = 2; };
    ASSERT_TRUE(Dialog(id).contains("paperWidth"));
    const std::string page = Page("named", 0.2, 0.7, 0.2);
    EXPECT_EQ(PrintPage(page, 1, true, true)["jobStatusId"], "2");
    std::string spooled;
    const std::string stem = std::filesystem::path(page).stem().string();
    const auto attributes = WaitForJob(Env("PLSDK_PELOR_SPOOL"), stem, spooled);
    ASSERT_FALSE(attributes.empty()) << stem;
    EXPECT_EQ(attributes.at("IPP_JOB_NAME"), stem);
    EXPECT_EQ(attributes.at("IPP_COPIES"), "2");
    EXPECT_EQ(attributes.at("IPP_SIDES"), "one-sided");
    EXPECT_EQ(PdfPages(spooled), 1);
}

TEST_F(PLPrintPathTest, CopiesListsLumpCopiesAndRangesGiveTheRangeAndTheProgress) {
    const PLPageRange all{true, 1, 1};
    const struct Case {
        std::vector<int> copies;
        bool lump;
        PLPageRange range;
        int panelCopies;
        int first, last, totalPage;
        bool outOfRange;
        std::vector<int> pageCopies;  // pages handed over, none of them the last
        std::vector<std::string> texts;
    } cases[] = {
        {{2, 1, 3}, true, all, 2, 0, 2, 3, false, {2, 1}, {"1 / 3", "2 / 3", "3 / 3"}},
        {{2, 1, 3}, false, all, 1, 0, 5, 6, false, {2, 1}, {"1 / 6", "3 / 6", "4 / 6"}},
        {{1, 1, 1, 1, 1, 1}, false, {false, 2, 9}, 1, 1, 5, 5, false, {1}, {"1 / 5", "2 / 5"}},
        {{1, 1, 1, 1, 1, 1}, false, {false, 7, 9}, 1, -1, -1, 0, true, {1}, {}},
        {{}, true, all, 1, 0, -1, 0, false, {}, {"1 / 0"}},
    };
    for (const Case& c : cases) {
        const std::string label = std::to_string(c.copies.size()) + (c.lump ? " lump " : " ") +
                                  std::to_string(c.range.first);
        script = InstallScriptedPanel();
        const std::string id = NewJob({{"size", 4}, {"copies", 1}}, c.copies, 1);
        int panelCopies = 0;
        script->choose = [&](PLPrintInfo& info) {
            panelCopies = info.copies;
            info.pageRange = c.range;
        };
        const json reply = Dialog(id, c.lump);
        EXPECT_EQ(panelCopies, c.panelCopies) << label;
        EXPECT_EQ(reply["firstPageIndex"], c.first) << label;
        EXPECT_EQ(reply["lastPageIndex"], c.last) << label;
        EXPECT_EQ(reply["isOutOfRange"], c.outOfRange) << label;
        bool firstPage = true;
        for (const int copies : c.pageCopies) {
            const json page = PrintPage(Page("table", 0, 0, 0), copies, firstPage, false);
            firstPage = false;
            EXPECT_EQ(page["jobStatusId"], "2") << label;
            EXPECT_EQ(page["totalPage"], std::to_string(c.totalPage)) << label;
        }
        PanelScript::Settle();
        EXPECT_EQ(script->pageTexts, c.texts) << label;
        EXPECT_EQ(script->sheetsShown, c.outOfRange ? 0 : 1) << label;
    }
}

TEST_F(PLPrintPathTest, PaperSizeZeroTakesTheFirstPaperAndAnUnsetSizeTriesLThenA4) {
    PLCupsPrinting cups;
    const std::vector<PLPaper> papers = cups.GetPapers("PelorA").value();
    ASSERT_FALSE(papers.empty());
    // Code 14 is 89 x 127 mm; the queue may lack it, then A4 (code 4) follows.
    PLPaper unsetExpected = pelorA4;
    for (const PLPaper& paper : papers) {
        if (std::abs(paper.width - Hmm(8900)) < 0.01 &&
            std::abs(paper.height - Hmm(12700)) < 0.01) {
            unsetExpected = paper;
            break;
        }
    }
    const struct {
        int size;
        PLPaper expected;
    } cases[] = {{-1, unsetExpected}, {0, papers.front()}, {4, pelorA4}};
    // An unset size pushes nothing, so the unset case comes first, on the state of a fresh
    // print path.
    for (const auto& c : cases) {
        const std::string id = NewJob({{"size", c.size}}, {1}, 1);
        const json reply = Dialog(id);
        EXPECT_NEAR(reply["paperWidth"].get<double>(), c.expected.width, 1e-6) << c.size;
        EXPECT_NEAR(reply["paperHeight"].get<double>(), c.expected.height, 1e-6) << c.size;
    }
}

TEST_F(PLPrintPathTest, CancelAfterTheFirstPageRefusesTheRestAndTheNextRunWorks) {
    const std::string id = NewJob({{"size", 4}, {"copies", 1}}, {1, 1, 1}, 3);
    ASSERT_TRUE(Dialog(id).contains("paperWidth"));
    const std::string jobName = Unique("Cancel Job ");
    EXPECT_EQ(PrintPage(Page("c", 0, 0, 1), 1, true, false, jobName)["jobStatusId"], "2");
    script->PressCancel();
    const std::string flag = s_Base->Path() + "/cancel.flag";
    ASSERT_TRUE(std::filesystem::exists(flag));
    EXPECT_EQ(std::filesystem::file_size(flag), 0u);
    PanelScript::Settle();
    EXPECT_EQ(script->messages, (std::vector<std::string>{"Printing", "Canceling"}));
    EXPECT_EQ(PrintPage(Page("c", 0, 0, 1), 1, false, false, jobName)["jobStatusId"], "5");
    EXPECT_EQ(PrintPage(Page("c", 0, 0, 1), 1, false, true, jobName)["jobStatusId"], "5");
    PanelScript::Settle();
    EXPECT_EQ(script->sheetsEnded, 1);

    const std::string next = NewJob({{"size", 4}, {"copies", 1}}, {1}, 1);
    ASSERT_TRUE(Dialog(next).contains("paperWidth"));
    const std::string nextName = Unique("After Cancel ");
    EXPECT_EQ(PrintPage(Page("n", 1, 0, 0), 1, true, true, nextName)["jobStatusId"], "2");
    std::string spooled;
    ASSERT_FALSE(WaitForJob(Env("PLSDK_PELOR_SPOOL"), nextName, spooled).empty());
    EXPECT_FALSE(Spooled(Env("PLSDK_PELOR_SPOOL"), jobName, 0));
}

TEST_F(PLPrintPathTest, AQueueOfAnotherMakerIsRefusedBeforeAnythingIsSpooled) {
    // The run's log goes to a file of this test's own, to find the refusal's line in.
    const std::string logName = Unique("OtherMaker");
    ASSERT_TRUE(pelor::sdk::rendering::util::CLogger::GetInstance().Create(
        "Logger", pelor::sdk::rendering::util::CLogger::LOG_LEVEL_ERROR, 2, logName.c_str()));

    const PLPrinterInfo acme = Queue("Acme");
    const PLPaper acmeA4 = Paper("Acme", "iso_a4_210x297mm");
    // A printer remembered earlier.
    const std::string id0 = NewJob({{"size", 4}, {"copies", 1}}, {1}, 1);
    ASSERT_TRUE(Dialog(id0).contains("paperWidth"));
    ASSERT_FALSE(LastUsedFile().empty());

    const std::string id = NewJob({{"size", 4}, {"copies", 1}}, {1, 1}, 2);
    script->choose = [&](PLPrintInfo& info) {
        info.printer = acme;
        info.paper = acmeA4;
    };
    ASSERT_TRUE(Dialog(id).contains("paperWidth"));
    // Accepting the panel on another maker's queue forgets the remembered printer.
    EXPECT_EQ(LastUsedFile(), "");
    const std::string jobName = Unique("Other Maker ");
    EXPECT_EQ(PrintPage(Photo("o"), 1, true, false, jobName)["jobStatusId"], "2");
    PanelScript::Settle();
    const int sheetsEnded = script->sheetsEnded;
    const json last = PrintPage(Page("o", 0, 0, 0), 1, false, true, jobName);
    ASSERT_TRUE(last.is_object());
    EXPECT_EQ(last["result"], "false") << last.dump();
    EXPECT_EQ(last.value("code", 0), 2019) << last.dump();
    EXPECT_EQ(last.value("message", ""), "Not support printer error") << last.dump();
    PanelScript::Settle();
    EXPECT_EQ(script->sheetsEnded, sheetsEnded + 1);
    // The run is over: a further page has no panel behind it.
    EXPECT_EQ(PrintPage(Page("o", 0, 0, 0), 1, false, true, jobName)["jobStatusId"], "5");

    // No job reached the queue, and the log names it.
    EXPECT_FALSE(Spooled(Env("PLSDK_ACME_SPOOL"), jobName, 1000));
    std::string log;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(s_Base->Path()))
        if (entry.path().filename().string().starts_with(logName)) log += ReadBytes(entry.path());
    EXPECT_NE(log.find("Acme"), std::string::npos) << log;
    EXPECT_EQ(LastUsedFile(), "");
}

TEST_F(PLPrintPathTest, FailuresAreReportedAndNothingUnconfirmedIsPrinted) {
    // Pages without a dialog, and after a cancelled one.
    const std::string id = NewJob({{"size", 4}, {"copies", 1}}, {1}, 1);
    EXPECT_EQ(PrintPage(Page("f", 0, 0, 0), 1, true, true)["jobStatusId"], "5");
    script->accept = false;
    EXPECT_EQ(Dialog(id)["jobStatusId"], "5");
    EXPECT_EQ(PrintPage(Page("f", 0, 0, 0), 1, true, true)["jobStatusId"], "5");
    script->accept = true;

    // An unreadable page image on a maker queue: nothing is submitted.
    const std::string broken = pages / (Unique("broken") + ".jpg");
    std::ofstream(broken) << "not an image";
    ASSERT_TRUE(Dialog(id).contains("paperWidth"));
    const std::string brokenName = Unique("Broken Page ");
    json reply = PrintPage(broken, 1, true, true, brokenName);
    EXPECT_EQ(reply["code"], 2008) << reply.dump();
    EXPECT_EQ(reply["result"], "false");
    // A finished (failed) run takes no more pages.
    EXPECT_EQ(PrintPage(Page("f", 0, 0, 0), 1, true, true)["jobStatusId"], "5");

    // A queue that refuses jobs.
    ASSERT_EQ(system("cupsreject PelorB"), 0);
    const PLPrinterInfo pelorB = Queue("PelorB");
    script->choose = [&](PLPrintInfo& info) { info.printer = pelorB; };
    ASSERT_TRUE(Dialog(id).contains("paperWidth"));
    reply = PrintPage(Page("f", 0, 0, 0), 1, true, true, Unique("Refused "));
    EXPECT_EQ(system("cupsaccept PelorB"), 0);
    EXPECT_EQ(reply["code"], 2008) << reply.dump();

    // A panel that leaves no printer.
    script->choose = [](PLPrintInfo& info) { info.printer.reset(); };
    reply = Dialog(id);
    EXPECT_EQ(reply["code"], 2004) << reply.dump();

    // The dialog on the main thread would wait for itself.
    script->choose = nullptr;
    PLMainQueue::RunSync([&] { reply = Dialog(id); });
    EXPECT_EQ(reply["code"], 2008) << reply.dump();
    EXPECT_FALSE(Spooled(Env("PLSDK_PELOR_SPOOL"), brokenName, 500));
}
