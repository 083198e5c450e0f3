// The system version from os-release files written by the test.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "platform/OsVersion.h"
#include "support/DmTestEnvironment.h"

namespace {

using namespace pelor::ubodatamanager::platform;

// The file list and the override are set through free functions and outlast a test object, so each
// test leaves them empty for the next one.
class OsReleaseTest : public ::testing::Test {
protected:
    void TearDown() override {
        SetOsReleaseFilesForTesting({});
        SetOsVersionOverride(std::nullopt);
    }
    std::string Write(const std::string& name, const std::string& text) {
        const std::string path = m_Root.Path(name);
        // The stream is a temporary that closes at the end of this statement, so the text is in
        // the file before its path is returned. Writing a name again replaces the old text.
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }
    dm_test::TempFolder m_Root;
};

struct ReleaseRow {
    const char* text;
    long major, minor, patch;
};

TEST_F(OsReleaseTest, VersionIdReadAsThreeNumbers) {
    // Parts are decimal numbers, so 22.04 gives minor 4. Reading stops at the first part that is
    // no number: 7.x.2 gives 7, 0, 0 and not a patch of 2.
    const ReleaseRow rows[] = {
        {"NAME=\"X\"\nVERSION_ID=\"12.6.1\"\n", 12, 6, 1},
        {"VERSION_ID=12\n", 12, 0, 0},
        {"ID=x\nVERSION_ID='22.04'\nVERSION=\"22.04 LTS\"\n", 22, 4, 0},
        {"  VERSION_ID=3.19.1  \r\n", 3, 19, 1},
        {"VERSION_ID=\"rolling\"\n", 0, 0, 0},
        {"NAME=nothing\n", 0, 0, 0},
        {"VERSION_ID=7.x.2\n", 7, 0, 0},
    };
    int i = 0;
    for (const ReleaseRow& row : rows) {
        SCOPED_TRACE(row.text);
        // Setting the list must also drop the version read for the row before, or each later row
        // would get the first row's answer.
        SetOsReleaseFilesForTesting({Write("os-release-" + std::to_string(i++), row.text)});
        const OperatingSystemVersion version = CurrentOsVersion();
        EXPECT_EQ(version.majorVersion, row.major);
        EXPECT_EQ(version.minorVersion, row.minor);
        EXPECT_EQ(version.patchVersion, row.patch);
    }
}

TEST_F(OsReleaseTest, FirstExistingFileDecidesAndIsReadOnce) {
    const std::string first = m_Root.Path("missing");
    const std::string second = Write("usr-lib", "VERSION_ID=\"11.2.3\"\n");
    // A listed file that does not exist is passed over, so the second one answers here.
    SetOsReleaseFilesForTesting({first, second});
    EXPECT_EQ(CurrentOsVersion().majorVersion, 11);
    // Read once: a changed file is not seen until the reset.
    Write("usr-lib", "VERSION_ID=\"14\"\n");
    EXPECT_EQ(CurrentOsVersion().majorVersion, 11);
    ResetOsVersionForTesting();
    EXPECT_EQ(CurrentOsVersion().majorVersion, 14);
    // An existing first file without a version hides the second.
    Write("missing", "NAME=x\n");
    ResetOsVersionForTesting();
    EXPECT_EQ(CurrentOsVersion().majorVersion, 0);
}

TEST_F(OsReleaseTest, NoFileGivesZeroAndTheOverrideWins) {
    SetOsReleaseFilesForTesting({m_Root.Path("none")});
    EXPECT_EQ(CurrentOsVersion().majorVersion, 0);
    // The override takes effect without a reset, although the version has just been read as 0.
    SetOsVersionOverride(OperatingSystemVersion{9, 8, 7});
    EXPECT_EQ(CurrentOsVersion().minorVersion, 8);
}

}  // namespace
