// Error replies, argument rules and refused ids and paths of the work and photo commands.
#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>

#include "capi/WorkTree.h"
#include "core/svg/SvgChecker.h"
#include "support/DmTestEnvironment.h"

namespace {

namespace fs = std::filesystem;
using namespace capi_test;

// One command with its argument text and the complete reply expected for it.
struct Row {
    std::string name;
    std::string arguments;
    std::string reply;
};

// Replies are compared character for character, so the spelling and the two spaces before the path
// must stay just as the library writes them.
std::string NotFound(int code, const std::string& operation, const std::string& path) {
    return ErrorText(code, "UBODataManager " + operation + " Faild. not found  " + path);
}

// layoutNo is left out here, and createWork still succeeds without it in the test of the template
// paths below.
std::string CreateArguments(const std::string& workId, const std::string& themeId,
                            const std::string& orientation = "portrait") {
    return Json{
        {"workId", workId},
        {"params", {{"themeId", themeId}, {"paperOrientation", orientation}, {"paperSize", "A4"}}}}
        .dump();
}

std::string Params(const std::string& workId) {
    return Json{{"params", {{"workId", workId}}}}.dump();
}

// The tests change the installed store on purpose, by removing files or adding damaged works and
// themes. The fixture installs a new store for each test, so none of that reaches another one.
class WorkErrorsTest : public ::testing::Test {
protected:
    void SetUp() override { InstallWorkStore(root.Path()); }
    std::string Root() const { return root.Path(); }
    // The id is joined as it is, so the tests can also build the folders that ids such as "a/b"
    // would lead to.
    std::string Work(const std::string& id) const { return WorkData(Root()) + "/" + id; }
    std::string Theme(const std::string& id) const { return TemplateData(Root()) + "/" + id; }
    // A copy of the installed card template under another id.
    std::string CopyTheme(const std::string& id) const {
        // An id can be used once per test, because fs::copy without an overwrite option throws
        // when the files are already there. The returned path ends with a slash, ready for a file
        // name.
        fs::copy(Theme("cardA"), Theme(id), fs::copy_options::recursive);
        return Theme(id) + "/template/";
    }
    // The rows go to a single RunCommands call in their order, so what one row leaves on disk is
    // there for the rows after it. Replies are matched to rows by index.
    void Check(const std::vector<Row>& rows) const {
        Commands commands;
        for (const Row& row : rows) commands.emplace_back(row.name, row.arguments);
        const std::vector<std::string> replies = RunCommands(Root(), commands);
        for (std::size_t i = 0; i < rows.size(); ++i) {
            EXPECT_EQ(replies[i], rows[i].reply)
                << "row " << i << ": " << rows[i].name << " " << rows[i].arguments;
        }
    }

