// The print service over the CUPS scheduler: printers, papers and job submission.
#include "wrapper/print/PLCupsPrinting.h"

#include <cups/cups.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <memory>
#include <string>
#include <vector>

#include "util/CFilePtr.h"
#include "util/CLogger.h"

namespace pelor::sdk::rendering::OCWrapper {

namespace {

// A single destination from cupsGetNamedDest is freed as a list of one, which releases its name
// and options too.
struct DestFree {
    void operator()(cups_dest_t* dest) const { cupsFreeDests(1, dest); }
};
struct DestInfoFree {
    void operator()(cups_dinfo_t* info) const { cupsFreeDestInfo(info); }
};
using DestPtr = std::unique_ptr<cups_dest_t, DestFree>;
using DestInfoPtr = std::unique_ptr<cups_dinfo_t, DestInfoFree>;

// An option that is missing reads as an empty text, so callers cannot tell it from one that is set
// but empty.
std::string OptionValue(const cups_dest_t& dest, const char* name) {
    const char* value = cupsGetOption(name, dest.num_options, dest.options);
    return value ? value : "";
}

// Below this the scheduler answered (successful-ok, ...-ignored-or-substituted, ...-conflicting).
bool LastRequestFailed() {
    // The three success codes are 0, 1 and 2 and the error codes lie above them, so one comparison
    // separates them. It concerns the latest CUPS request of this thread and must be asked before
    // another one is made.
    return cupsLastError() > IPP_STATUS_OK_CONFLICTING;
}

// The named queue and what the scheduler says it supports; false when either cannot be had.
bool OpenDest(const char* caller, const std::string& printerName, DestPtr& dest,
              DestInfoPtr& info) {
    // The null instance asks for the queue itself and not for one of its saved option sets.
    dest.reset(cupsGetNamedDest(CUPS_HTTP_DEFAULT, printerName.c_str(), nullptr));
    if (!dest) {
        TAVO_LOG(LOG_LEVEL_ERROR, "%s : no printer %s", caller, printerName.c_str());
        return false;
    }
    // The media and job calls take this information together with the destination, so callers keep
    // both until their last such call.
    info.reset(cupsCopyDestInfo(CUPS_HTTP_DEFAULT, dest.get()));
    if (!info) {
        TAVO_LOG(LOG_LEVEL_ERROR, "%s : %s", caller, cupsLastErrorString());
        return false;
    }
    return true;
}

// A PPD beyond this is no PPD a queue of this system has.
constexpr off_t kMaxPPDBytes = 16 << 20;

// The queue name as one segment of a resource path.
std::string EncodedName(const std::string& name) {
    // Bytes other than letters, digits, '-', '_' and '.' become a percent sign and two hex digits:
    // "Office 2" gives "Office%202". A slash becomes "%2F", so a name cannot add a segment to the
    // path.
    static const char kHex[] = "0123456789ABCDEF";
    std::string encoded;
    // The unsigned type keeps bytes of 128 and more positive, which both isalnum and the index
    // into the hex digits need.
    for (const unsigned char c : name) {
        if (std::isalnum(c) || c == '-' || c == '_' || c == '.') {
            encoded += static_cast<char>(c);
        } else {
            encoded += '%';
            encoded += kHex[c >> 4];
            encoded += kHex[c & 15];
        }
    }
    return encoded;
}

struct IppFree {
    void operator()(ipp_t* ipp) const { ippDelete(ipp); }
};

}  // namespace

// The PPD is downloaded into an anonymous memory file, as cupsGetFd writes to a descriptor;
// nothing has to be removed from disk afterwards.
std::optional<std::string> PLCupsPrinting::GetPPD(const std::string& printerName) {
    const int fd = memfd_create("plsdk-ppd", MFD_CLOEXEC);
    if (fd < 0) {
        TAVO_LOG(LOG_LEVEL_ERROR, "GetPPD : %s", "no memory file for the PPD");
        return std::nullopt;
    }
    const std::string resource = "/printers/" + EncodedName(printerName) + ".ppd";
    const http_status_t status = cupsGetFd(CUPS_HTTP_DEFAULT, resource.c_str(), fd);
    std::optional<std::string> text;
    struct stat info {};
    // The size is checked before the string is allocated, so an oversized answer costs no second
    // copy in memory.
    if (status == HTTP_STATUS_OK && fstat(fd, &info) == 0 && info.st_size <= kMaxPPDBytes) {
        std::string bytes(static_cast<size_t>(info.st_size), '\0');
        // The download left the file position at the end, so the text is read from offset 0
        // explicitly. A short read leaves the result empty.
        if (pread(fd, bytes.data(), bytes.size(), 0) == static_cast<ssize_t>(bytes.size())) {
            text = std::move(bytes);
        }
    }
    close(fd);
    // Not found is the ordinary answer for a queue without a PPD and is not logged; other failures
    // are.
    if (!text && status != HTTP_STATUS_NOT_FOUND) {
        TAVO_LOG(LOG_LEVEL_ERROR, "GetPPD : %s: %s", printerName.c_str(), cupsLastErrorString());
    }
    return text;
}

std::optional<std::pair<int, int>> PLCupsPrinting::GetDefaultResolution(
    const std::string& printerName) {
    DestPtr dest(cupsGetNamedDest(CUPS_HTTP_DEFAULT, printerName.c_str(), nullptr));
    if (!dest) {
        TAVO_LOG(LOG_LEVEL_ERROR, "GetDefaultResolution : no printer %s", printerName.c_str());
        return std::nullopt;
    }
    // The request below must name its printer by URI, which the destination carries as an option.
    // Without one there is nothing to ask and the answer is empty.
    const std::string uri = OptionValue(*dest, "printer-uri-supported");
    if (uri.empty()) return std::nullopt;
    ipp_t* request = ippNewRequest(IPP_OP_GET_PRINTER_ATTRIBUTES);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, uri.c_str());
    // Naming the one attribute keeps the scheduler from sending the printer's whole description.
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", nullptr,
                 "printer-resolution-default");
    // cupsDoRequest takes the request.
    std::unique_ptr<ipp_t, IppFree> response(cupsDoRequest(CUPS_HTTP_DEFAULT, request, "/"));
    if (!response || LastRequestFailed()) {
        TAVO_LOG(LOG_LEVEL_ERROR, "GetDefaultResolution : %s", cupsLastErrorString());
        return std::nullopt;
    }
    ipp_attribute_t* attribute =
        ippFindAttribute(response.get(), "printer-resolution-default", IPP_TAG_RESOLUTION);
    if (attribute == nullptr) return std::nullopt;
    int down = 0;
    ipp_res_t units = IPP_RES_PER_INCH;
    // The return value is the resolution across; the one down and the unit come back through the
    // pointers. Values of zero or less are refused, so callers can divide by the result.
    const int across = ippGetResolution(attribute, 0, &down, &units);
    if (across <= 0 || down <= 0) return std::nullopt;
    // For example 118 dots per centimetre give 299.72, and adding 0.5 before the cut makes 300.
    if (units == IPP_RES_PER_CM) {
        // Dots per centimetre to dots per inch, to the nearest dot.
        return std::pair{static_cast<int>(across * 2.54 + 0.5),
                         static_cast<int>(down * 2.54 + 0.5)};
    }
    return std::pair{across, down};
}

