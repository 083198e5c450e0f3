// The printer and paper selection of the print path's singleton, on fake printer and paper
// lists.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "FakePrintService.h"
#include "support/TempFolder.h"
#include "util/CAtomicFile.h"
#include "wrapper/print/PLPrintInfo.h"
#include "wrapper/print/PLPrinter.h"
#include "wrapper/print/PLPrinterUtility.h"

using namespace pelor::sdk::rendering::OCWrapper;

namespace {

// Printer() and Info() hand out process-wide singletons, so what one case leaves behind is still
// there for the next. That is why the tests reset or seed the fields they check before each call.
// Data runs one way through most tests: a fake list and the print info go in, a Printer() method
// runs, and the outcome is read back from Info().
PLPrinter& Printer() {
    return PLPrinter::GetInstance();
}
PLPrintInfo& Info() {
    return PLPrintInfo::SharedPrintInfo();
}

// The two Pelor queues share one device address on purpose: only the identifier and the
// make-and-model tell them apart. None of these constants is flagged as default; a case that needs
// a default wraps one in AsDefault.
const PLPrinterInfo kAcme{"Acme", "Acme Photo 1", "ipp://localhost:631/acme", false};
const PLPrinterInfo kPelorA{"PelorA", "Pelor PX-Test A", "ipp://localhost:631/pelor", false};
const PLPrinterInfo kPelorB{"PelorB", "Pelor PX-Test B", "ipp://localhost:631/pelor", false};
const PLPrinterInfo kOther{"Other", "Other Laser", "usb://Other/Laser", false};
// What the print info holds before a choice that must leave it alone.
const PLPrinterInfo kBefore{"Before", "Before", "file:///dev/null", false};

// Takes the printer by value, so the shared constant stays unflagged for the other cases.
PLPrinterInfo AsDefault(PLPrinterInfo printer) {
    printer.isDefault = true;
    return printer;
}

// Millimetres to points, worked by hand: 72 points to the inch of 25.4 mm.
double Mm(double millimetres) {
    return millimetres * 72.0 / 25.4;
}

}  // namespace