    dm_test::TempFolder root;
};

// Four theme copies lack one file each and a fifth holds a broken one, so createWork passes its
// other checks and stops at the one under test. The digits in the theme id are the error code
// expected.
TEST_F(WorkErrorsTest, EveryErrorWithItsText) {
    const std::string qzr = "/template/qzr/card_a.qzr";
    fs::remove(CopyTheme("t103") + "ThemeExInfo.xml");
    fs::remove(CopyTheme("t105") + "qzr/card_a.qzr.svg");
    fs::remove(CopyTheme("t106") + "qzr/card_a.qzr.workinfo.json");
    fs::remove(CopyTheme("t107") + "qzr/card_a.qzr.template.json");
    // The file exists but its JSON breaks off, which must give the same reply 107 as a file that
    // is not there.
    WriteText(CopyTheme("t107b") + "qzr/card_a.qzr.template.json", "{\"printImgList\": [");
    // The bytes 0xFF and 0xFE never occur in UTF-8, so this file has the shape of JSON but cannot
    // be read as such; loadWork then answers as if it were not found.
    WriteText(Work("BADUTF") + "/work-info.json", "{\"workId\":\"\xff\xfe\"}");
    // An empty object is a readable work, so copyWork gets past error 400 and fails at the
    // templates with 401.
    WriteText(Work("NOTEMPLATES") + "/work-info.json", "{}");
    const std::string svg = Root() + "/bad.svg";
    WriteText(svg,
              "<svg xmlns=\"http://www.w3.org/2000/svg\">\n<script>alert(1)</script>\n</svg>\n");
    WriteText(Root() + "/good.svg", "<svg xmlns=\"http://www.w3.org/2000/svg\"><rect/></svg>\n");
    // The checker is asked directly for the code and line of the bad file. The expected checkSVG
    // reply is built from them, so no number is fixed here that a change of the checker would
    // outdate.
    error_info check{0, -1};
    ASSERT_FALSE(check_svg(svg.c_str(), &check));
    WriteText(Root() + "/notes.txt", "no image");

    const std::string empty = ErrorText(10, "workId is empty");
    // The place of the id differs by command: createWork and registImages want it at the top,
    // saveWork and finishConvertWork in workData, the others in params. In the wrong place it
    // counts as empty, but loadWork calls it invalid. Arguments that are no JSON count as an empty
    // id too. checkSVG names the first bad file and never gets to the one that does not exist,
    // while no files at all are a success.
    Check({
        {"createWork", CreateArguments("W1", "nope"),
         NotFound(102, "create Work", Theme("nope") + "/template/theme.xml")},
        {"createWork", CreateArguments("W1", "t103"),
         NotFound(103, "create Work", Theme("t103") + "/template/ThemeExInfo.xml")},
        {"createWork", CreateArguments("W1", "cardA", "sideways"),
         ErrorText(104, "UBODataManager create Work Faild. Invalid laoyout.")},
        {"createWork", CreateArguments("W1", "t105"),
         NotFound(105, "create Work", Theme("t105") + qzr + ".svg")},
        {"createWork", CreateArguments("W1", "t106"),
         NotFound(106, "create Work", Theme("t106") + qzr + ".workinfo.json")},
        {"createWork", CreateArguments("W1", "t107"),
         NotFound(107, "create Work", Theme("t107") + qzr + ".template.json")},
        {"createWork", CreateArguments("W1", "t107b"),
         NotFound(107, "create Work", Theme("t107b") + qzr + ".template.json")},
        {"createWork", CreateArguments("W1", "../TemplateData/cardA"),
         NotFound(102, "create Work", Theme("../TemplateData/cardA") + "/template/theme.xml")},
        {"saveWork", Json{{"workData", {{"workId", "NOPE"}}}}.dump(),
         ErrorText(201, "UBODataManager save Work Faild. writeToFile error " + Work("NOPE") +
                            "/work-info.json")},
        {"loadWork", Params("NOPE"), NotFound(300, "get Work", Work("NOPE") + "/work-info.json")},
        {"loadWork", Params("BADUTF"),
         NotFound(300, "get Work", Work("BADUTF") + "/work-info.json")},
        {"deleteWork", Params("NOPE"),
         ErrorText(303, "UBODataManager delete Work Faild. " + Work("NOPE"))},
        {"copyWork", Params("NOPE"), NotFound(400, "copy Work", Work("NOPE") + "/work-info.json")},
        {"copyWork", Params("NOTEMPLATES"),
         ErrorText(401, "UBODataManager copy template direcotry Faild.")},
        {"finishConvertWork", Json{{"workData", {{"workId", "NOPE"}}}, {"saveWork", true}}.dump(),
         ErrorText(1401, "UBODataManager finishConvertWork Faild. writeToFile error " +
                             Work("NOPE") + "/work-info.json")},
        {"checkSVG", Json{{"svgs", {Root() + "/good.svg", svg, Root() + "/missing.svg"}}}.dump(),
         ErrorText(1402, "UBODataManager checkSVG Faild. " + svg + ", error " +
                             std::to_string(check.code) + " at line " + std::to_string(check.line) +
                             ".")},
        {"registImages", Json{{"workId", "W1"}, {"selectedImages", {Root() + "/notes.txt"}}}.dump(),
         ErrorText(7330, "UBODataManager regist image get w/h failed.")},
        // Argument rules.
        {"createWork", Json{{"params", {{"workId", "W1"}, {"themeId", "cardA"}}}}.dump(), empty},
        {"saveWork", "{}", empty},
        {"saveWork", Json{{"workData", {{"workId", ""}}}}.dump(), empty},
        {"saveWork", Json{{"workId", "W1"}}.dump(), empty},
        {"copyWork", Json{{"workId", "W1"}}.dump(), empty},
        {"deleteWork", "not json", empty},
        {"finishConvertWork", Json{{"workData", "W1"}}.dump(), empty},
        {"registImages", Json{{"selectedImages", {Root() + "/notes.txt"}}}.dump(), empty},
        {"registImages", Json{{"workId", "W1"}}.dump(), "{ \"data\" : [] }"},
        {"loadWork", Json{{"workId", "W1"}}.dump(), ErrorText(10, "workId is invalid")},
        {"checkSVG", "{}", "{}"},
        {"checkSVG", Json{{"svgs", {Root() + "/good.svg"}}}.dump(), "{}"},
    });
    // The work folders of a failed creation stay; a refused save wrote nothing.
    EXPECT_TRUE(fs::is_directory(Work("W1") + "/templates"));
    // None of the rows for W1 may save it: the creations failed, and the saveWork row had its id
    // in the wrong place.
    EXPECT_FALSE(fs::exists(Work("W1") + "/work-info.json"));
    // saveWork and finishConvertWork do not make a folder for an unknown id; that is why their
    // write fails.
    EXPECT_FALSE(fs::exists(Work("NOPE")));

    // This file goes last, because without it createWork stops at error 101 and the rows above
    // could not reach their own errors.
    fs::remove(ResourceFolderOf(Root()) + "/default_font_size.xml");
    Check({{"createWork", CreateArguments("W1", "cardA"),
            NotFound(101, "create Work", ResourceFolderOf(Root()) + "/default_font_size.xml")}});
}

// One run covers three registrations and two conversions. Each conversion has its own work folder,
// so the effects of the two save flags can be told apart afterwards.
TEST_F(WorkErrorsTest, OriginalUrisByPositionAndTheSaveFlagOfAConversion) {
    WriteImage(Root() + "/a.png", Png(2, 3));
    WriteImage(Root() + "/b.png", Png(4, 5));
    WriteText(Work("FIN") + "/import-status.json", "{}");
    WriteText(Work("FIN") + "/work-info-imported.json", "{}");
    WriteText(Work("FIN2") + "/import-status.json", "{}");
    fs::create_directories(Work("W") + "/pictures");
    // The first photo is listed twice on purpose: a repeated path still gets a record of its own,
    // and the URIs go by position and not by path.
    const Json three = {Root() + "/a.png", Root() + "/b.png", Root() + "/a.png"};
    const std::vector<std::string> replies = RunCommands(
        Root(),
        {{"registImages", Json{{"workId", "W"}, {"selectedImages", three}}.dump()},
         {"registImages",
          Json{{"workId", "W"}, {"selectedImages", three}, {"originalImages", Json::array()}}
              .dump()},
         {"registImages",
          Json{{"workId", "W"}, {"selectedImages", three}, {"originalImages", {"uri:first"}}}
              .dump()},
         {"finishConvertWork", Json{{"workData", {{"workId", "FIN"}, {"b", 1}}}}.dump()},
         {"finishConvertWork",
          Json{{"workData", {{"workId", "FIN2"}, {"b", 1}, {"a", "x"}}}, {"saveWork", true}}
              .dump()}});
    // The three replies belong to no originalImages, an empty list and a list of one. Only record
    // 0 of the last has a given URI; the other eight show the path of their source.
    for (int i = 0; i < 3; ++i) {
        const Json records = Json::parse(replies[i], nullptr, false);
        ASSERT_TRUE(records.is_object() && records.contains("data")) << replies[i];
        ASSERT_EQ(records["data"].size(), 3u);
        for (int k = 0; k < 3; ++k) {
            EXPECT_EQ(records["data"][k]["originalUri"],
                      i == 2 && k == 0 ? Json("uri:first") : three[k])
                << i << " " << k;
        }
    }
    EXPECT_EQ(replies[3], "{}");
    // Without the saveWork flag nothing is saved, yet the two import files are removed all the
    // same.
    EXPECT_FALSE(fs::exists(Work("FIN") + "/work-info.json"));
    EXPECT_FALSE(fs::exists(Work("FIN") + "/import-status.json"));
    EXPECT_FALSE(fs::exists(Work("FIN") + "/work-info-imported.json"));
    EXPECT_EQ(replies[4], "{}");
    // The conversion stores the work as compact text with sorted keys and adds no updateDatetime,
    // which saveWork would do.
    EXPECT_EQ(ReadText(Work("FIN2") + "/work-info.json"), R"({"a":"x","b":1,"workId":"FIN2"})");
    EXPECT_FALSE(fs::exists(Work("FIN2") + "/import-status.json"));
}

// Files under root that no command may change (the logs aside).
std::map<std::string, std::string> Guarded(const std::string& root) {
    std::map<std::string, std::string> files = FilesUnder(root);
    // erase returns the iterator after the removed entry, so the loop steps on in its body and has
    // no increment of its own.
    for (auto it = files.begin(); it != files.end();) {
        // The size test comes first because size() - 4 would wrap around for a shorter name.
        it = it->first.size() > 4 && it->first.substr(it->first.size() - 4) == ".log"
                 ? files.erase(it)
                 : std::next(it);
    }
    return files;
}

TEST_F(WorkErrorsTest, IdsThatAreNoFolderNameAreRefusedByEveryCommand) {
    // Each refused id names a saved work somewhere, so a missing check would act on it.
    const std::string trap = Root() + "/trap";
    // These folders match the ids below: the trap for the absolute path, then "a/b", ".." for the
    // folder above the works and "." for the folder of the works itself.
    for (const std::string& folder : {trap, Work("a/b"), AppData(Root()), WorkData(Root())}) {
        WriteText(folder + "/work-info.json", R"({"workId":"x","images":[]})");
        fs::create_directories(folder + "/templates");
        fs::create_directories(folder + "/pictures");
    }
    WriteImage(Root() + "/a.png", Png(2, 2));
    // The snapshot is taken once the traps are in place, so it covers them along with the
    // installed store.
    const auto before = Guarded(Root());
    std::vector<Row> rows;
    const std::string invalid = ErrorText(10, "workId is invalid");
    // Four ids with seven commands make 28 rows, and the same reply is expected from each of them.
    // A new command that takes a workId needs a row here.
    for (const std::string& id : {std::string(".."), std::string("."), std::string("a/b"), trap}) {
        const Json work = {{"workId", id}, {"images", Json::array()}};
        rows.push_back({"createWork", CreateArguments(id, "cardA"), invalid});
        rows.push_back({"loadWork", Params(id), invalid});
        rows.push_back({"copyWork", Params(id), invalid});
        rows.push_back({"deleteWork", Params(id), invalid});
        rows.push_back({"saveWork", Json{{"workData", work}}.dump(), invalid});
        rows.push_back(
            {"finishConvertWork", Json{{"workData", work}, {"saveWork", true}}.dump(), invalid});
        rows.push_back({"registImages",
                        Json{{"workId", id}, {"selectedImages", {Root() + "/a.png"}}}.dump(),
                        invalid});
    }
    Check(rows);
    // Paths and contents are both compared, so a file added, changed or removed by any row shows
    // up.
    EXPECT_EQ(Guarded(Root()), before);
    // The snapshot holds only files, so the loss of an empty folder would not show in it and is
    // checked separately.
    EXPECT_TRUE(fs::is_directory(trap + "/templates"));
}

TEST_F(WorkErrorsTest, TemplatePathsThatLeaveTheTemplateOrTheWorkAreNotCopied) {
    const std::string trap = Root() + "/trap";
    WriteImage(trap + "/secret.png", Png(3, 3));
    const std::string up = "../../../../../../trap/secret.png";
    // The first three entries each have one path that leads outside: a relative view, an absolute
    // view and a relative print image. The fourth is in order and proves that the bad ones do not
    // stop the creation.
    const Json list = {
        {{"viewImagePath", up}, {"printImagePath", "print/star.png"}},
        {{"viewImagePath", trap + "/secret.png"}, {"printImagePath", "print/star.png"}},
        {{"viewImagePath", "deco/star.png"}, {"printImagePath", up}},
        {{"viewImagePath", "deco/star.png"}, {"printImagePath", "print/star.png"}},
    };
    WriteText(CopyTheme("esc") + "qzr/card_a.qzr.template.json",
              Json{{"printImgList", list}}.dump());
    const auto before = FilesUnder(trap);
    const Json created = Json::parse(
        RunCommands(Root(), {{"createWork", CreateArguments("W", "esc")}})[0], nullptr, false);
    ASSERT_TRUE(created.is_object());
    const Json& urls = created["templates"][0]["printImgList"];
    ASSERT_EQ(urls.size(), 4u);
    // One bad path is enough to empty the url, as entry 2 shows: its view image is fine and only
    // its print image leads outside.
    for (int i = 0; i < 3; ++i) EXPECT_EQ(urls[i]["url"], "") << i;
    EXPECT_EQ(urls[3]["url"], Work("W") + "/templates/deco/star.png");
    EXPECT_EQ(FilesUnder(trap), before);
    std::vector<std::string> copied;
    for (const auto& [path, text] : FilesUnder(Work("W"))) copied.push_back(path);
    // Just the two files of the fourth entry arrive, and no work-info.json, since nothing was
    // saved. The paths come out of the map in sorted order, so the expected list has to be sorted
    // as well.
    EXPECT_EQ(copied, (std::vector<std::string>{Work("W") + "/templates/deco/star.png",
                                                Work("W") + "/templates/print/star.png"}));
}

TEST_F(WorkErrorsTest, ACopiedWorkKeepsEscapingEntriesAndSkipsLinksAndRefusedImageIds) {
    const std::string trap = Root() + "/trap";
    WriteImage(trap + "/secret.png", Png(3, 3));
    WriteImage(Root() + "/a.png", Png(2, 2));
    const std::string up = "../../../../../../trap/secret.png";
    // The work pairs each bad entry with a good one: a template path that leads outside beside
    // x.png, and an image id that is a path beside GOOD. The copy has to drop or keep the bad one
    // and still handle the good one.
    const Json work = {
        {"workId", "SRC"},
        {"templates",
         {{{"printImgList",
            {{{"viewImagePath", up}, {"url", "kept"}},
             {{"viewImagePath", "x.png"}, {"url", "old"}}}}}}},
        {"images",
         {{{"imageId", "../../../../../../trap/evil"}, {"path", Root() + "/a.png"}},
          {{"imageId", "GOOD"}, {"path", Root() + "/a.png"}, {"originalUri", "u"}}}}};
    WriteText(Work("SRC") + "/work-info.json", work.dump());
    WriteImage(Work("SRC") + "/templates/x.png", Png(1, 1));
    // The link lies inside the templates folder but points out of it, so a copy that followed it
    // would bring the outside file into the new work.
    fs::create_symlink(trap + "/secret.png", Work("SRC") + "/templates/link.png");
    fs::create_directories(Work("SRC") + "/pictures");
    const auto before = FilesUnder(trap);
    const Json copy = Json::parse(RunCommands(Root(), {{"copyWork", Params("SRC")}})[0]);
    const std::string copyId = copy["workId"];
    const std::string copied = Work(copyId);
    // The entry with the outside path stays in the list with its url untouched, while the url of
    // x.png is rewritten to the new folder.
    EXPECT_EQ(copy["templates"][0]["printImgList"][0]["url"], "kept");
    EXPECT_EQ(copy["templates"][0]["printImgList"][1]["url"], copied + "/templates/x.png");
    EXPECT_EQ(FilesUnder(trap), before);
    std::vector<std::string> files;
    for (const auto& [path, text] : FilesUnder(copied)) files.push_back(path);
    // The picture is named after its image id with the extension of its source, so a.png arrives
    // as GOOD.png. The record with the refused id leaves no file.
    EXPECT_EQ(files, (std::vector<std::string>{copied + "/pictures/GOOD.png",
                                               copied + "/templates/x.png"}));
    // symlink_status looks at the link itself; a plain fs::exists would follow it and report on
    // the target.
    EXPECT_FALSE(fs::exists(fs::symlink_status(copied + "/templates/link.png")));
}

// A work file damaged from outside (cut short, or no object) is never answered as a work: the
// load and the copy report it, the list shows it under its folder's name with an otherwise empty
// summary, and it can be deleted.
TEST_F(WorkErrorsTest, DamagedWorksAreReportedListedUnderTheirFolderAndDeletable) {
    // The 300 characters of pageData make the text long enough for the cut at 100 to fall inside a
    // string value.
    const std::string saved =
        Json{{"workId", "GOOD"},
             {"pages", {{{"pageData", std::string(300, 'p')}}}},
             {"workSettings", {{"commonSettings", {{"projectSettings", {{"themeId", "cardA"}}}}}}}}
            .dump();
    struct Case {
        std::string id;
        std::string text;
    };
    // dump writes the title as plain UTF-8, three bytes for each of its characters. Cutting one
    // byte after the start of the first leaves a file that ends in the middle of a character.
    const std::string named = Json{{"workId", "GOOD"}, {"title", "\u65e5\u672c"}}.dump();
    // CUT1 is a lone opening brace and CUTLAST lacks just the closing one. ARRAY is valid JSON but
    // no object, so a successful parse alone must not be enough.
    const Case cases[] = {{"CUTCHAR", named.substr(0, named.find("\xe6\x97\xa5") + 1)},
                          {"CUT1", saved.substr(0, 1)},
                          {"CUT100", saved.substr(0, 100)},
                          {"CUTLAST", saved.substr(0, saved.size() - 1)},
                          {"ARRAY", "[]"}};
    for (const Case& c : cases) {
        fs::create_directories(Work(c.id) + "/pictures");
        WriteText(Work(c.id) + "/work-info.json", c.text);
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        const std::string file = Work(c.id) + "/work-info.json";
        const std::vector<std::string> replies = RunCommands(
            Root(),
            {{"loadWork", Params(c.id)}, {"copyWork", Params(c.id)}, {"getSaveWorkList", ""}});
        EXPECT_EQ(replies[0], NotFound(300, "get Work", file));
        EXPECT_EQ(replies[1], NotFound(400, "copy Work", file));
        EXPECT_EQ(ReadText(file), c.text) << "the file is left as it is";
        const Json list = Json::parse(replies[2], nullptr, false);
        ASSERT_TRUE(list.is_array()) << replies[2];
        // listed stays null if no summary has this id, and the comparison below then fails.
        Json listed;
        // The list holds the other damaged works too, so the summary is picked by its id. That id
        // can only come from the folder, since no file holds it.
        for (const Json& summary : list) {
            if (summary["workId"] == c.id) listed = summary;
        }
        // JSON objects are compared by content, so the order of the keys does not matter, but an
        // extra or absent field does.
        EXPECT_EQ(listed,
                  Json::parse(R"({"categoryId":"","displayName":"","lastAccessDatetime":0,)"
                              R"("paperSize":"","themeId":"","themeName":"","thumbnail":"",)"
                              R"("workId":")" +
                              c.id + "\"}"));
    }
    // Each copy that failed left its new, empty work folder, as for a missing work file.
    std::size_t emptyCopies = 0;
    for (const auto& entry : fs::directory_iterator(WorkData(Root()))) {
        // The whole condition adds 0 or 1. The damaged works hold a work-info.json and are not
        // counted; a folder left by a failed copy has a templates folder and no file.
        emptyCopies += FilesUnder(entry.path().string()).empty() &&
                       fs::exists(entry.path() / "templates") &&
                       !fs::exists(entry.path() / "work-info.json");
    }
    // The loop ran copyWork once per case, so five cases leave five such folders.
    EXPECT_EQ(emptyCopies, std::size(cases));
    for (const Case& c : cases) {
        EXPECT_EQ(RunCommands(Root(), {{"deleteWork", Params(c.id)}})[0], "{}") << c.id;
        EXPECT_FALSE(fs::exists(Work(c.id))) << c.id;
    }
    // The empty folders of the failed copies are still there, but without a work-info.json they
    // are not listed.
    EXPECT_EQ(RunCommands(Root(), {{"getSaveWorkList", ""}})[0], "[]");
}

}  // namespace
