#pragma once

#include <optional>

namespace pelor::ubodatamanager::platform {

struct OperatingSystemVersion {
    long majorVersion = 0;
    long minorVersion = 0;
    long patchVersion = 0;
};

// The running kernel's release numbers (uname), 0.0.0 when they cannot be read.
OperatingSystemVersion CurrentOsVersion();

// Replaces the answer of CurrentOsVersion (tests); none restores the system's.
void SetOsVersionOverride(std::optional<OperatingSystemVersion> version);

}  // namespace pelor::ubodatamanager::platform
