// The engine's allocator.
#pragma once

#include <cstddef>
#include <cstdint>

// The engine's allocator: every image buffer, table and heap object of the engine takes its
// memory here. It throws CIBException(2) instead of answering a null pointer.
void* IBAlloc(unsigned long size);
void* IBReAlloc(void* block, int size);
void IBFree(void* block);

// Large blocks (full-size images) are not handed back to the system when freed: the cache keeps
// the last few so that the next render of the same photo takes them again instead of paying for
// new pages (first-touch faults and the unmapping cost more than the render itself when nothing
// is corrected). A request takes a kept block whose size is at least the request and at most an
// eighth larger. The cache is guarded by a mutex of its own. A new large block starts on a
// 2 MiB boundary (kPageBytes), so that huge pages can map it from its first byte.
struct IBBlockCache {
    // The boundary a new large block starts on: the size of a huge page.
    static constexpr std::size_t kPageBytes = std::size_t{2} << 20;
    // Smallest block the cache keeps.
    static constexpr std::size_t kMinBytes = std::size_t{8} << 20;
    // How many blocks it keeps at most; a further one pushes the oldest out. A final render
    // frees three large blocks (source, result, the engine's full-size image), and one more
    // leaves room for a correction's scratch image.
    static constexpr int kMaxBlocks = 4;
    // Hands every kept block back to the system.
    static void Release();
    // Blocks and bytes kept now.
    static int Count();
    static std::size_t Bytes();
};

// Memory functions that refuse bad arguments with CIBException(11) before touching any byte.
void* IBmemcpy(void* dst, unsigned long dstSize, const void* src, unsigned long count);
void* IBmemmove(void* dst, unsigned long dstSize, void* src, unsigned long count);
void* IBmemset(void* dst, int value, unsigned long count);

// Base of the engine's heap-allocated classes: their new and delete go through the allocator.
class CIBNewDelete {
public:
    static void* operator new(std::size_t size);
    static void operator delete(void* p);
};

// Test hook of the allocator, so that the out-of-memory paths can be reached on purpose (an
// overcommitting kernel never makes malloc fail). Process-wide and unsynchronised like the
// rest of the engine: only tests set it, from one thread.
struct IBAllocTestHook {
    // The next `n` allocations succeed, every later one fails; a negative n switches this off.
    static void FailAfter(long n);
    // Every single request above `bytes` fails; UINT64_MAX switches this off.
    static void SetByteBudget(uint64_t bytes);
    // Back to the plain process heap.
    static void Reset();
};