// The match is a plain substring search that ignores case: "xpelorx" counts although no word
// boundary surrounds the name, while "Pel or" does not, because the letters must be adjacent.
TEST(PLPrinterUtilityTest, MakerPrinterIsAnyCaseOfPelorAnywhereInTheMakeAndModel) {
    const struct {
        const char* makeAndModel;
        bool maker;
    } cases[] = {
        {"Pelor PX-Test A", true},
        {"PELOR", true},
        {"the pElOr photo", true},
        {"xpelorx", true},
        {"Acme Photo 1", false},
        {"Pel or", false},
        {"", false},
        {"Printer - IPP", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(PLPrinterUtility::IsPelorPrinter(PLPrinterInfo{"Q", c.makeAndModel, "", false}),
                  c.maker)
            << c.makeAndModel;
    }
}

// The order of choice is: the flagged default if it is a maker printer, else the first maker
// printer in list order, else the default itself. A flagged default is a precondition for all of
// this: {Acme, PelorA} without a flag answers false, even though PelorA would qualify. With two
// flags the later entry wins, so {Other, Acme} gives Acme.
TEST(PLPrinterSelectionTest, SetPelorPrinterPicksTheDefaultOrTheFirstMakerPrinter) {
    const struct {
        const char* name;
        std::optional<std::vector<PLPrinterInfo>> printers;
        bool answer;
        PLPrinterInfo current;
    } cases[] = {
        {"default is a maker printer", std::vector{kAcme, kPelorA, AsDefault(kPelorB)}, true,
         AsDefault(kPelorB)},
        {"default is no maker printer, maker printers exist",
         std::vector{AsDefault(kAcme), kOther, kPelorA, kPelorB}, true, kPelorA},
        {"no maker printer", std::vector{kOther, AsDefault(kAcme)}, true, AsDefault(kAcme)},
        {"the last flagged default counts", std::vector{AsDefault(kOther), AsDefault(kAcme)}, true,
         AsDefault(kAcme)},
        {"no default, maker printers exist", std::vector{kAcme, kPelorA}, false, kBefore},
        {"empty list", std::vector<PLPrinterInfo>{}, false, kBefore},
        {"list unavailable", std::nullopt, false, kBefore},
    };
    for (const auto& c : cases) {
        // nullopt stands for a list that could not be had, an empty vector for a list without
        // printers. Both must answer false and leave the print info untouched.
        FakePrintService::Install().printers = c.printers;
        // Seeding the same printer in each round also keeps a successful case from passing on a
        // result left over from the round before.
        Info().printer = kBefore;
        EXPECT_EQ(Printer().SetPelorPrinter(), c.answer) << c.name;
        // Stops the test before the next line would dereference an empty optional.
        ASSERT_TRUE(Info().printer.has_value()) << c.name;
        EXPECT_EQ(*Info().printer, c.current) << c.name;
    }
}

// A remembered printer is restored only if one listed printer equals it in identifier,
// make-and-model and device address together. Any mismatch or unusable file leads to the same
// choice SetPelorPrinter makes, so SetPrinter still answers true in every row; only the resulting
// printer tells restoring from falling back.
TEST(PLPrinterSelectionTest, SetPrinterRestoresOnlyAPrinterMatchingAllThreeTexts) {
    TempFolder folder;
    const std::string path = folder / "settings/printer/printer_last_used.json";
    // Builds the file text with the same three member names that SaveCurrentPrinter writes, so the
    // reader is tested on the real format.
    auto remembered = [](const std::string& name, const std::string& model,
                         const std::string& port) {
        return nlohmann::json{
            {"printerNameOfDriver", name}, {"printerModelName", model}, {"portName", port}}
            .dump();
    };
    // The fallback (default Acme is no maker printer) gives PelorA, so restoring PelorB shows.
    const struct {
        const char* name;
        // An empty string is not the same as nothing: it writes a file of zero bytes, which must
        // be treated as unreadable JSON.
        std::optional<std::string> file;  // nothing: no file
        PLPrinterInfo current;
    } cases[] = {
        {"all three match", remembered("PelorB", kPelorB.makeAndModel, kPelorB.deviceURI), kPelorB},
        {"identifier differs", remembered("PelorC", kPelorB.makeAndModel, kPelorB.deviceURI),
         kPelorA},
        {"make-and-model differs", remembered("PelorB", "Pelor PX-Test C", kPelorB.deviceURI),
         kPelorA},
        {"device address differs",
         remembered("PelorB", kPelorB.makeAndModel, "ipp://localhost:632/pelor"), kPelorA},
        {"file missing", std::nullopt, kPelorA},
        {"file empty", std::string(), kPelorA},
        {"not JSON", std::string("{\"printerNameOfDriver\": \"PelorB\""), kPelorA},
        {"a JSON array", std::string("[\"PelorB\"]"), kPelorA},
        {"a member missing",
         nlohmann::json{{"printerNameOfDriver", "PelorB"}, {"printerModelName", "x"}}.dump(),
         kPelorA},
        {"a member not a text",
         nlohmann::json{{"printerNameOfDriver", "PelorB"},
                        {"printerModelName", kPelorB.makeAndModel},
                        {"portName", 5}}
             .dump(),
         kPelorA},
    };
    for (const auto& c : cases) {
        // PelorA has to stand before PelorB, because the fallback takes the first maker printer.
        // Swapped, the fallback would give PelorB and a broken restore would go unnoticed.
        FakePrintService::Install().printers = std::vector{kPelorA, kPelorB, AsDefault(kAcme)};
        Info().printer.reset();
        // All rows share one path. Without this removal the "file missing" row would read the file
        // of the row before it. Removing a path that does not exist is no error, so the first
        // round passes too.
        std::filesystem::remove(path);
        if (c.file) {
            std::filesystem::create_directories(std::filesystem::path(path).parent_path());
            WriteBytes(path, *c.file);
        }
        Printer().SetLastUsedPrinterFilePath(path);
        EXPECT_TRUE(Printer().SetPrinter()) << c.name;
        ASSERT_TRUE(Info().printer.has_value()) << c.name;
        EXPECT_EQ(*Info().printer, c.current) << c.name;
    }
}

// Covers the two inputs a restore needs, the file path and the printer list, each missing in turn.
// Without a path the fallback still works: the default Acme is no maker printer, so PelorB is
// taken. Without a list there is nothing to choose from, and the answer is false.
TEST(PLPrinterSelectionTest, SetPrinterWithoutPathOrListFallsBackToTheMakerChoice) {
    FakePrintService& service = FakePrintService::Install();
    service.printers = std::vector{AsDefault(kAcme), kPelorB};
    Info().printer.reset();
    EXPECT_TRUE(Printer().SetPrinter());  // no last-used-printer file path pushed
    EXPECT_EQ(Info().printer, kPelorB);

    TempFolder folder;
    const std::string path = folder / "printer_last_used.json";
    // The file names PelorB correctly, so the failure below can only come from the missing list.
    WriteBytes(path, nlohmann::json{{"printerNameOfDriver", "PelorB"},
                                    {"printerModelName", kPelorB.makeAndModel},
                                    {"portName", kPelorB.deviceURI}}
                         .dump());
    Printer().SetLastUsedPrinterFilePath(path);
    // The service is held by reference, so this changes the fake already installed; no second
    // Install is needed.
    service.printers = std::nullopt;
    Info().printer = kBefore;
    EXPECT_FALSE(Printer().SetPrinter());
    EXPECT_EQ(Info().printer, kBefore);
}

// A printer passed in directly is taken as it is, maker or not, and this test sets up no list to
// look it up in. The one condition shown is a non-empty identifier: a maker model and the default
// flag do not make up for its absence, and the refused printer does not displace the earlier one.
TEST(PLPrinterSelectionTest, SetPrinterWithAGivenPrinterNeedsAnIdentifier) {
    EXPECT_TRUE(Printer().SetPrinter(kAcme));
    EXPECT_EQ(Info().printer, kAcme);
    EXPECT_FALSE(Printer().SetPrinter(PLPrinterInfo{"", "Pelor X", "ipp://x", true}));
    EXPECT_EQ(Info().printer, kAcme);
}

// Codes 2 and 3 give the same sides, 4 gives tumble, and the others tried, including the negative
// and the too large one, end as no duplex instead of being refused.
TEST(PLPrinterSelectionTest, DuplexModeMapsToThePlatformSides) {
    const struct {
        int duplexMode;
        PLDuplexMode sides;
    } cases[] = {{-1, kPLDuplexNone},    {0, kPLDuplexNone},     {1, kPLDuplexNone},
                 {2, kPLDuplexNoTumble}, {3, kPLDuplexNoTumble}, {4, kPLDuplexTumble},
                 {5, kPLDuplexNone}};
    for (const auto& c : cases) {
        // The starting value must differ from the expected one, or a call that does nothing would
        // pass. It is tumble, except where tumble is expected; there it becomes no-tumble.
        Info().sides = kPLDuplexTumble;
        if (c.sides == kPLDuplexTumble) Info().sides = kPLDuplexNoTumble;
        // Two steps in this order: the first call takes the code, the second has no argument and
        // carries the held code over into the print info.
        Printer().SetDuplexMode(c.duplexMode);
        Printer().SetPrinterDuplexMode();
        EXPECT_EQ(Info().sides, c.sides) << c.duplexMode;
    }
}

namespace {

// Papers of 4 x 6 in (288 x 432 pt, hand-worked) with and without margins, among others.
PLPaper Photo(const char* name, bool margins, double widthOffset = 0, double heightOffset = 0) {
    // One value serves all four margins: 9.6 points, or 0 for a borderless paper. The offsets move
    // only the size, so a case can shift the paper just inside or outside the match tolerance.
    const double m = margins ? 9.6 : 0;
    return PLPaper{name, 288 + widthOffset, 432 + heightOffset, m, m, m, m};
}
// In points this is about 595.28 x 841.89. The rotated paper below has the same two numbers
// swapped, to show that width and height are compared in their order.
const PLPaper kA4{"iso_a4_210x297mm", Mm(210), Mm(297), 33.1, 9.6, 9.6, 2.9};
const PLPaper kA4Rotated{"a4-rotated", Mm(297), Mm(210), 0, 0, 0, 0};

}  // namespace

// Size decides first, margins second. Borderless 1 asks for a paper with margins and 2 for one
// without; the first such match wins. If the size exists only in the other kind, the last size
// match is taken instead: onlyMargins with 2 gives photo-margins-2, not photo-margins-1. Values 0
// and 3 express no wish and take the first size match. The tolerance lies between 0.00005 and
// 0.0003 points, and a turned paper, 432 x 288, does not match.
TEST(PLPrinterSelectionTest, PaperSizeCodeSelectsTheMatchingPaperAsBorderlessAsks) {
    const std::vector<PLPaper> mixed = {
        kA4, Photo("photo-margins-1", true), Photo("photo-borderless-1", false),
        Photo("photo-margins-2", true), Photo("photo-borderless-2", false)};
    const std::vector<PLPaper> borderlessFirst = {Photo("photo-borderless-1", false),
                                                  Photo("photo-margins-1", true)};
    const std::vector<PLPaper> onlyMargins = {Photo("photo-margins-1", true), kA4,
                                              Photo("photo-margins-2", true)};
    const std::vector<PLPaper> onlyBorderless = {Photo("photo-borderless-1", false),
                                                 Photo("photo-borderless-2", false), kA4};
    const struct {
        const char* name;
        std::vector<PLPaper> papers;
        int borderless;
        bool answer;
        const char* selected;  // null: no paper selected
    } cases[] = {
        {"with margins wanted", mixed, 1, true, "photo-margins-1"},
        {"without margins wanted", mixed, 2, true, "photo-borderless-1"},
        {"no preference takes the first match", borderlessFirst, 0, true, "photo-borderless-1"},
        {"no preference, other value", mixed, 3, true, "photo-margins-1"},
        {"without margins wanted, only with margins: the latest", onlyMargins, 2, true,
         "photo-margins-2"},
        {"with margins wanted, only without margins: the latest", onlyBorderless, 1, true,
         "photo-borderless-2"},
        {"no such size", {kA4, kA4Rotated}, 1, false, nullptr},
        {"turned paper is another size", {Photo("turned", true, 144, -144)}, 0, false, nullptr},
        {"just inside the tolerance, wider", {Photo("wide", true, 0.00005, 0)}, 0, true, "wide"},
        {"just inside the tolerance, narrower",
         {Photo("narrow", true, -0.00005, -0.00005)},
         0,
         true,
         "narrow"},
        {"just outside the tolerance, wider", {Photo("wide", true, 0.0003, 0)}, 0, false, nullptr},
        {"just outside the tolerance, shorter",
         {Photo("short", true, 0, -0.0003)},
         0,
         false,
         nullptr},
    };
    for (const auto& c : cases) {
        FakePrintService& service = FakePrintService::Install();
        service.papers["PelorA"] = c.papers;
        Info().printer = kPelorA;
        Info().paper = PLPaper{"before", 1, 1};
        // The wish must be set before the paper size, since the selection on the next line already
        // depends on it.
        Printer().SetBorderless(c.borderless);
        // Code 9 is 101.6 x 152.4 mm, which is 4 x 6 inches and so 288 x 432 points, the size
        // Photo builds.
        EXPECT_EQ(Printer().SetPrinterPaperSize(9), c.answer) << c.name;
        if (c.selected) {
            EXPECT_EQ(Info().paper.name, c.selected) << c.name;
        } else {
            // The target size stays in the print info, with no paper of the printer behind it.
            EXPECT_EQ(Info().paper.name, "") << c.name;
            // Compared with a small tolerance because the target comes from a conversion of
            // millimetres to points, which floating point need not hit exactly.
            EXPECT_NEAR(Info().paper.width, 288, 1e-9) << c.name;
            EXPECT_NEAR(Info().paper.height, 432, 1e-9) << c.name;
        }
    }
}

// The codes sit right beside the valid ones: 0 below the first, 81 in a gap, 86 after 85, and
// 100000 and 100004 around 100001 to 100003. Unlike a known size the printer lacks, an unknown
// code leaves the paper as it was.
TEST(PLPrinterSelectionTest, PaperSizeCodesOutsideTheTablesAreRefused) {
    for (int code : {-1, 0, 81, 86, 99999, 100000, 100004}) {
        FakePrintService& service = FakePrintService::Install();
        service.papers["PelorA"] = {kA4};
        Info().printer = kPelorA;
        Info().paper = PLPaper{"before", 1, 1};
        EXPECT_FALSE(Printer().SetPrinterPaperSize(code)) << code;
        EXPECT_EQ(Info().paper.name, "before") << code;
        // The code has to be checked before the printer is asked: a refused code must not cost a
        // request for its papers.
        EXPECT_EQ(service.paperRequests, 0) << code;
    }
}

// Includes the edges of each accepted range, 1 and 80, 82 and 85, 100001 and 100003, so a table
// shifted by one row would be noticed. Together with the refused codes above, this pins down both
// sides of each edge.
TEST(PLPrinterSelectionTest, PaperSizeCodesReachTheirTableRows) {
    const struct {
        int code;
        double widthMm;
        double heightMm;
    } cases[] = {{1, 215.9, 279.4},     {4, 210, 297},        {9, 101.6, 152.4},
                 {80, 304.8, 304.8},    {82, 89, 89},         {85, 64, 182},
                 {100001, 130, 224.83}, {100002, 151.2, 320}, {100003, 131, 302.1}};
    for (const auto& c : cases) {
        FakePrintService& service = FakePrintService::Install();
        // The wanted paper comes second, so simply taking the first paper fails. For code 4 the
        // first paper is even the same sheet turned. Only one paper fits each code, so the
        // borderless wish cannot affect the result.
        service.papers["PelorA"] = {kA4Rotated, PLPaper{"wanted", Mm(c.widthMm), Mm(c.heightMm)}};
        Info().printer = kPelorA;
        EXPECT_TRUE(Printer().SetPrinterPaperSize(c.code)) << c.code;
        EXPECT_EQ(Info().paper.name, "wanted") << c.code;
    }
}

// Code 4 is a valid size, so both refusals come from the printer side: first no printer at all,
// then a printer whose papers cannot be had.
TEST(PLPrinterSelectionTest, PaperSizeNeedsAPrinterAndItsPapers) {
    FakePrintService::Install();
    Info().printer.reset();
    EXPECT_FALSE(Printer().SetPrinterPaperSize(4));
    Info().printer = kPelorA;  // the fake has no papers for it
    EXPECT_FALSE(Printer().SetPrinterPaperSize(4));
}

TEST(PLPrinterSelectionTest, FirstPaperOrientationAndCopies) {
    FakePrintService& service = FakePrintService::Install();
    service.papers["PelorA"] = {kA4Rotated, kA4};
    // Relies on the print info starting this test without a printer; nothing above resets it.
    EXPECT_FALSE(Printer().SelectPrinterFirstPaper());  // no printer
    Info().printer = kPelorA;
    EXPECT_TRUE(Printer().SelectPrinterFirstPaper());
    // First means first in the printer's list, whatever its size or orientation; the turned A4 is
    // taken although the upright one follows.
    EXPECT_EQ(Info().paper, kA4Rotated);
    // The printer stays known but its list is now empty, and that must fail rather than read a
    // first element that is not there.
    service.papers["PelorA"].clear();
    EXPECT_FALSE(Printer().SelectPrinterFirstPaper());

    // Starts from landscape because the call takes no argument and sets portrait; from portrait
    // its effect would not show.
    Info().orientation = PLOrientation::Landscape;
    Printer().SetPaperOrientaion();
    EXPECT_EQ(Info().orientation, PLOrientation::Portrait);
    Printer().SetPrinterCopies(7);
    EXPECT_EQ(Info().copies, 7);
}

// The paper is stored even when the answer is that there is no printer, so callers must not read
// that error as "nothing changed". With a printer set, a width of 0 is enough to make the paper
// invalid.
TEST(PLPrinterSelectionTest, SetPrinterPaperValidatesAgainstTheCurrentPrinter) {
    Info().printer.reset();
    EXPECT_EQ(Printer().SetPrinterPaper(kA4), kPLPrintNoPrinter);
    EXPECT_EQ(Info().paper, kA4);
    Info().printer = kAcme;
    EXPECT_EQ(Printer().SetPrinterPaper(kA4), kPLPrintNoError);
    EXPECT_EQ(Printer().SetPrinterPaper(PLPaper{"none", 0, 100}), kPLPrintInvalidPaper);
}

// Two limits apply, and passing either is enough: one for the shorter side between 420.02 and
// 420.04 mm, one for the longer side between 594.02 and 594.04 mm. So 594.04 x 100 is large by its
// long side alone and 420.04 x 594.02 by its short side alone, while 420.02 x 594.02 passes
// neither. Swapping width and height changes nothing.
TEST(PLPrinterSelectionTest, LargeFormatAtBothLimits) {
    const struct {
        double widthMm;
        double heightMm;
        bool large;
    } cases[] = {
        {297, 420, false},      {420.04, 594.04, true}, {594.02, 100, false},
        {594.04, 100, true},    {100, 594.04, true},    {420.02, 594.02, false},
        {420.04, 594.02, true}, {594.02, 420.04, true}, {1000, 1000, true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(PLPrinter::IsLargeFormat(Mm(c.widthMm), Mm(c.heightMm)), c.large)
            << c.widthMm << " x " << c.heightMm;
    }
}

// Saving has two outcomes: a maker printer is written, any other removes the file, so that a later
// SetPrinter finds nothing to restore and goes back to the maker choice. The default flag is not
// among the stored members.
TEST(PLPrinterSelectionTest, SaveCurrentPrinterWritesAMakerPrinterAndDeletesForOthers) {
    TempFolder folder;
    const std::string path = folder / "base/settings/printer/printer_last_used.json";
    Printer().SetLastUsedPrinterFilePath(path);

    Info().printer = kPelorB;
    Printer().SaveCurrentPrinter();  // the folders do not exist yet
    const nlohmann::json written = nlohmann::json::parse(ReadBytes(path));
    EXPECT_EQ(written, (nlohmann::json{{"printerNameOfDriver", "PelorB"},
                                       {"printerModelName", "Pelor PX-Test B"},
                                       {"portName", "ipp://localhost:631/pelor"}}));
    // This byte comparison works because the JSON library keeps object members sorted by name, so
    // parsing and dumping again gives the same order, and dump() without an indent adds no
    // whitespace.
    EXPECT_EQ(ReadBytes(path), written.dump());  // compact

    Info().printer = kPelorA;  // replaced, with nothing left beside it
    Printer().SaveCurrentPrinter();
    EXPECT_EQ(nlohmann::json::parse(ReadBytes(path)).at("printerNameOfDriver"), "PelorA");
    EXPECT_EQ(std::distance(
                  std::filesystem::directory_iterator(std::filesystem::path(path).parent_path()),
                  std::filesystem::directory_iterator{}),
              1);

    // What was saved is restored.
    FakePrintService::Install().printers = std::vector{AsDefault(kAcme), kPelorB, kPelorA};
    // PelorB stands before PelorA in the list, so the fallback would give PelorB. Getting PelorA
    // shows that the choice came from the file.
    Info().printer.reset();
    EXPECT_TRUE(Printer().SetPrinter());
    EXPECT_EQ(Info().printer, kPelorA);

    Info().printer = kAcme;
    Printer().SaveCurrentPrinter();
    EXPECT_FALSE(std::filesystem::exists(path));
    Printer().SaveCurrentPrinter();  // nothing to delete: no harm
    EXPECT_FALSE(std::filesystem::exists(path));
}

TEST(PLPrinterSelectionTest, AWriterKilledMidWriteLeavesTheOldOrTheNewChoice) {
    TempFolder folder;
    const std::string path = folder / "printer_last_used.json";
    Printer().SetLastUsedPrinterFilePath(path);
    Info().printer = kPelorA;
    // Puts a whole file in place before the first round, so the check holds even if a child is
    // killed before it has written anything.
    Printer().SaveCurrentPrinter();
    // A child process saves two printers in turn as fast as it can and is killed at moments
    // spread over its writes; whatever the moment, the file holds one whole choice.
    for (int round = 0; round < 40; ++round) {
        // The child starts with a copy of the parent's memory, including the file path and the
        // print info, so it can save at once. Its changes to the print info do not reach the
        // parent; only the file is shared.
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // Only a process kill is tested: the disk flush would merely slow the writes.
            pelor::sdk::rendering::util::CAtomicFile::ReplaceFlushForTesting([](int) { return 0; });
            // The loop has no exit, so the child never returns into the test framework and ends
            // only by the signal.
            for (unsigned i = 0;; ++i) {
                Info().printer = i % 2 == 0 ? kPelorB : kPelorA;
                Printer().SaveCurrentPrinter();
            }
        }
        // The waits grow from 500 microseconds in round 0 to 5843 in round 39. The odd step keeps
        // the kills from falling at the same point of the write cycle each time.
        std::this_thread::sleep_for(std::chrono::microseconds(500 + 137 * round));
        // SIGKILL cannot be caught, so the child gets no chance to finish or tidy up a write.
        kill(child, SIGKILL);
        int status = 0;
        // Reading must wait until the child is gone, or it could still be replacing the file. The
        // call also collects the ended process.
        ASSERT_EQ(waitpid(child, &status, 0), child);
        const std::string text = ReadBytes(path);
        // With exceptions turned off, broken text gives a discarded value that is no object, so
        // the assertion below can report the round and the text left behind.
        const nlohmann::json saved = nlohmann::json::parse(text, nullptr, false);
        ASSERT_TRUE(saved.is_object()) << "round " << round << " left \"" << text << "\"";
        const std::string name = saved.value("printerNameOfDriver", "");
        EXPECT_TRUE(name == "PelorA" || name == "PelorB") << name;
    }
}

// The text "kept" is no valid choice, so finding it again proves that the file was neither
// rewritten nor deleted. The two halves remove one precondition each: first the printer, then the
// path.
TEST(PLPrinterSelectionTest, SaveCurrentPrinterDoesNothingWithoutPathOrPrinter) {
    TempFolder folder;
    const std::string path = folder / "printer_last_used.json";
    WriteBytes(path, "kept");
    Printer().SetLastUsedPrinterFilePath(path);
    Info().printer.reset();
    Printer().SaveCurrentPrinter();
    EXPECT_EQ(ReadBytes(path), "kept");

    Printer().SetLastUsedPrinterFilePath("");
    Info().printer = kAcme;  // would delete, had it a path
    Printer().SaveCurrentPrinter();
    EXPECT_EQ(ReadBytes(path), "kept");
}

// Saving is best effort: a caller gets neither an exception nor a result to check, and a failed
// save must leave what stands in the way untouched.
TEST(PLPrinterSelectionTest, SaveCurrentPrinterFailuresAreNotReported) {
    TempFolder folder;
    WriteBytes(folder / "file", "x");
    // The folder cannot be made: a file stands where it would go.
    Printer().SetLastUsedPrinterFilePath(folder / "file/printer/printer_last_used.json");
    Info().printer = kPelorA;
    EXPECT_NO_THROW(Printer().SaveCurrentPrinter());
    EXPECT_EQ(ReadBytes(folder / "file"), "x");
    // Texts that are no UTF-8 are still written.
    const std::string path = folder / "printer_last_used.json";
    Printer().SetLastUsedPrinterFilePath(path);
    // The bytes ff and fe cannot occur in UTF-8, and the JSON library's default dump throws on
    // such text, so the save has to deal with them itself. The test asks only for a parsable
    // object, not for what becomes of the two texts.
    Info().printer = PLPrinterInfo{"P\xff", "Pelor \xfe", "ipp://x", false};
    EXPECT_NO_THROW(Printer().SaveCurrentPrinter());
    EXPECT_TRUE(nlohmann::json::parse(ReadBytes(path)).is_object());
}
