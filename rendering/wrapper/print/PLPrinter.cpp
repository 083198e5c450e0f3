// The print path's singleton: pushed settings, printer and paper selection, dialog and pages.
#include "wrapper/print/PLPrinter.h"

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>

#include "util/CAtomicFile.h"
#include "util/CLogger.h"
#include "wrapper/print/PLPrintSettingPanel.h"
#include "wrapper/print/PLPrinterUtility.h"

namespace pelor::sdk::rendering::OCWrapper {

namespace {

// Paper sizes by paper size code, width and height in hundredths of a millimetre; rows 0 and
// 81 are no paper.
constexpr int32_t glb_PaperOutwardSizeTbl[86][2] = {
    {-1, -1},         {21590, 27940},   {21590, 35560},   {14800, 21000},   {21000, 29700},
    {29700, 42000},   {32900, 48300},   {18200, 25700},   {25700, 36400},   {10160, 15240},
    {12700, 17780},   {20320, 25400},   {25400, 30480},   {35560, 43180},   {8900, 12700},
    {12700, 17800},   {10000, 14800},   {5400, 8600},     {5500, 9100},     {10160, 18062},
    {10477, 24130},   {11000, 22000},   {18420, 26670},   {10500, 14800},   {21590, 31750},
    {21600, 35500},   {21600, 34100},   {21590, 33020},   {21500, 34500},   {12700, 12700},
    {12000, 12000},   {84100, 118900},  {59400, 84100},   {43180, 60960},   {42000, 59400},
    {100000, 141400}, {70700, 100000},  {50000, 70700},   {35300, 50000},   {25000, 35300},
    {103000, 145600}, {72800, 103000},  {51500, 72800},   {36400, 51500},   {86360, 111760},
    {71120, 101600},  {55880, 86360},   {43180, 55880},   {33020, 48260},   {27940, 43180},
    {91440, 121920},  {76200, 106680},  {66040, 96520},   {68580, 99060},   {60960, 91440},
    {45720, 60960},   {30480, 45720},   {22860, 30480},   {91700, 129700},  {64800, 91700},
    {45800, 64800},   {32400, 45800},   {22900, 32400},   {50800, 60960},   {45720, 55880},
    {35560, 43180},   {30480, 40640},   {25400, 38100},   {40640, 50800},   {152400, 213360},
    {137160, 193040}, {127000, 177800}, {111760, 157480}, {106680, 152400}, {76200, 101600},
    {50800, 76200},   {30000, 90000},   {32900, 55800},   {17780, 25400},   {10160, 10160},
    {30480, 30480},   {-1, -1},         {8900, 8900},     {21000, 59400},   {12800, 18200},
    {6400, 18200},
};
// The disc-label papers, codes 100001 to 100003.
constexpr int kDiscLabelFirstCode = 100001;
// Indexed by code minus kDiscLabelFirstCode, so 100002 reads row 1. The upper bound in
// SetPrinterPaperSize is written as three rows, so a row added here is out of reach until that
// bound grows too.
constexpr int32_t macDiscLabelPaperSizeTbl[3][2] = {
    {13000, 22483},
    {15120, 32000},
    {13100, 30210},
};

// Hundredths of a millimetre become millimetres, then points at 25.4 / 72 mm each. The A4 width
// 21000 gives 210 mm and so about 595.2756 points.
double TableValueToPoints(int32_t value) {
    return value / 100.0 / 0.35277777777777775;
}

// Sizes in points compare at 1/10000 point, one step of rounding either way.
bool SameLength(double a, double b) {
    // Flooring alone could put two nearly equal lengths on either side of a step, hence the
    // tolerance of one. 595.2756 and 595.2755 agree, while a width rounded to 595.28 scales to
    // 5952800, about 45 steps away from A4, and does not match.
    const auto scaledA = static_cast<int64_t>(std::floor(a * 10000));
    const auto scaledB = static_cast<int64_t>(std::floor(b * 10000));
    return std::llabs(scaledA - scaledB) <= 1;
}

// These keys are the file format shared by ReadLastUsedPrinter and SaveCurrentPrinter. If one is
// renamed, files already written lack it, and SetPrinter falls back to SetPelorPrinter.
const char* const kModelNameKey = "printerModelName";
const char* const kPortNameKey = "portName";
const char* const kDriverNameKey = "printerNameOfDriver";

// The remembered printer, or nothing when the file is missing, empty, not a JSON object or
// lacks one of its texts.
std::optional<PLPrinterInfo> ReadLastUsedPrinter(const std::string& path) {
    std::ifstream stream(path, std::ios::binary);
    if (!stream) return std::nullopt;
    const std::string text((std::istreambuf_iterator<char>(stream)),
                           std::istreambuf_iterator<char>());
    if (text.empty()) return std::nullopt;
    // With exceptions turned off, malformed text yields a discarded value. That is not an object,
    // so it takes the same warning path as a valid array or number.
    const nlohmann::json object = nlohmann::json::parse(text, nullptr, false);
    if (!object.is_object()) {
        TAVO_LOG(LOG_LEVEL_WARNING, "SetPrinter : %s is no JSON object", path.c_str());
        return std::nullopt;
    }
    PLPrinterInfo printer;
    // Each key is tied to the field it fills. The printer's name, by which papers are later looked
    // up, is stored under kDriverNameKey and not under the model key.
    for (auto [key, field] : {std::pair{kDriverNameKey, &PLPrinterInfo::name},
                              std::pair{kModelNameKey, &PLPrinterInfo::makeAndModel},
                              std::pair{kPortNameKey, &PLPrinterInfo::deviceURI}}) {
        const auto member = object.find(key);
        // The type is tested before the read because get<std::string>() throws on a number or
        // null. One bad member rejects the whole record, since SetPrinter needs all three texts to
        // compare.
        if (member == object.end() || !member->is_string()) {
            TAVO_LOG(LOG_LEVEL_WARNING, "SetPrinter : %s lacks %s", path.c_str(), key);
            return std::nullopt;
        }
        printer.*field = member->get<std::string>();
    }
    return printer;
}

}  // namespace

PLPrinter& PLPrinter::GetInstance() {
    static PLPrinter* instance = new PLPrinter;  // never destroyed: jobs may print at exit
    return *instance;
}

// Both pointers are filled from the start, and SetPrintPath and SetPrintService put a built-in
// object in place of null. The other methods rely on this and use them without a null check.
PLPrinter::PLPrinter()
    : m_Path(MakePlatformPrintPath()), m_Service(std::make_unique<PLCupsPrinting>()) {}

// Shared body of the one-value setters. The lock covers a single field, so a reader on another
// thread can see the state between two consecutive setter calls.
template <typename T>
void PLPrinter::Push(T PLPushedSettings::*field, const T& value) {
    std::lock_guard<std::mutex> lock(m_StateMutex);
    m_State.*field = value;
}

void PLPrinter::SetSize(int value) {
    Push(&PLPushedSettings::size, value);
}
void PLPrinter::SetMedia(int value) {
    Push(&PLPushedSettings::media, value);
}
void PLPrinter::SetColorMode(int value) {
    Push(&PLPushedSettings::colorMode, value);
}
void PLPrinter::SetBorderless(int value) {
    Push(&PLPushedSettings::borderless, value);
}
void PLPrinter::SetDuplexMode(int value) {
    Push(&PLPushedSettings::duplexMode, value);
}
void PLPrinter::SetCopies(int value) {
    Push(&PLPushedSettings::copies, value);
}
void PLPrinter::SetLastUsedPrinterFilePath(const std::string& path) {
    Push(&PLPushedSettings::lastUsedPrinterFilePath, path);
}
void PLPrinter::SetTotalPage(int value) {
    Push(&PLPushedSettings::totalPage, value);
}
void PLPrinter::setCopiesList(const std::vector<int32_t>& copies) {
    Push(&PLPushedSettings::copiesList, copies);
}
void PLPrinter::setLumpCopies(bool lumpCopies) {
    Push(&PLPushedSettings::lumpCopies, lumpCopies);
}

void PLPrinter::SetDialogStrings(const std::string& printing, const std::string& canceling,
                                 const std::string& cancel) {
    // One lock spans all three texts, so a dialog that takes its snapshot meanwhile gets either
    // the old set or the new one, not a mixture of languages.
    std::lock_guard<std::mutex> lock(m_StateMutex);
    m_State.printingText = printing;
    m_State.cancelingText = canceling;
    m_State.cancelText = cancel;
}

int PLPrinter::getTotalPage() const {
    std::lock_guard<std::mutex> lock(m_StateMutex);
    return m_State.totalPage;
}

PLPushedSettings PLPrinter::GetPushedSettings() const {
    // The copy is made while the lock is held, and the lock is gone once the caller has it. Pushes
    // that arrive during a dialog or a page therefore show up only in the next snapshot.
    std::lock_guard<std::mutex> lock(m_StateMutex);
    return m_State;
}

void PLPrinter::ResetPushedSettings() {
    std::lock_guard<std::mutex> lock(m_StateMutex);
    PLPushedSettings fresh;
    // The kept members are moved out before m_State is overwritten. A new setting that must
    // survive a reset needs its own line here; without one it returns to its initial value, as
    // lumpCopies does.
    fresh.printingText = std::move(m_State.printingText);
    fresh.cancelingText = std::move(m_State.cancelingText);
    fresh.cancelText = std::move(m_State.cancelText);
    fresh.copiesList = std::move(m_State.copiesList);
    m_State = std::move(fresh);
}

std::string PLPrinter::GetPrintDialogSettings(uint32_t options) {
    // Held for as long as the dialog is open, so SetPrintPath cannot destroy the path in use. The
    // mutex is not recursive: a print path must not call GetPrintDialogSettings, ExecutePrint or
    // SetPrintPath from inside its own run.
    std::lock_guard<std::mutex> lock(m_PathMutex);
    m_LastError = 0;
    // The snapshot is an argument, so the state lock is taken and released before the print path
    // starts. Setters on other threads are not blocked while the user looks at the dialog.
    return m_Path->GetPrintDialogSettings(options, GetPushedSettings());
}

bool PLPrinter::ExecutePrint(const std::string& path, const std::string& jobName, bool isFirstJob,
                             bool isLastJob) {
    std::lock_guard<std::mutex> lock(m_PathMutex);
    m_LastError = 0;
    // Each page gets a new snapshot, which is how a copies value pushed just before one page
    // applies to that page.
    return m_Path->ExecutePrint(path, jobName, isFirstJob, isLastJob, GetPushedSettings());
}

std::unique_ptr<IPLPrintPath> PLPrinter::SetPrintPath(std::unique_ptr<IPLPrintPath> path) {
    std::lock_guard<std::mutex> lock(m_PathMutex);
    // After the swap the parameter holds the former path, and its ownership goes to the caller. A
    // caller that drops the result destroys it after the lock is released.
    std::swap(path, m_Path);
    if (!m_Path) m_Path = MakePlatformPrintPath();
    return path;
}

// The path mutex is taken and released inside SetPrintPath before the state mutex is locked, so
// this method does not hold both. Unlike ResetPushedSettings, it also clears the dialog texts and
// the copies list.
void PLPrinter::RestoreInitialState() {
    PLPrintSettingPanel::SetBackEndFactory(nullptr);
    SetPrintPath(nullptr);
    SetPrintService(nullptr);
    PLPrintInfo::SharedPrintInfo() = PLPrintInfo{};
    std::lock_guard<std::mutex> lock(m_StateMutex);
    m_State = PLPushedSettings{};
}

std::unique_ptr<IPLPrintService> PLPrinter::SetPrintService(
    std::unique_ptr<IPLPrintService> service) {
    // No mutex of this class guards the service, so the caller's printer lock has to. A reference
    // obtained earlier from PrintService() dangles once the returned pointer is dropped.
    std::swap(service, m_Service);
    if (!m_Service) m_Service = std::make_unique<PLCupsPrinting>();
    return service;
}

bool PLPrinter::SetPrinter() {
    // Without a path, a readable record or a printer list there is nothing to compare, and each of
    // these cases ends in SetPelorPrinter, which asks the service for a list of its own.
    const std::string path = GetPushedSettings().lastUsedPrinterFilePath;
    if (path.empty()) return SetPelorPrinter();
    const std::optional<PLPrinterInfo> remembered = ReadLastUsedPrinter(path);
    if (!remembered) return SetPelorPrinter();
    const auto printers = m_Service->GetPrinters();
    if (!printers) return SetPelorPrinter();
    for (const PLPrinterInfo& printer : *printers) {
        // All three texts must be equal, so a queue name that now belongs to another model or
        // device is not taken for the remembered printer.
        if (printer.name == remembered->name && printer.makeAndModel == remembered->makeAndModel &&
            printer.deviceURI == remembered->deviceURI && SetPrinter(printer)) {
            return true;
        }
    }
    return SetPelorPrinter();
}

bool PLPrinter::SetPrinter(const PLPrinterInfo& printer) {
    if (printer.name.empty()) return false;
    // Only the printer changes; paper, sides and copies stay as they were. Select the printer
    // before the paper, because the paper methods look up papers by this printer's name.
    PLPrintInfo::SharedPrintInfo().printer = printer;
    return true;
}

bool PLPrinter::SetPelorPrinter() {
    const auto printers = m_Service->GetPrinters();
    if (!printers) return false;
    // Both pointers refer into the local list, which outlives them, and SetPrinter copies the
    // chosen entry. With a default of another make followed by maker printers A and B, A is
    // chosen; if B is the default, B stays.
    const PLPrinterInfo* firstPelor = nullptr;
    const PLPrinterInfo* defaultPrinter = nullptr;
    for (const PLPrinterInfo& printer : *printers) {
        if (!firstPelor && PLPrinterUtility::IsPelorPrinter(printer)) firstPelor = &printer;
        if (printer.isDefault) defaultPrinter = &printer;
    }
    if (!defaultPrinter) return false;
    if (PLPrinterUtility::IsPelorPrinter(*defaultPrinter) || !firstPelor) {
        return SetPrinter(*defaultPrinter);
    }
    return SetPrinter(*firstPelor);
}

void PLPrinter::SetPrinterDuplexMode() {
    // The sides are written on every call, so an earlier job's two-sided setting does not linger.
    // The initial mode 1 and an unlisted value such as 7 both give one-sided.
    PLDuplexMode sides = kPLDuplexNone;
    switch (GetPushedSettings().duplexMode) {
        case 2:
        case 3:
            sides = kPLDuplexNoTumble;
            break;
        case 4:
            sides = kPLDuplexTumble;
            break;
        default:
            break;
    }
    PLPrintInfo::SharedPrintInfo().sides = sides;
}

bool PLPrinter::SetPrinterPaperSize(int code) {
    const int32_t* row = nullptr;
    // Codes 1 to 85 are rows of the large table, except 81, whose -1 entries would become negative
    // lengths. A refused code returns before the print info is touched.
    if (code >= kDiscLabelFirstCode && code < kDiscLabelFirstCode + 3) {
        row = macDiscLabelPaperSizeTbl[code - kDiscLabelFirstCode];
    } else if (code >= 1 && code <= 85 && code != 81) {
        row = glb_PaperOutwardSizeTbl[code];
    } else {
        return false;
    }
    PLPrintInfo& info = PLPrintInfo::SharedPrintInfo();
    // The table size goes into the print info before the printer is asked. It stays there when the
    // answer is then false because there is no printer, no paper list or no match.
    info.paper = PLPaper{"", TableValueToPoints(row[0]), TableValueToPoints(row[1])};
    const PLPaper target = info.paper;
    if (!info.printer) return false;
    const auto papers = m_Service->GetPapers(info.printer->name);
    if (!papers) return false;

    const int borderless = GetPushedSettings().borderless;
    const PLPaper* firstMatch = nullptr;
    const PLPaper* latestWithMargins = nullptr;
    const PLPaper* latestWithoutMargins = nullptr;
    for (const PLPaper& paper : *papers) {
        if (!SameLength(paper.width, target.width) || !SameLength(paper.height, target.height)) {
            continue;
        }
        if (!firstMatch) firstMatch = &paper;
        if (paper.HasMargins()) {
            latestWithMargins = &paper;
        } else {
            latestWithoutMargins = &paper;
        }
        // The search stops at the first paper of the preferred kind. With borderless 1 and a list
        // of A4 without margins followed by A4 with margins, the first leaves this null and the
        // second is taken. With 0 it stays null and the loop runs through.
        const PLPaper* wanted = borderless == 1   ? latestWithMargins
                                : borderless == 2 ? latestWithoutMargins
                                                  : nullptr;
        if (wanted) {
            SetPrinterPaper(*wanted);
            return true;
        }
    }
    if (!firstMatch) return false;
    // Only the other kind matched: take the latest of it. Without a preference any match will
    // do: the first.
    const PLPaper* chosen = borderless == 2   ? latestWithMargins
                            : borderless == 1 ? latestWithoutMargins
                                              : firstMatch;
    // The choice cannot be null: something matched, and the preferred kind would have returned
    // inside the loop, so the match is of the other kind.
    SetPrinterPaper(*chosen);
    return true;
}

bool PLPrinter::SelectPrinterFirstPaper() {
    const PLPrintInfo& info = PLPrintInfo::SharedPrintInfo();
    if (!info.printer) return false;
    const auto papers = m_Service->GetPapers(info.printer->name);
    // The emptiness test must come before front(), which is undefined on an empty list.
    if (!papers || papers->empty()) return false;
    SetPrinterPaper(papers->front());
    return true;
}

int PLPrinter::SetPrinterPaper(const PLPaper& paper) {
    PLPrintInfo& info = PLPrintInfo::SharedPrintInfo();
    // The paper is stored before the checks, so a status other than kPLPrintNoError still leaves
    // it in the print info.
    info.paper = paper;
    if (!info.printer) return kPLPrintNoPrinter;
    // Written as a negated comparison so that NaN is refused along with zero and negative lengths.
    if (!(paper.width > 0) || !(paper.height > 0)) return kPLPrintInvalidPaper;
    return kPLPrintNoError;
}

void PLPrinter::SetPaperOrientaion() {
    PLPrintInfo::SharedPrintInfo().orientation = PLOrientation::Portrait;
}

void PLPrinter::SetPrinterCopies(int copies) {
    PLPrintInfo::SharedPrintInfo().copies = copies;
}

bool PLPrinter::IsLargeFormat(double width, double height) {
    // Points become hundredths of a millimetre, the unit of the paper tables. A2, 42000 x 59400,
    // passes neither limit. 1296 x 1584 points is 45720 x 55880: its long side is within the
    // limit, but its area of 2554833600 makes it large. Swapping width and height changes nothing.
    const double w = width * 35.27777777777777;
    const double h = height * 35.27777777777777;
    const bool large = std::max(w, h) > 59403 || w * h > 2495104209.0;
    if (large) TAVO_LOG(LOG_LEVEL_DEBUG, "Large Format (%.2f, %.2f)", width, height);
    return large;
}

void PLPrinter::SaveCurrentPrinter() {
    const std::string path = GetPushedSettings().lastUsedPrinterFilePath;
    const std::optional<PLPrinterInfo>& printer = PLPrintInfo::SharedPrintInfo().printer;
    if (path.empty() || !printer) return;
    std::error_code error;
    if (!PLPrinterUtility::IsPelorPrinter(*printer)) {
        // With the file gone, the next SetPrinter does not bring back an older maker printer. The
        // error_code form does not throw, and a file that does not exist is not an error.
        std::filesystem::remove(path, error);
        if (error) {
            TAVO_LOG(LOG_LEVEL_ERROR, "SaveCurrentPrinter : remove %s: %s", path.c_str(),
                     error.message().c_str());
        }
        return;
    }
    const std::filesystem::path folder = std::filesystem::path(path).parent_path();
    // A bare file name has an empty parent path, which create_directories would report as an
    // error. A folder that already exists is no error.
    if (!folder.empty()) std::filesystem::create_directories(folder, error);
    if (error) {
        TAVO_LOG(LOG_LEVEL_ERROR, "SaveCurrentPrinter : create %s: %s", folder.c_str(),
                 error.message().c_str());
        return;
    }
    // Strict dumping throws on text that is not valid UTF-8, so bad bytes are replaced instead.
    // Such a printer then no longer equals its saved record, and SetPrinter uses its fallback.
    const std::string text = nlohmann::json{
        {kModelNameKey, printer->makeAndModel},
        {kPortNameKey, printer->deviceURI},
        {kDriverNameKey,
         printer->name}}.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    // Written beside the file and renamed onto it: a crash leaves the old file or the new one.
    util::CAtomicFile file(path);
    // The order matters: Commit is reached only after the file was opened and the text written, so
    // a failed write is not committed over the remembered printer.
    if (!file.Open() || fputs(text.c_str(), file.File()) < 0 || !file.Commit()) {
        TAVO_LOG(LOG_LEVEL_ERROR, "SaveCurrentPrinter : cannot write %s", path.c_str());
    }
}

}  // namespace pelor::sdk::rendering::OCWrapper
