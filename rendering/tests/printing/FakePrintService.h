// A print server with printer and paper lists set by the test.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "wrapper/print/PLCupsPrinting.h"
#include "wrapper/print/PLPrinter.h"

// A print server with printer and paper lists set by the test; it counts the paper requests.
class FakePrintService : public pelor::sdk::rendering::OCWrapper::IPLPrintService {
public:
    using PLPaper = pelor::sdk::rendering::OCWrapper::PLPaper;
    using PLPrinterInfo = pelor::sdk::rendering::OCWrapper::PLPrinterInfo;

    std::optional<std::vector<PLPrinterInfo>> printers = std::vector<PLPrinterInfo>{};
    std::map<std::string, std::vector<PLPaper>> papers;  // a printer not in here has none to give
    int paperRequests = 0;

    std::optional<std::vector<PLPrinterInfo>> GetPrinters() override { return printers; }
    std::optional<std::vector<PLPaper>> GetPapers(const std::string& printerName) override {
        ++paperRequests;
        const auto found = papers.find(printerName);
        if (found == papers.end()) return std::nullopt;
        return found->second;
    }
    int SubmitPDF(const std::string&, const std::string&,
                  const pelor::sdk::rendering::OCWrapper::PLPrintJobOptions&) override {
        return 0;
    }

    // Puts a fresh fake service into the print path's singleton and answers it.
    static FakePrintService& Install() {
        auto service = std::make_unique<FakePrintService>();
        FakePrintService& fake = *service;
        pelor::sdk::rendering::OCWrapper::PLPrinter::GetInstance().SetPrintService(
            std::move(service));
        return fake;
    }
};
