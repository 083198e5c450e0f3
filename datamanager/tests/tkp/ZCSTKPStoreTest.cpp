// Tests of what the token provider keeps between runs.
#include <gtest/gtest.h>
#include <plist/plist.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <regex>

#include "cloud/ZCSTKPStore.h"
#include "tkp/TkpTestSupport.h"

namespace tkp = pelor::ubodatamanager::tkp;

namespace dm_test {

namespace {
// A path that cannot be examined gives 0, which differs from the modes expected below, so a
// missing file fails the check. The mask removes the file type: a folder's 040700 becomes 0700.
unsigned Mode(const std::string& path) {
    struct stat st {};
    if (stat(path.c_str(), &st) != 0) return 0;
    return st.st_mode & 07777;
}
// The stream is a temporary that is closed at the end of the statement, so the text is on file
// before the next call reads it. Existing content is replaced.
void WriteText(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}
std::string XmlList(const std::string& dictBody) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>" + dictBody +
           "</dict></plist>\n";
}
}  // namespace

using ZCSTKPStoreTest = TkpTest;

TEST_F(ZCSTKPStoreTest, FirstInitializeMakesBothPrivateFolders) {
    auto* files = tkp::ZCSTKPMobileTKPFileManager::getInstance();
    files->initialize();
    EXPECT_FALSE(tkp::ZCSTKPErrorInfo::isError());
    EXPECT_EQ(Mode(BaseFolder()), 0700u);
    EXPECT_EQ(Mode(BaseFolder() + "/credentials"), 0700u);
    EXPECT_EQ(tkp::ZCSTKPMobileTKPFileManager::mobileTKPInfoPath(),
              BaseFolder() + "/zcsTkpinfo_2.plist");
    // Adding, removing or renaming an entry changes the folder's modification time, so an equal
    // time after the second call shows that nothing was made again.
    const auto before = std::filesystem::last_write_time(BaseFolder());
    files->initialize();
    EXPECT_FALSE(tkp::ZCSTKPErrorInfo::isError());
    EXPECT_EQ(std::filesystem::last_write_time(BaseFolder()), before);
    // The one entry is the credentials folder: initialize() does not write the device list whose
    // path is checked above.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(BaseFolder()),
                            std::filesystem::directory_iterator()),
              1);
}

TEST_F(ZCSTKPStoreTest, FolderThatCannotBeMadeRecords1000) {
    // A plain file in the place of the data folder makes creating anything below it fail, even for
    // root, whom missing permissions would not stop.
    WriteText(Home("file"), "x");
    ScopedEnv data("XDG_DATA_HOME", Home("file"));
    tkp::ZCSTKPMobileTKPFileManager::getInstance()->initialize();
    const auto errors = RecordedErrors();
    ASSERT_EQ(errors.size(), 2u);
    // The failure of the outer folder does not end the work: the inner one is tried as well and
    // leaves its own record, hence two errors.
    EXPECT_EQ(errors[0], std::make_pair(1000L, "Can not make a directory with " + Home("file") +
                                                   "/Pelor/mobileTKP"));
    EXPECT_EQ(errors[1].second,
              "Can not make directory with " + Home("file") + "/Pelor/mobileTKP/credentials");
}

TEST_F(ZCSTKPStoreTest, NewDeviceIdIsWrittenAsPrivateXmlList) {
    auto* system = tkp::ZCSTKPMobileTKPSystem::getInstance();
    // The folders have to exist before the list can be written into them.
    tkp::ZCSTKPMobileTKPFileManager::getInstance()->initialize();
    system->createMobileTKPInfo();
    const std::string path = BaseFolder() + "/zcsTkpinfo_2.plist";
    EXPECT_EQ(Mode(path), 0600u);
    // The match refers to the characters of this string, so the string has to live as long as the
    // match is used, which is until the comparison with the second id.
    const std::string text = ReadFile(path);
    std::smatch match;
    ASSERT_TRUE(std::regex_search(
        text, match, std::regex("<key>serial_number</key>\\s*<string>([0-9A-F]{32})</string>")))
        << text;
    EXPECT_EQ(system->getSerialNumber(), match[1].str());
    // Version 4 UUID digits.
    EXPECT_EQ(match[1].str()[12], '4');
    // Written in place through a renamed temporary file: nothing else is left in the folder.
    system->createMobileTKPInfo();
    // Each call makes a new id and replaces the old one, so a credential issued for the earlier id
    // no longer belongs to this device.
    EXPECT_NE(system->getSerialNumber(), match[1].str());
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(BaseFolder()),
                            std::filesystem::directory_iterator()),
              2);  // the list and the credentials folder
}

