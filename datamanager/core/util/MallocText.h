// A NUL-terminated text in a block of the C allocator, owned until handed over.
#pragma once

#include <cstddef>
#include <string_view>

namespace pelor::ubodatamanager::util {

// A NUL-terminated text in a block of the C allocator, owned until it is handed over: the form
// in which the C interface gives its replies away, so that a reply made in such a block reaches
// the caller without a copy.
class MallocText {
public:
    MallocText() = default;
    // A copy of text; throws std::bad_alloc when no block can be had.
    explicit MallocText(std::string_view text);
    MallocText(MallocText&& other) noexcept;
    MallocText& operator=(MallocText&& other) noexcept;
    MallocText(const MallocText&) = delete;
    MallocText& operator=(const MallocText&) = delete;
    ~MallocText();

    // Makes the text size bytes long and NUL-terminated, keeping the bytes that fit; bytes
    // beyond the old size are left unset for the caller to write. False when no block can be
    // had, the text unchanged then.
    bool resize(std::size_t size);
    void clear() {
        if (m_Block != nullptr) resize(0);
    }

    char* data() { return m_Block; }
    const char* data() const { return m_Block; }
    std::size_t size() const { return m_Size; }
    bool holdsBlock() const { return m_Block != nullptr; }
    std::string_view view() const { return {m_Block != nullptr ? m_Block : "", m_Size}; }

    // Hands the block over, to be released with free(); null when none is held.
    char* release();

private:
    char* m_Block = nullptr;
    std::size_t m_Size = 0;
};

}  // namespace pelor::ubodatamanager::util
