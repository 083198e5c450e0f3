// Expects a call to throw a CIBException with a given code.
#pragma once

#include <gtest/gtest.h>

#include <functional>

#include "Image/CIBException.h"
#include "Image/IBMemory.h"

// Expects `fn` to throw a CIBException with `code`.
inline void ExpectIBThrow(const std::function<void()>& fn, int code) {
    try {
        fn();
        ADD_FAILURE() << "no CIBException, expected code " << code;
    } catch (const CIBException& e) {
        EXPECT_EQ(static_cast<int>(e.getCode()), code);
    }
}

// Resets the allocator's test hook whatever the test did.
struct IBAllocHookGuard {
    IBAllocHookGuard() { IBAllocTestHook::Reset(); }
    ~IBAllocHookGuard() { IBAllocTestHook::Reset(); }
};
