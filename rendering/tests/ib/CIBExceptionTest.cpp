// Tests of CIBException: the engine's exception and the result code it keeps and answers.
#include <gtest/gtest.h>

#include "Image/CIBException.h"

namespace {

// Checks, code by code, whether an exception counts as recoverable and which result it reports,
// and that a thrown and copied exception keeps its raw code.
struct CodeCase {
    int code;
    bool recoverable;
    int reported;
};

// Codes 14 to 17 are all reported as 11, yet 17 is not recoverable, so the two answers cannot be
// derived from each other.
const CodeCase kCodes[] = {
    {2, false, 2},  {3, false, 3},  {5, true, 5},    {7, false, 7},
    {8, false, 8},  {9, false, 9},  {10, false, 10}, {11, false, 11},
    {14, true, 11}, {15, true, 11}, {16, true, 11},  {17, false, 11},
};

TEST(CIBException, RecoverableSetAndReportedCode) {
    for (const CodeCase& c : kCodes) {
        const CIBException e(static_cast<CIBException::CIBEx_t>(c.code));
        EXPECT_EQ(e.canRecoveryException(), c.recoverable) << "code " << c.code;
        EXPECT_EQ(static_cast<int>(e.getIBResult()), c.reported) << "code " << c.code;
    }
}

TEST(CIBException, ThrownByValueKeepsItsCode) {
    try {
        throw CIBException(CIBException::IBEX_IMAGE_TOO_LARGE);
    } catch (const CIBException& e) {
        const CIBException copy = e;
        EXPECT_EQ(copy.getCode(), CIBException::IBEX_IMAGE_TOO_LARGE);
    }
}

}  // namespace
