// The job manager: creation and numbering, executePrint's member checks, the dialog call and
// setPrintSettings, against a recording print path.
#include <gtest/gtest.h>

#include <cstring>
#include <nlohmann/json.hpp>

#include "job/CJobManager.h"
#include "job/RecordingPrintPath.h"
#include "support/TempFolder.h"

namespace {

using nlohmann::json;
using pelor::sdk::rendering::job::CJobManager;
using pelor::sdk::rendering::OCWrapper::PLPrinter;
using pelor::sdk::rendering::printer::CPrinterDevice;

// Drives a job manager through its JSON text interface and compares the replies with values built
// by hand, while a recording print path shows what got as far as printing. The fixture gives each
// test a new manager, two page files and a new record, so ids start again at 1. A job stays in the
// manager until a print hand-over or RemovePrintJob takes it out; refused requests and dialog
// calls leave it there. Code 2002 answers a request that cannot be used, and 2008 a readable id
// that has no job.
json Failure(const std::string& jobId, int code, const char* message) {
    json want = {{"result", "false"},
                 {"jobId", jobId},
                 {"lang", "en_US"},
                 {"code", code},
                 {"message", message}};
    // The remaining members are present as empty text, so the comparison also fails when a reply
    // leaves one out.
    for (const char* key : {"totalPage", "printingPage", "isFinished", "jobStatusId", "jobStatus",
                            "printerStatusId", "printerStatus", "supportCode", "jobProgress"})
        want[key] = "";
    return want;
}

class JobManager : public ::testing::Test {
protected:
    void SetUp() override {
        // The pages must exist because creation refuses a missing path. One byte is enough, as
        // these tests never need the content decoded.
        WriteBytes(dir / "page1.jpg", "x");
        WriteBytes(dir / "page2.jpg", "x");
        printer.printerId = "p";
        printer.printerNameOfDriver = "driver";
        // Copies go into the image settings and size into the document settings, so a job's values
        // show which of the two it was created from.
        printer.imgSettings.copies = 2;
        printer.docSettings.size = 9;
        // Swaps the print path inside the PLPrinter singleton; the record is shared with it, so
        // the tests can read it and change its answers during a run.
        record = InstallRecordingPrintPath();
    }
    std::string NewJob() {
        // The id comes back as text. A failed creation would give an empty one, on which the
        // std::stoi calls in the tests would throw.
        return json::parse(jobs.CreateImgJob(&printer, {dir / "page1.jpg"}))["jobId"];
    }
    json Execute(const std::string& request) {
        return json::parse(jobs.ExecutePrint(request, "en_US"));
    }