// No tumble turns the sheet on its long edge, as for portrait pages, and tumble on its short edge.
// Any other value prints on one side.
const char* PLCupsPrinting::SidesOption(PLDuplexMode sides) {
    switch (sides) {
        case kPLDuplexNoTumble:
            return CUPS_SIDES_TWO_SIDED_PORTRAIT;
        case kPLDuplexTumble:
            return CUPS_SIDES_TWO_SIDED_LANDSCAPE;
        default:
            return CUPS_SIDES_ONE_SIDED;
    }
}

std::optional<std::vector<PLPrinterInfo>> PLCupsPrinting::GetPrinters() {
    cups_dest_t* dests = nullptr;
    // A count of 0 has two meanings: no queues, or no answer. The last error tells them apart, so
    // a server without printers gives an empty list and not an empty optional.
    const int count = cupsGetDests2(CUPS_HTTP_DEFAULT, &dests);
    // No destination and a failed request: the scheduler could not be asked.
    if (count == 0 && LastRequestFailed()) {
        TAVO_LOG(LOG_LEVEL_ERROR, "GetPrinters : %s", cupsLastErrorString());
        cupsFreeDests(count, dests);
        return std::nullopt;
    }
    std::vector<PLPrinterInfo> printers;
    printers.reserve(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        const cups_dest_t& dest = dests[i];
        // Instances (NAME/INSTANCE) are saved option sets of a queue, not printers of their own.
        if (dest.instance != nullptr) continue;
        // The entry takes its own copies of the texts, because the destinations are freed after
        // the loop.
        printers.push_back(PLPrinterInfo{dest.name, OptionValue(dest, "printer-make-and-model"),
                                         OptionValue(dest, "device-uri"), dest.is_default != 0});
    }
    cupsFreeDests(count, dests);
    return printers;
}

