// The distribution's release.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace pelor::ubodatamanager::platform {

struct OperatingSystemVersion {
    long majorVersion = 0;
    long minorVersion = 0;
    long patchVersion = 0;
};

// The distribution's release: "VERSION_ID" of /etc/os-release (then /usr/lib/os-release) read as
// major.minor.patch, missing numbers 0; 0.0.0 when neither file names one. Read once per process.
OperatingSystemVersion CurrentOsVersion();

// Replaces the answer of CurrentOsVersion (tests); none restores the system's.
void SetOsVersionOverride(std::optional<OperatingSystemVersion> version);

// Reads these files in place of the system's release files and forgets the version read so far
// (tests); an empty list restores the system's files.
void SetOsReleaseFilesForTesting(const std::vector<std::string>& paths);
// Forgets the version read so far, so that the next call reads the files again (tests).
void ResetOsVersionForTesting();

// "VERSION_ID" of an os-release text, quotes removed; none when the text has no such line.
std::optional<std::string> OsReleaseVersionId(const std::string& text);
// "12.6.1" as 12.6.1: leading decimal numbers separated by dots, missing numbers 0.
OperatingSystemVersion ParseVersionNumbers(const std::string& text);

}  // namespace pelor::ubodatamanager::platform
