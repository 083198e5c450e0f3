// The cloud tests' main: shared set-up before the tests run.
#include "cloud/CloudTestMain.h"

#include "platform/CurlSetup.h"
#include "platform/HttpSession.h"

namespace dm_test {

namespace {
TempFolder& CertificateFolder() {
    static TempFolder folder;
    return folder;
}

class CloudEnvironment : public ::testing::Environment {
public:
    // GoogleTest runs this once before the first test, so clients created later already see these
    // settings.
    void SetUp() override {
        ClearProxyEnvironment();
        pelor::ubodatamanager::platform::SetCurlTrustedCaFileForTesting(
            SharedCertificates().caFile);
        pelor::ubodatamanager::platform::HttpSession::SetDefaultTimeoutForTesting(2);
    }
};

// Registered during static initialisation, before the tests run; GoogleTest takes ownership of the
// object.
[[maybe_unused]] ::testing::Environment* const g_Environment =
    ::testing::AddGlobalTestEnvironment(new CloudEnvironment);
}  // namespace

const TestCertificates& SharedCertificates() {
    // Never deleted, so the reference stays valid even while other statics are destroyed.
    static TestCertificates* certificates = new TestCertificates(CertificateFolder().Path());
    return *certificates;
}

}  // namespace dm_test
