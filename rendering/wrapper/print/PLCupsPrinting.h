// The print service's interface and its CUPS form: printers, papers and job submission.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "wrapper/print/PLPrintInfo.h"

namespace pelor::sdk::rendering::OCWrapper {

// What a print job asks of the printer besides the document.
struct PLPrintJobOptions {
    std::string jobName;
    int copies = 1;
    PLDuplexMode sides = kPLDuplexNone;
    std::string media;  // the paper's media name; empty: the queue's default paper
};

// The local print server as the printer and paper selection sees it. The selection reaches the
// printing system only through this, so it can run on fake printer and paper lists.
class IPLPrintService {
public:
    virtual ~IPLPrintService() = default;
    // The server's printers in its order; nothing when the list cannot be had.
    virtual std::optional<std::vector<PLPrinterInfo>> GetPrinters() = 0;
    // The printer's papers, borderless variants included; nothing when they cannot be had.
    virtual std::optional<std::vector<PLPaper>> GetPapers(const std::string& printerName) = 0;
    // Hands a PDF file to the printer; answers the job's id, or 0 when it was not taken.
    virtual int SubmitPDF(const std::string& printerName, const std::string& pdfPath,
                          const PLPrintJobOptions& options) = 0;
};

// The CUPS scheduler that CUPS_SERVER or the client configuration names.
class PLCupsPrinting : public IPLPrintService {
public:
    std::optional<std::vector<PLPrinterInfo>> GetPrinters() override;
    std::optional<std::vector<PLPaper>> GetPapers(const std::string& printerName) override;
    int SubmitPDF(const std::string& printerName, const std::string& pdfPath,
                  const PLPrintJobOptions& options) override;

    // The queue's PPD as text; nothing for a queue without one (a raw or driverless queue) or
    // when the scheduler cannot be asked.
    static std::optional<std::string> GetPPD(const std::string& printerName);
    // The queue's "printer-resolution-default" in dots per inch across and down; nothing when
    // the scheduler reports none.
    static std::optional<std::pair<int, int>> GetDefaultResolution(const std::string& printerName);

    // CUPS gives sizes and margins in hundredths of a millimetre.
    static double HundredthsOfMillimetreToPoints(int value) { return value * 72.0 / 2540.0; }
    // The "sides" option for a duplex value.
    static const char* SidesOption(PLDuplexMode sides);
};

}  // namespace pelor::sdk::rendering::OCWrapper