    TempFolder dir;
    CPrinterDevice printer;
    CJobManager jobs;
    std::shared_ptr<PrintPathRecord> record;
};

TEST_F(JobManager, IdsCountFromOneAndFailedCreationsUseNone) {
    // Creation failures have this shorter form, without the lang and status members that Failure
    // adds.
    const json refused = {
        {"code", 2002}, {"jobId", ""}, {"message", "Argument error"}, {"result", "false"}};
    EXPECT_EQ(json::parse(jobs.CreateImgJob(nullptr, {dir / "page1.jpg"})), refused);
    EXPECT_EQ(json::parse(jobs.CreateImgJob(&printer, {})), refused);
    // Compared as raw text, which fixes the member order and spacing too. The id is 1 after two
    // refusals, so those used up no number.
    EXPECT_EQ(jobs.CreateImgJob(&printer, {dir / "page1.jpg"}),
              "{\"jobId\":\"1\",\"result\":\"true\"}");
    // One missing page refuses the whole job, although the other page exists. The next job still
    // gets 2.
    EXPECT_EQ(json::parse(jobs.CreateDocJob(&printer, {dir / "page1.jpg", dir / "none.jpg"})),
              refused);
    // A folder is accepted as a page, so creation asks for a path that exists, not for a regular
    // file.
    EXPECT_EQ(json::parse(jobs.CreateDocJob(&printer, {dir / "page2.jpg", dir.Path()}))["jobId"],
              "2");
    // Hands out the next number without creating a job, which is why GetPrintJob(3) finds nothing
    // below.
    EXPECT_EQ(jobs.AssignJobId(), 3);
    ASSERT_NE(jobs.GetPrintJob(2), nullptr);
    EXPECT_EQ(jobs.GetPrintJob(3), nullptr);
    // Image jobs copy the image settings, document jobs the document settings, sharing the
    // printer's settings object.
    EXPECT_EQ(jobs.GetPrintJob(1)->printSettings.copies, 2);
    EXPECT_EQ(jobs.GetPrintJob(2)->printSettings.size, 9);
    EXPECT_EQ(jobs.GetPrintJob(2)->printSettings.GetJsonObject(),
              printer.docSettings.GetJsonObject());
    EXPECT_EQ(jobs.GetPrintJob(2)->printerNameOfDriver, "driver");
    EXPECT_EQ(jobs.GetPrintJob(2)->pageImages.size(), 2u);
}

TEST_F(JobManager, ExecutePrintAnswersTheFirstMissingMemberAndKeepsTheJob) {
    const std::string id = NewJob();
    const std::string full = "\"jobId\":\"" + id +
                             "\",\"jobName\":\"n\",\"copies\":3,\"printImage\":\"" +
                             (dir / "page2.jpg") + "\",\"isFirstJob\":true,\"isLastJob\":\"true\"";
    // Each required member taken out in turn, or given with a wrong type.
    for (const char* cut : {"\"copies\":3,", "\"isFirstJob\":true,", ",\"isLastJob\":\"true\"",
                            "\"copies\":3,\"printImage\"", "\"isFirstJob\":true"}) {
        // Starts from the full request each time, so one member is wrong per round. The first
        // three cuts take a comma along and leave valid JSON. The last two need text put back: the
        // printImage key, which leaves just copies missing, and an array in place of the
        // isFirstJob boolean.
        std::string request = full;
        const auto at = request.find(cut);
        // A cut that is not found would make erase throw.
        ASSERT_NE(at, std::string::npos) << cut;
        request.erase(at, std::strlen(cut));
        if (std::string(cut) == "\"copies\":3,\"printImage\"") request.insert(at, "\"printImage\"");
        if (std::string(cut) == "\"isFirstJob\":true") request.insert(at, "\"isFirstJob\":[]");
        // The reply carries the id, because that was read before the faulty member was reached.
        EXPECT_EQ(Execute("{" + request + "}"), Failure(id, 2002, "Argument error")) << request;
    }
    // The refused requests printed nothing and left the job in place, which the successful call
    // below depends on.
    EXPECT_TRUE(record->pages.empty());
    ASSERT_NE(jobs.GetPrintJob(std::stoi(id)), nullptr);

    const json reply = Execute("{" + full + "}");
    EXPECT_EQ(reply["result"], "true");
    // "2" marks an accepted page; a refused one gives "5".
    EXPECT_EQ(reply["jobStatusId"], "2");
    ASSERT_EQ(record->pages.size(), 1u);
    // The page named by the request replaces the job's images; copies pushed as the job's
    // settings hold copies.
    EXPECT_EQ(record->pages[0].path, dir / "page2.jpg");
    EXPECT_EQ(record->pages[0].jobName, "n");
    EXPECT_TRUE(record->pages[0].isFirstJob);
    // The request gave isLastJob as the text "true" and isFirstJob as a boolean; both forms are
    // read.
    EXPECT_TRUE(record->pages[0].isLastJob);
    EXPECT_EQ(record->pages[0].settings.copies, 3);
    EXPECT_EQ(jobs.GetPrintJob(std::stoi(id)), nullptr);
    // The first success removed the job, so the identical request now fails for want of a job, not
    // because of its members.
    EXPECT_EQ(Execute("{" + full + "}"), Failure(id, 2008, "Start print error"));
}

TEST_F(JobManager, ExecutePrintReadsTheJobIdAsDecimalText) {
    NewJob();  // 1
    NewJob();  // 2
    // The common tail of the requests, from the comma after the id to the closing brace, so that
    // only the id differs.
    const std::string rest =
        ",\"copies\":1,\"printImage\":\"x\",\"isFirstJob\":true,"
        "\"isLastJob\":false}";
    EXPECT_EQ(Execute("{\"copies\":1}"), Failure("", 2002, "Argument error"));
    // Job 1 exists, but the id is a number instead of text, so the request is refused with an
    // empty id in the reply.
    EXPECT_EQ(Execute("{\"jobId\":1" + rest), Failure("", 2002, "Argument error"));
    EXPECT_EQ(Execute("{\"jobId\":\"abc\"" + rest), Failure("", 2002, "Argument error"));
    EXPECT_EQ(Execute("{\"jobId\":\"\"" + rest), Failure("", 2002, "Argument error"));
    // Beyond the 32-bit maximum of 2147483647, so it is refused as unreadable instead of wrapping
    // round to some other id.
    EXPECT_EQ(Execute("{\"jobId\":\"99999999999\"" + rest), Failure("", 2002, "Argument error"));
    EXPECT_EQ(Execute("{\"jobId\":\"7\"" + rest), Failure("7", 2008, "Start print error"));
    // A negative number is readable, so it gets the answer for an absent job, with the id
    // repeated.
    EXPECT_EQ(Execute("{\"jobId\":\"-1\"" + rest), Failure("-1", 2008, "Start print error"));
    EXPECT_TRUE(record->pages.empty());
    // Leading blanks skipped, anything after the number ignored.
    EXPECT_EQ(Execute("{\"jobId\":\"  2nd\"" + rest)["result"], "true");
    // Reading stops at the point, which gives job 1. The successes come last because each of them
    // removes its job.
    EXPECT_EQ(Execute("{\"jobId\":\"1.5\"" + rest)["result"], "true");
    EXPECT_EQ(record->pages.size(), 2u);
    EXPECT_EQ(jobs.GetPrintJob(1), nullptr);
    EXPECT_EQ(jobs.GetPrintJob(2), nullptr);
}

TEST_F(JobManager, ARefusedPageStillRemovesTheJob) {
    record->acceptPages = false;
    const std::string id = NewJob();
    const json reply = Execute("{\"jobId\":\"" + id +
                               "\",\"copies\":1,\"printImage\":\"\",\"isFirstJob\":true,"
                               "\"isLastJob\":true}");
    // The result member stays "true" although the page was refused; the refusal shows in
    // jobStatusId alone.
    EXPECT_EQ(reply["result"], "true");
    EXPECT_EQ(reply["jobStatusId"], "5");
    EXPECT_EQ(jobs.GetPrintJob(std::stoi(id)), nullptr);
    EXPECT_TRUE(jobs.RemovePrintJob(std::stoi(NewJob())));
    EXPECT_FALSE(jobs.RemovePrintJob(99));
}

TEST_F(JobManager, DialogNeedsAJobAndKeepsIt) {
    EXPECT_EQ(json::parse(jobs.GetPrintDialogSettings("{}", "en_US")),
              Failure("", 2002, "Argument error"));
    EXPECT_EQ(json::parse(jobs.GetPrintDialogSettings("{\"jobId\":\"5\"}", "en_US")),
              Failure("5", 2008, "Start print error"));
    const std::string id = NewJob();
    // The flag left out, as a boolean and as text. Left out it reaches the panel as false, and
    // both other forms as true.
    for (const char* lump : {"", ",\"isLumpCopies\":true", ",\"isLumpCopies\":\"true\""}) {
        const json reply = json::parse(
            jobs.GetPrintDialogSettings("{\"jobId\":\"" + id + "\"" + lump + "}", "en_US"));
        // Cancelled by the recording panel: the job's copies setting as the page total.
        EXPECT_EQ(reply["totalPage"], "2");
        // The record grows with each call, so the newest entry belongs to this round.
        EXPECT_EQ(record->dialogSettings.back().lumpCopies, std::string(lump) != "") << lump;
    }
    // The same job served three dialogs and is still there, unlike after ExecutePrint.
    EXPECT_NE(jobs.GetPrintJob(std::stoi(id)), nullptr);
}

TEST_F(JobManager, SetPrintSettingsRefusesEachMissingItemAndPushesNothing) {
    const std::string id = NewJob();
    const std::string strings = "\"localizedStrings\":{\"en_US\":{\"printing\":\"P\"}}";
    // In order: nothing at all, an id without a job, an id given as a number, no texts, texts for
    // another language, texts that are not an object, no page total, no copies, and copies that
    // are not a list.
    const std::string requests[] = {
        "{}",
        "{\"jobId\":\"9\"," + strings + ",\"totalPage\":2,\"copies\":[1]}",
        "{\"jobId\":" + id + "," + strings + ",\"totalPage\":2,\"copies\":[1]}",
        "{\"jobId\":\"" + id + "\",\"totalPage\":2,\"copies\":[1]}",
        "{\"jobId\":\"" + id +
            "\",\"localizedStrings\":{\"de_DE\":{}},\"totalPage\":2,"
            "\"copies\":[1]}",
        "{\"jobId\":\"" + id +
            "\",\"localizedStrings\":{\"en_US\":\"P\"},\"totalPage\":2,"
            "\"copies\":[1]}",
        "{\"jobId\":\"" + id + "\"," + strings + ",\"copies\":[1]}",
        "{\"jobId\":\"" + id + "\"," + strings + ",\"totalPage\":2}",
        "{\"jobId\":\"" + id + "\"," + strings + ",\"totalPage\":2,\"copies\":1}",
    };
    for (const auto& request : requests) {
        EXPECT_FALSE(jobs.SetPrintSettings(request, "en_US")) << request;
        // The pushed values must still be at their starting state, so a request is checked
        // completely before any part of it is pushed.
        const auto pushed = PLPrinter::GetInstance().GetPushedSettings();
        EXPECT_EQ(pushed.printingText, "") << request;
        EXPECT_EQ(pushed.totalPage, 0) << request;
    }
    // The page total is accepted as text and arrives as the number 2.
    EXPECT_TRUE(jobs.SetPrintSettings(
        "{\"jobId\":\"" + id + "\"," + strings + ",\"totalPage\":\"2\",\"copies\":[1,1]}",
        "en_US"));
    const auto pushed = PLPrinter::GetInstance().GetPushedSettings();
    EXPECT_EQ(pushed.printingText, "P");
    EXPECT_EQ(pushed.totalPage, 2);
    EXPECT_EQ(pushed.copiesList, (std::vector<int32_t>{1, 1}));
}

// The copies list is handed on as sent when it holds numbers only, fractions included: each
// fraction is cut toward zero, and one beyond the 32-bit range stands at that end.
TEST_F(JobManager, SetPrintSettingsCutsFractionalCopiesWithinTheIntegerRange) {
    const std::string id = NewJob();
    // -2.9 becomes -2, not -3, and -2147483648.9 still fits once it is cut. The lowest value is
    // written as -2147483647 - 1 because the literal 2147483648 does not fit an int.
    const struct {
        const char* copies;
        std::vector<int32_t> expected;
    } cases[] = {
        {"[1,2.9,-2.9,0.5]", {1, 2, -2, 0}},
        {"[1,99999999999999999999999999999999999999999999999999999992]", {1, 2147483647}},
        {"[-1e56,2147483647.5,-2147483648.9]", {-2147483647 - 1, 2147483647, -2147483647 - 1}},
    };
    for (const auto& c : cases) {
        EXPECT_TRUE(jobs.SetPrintSettings("{\"jobId\":\"" + id +
                                              "\",\"localizedStrings\":{\"en_US\":{}},"
                                              "\"totalPage\":1,\"copies\":" +
                                              c.copies + "}",
                                          "en_US"))
            << c.copies;
        EXPECT_EQ(PLPrinter::GetInstance().GetPushedSettings().copiesList, c.expected) << c.copies;
    }
}

TEST_F(JobManager, CheckJobStatusAnswersTrue) {
    EXPECT_EQ(jobs.CheckJobStatus("{}", "en_US"), "{\"result\":\"true\"}");
}

}  // namespace
