// Tests of IBMemory: the engine's allocator.
#include <gtest/gtest.h>
#include <malloc.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "IBTestUtil.h"
#include "Image/IBMath.h"
#include "Image/IBMemory.h"

namespace {

TEST(IBAlloc, SizeZeroAnswersNullWithoutThrowing) {
    EXPECT_EQ(IBAlloc(0), nullptr);
    EXPECT_EQ(IBReAlloc(nullptr, 0), nullptr);
}

TEST(IBAlloc, ImpossibleRequestsFailWithOutOfMemory) {
    ExpectIBThrow([] { IBAlloc(~0ul); }, 2);
    // A null block takes its size widened with its sign: -1 is a request no heap serves.
    ExpectIBThrow([] { IBReAlloc(nullptr, -1); }, 2);
}

TEST(IBReAlloc, GrowsAndKeepsContents) {
    auto* p = static_cast<char*>(IBAlloc(4));
    std::memcpy(p, "abc", 4);
    p = static_cast<char*>(IBReAlloc(p, 4096));
    EXPECT_STREQ(p, "abc");
    IBFree(p);
}

TEST(IBReAlloc, SizeZeroKeepsAValidBlock) {
    void* p = IBAlloc(64);
    void* q = IBReAlloc(p, 0);
    ASSERT_NE(q, nullptr);
    q = IBReAlloc(q, 32);  // still a live block: it can be resized...
    ASSERT_NE(q, nullptr);
    IBFree(q);  // ...and freed exactly once (ASan checks both)
}

TEST(IBReAlloc, FailureLeavesTheOldBlockValid) {
    IBAllocHookGuard guard;
    auto* p = static_cast<char*>(IBAlloc(8));
    std::memcpy(p, "keep me", 8);
    IBAllocTestHook::FailAfter(0);
    ExpectIBThrow([&] { IBReAlloc(p, 1 << 20); }, 2);
    ExpectIBThrow([&] { IBReAlloc(p, -5); }, 2);
    IBAllocTestHook::Reset();
    EXPECT_STREQ(p, "keep me");
    IBFree(p);
}

TEST(IBAllocTestHook, FailsAfterNAllocationsAndAboveTheBudget) {
    IBAllocHookGuard guard;
    IBAllocTestHook::FailAfter(2);
    void* a = IBAlloc(16);
    void* b = IBAlloc(16);
    ExpectIBThrow([] { IBAlloc(16); }, 2);
    IBFree(a);
    IBFree(b);

    IBAllocTestHook::Reset();
    IBAllocTestHook::SetByteBudget(100);
    void* c = IBAlloc(100);
    ExpectIBThrow([] { IBAlloc(101); }, 2);
    ExpectIBThrow([] { CIBNewDelete::operator new(101); }, 2);
    IBFree(c);
}

struct CopyCase {
    unsigned long dstSize;
    unsigned long count;
    bool ok;
};

// The large-block cache: a freed full-size block is taken again by the next request of (about)
// its size, the oldest kept block goes when one more arrives, and Release hands everything back.
TEST(IBBlockCache, KeepsLargeBlocksForTheNextRequestOfTheirSize) {
    IBBlockCache::Release();
    const unsigned long big = 2 * IBBlockCache::kMinBytes;
    void* a = IBAlloc(big);
    IBFree(a);
    EXPECT_EQ(IBBlockCache::Count(), 1);
    EXPECT_GE(IBBlockCache::Bytes(), big);
    // Too large (more than an eighth above) and too small (an eighth below) requests pass by.
    void* larger = IBAlloc(big + big / 4);
    EXPECT_NE(larger, a);
    void* smaller = IBAlloc(big - big / 4);
    EXPECT_NE(smaller, a);
    EXPECT_EQ(IBBlockCache::Count(), 1);
    void* again = IBAlloc(big - 64);
    EXPECT_EQ(again, a);
    EXPECT_EQ(IBBlockCache::Count(), 0);
    // A kept block is still a live heap block: it shrinks like any other, and is then small.
    again = IBReAlloc(again, 64);
    IBFree(again);
    EXPECT_EQ(IBBlockCache::Count(), 0);

    // Fill the cache: `larger` first, then blocks of a size of their own.
    IBFree(larger);
    IBFree(smaller);
    std::vector<void*> more;
    for (int i = 2; i < IBBlockCache::kMaxBlocks; ++i) {
        more.push_back(IBAlloc(IBBlockCache::kMinBytes + 4096ul * i));
    }
    for (void* p : more) IBFree(p);
    EXPECT_EQ(IBBlockCache::Count(), IBBlockCache::kMaxBlocks);
    // One more pushes the oldest, `larger`, out: its size is no longer served from the cache.
    void* last = IBAlloc(5 * IBBlockCache::kMinBytes);
    std::memset(last, 7, 5 * IBBlockCache::kMinBytes);  // written through, as a render does
    IBFree(last);
    EXPECT_EQ(IBBlockCache::Count(), IBBlockCache::kMaxBlocks);
    void* other = IBAlloc(big + big / 4);
    EXPECT_EQ(IBBlockCache::Count(), IBBlockCache::kMaxBlocks);
    IBFree(other);
    IBBlockCache::Release();
    EXPECT_EQ(IBBlockCache::Count(), 0);
    EXPECT_EQ(IBBlockCache::Bytes(), 0u);
}

TEST(IBBlockCache, SmallBlocksAreNotKept) {
    IBBlockCache::Release();
    IBFree(IBAlloc(IBBlockCache::kMinBytes - 1));
    IBFree(IBAlloc(4096));
    EXPECT_EQ(IBBlockCache::Count(), 0);
}

// A new large block starts on a 2 MiB boundary, so that huge pages can map it from its first
// byte; a kept one is the same block when taken again.
TEST(IBBlockCache, NewLargeBlocksStartOnAHugePageBoundary) {
    constexpr std::size_t kMiB = std::size_t{1} << 20;
    const std::size_t requests[] = {8 * kMiB, 8 * kMiB + 1, 6000ul * 4000 * 6 /* 24 MP, 8.8 */};
    for (const std::size_t request : requests) {
        SCOPED_TRACE(request);
        IBBlockCache::Release();
        auto* p = static_cast<unsigned char*>(IBAlloc(request));
        EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % (2 * kMiB), 0u);
        EXPECT_GE(malloc_usable_size(p), request);
        p[0] = 1;
        p[request - 1] = 2;  // ASan checks that the whole request is the block's own
        IBFree(p);
        EXPECT_EQ(IBAlloc(request), p);
        IBFree(p);
    }
    IBBlockCache::Release();
}

