// Runs the keyring tests inside a private desktop session: started outside one, the program
// executes itself again under the keyring wrapper, which makes a fresh home, a session bus and
// an unlocked keyring and stops them afterwards.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "tkpkeyring/KeyringTestSupport.h"

namespace dm_test {
std::string& SessionHome() {
    static std::string home;
    return home;
}
}  // namespace dm_test

int main(int argc, char** argv) {
    bool listing = false;
    for (int i = 1; i < argc; ++i)
        if (strcmp(argv[i], "--gtest_list_tests") == 0) listing = true;
    if (!getenv("UBO_TEST_KEYRING_MODE") && !listing) {
        std::vector<char*> args;
        const std::string self = dm_test::SelfPath();
        args.push_back(const_cast<char*>("sh"));
        args.push_back(const_cast<char*>(UBO_DM_KEYRING_WRAPPER));
        args.push_back(const_cast<char*>("unlocked"));
        args.push_back(const_cast<char*>(self.c_str()));
        for (int i = 1; i < argc; ++i) args.push_back(argv[i]);
        args.push_back(nullptr);
        execv("/bin/sh", args.data());
        perror("execv");
        return 127;
    }
    if (const char* home = getenv("HOME")) dm_test::SessionHome() = home;
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
