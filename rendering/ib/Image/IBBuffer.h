// A scratch array from the engine's allocator (code 2 when it runs out), freed on every path.
#pragma once

#include <cstddef>
#include <cstdint>

#include "Image/IBMemory.h"

// A scratch array from the engine's allocator (code 2 when it runs out), freed on every path.
template <typename T>
class IBBuffer {
public:
    explicit IBBuffer(size_t count) : m_p(static_cast<T*>(IBAlloc(count * sizeof(T)))) {}
    ~IBBuffer() { IBFree(m_p); }
    IBBuffer(const IBBuffer&) = delete;
    IBBuffer& operator=(const IBBuffer&) = delete;
    T* get() const { return m_p; }
    T& operator[](size_t i) const { return m_p[i]; }

private:
    T* m_p;
};
