// XML texts with nested entity declarations for the parse-limit tests.
#pragma once

#include <string>

namespace ubo_test {

// A DOCTYPE declaring a0 (ten bytes) and a1 ... a9, each ten references to the one before: a9
// expands to 10^9 bytes from a text of a few hundred.
std::string NestedEntityDoctype(const std::string& root);

}  // namespace ubo_test