TEST_F(ZCSTKPStoreTest, EmptyDeviceIdCountsAsNone) {
    auto* system = tkp::ZCSTKPMobileTKPSystem::getInstance();
    tkp::ZCSTKPMobileTKPFileManager::getInstance()->initialize();
    const std::string path = BaseFolder() + "/zcsTkpinfo_2.plist";
    const std::string credential = BaseFolder() + "/credentials/zcsDeviceCredential_2.plist";
    // The key is present with an empty text, which is a different case from the missing key tested
    // further down.
    WriteText(path, XmlList("<key>serial_number</key><string></string>"));
    WriteText(credential, XmlList(""));
    EXPECT_FALSE(system->serialNumberCheck());
    EXPECT_EQ(RecordedErrors(),
              (std::vector<std::pair<long, std::string>>{{101, "serialNumber check error."}}));
    // The failed check removes both files: the credential is of no use without the device id it
    // was registered with.
    EXPECT_FALSE(std::filesystem::exists(path));
    EXPECT_FALSE(std::filesystem::exists(credential));
}

TEST_F(ZCSTKPStoreTest, DictionaryWithoutEntriesRecords106) {
    tkp::ZCSTKPMobileTKPFileManager::getInstance()->initialize();
    WriteText(BaseFolder() + "/zcsTkpinfo_2.plist", XmlList(""));
    EXPECT_EQ(tkp::ZCSTKPMobileTKPSystem::getInstance()->getSerialNumber(), "");
    EXPECT_EQ(RecordedErrors(),
              (std::vector<std::pair<long, std::string>>{{106, "mobileTKP property is empty."}}));
    tkp::ZCSTKPErrorInfo::resetErrors();
    // The system object is reset along with the errors, so the second file is read from the same
    // starting state as the first. Both cases end in code 106, and only the text tells an empty
    // dictionary from one without the key.
    tkp::ZCSTKPMobileTKPSystem::getInstance()->resetForTesting();
    WriteText(BaseFolder() + "/zcsTkpinfo_2.plist", XmlList("<key>other</key><string>x</string>"));
    EXPECT_EQ(tkp::ZCSTKPMobileTKPSystem::getInstance()->getSerialNumber(), "");
    EXPECT_EQ(RecordedErrors(),
              (std::vector<std::pair<long, std::string>>{{106, "serialNumber is empty."}}));
}

TEST_F(ZCSTKPStoreTest, BinaryListIsReadToo) {
    tkp::ZCSTKPMobileTKPFileManager::getInstance()->initialize();
    plist_t dict = plist_new_dict();
    // The dictionary takes over the string node, so the single plist_free of the dictionary below
    // releases both.
    plist_dict_set_item(dict, "serial_number",
                        plist_new_string("0123456789ABCDEF0123456789ABCDEF"));
    char* bin = nullptr;
    uint32_t length = 0;
    plist_to_bin(dict, &bin, &length);
    // The binary form can contain zero bytes, so the length goes with the pointer. The buffer
    // belongs to libplist and is given back once the bytes are copied.
    WriteText(BaseFolder() + "/zcsTkpinfo_2.plist", std::string(bin, length));
    plist_to_bin_free(bin);
    plist_free(dict);
    EXPECT_EQ(tkp::ZCSTKPMobileTKPSystem::getInstance()->getSerialNumber(),
              "0123456789ABCDEF0123456789ABCDEF");
    EXPECT_FALSE(tkp::ZCSTKPErrorInfo::isError());
}

}  // namespace dm_test
