// NUL-terminated texts in blocks of the C allocator.
#include "core/util/MallocText.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>

namespace pelor::ubodatamanager::util {

// Owns one C allocator block through its whole life. Every allocation goes through resize, where
// realloc acts as malloc while no block is held, so even an empty text gets a block for its NUL.
MallocText::MallocText(std::string_view text) {
    if (!resize(text.size())) throw std::bad_alloc();
    if (!text.empty()) std::memcpy(m_Block, text.data(), text.size());
}

MallocText::MallocText(MallocText&& other) noexcept
    : m_Block(std::exchange(other.m_Block, nullptr)), m_Size(std::exchange(other.m_Size, 0)) {}

MallocText& MallocText::operator=(MallocText&& other) noexcept {
    // Without this test a self-assignment would free the block and keep pointing to it.
    if (this != &other) {
        std::free(m_Block);
        m_Block = std::exchange(other.m_Block, nullptr);
        m_Size = std::exchange(other.m_Size, 0);
    }
    return *this;
}

MallocText::~MallocText() {
    std::free(m_Block);
}

bool MallocText::resize(std::size_t size) {
    // size + 1 would wrap to 0.
    if (size == SIZE_MAX) return false;
    char* block = static_cast<char*>(std::realloc(m_Block, size + 1));
    // A failed realloc leaves the old block valid, so the members stay untouched.
    if (block == nullptr) return false;
    m_Block = block;
    m_Size = size;
    m_Block[size] = '\0';
    return true;
}

char* MallocText::release() {
    m_Size = 0;
    return std::exchange(m_Block, nullptr);
}

}  // namespace pelor::ubodatamanager::util
