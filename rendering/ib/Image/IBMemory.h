#pragma once

#include <cstddef>
#include <cstdint>

// The engine's allocator: every image buffer, table and heap object of the engine takes its
// memory here. It throws CIBException(2) instead of answering a null pointer.
void* IBAlloc(unsigned long size);
void* IBReAlloc(void* block, int size);
void IBFree(void* block);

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