std::optional<std::vector<PLPaper>> PLCupsPrinting::GetPapers(const std::string& printerName) {
    DestPtr dest;
    DestInfoPtr info;
    if (!OpenDest("GetPapers", printerName, dest, info)) return std::nullopt;
    // Flags of 0 put no restriction on the media. A count of 0 or less ends in an empty list, not
    // in a failure.
    const int count = cupsGetDestMediaCount(CUPS_HTTP_DEFAULT, dest.get(), info.get(), 0);
    std::vector<PLPaper> papers;
    papers.reserve(static_cast<size_t>(count > 0 ? count : 0));
    for (int i = 0; i < count; ++i) {
        cups_size_t size{};
        // A medium whose size cannot be read is left out, so the list may be shorter than count.
        if (!cupsGetDestMediaByIndex(CUPS_HTTP_DEFAULT, dest.get(), info.get(), i, 0, &size)) {
            continue;
        }
        // The margins follow in the order bottom, left, right, top. A width of 21000 hundredths of
        // a millimetre becomes about 595.28 points.
        papers.push_back(PLPaper{
            size.media, HundredthsOfMillimetreToPoints(size.width),
            HundredthsOfMillimetreToPoints(size.length),
            HundredthsOfMillimetreToPoints(size.bottom), HundredthsOfMillimetreToPoints(size.left),
            HundredthsOfMillimetreToPoints(size.right), HundredthsOfMillimetreToPoints(size.top)});
    }
    return papers;
}

// Submission runs in a fixed order: open the file, open the queue, create the job, start the
// document, send the data, finish. A failure after the job exists also cancels it, so that 0
// leaves no partial job waiting.
int PLCupsPrinting::SubmitPDF(const std::string& printerName, const std::string& pdfPath,
                              const PLPrintJobOptions& options) {
    // Opened before the scheduler is contacted, so an unreadable file never creates a job.
    util::CFilePtr file(fopen(pdfPath.c_str(), "rb"));
    if (!file) {
        TAVO_LOG(LOG_LEVEL_ERROR, "SubmitPDF : cannot read %s", pdfPath.c_str());
        return 0;
    }
    DestPtr dest;
    DestInfoPtr info;
    if (!OpenDest("SubmitPDF", printerName, dest, info)) return 0;

    cups_option_t* jobOptions = nullptr;
    // cupsAddOption may move the array and returns the new count, so pointer and count are both
    // carried from call to call and later freed together.
    int optionCount = 0;
    // A count of 0 or less is sent as one copy.
    const std::string copies = std::to_string(options.copies > 0 ? options.copies : 1);
    optionCount = cupsAddOption(CUPS_COPIES, copies.c_str(), optionCount, &jobOptions);
    optionCount = cupsAddOption(CUPS_SIDES, SidesOption(options.sides), optionCount, &jobOptions);
    // Without a media the scheduler prints on the queue's default paper.
    if (!options.media.empty()) {
        optionCount = cupsAddOption(CUPS_MEDIA, options.media.c_str(), optionCount, &jobOptions);
    }

    int jobId = 0;
    const char* title = options.jobName.c_str();
    if (cupsCreateDestJob(CUPS_HTTP_DEFAULT, dest.get(), info.get(), &jobId, title, optionCount,
                          jobOptions) != IPP_STATUS_OK) {
        TAVO_LOG(LOG_LEVEL_ERROR, "SubmitPDF : create job: %s", cupsLastErrorString());
        cupsFreeOptions(optionCount, jobOptions);
        return 0;
    }
    // The final 1 marks this as the job's last document, so the scheduler need not wait for more.
    // CONTINUE means that it is ready for the data.
    bool written = cupsStartDestDocument(CUPS_HTTP_DEFAULT, dest.get(), info.get(), jobId, title,
                                         CUPS_FORMAT_PDF, 0, nullptr, 1) == HTTP_STATUS_CONTINUE;
    std::vector<char> buffer(64 * 1024);
    size_t length = 0;
    // The file goes out in pieces of up to 64 KiB, so its size does not matter for memory. The
    // first refused write ends the loop, and a failed start skips it.
    while (written && (length = fread(buffer.data(), 1, buffer.size(), file.get())) > 0) {
        written =
            cupsWriteRequestData(CUPS_HTTP_DEFAULT, buffer.data(), length) == HTTP_STATUS_CONTINUE;
    }
    // fread returns 0 at the end of the file and on a read error alike; only ferror shows that the
    // document was cut short.
    written = written && !ferror(file.get());
    // The document is finished in every case, so that the connection is left in order.
    const bool finished =
        cupsFinishDestDocument(CUPS_HTTP_DEFAULT, dest.get(), info.get()) == IPP_STATUS_OK;
    cupsFreeOptions(optionCount, jobOptions);
    if (!written || !finished) {
        TAVO_LOG(LOG_LEVEL_ERROR, "SubmitPDF : job %d: %s", jobId, cupsLastErrorString());
        // The job already exists on the scheduler at this point, so it is withdrawn before the
        // failure is reported.
        cupsCancelDestJob(CUPS_HTTP_DEFAULT, dest.get(), jobId);
        return 0;
    }
    return jobId;
}

}  // namespace pelor::sdk::rendering::OCWrapper
