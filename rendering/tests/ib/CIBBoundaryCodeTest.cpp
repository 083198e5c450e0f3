// The codes a render that throws leaves at the processing object's boundary.
#include <gtest/gtest.h>

#include <new>
#include <stdexcept>

#include "IBPipelineTestUtil.h"

namespace {

// An engine exception keeps its own code, so the invalid argument arrives as 3; a failed
// allocation is reported as 2, and an exception of a foreign type as 11.
enum class Throw { BadAlloc, Engine, Other };
Throw g_throw = Throw::BadAlloc;

void ThrowingSharpness(CIBImageRAW8_8*, CIBImageRAW8_8*, int, bool (*)(int, void*), void*) {
    switch (g_throw) {
        case Throw::BadAlloc:
            throw std::bad_alloc();
        case Throw::Engine:
            throw CIBException(CIBException::IBEX_INVALID_ARGUMENT);
        case Throw::Other:
            throw std::runtime_error("not the engine's");
    }
}

TEST(CIBBoundaryCode, AFailedAllocationIsOutOfMemoryAndAnythingElseKeepsItsCode) {
    CIBStageOperations ops = CIBStageOperations::Default();
    // Start from the default stages and replace just the sharpness one, so the exception comes out
    // of the middle of an otherwise ordinary render.
    ops.sharpness = ThrowingSharpness;
    IBScopedOperations scope(ops);
    const struct {
        Throw what;
        int code;
    } cases[] = {{Throw::BadAlloc, 2}, {Throw::Engine, 3}, {Throw::Other, 11}};
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.what));
        // The stage's parameters have no room for the choice of exception, so it is set here
        // before either render starts.
        g_throw = c.what;
        {
            IBPhoto photo(64, 48, 0);
            photo.Queue(IBEntry(8, 5));
            EXPECT_FALSE(photo.Exec());
            EXPECT_EQ(photo.cib.GetErrorCode(), c.code);
        }
        {
            // A new photo, so that the code read below cannot be left over from Exec above.
            IBPhoto photo(64, 48, 0);
            photo.Queue(IBEntry(8, 5));
            CIBImageRAW8_0 out;
            out.SetColorSpace(CIBImageBase::CS_SRGB);
            out.Create(64, 48);
            EXPECT_FALSE(photo.cib.ExecFinal(photo.param, photo.source, out));
            EXPECT_EQ(photo.cib.GetErrorCode(), c.code);
        }
    }
}

}  // namespace