TEST(IBBlockCache, TheTestHookStillFailsRequestsTheCacheCouldServe) {
    IBBlockCache::Release();
    IBFree(IBAlloc(IBBlockCache::kMinBytes));
    IBAllocTestHook::FailAfter(0);
    ExpectIBThrow([] { IBAlloc(IBBlockCache::kMinBytes); }, 2);
    IBAllocTestHook::Reset();
    EXPECT_EQ(IBBlockCache::Count(), 1);
    IBBlockCache::Release();
}

TEST(IBmemcpy, RefusesMismatchedSizesWithoutTouchingMemory) {
    const CopyCase cases[] = {{10, 10, true}, {12, 10, false}, {10, 12, false}, {0, 0, true}};
    for (const CopyCase& c : cases) {
        std::vector<unsigned char> src(16, 0xab), dst(16, 0x11);
        auto copy = [&] { IBmemcpy(dst.data(), c.dstSize, src.data(), c.count); };
        auto move = [&] { IBmemmove(dst.data(), c.dstSize, src.data(), c.count); };
        for (const auto& fn : {std::function<void()>(copy), std::function<void()>(move)}) {
            std::fill(dst.begin(), dst.end(), 0x11);
            if (c.ok) {
                fn();
                EXPECT_EQ(dst[0], c.count ? 0xab : 0x11);
                EXPECT_EQ(dst[c.count], 0x11);
            } else {
                ExpectIBThrow(fn, 11);
                EXPECT_EQ(dst, std::vector<unsigned char>(16, 0x11));
            }
        }
    }
}

TEST(IBmemcpy, NullPointersAreRefused) {
    char buf[4] = {};
    ExpectIBThrow([] { IBmemcpy(nullptr, 0, "x", 0); }, 11);
    ExpectIBThrow([] { IBmemmove(nullptr, 0, nullptr, 0); }, 11);
    ExpectIBThrow([&] { IBmemcpy(buf, 4, nullptr, 4); }, 11);
    ExpectIBThrow([] { IBmemset(nullptr, 0, 0); }, 11);
}

TEST(IBmemmove, HandlesOverlap) {
    char buf[] = "abcdef";
    IBmemmove(buf + 1, 4, buf, 4);
    EXPECT_STREQ(buf, "aabcdf");
}

TEST(IBmemset, UsesTheLowByte) {
    unsigned char buf[4] = {};
    IBmemset(buf, 0x1ff, 3);
    EXPECT_EQ(buf[0], 0xff);
    EXPECT_EQ(buf[2], 0xff);
    EXPECT_EQ(buf[3], 0);
}

TEST(IBMath, DomainChecks) {
    ExpectIBThrow([] { IBlog(0.0); }, 15);
    ExpectIBThrow([] { IBlog(-1.0); }, 15);
    EXPECT_NEAR(IBlog(1e-300), -690.7755, 1e-3);
    EXPECT_TRUE(std::isnan(IBlog(NAN)));
    EXPECT_TRUE(std::signbit(IBsqrt(-0.0)));
    EXPECT_TRUE(std::isnan(IBsqrt(NAN)));
    ExpectIBThrow([] { IBsqrt(-1e-300); }, 15);
    EXPECT_TRUE(std::isnan(IBpow(-8.0, 1.0 / 3.0)));
    EXPECT_TRUE(std::isinf(IBexp(1000.0)));
    EXPECT_EQ(IBfabs(-0.0), 0.0);
    EXPECT_FALSE(std::signbit(IBfabs(-0.0)));
    EXPECT_DOUBLE_EQ(IBatan2(1.0, -1.0), 3.0 * M_PI / 4.0);
}

}  // namespace
