// Shared set-up of the cloud tests: no proxies, a trusted test CA, short time-outs.
#pragma once

// Shared set-up of the cloud tests: no proxies, a trusted test CA, a short default time-out.
#include <memory>
#include <string>

#include "support/CloudTestSupport.h"
#include "support/DmTestEnvironment.h"
#include "support/LoopbackServers.h"

namespace dm_test {

// Certificates made once per test program, in a private folder.
const TestCertificates& SharedCertificates();

}  // namespace dm_test
