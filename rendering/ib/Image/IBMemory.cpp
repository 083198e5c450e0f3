#include "Image/IBMemory.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "Image/CIBException.h"

namespace {

long g_allocationsLeft = -1;  // -1: no limit
uint64_t g_byteBudget = UINT64_MAX;

// No heap block can be larger than half the address space; asking malloc for more is a
// failure we can answer ourselves (and sanitizers abort on such requests instead of failing).
constexpr uint64_t kMaxRequest = static_cast<uint64_t>(PTRDIFF_MAX);

// Answers whether the test hook lets a request of `size` bytes through, counting it.
bool HookAllows(uint64_t size) {
    if (size > g_byteBudget) {
        return false;
    }
    if (g_allocationsLeft >= 0) {
        if (g_allocationsLeft == 0) {
            return false;
        }
        --g_allocationsLeft;
    }
    return true;
}

[[noreturn]] void ThrowOutOfMemory() {
    throw CIBException(CIBException::IBEX_OUT_OF_MEMORY);
}
[[noreturn]] void ThrowInternal() {
    throw CIBException(CIBException::IBEX_INTERNAL_ERROR);
}

}  // namespace

void* IBAlloc(unsigned long size) {
    if (size == 0) {
        return nullptr;
    }
    if (size > kMaxRequest || !HookAllows(size)) {
        ThrowOutOfMemory();
    }
    void* p = std::malloc(size);
    if (p == nullptr) {
        ThrowOutOfMemory();
    }
    return p;
}

void* IBReAlloc(void* block, int size) {
    if (block == nullptr) {
        // Widened with its sign: a negative size becomes a request no heap can serve.
        return IBAlloc(static_cast<unsigned long>(static_cast<long>(size)));
    }
    if (size < 0) {
        ThrowOutOfMemory();
    }
    // realloc(p, 0) would free the block and may answer null; a size of 0 must instead leave
    // the caller a valid block it can resize or free later, so ask for the smallest one.
    const std::size_t request = size == 0 ? 1 : static_cast<std::size_t>(size);
    if (!HookAllows(request)) {
        ThrowOutOfMemory();
    }
    void* p = std::realloc(block, request);
    if (p == nullptr) {
        ThrowOutOfMemory();  // the old block stays valid and the caller's
    }
    return p;
}

void IBFree(void* block) {
    std::free(block);
}

void* IBmemcpy(void* dst, unsigned long dstSize, const void* src, unsigned long count) {
    if (dst == nullptr || dstSize != count || (src == nullptr && count != 0)) {
        ThrowInternal();
    }
    if (count != 0) {
        std::memcpy(dst, src, count);
    }
    return dst;
}

void* IBmemmove(void* dst, unsigned long dstSize, void* src, unsigned long count) {
    if (dst == nullptr || dstSize != count || (src == nullptr && count != 0)) {
        ThrowInternal();
    }
    if (count != 0) {
        std::memmove(dst, src, count);
    }
    return dst;
}

void* IBmemset(void* dst, int value, unsigned long count) {
    if (dst == nullptr) {
        ThrowInternal();
    }
    std::memset(dst, value & 0xff, count);
    return dst;
}

void* CIBNewDelete::operator new(std::size_t size) {
    return IBAlloc(size);
}

void CIBNewDelete::operator delete(void* p) {
    if (p != nullptr) {
        IBFree(p);
    }
}

void IBAllocTestHook::FailAfter(long n) {
    g_allocationsLeft = n < 0 ? -1 : n;
}

void IBAllocTestHook::SetByteBudget(uint64_t bytes) {
    g_byteBudget = bytes;
}

void IBAllocTestHook::Reset() {
    g_allocationsLeft = -1;
    g_byteBudget = UINT64_MAX;
}
