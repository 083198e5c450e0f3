// The engine's allocator.
#include "Image/IBMemory.h"

#include <malloc.h>
#include <sys/mman.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <unordered_map>
#include <utility>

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

// The kept large blocks, oldest first, and the large blocks handed out, each with the size it
// was allocated for. The heap's own idea of a block's size (malloc_usable_size) is rounded up
// past what was asked, so it would let a block below the cache's lower bound in and would serve
// a request from a block too small for it.
struct BlockCache {
    std::mutex mutex;
    std::pair<void*, std::size_t> blocks[IBBlockCache::kMaxBlocks] = {};
    int count = 0;
    std::unordered_map<void*, std::size_t> live;

    void Lend(void* block, std::size_t size) {
        std::lock_guard<std::mutex> lock(mutex);
        live[block] = size;
    }

    // The size a handed-out large block was allocated for, forgotten; 0 for any other block.
    std::size_t Return(void* block) {
        std::lock_guard<std::mutex> lock(mutex);
        const auto it = live.find(block);
        if (it == live.end()) return 0;
        const std::size_t size = it->second;
        live.erase(it);
        return size;
    }

    // A kept block for `size` bytes (handed out again), or null.
    void* Take(std::size_t size) {
        std::lock_guard<std::mutex> lock(mutex);
        for (int i = count; i-- > 0;) {
            const std::size_t have = blocks[i].second;
            if (have >= size && have - size <= size / 8) {
                void* p = blocks[i].first;
                for (int j = i; j + 1 < count; ++j) blocks[j] = blocks[j + 1];
                --count;
                live[p] = have;
                return p;
            }
        }
        return nullptr;
    }

    // Keeps the block; answers the one it pushed out (to be freed), or null.
    void* Keep(void* block, std::size_t size) {
        std::lock_guard<std::mutex> lock(mutex);
        void* out = nullptr;
        if (count == IBBlockCache::kMaxBlocks) {
            out = blocks[0].first;
            for (int j = 0; j + 1 < count; ++j) blocks[j] = blocks[j + 1];
            --count;
        }
        blocks[count++] = {block, size};
        return out;
    }
};

constexpr std::size_t kHuge = IBBlockCache::kPageBytes;

// Asks for transparent huge pages over the 2 MiB-aligned inside of a new large block: a first
// touch then faults once per 2 MiB instead of once per 4 KiB, which halves the cost of a
// full-size render whose image is new. Only advice: without huge pages nothing changes.
void AskForHugePages(void* block, std::size_t size) {
    const auto start = reinterpret_cast<uintptr_t>(block);
    const uintptr_t begin = (start + kHuge - 1) & ~(kHuge - 1);
    const uintptr_t end = (start + size) & ~(kHuge - 1);
    if (end > begin) {
        madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
    }
}

// A new large block, starting on a 2 MiB boundary: huge pages can then map it from its first
// byte. A block put where the heap likes would start inside a 2 MiB range that it does not
// wholly cover, and such a range faults 4 KiB at a time (about a megabyte on average, at many
// times the cost of the huge pages after it). The end is left where the size puts it: rounding
// it up to the next boundary would save the faults of the last part too, but a huge page there
// would make up to 2 MiB past the block resident.
void* NewLargeBlock(std::size_t size) {
    void* p = nullptr;
    if (posix_memalign(&p, kHuge, size) != 0) return nullptr;
    AskForHugePages(p, size);
    return p;
}

// Never destroyed: engine objects with static lifetime may free their blocks at exit.
BlockCache& Cache() {
    static BlockCache* const cache = new BlockCache;
    return *cache;
}

// The size a large block was allocated for, taken out of the cache's records; 0 for a small
// block. Only a block the heap holds as large can be one, which spares small blocks the lock.
std::size_t LentSize(void* block) {
    if (malloc_usable_size(block) < IBBlockCache::kMinBytes) return 0;
    return Cache().Return(block);
}

}  // namespace

void IBBlockCache::Release() {
    BlockCache& cache = Cache();
    std::pair<void*, std::size_t> blocks[kMaxBlocks];
    int count = 0;
    {
        std::lock_guard<std::mutex> lock(cache.mutex);
        count = cache.count;
        std::copy(cache.blocks, cache.blocks + count, blocks);
        cache.count = 0;
    }
    for (int i = 0; i < count; ++i) std::free(blocks[i].first);
}

int IBBlockCache::Count() {
    BlockCache& cache = Cache();
    std::lock_guard<std::mutex> lock(cache.mutex);
    return cache.count;
}

std::size_t IBBlockCache::Bytes() {
    BlockCache& cache = Cache();
    std::lock_guard<std::mutex> lock(cache.mutex);
    std::size_t bytes = 0;
    for (int i = 0; i < cache.count; ++i) bytes += cache.blocks[i].second;
    return bytes;
}

void* IBAlloc(unsigned long size) {
    if (size == 0) {
        return nullptr;
    }
    if (size > kMaxRequest || !HookAllows(size)) {
        ThrowOutOfMemory();
    }
    if (size >= IBBlockCache::kMinBytes) {
        if (void* kept = Cache().Take(size)) {
            return kept;
        }
    }
    const bool large = size >= IBBlockCache::kMinBytes;
    void* p = large ? NewLargeBlock(size) : std::malloc(size);
    if (p == nullptr) {
        ThrowOutOfMemory();
    }
    if (large) Cache().Lend(p, size);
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
    // A large block leaves the cache's records while the heap resizes it, and comes back with
    // its new size when that is large too.
    const std::size_t lent = LentSize(block);
    void* p = std::realloc(block, request);
    if (p == nullptr) {
        if (lent != 0) Cache().Lend(block, lent);
        ThrowOutOfMemory();  // the old block stays valid and the caller's
    }
    if (request >= IBBlockCache::kMinBytes) Cache().Lend(p, request);
    return p;
}

void IBFree(void* block) {
    if (block == nullptr) {
        return;
    }
    const std::size_t size = LentSize(block);
    if (size != 0) {
        block = Cache().Keep(block, size);
    }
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
