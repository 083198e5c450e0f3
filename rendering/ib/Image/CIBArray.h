// A growable array of plain values in engine allocator memory.
#pragma once

#include <cstdint>
#include <type_traits>
#include <utility>

#include "Image/CIBException.h"
#include "Image/IBMemory.h"

// A growable array of plain values (ints, 16-bit curve entries, pointers, small records) in
// engine allocator memory. Appending to a full array first makes room for `GrowBy` more values.
template <typename T, int GrowBy>
class CIBArray {
public:
    static_assert(std::is_trivially_copyable_v<T> && GrowBy > 0);

    CIBArray() = default;
    CIBArray(const CIBArray&) = delete;
    CIBArray& operator=(const CIBArray&) = delete;
    ~CIBArray() { IBFree(m_pData); }

    // Appends a copy of the value. Out of memory (code 2) leaves the array as it was.
    void Add(const T& value) {
        if (m_nCount == m_nCapacity) {
            const int64_t capacity = static_cast<int64_t>(m_nCount) + GrowBy;
            const int64_t bytes = capacity * static_cast<int64_t>(sizeof(T));
            if (bytes > INT32_MAX) throw CIBException(CIBException::IBEX_OUT_OF_MEMORY);
            m_pData = static_cast<T*>(IBReAlloc(m_pData, static_cast<int>(bytes)));
            m_nCapacity = static_cast<int32_t>(capacity);
        }
        m_pData[m_nCount++] = value;
    }

    // Frees the values: no storage, count and capacity 0.
    void RemoveAll() {
        IBFree(m_pData);
        m_pData = nullptr;
        m_nCount = 0;
        m_nCapacity = 0;
    }

    // Exchanges the values of the two arrays; nothing is copied or allocated.
    void Swap(CIBArray& other) noexcept {
        std::swap(m_pData, other.m_pData);
        std::swap(m_nCount, other.m_nCount);
        std::swap(m_nCapacity, other.m_nCapacity);
    }

    // Removes the value at the index, moving the later ones down; an index outside the count
    // does nothing. Nothing is allocated.
    void RemoveAt(int index) {
        if (index < 0 || index >= m_nCount) return;
        for (int i = index; i + 1 < m_nCount; ++i) m_pData[i] = m_pData[i + 1];
        --m_nCount;
    }

    int GetCount() const { return m_nCount; }
    int GetCapacity() const { return m_nCapacity; }
    T* GetData() { return m_pData; }
    const T* GetData() const { return m_pData; }
    // The caller keeps the index within 0 .. count - 1.
    T& operator[](int index) { return m_pData[index]; }
    const T& operator[](int index) const { return m_pData[index]; }

private:
    T* m_pData = nullptr;
    int32_t m_nCount = 0;
    int32_t m_nCapacity = 0;
};
