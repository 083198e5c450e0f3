// An array of owned copies of small records.
#pragma once

#include <cstdint>
#include <new>
#include <utility>

#include "Image/CIBException.h"
#include "Image/IBMemory.h"

// An array of owned copies of small records. The slots hold pointers, so growing moves
// pointers only and an element keeps its address while the array holds it. The slot array
// grows by `GrowBy` slots at a time and never shrinks except through Create or CopyFrom.
//
// Every slot from the count up to the capacity is null; a slot below the count holds an owned
// element or null (an empty slot, which ElementAt fills with a default element).
template <typename T, int GrowBy>
class CIBClassArray {
public:
    static_assert(GrowBy > 0);

    // The owned copy of one record: a default record, then every field of the given one.
    class Element : public T {
    public:
        Element() : T() {}
        explicit Element(const T& source) : T() { static_cast<T&>(*this) = source; }
    };

    CIBClassArray() = default;
    virtual ~CIBClassArray() { ReleaseAll(); }

    // Elements are owned: a copy of the object would release them twice. Use CopyFrom.
    CIBClassArray(const CIBClassArray&) = delete;
    CIBClassArray& operator=(const CIBClassArray&) = delete;

    // Releases every element, then makes n empty slots (n <= 0: no slots at all).
    void Create(int n) {
        ReleaseAll();
        if (n <= 0) {
            return;
        }
        m_pData = static_cast<Element**>(IBAlloc(SlotBytes(n)));
        for (int i = 0; i < n; ++i) {
            m_pData[i] = nullptr;
        }
        m_nCapacity = n;
        m_nCount = n;
    }

    // Makes this array a deep copy of the source; an empty slot of the source becomes a default
    // element here. The source is not changed, and copying an array onto itself does nothing.
    bool CopyFrom(const CIBClassArray& source) {
        if (&source == this) {
            return true;
        }
        if (source.m_pData == nullptr) {
            ReleaseAll();
            return true;
        }
        Create(source.m_nCount);
        for (int i = 0; i < source.m_nCount; ++i) {
            const Element* e = source.m_pData[i];
            m_pData[i] = e != nullptr ? NewElement(e) : NewElement(nullptr);
        }
        return true;
    }

    // Stores a copy of the element at the index. Inside the used range the later slots move up
    // by one; at or past the end the count becomes index + 1 and the slots in between stay
    // empty. On failure (code 2) the array is unchanged; a negative index is code 3.
    void InsertAt(int index, const T& element) {
        if (index < 0) {
            throw CIBException(CIBException::IBEX_INVALID_ARGUMENT);
        }
        Element* copy = NewElement(&element);
        try {
            if (index < m_nCount) {
                if (m_nCount >= m_nCapacity) {
                    Grow(static_cast<int64_t>(m_nCount) + GrowBy);
                }
                for (int i = m_nCount; i > index; --i) {
                    m_pData[i] = m_pData[i - 1];
                }
                ++m_nCount;
            } else {
                if (index >= m_nCapacity) {
                    Grow(static_cast<int64_t>(index) + GrowBy);
                }
                m_nCount = index + 1;
            }
        } catch (...) {
            ReleaseElement(copy);
            throw;
        }
        m_pData[index] = copy;
    }

    // The element in the slot; an empty slot first receives a default element. An index
    // outside 0 .. count - 1 is code 3.
    T& ElementAt(int index) {
        CheckIndex(index);
        if (m_pData[index] == nullptr) {
            m_pData[index] = NewElement(nullptr);
        }
        return *m_pData[index];
    }

    // Read-only access: the element in the slot, or null for an empty slot. Code 3 outside
    // 0 .. count - 1.
    const T* GetAt(int index) const {
        CheckIndex(index);
        return m_pData[index];
    }

    int GetCount() const { return m_nCount; }
    int GetCapacity() const { return m_nCapacity; }

    // Exchanges the elements of the two arrays; nothing is copied or allocated.
    void Swap(CIBClassArray& other) noexcept {
        std::swap(m_pData, other.m_pData);
        std::swap(m_nCount, other.m_nCount);
        std::swap(m_nCapacity, other.m_nCapacity);
    }

    // Lowers the count, releasing the elements of the slots given up, so that no element is
    // left without an owner. Raising the count is code 3 (InsertAt or Create do that).
    void SetCount(int n) {
        if (n < 0 || n > m_nCount) {
            throw CIBException(CIBException::IBEX_INVALID_ARGUMENT);
        }
        for (int i = n; i < m_nCount; ++i) {
            ReleaseElement(m_pData[i]);
            m_pData[i] = nullptr;
        }
        m_nCount = n;
    }

protected:
    Element** m_pData = nullptr;
    int32_t m_nCount = 0;
    int32_t m_nCapacity = 0;

private:
    static unsigned long SlotBytes(int64_t slots) {
        return static_cast<unsigned long>(slots) * sizeof(Element*);
    }

    // A default element when `source` is null, otherwise a copy of it.
    static Element* NewElement(const T* source) {
        void* memory = IBAlloc(sizeof(Element));
        try {
            return source != nullptr ? ::new (memory) Element(*source) : ::new (memory) Element();
        } catch (...) {
            IBFree(memory);
            throw;
        }
    }

    static void ReleaseElement(Element* e) noexcept {
        if (e != nullptr) {
            e->~Element();
            IBFree(e);
        }
    }

    void CheckIndex(int index) const {
        if (index < 0 || index >= m_nCount) {
            throw CIBException(CIBException::IBEX_INVALID_ARGUMENT);
        }
    }

    // Reallocates the slot array to `capacity` slots with the new ones null. The reallocation
    // takes its size as a 32-bit byte count: a larger slot array cannot be had (code 2).
    void Grow(int64_t capacity) {
        const int64_t bytes = capacity * static_cast<int64_t>(sizeof(Element*));
        if (capacity > INT32_MAX || bytes > INT32_MAX) {
            throw CIBException(CIBException::IBEX_OUT_OF_MEMORY);
        }
        auto* slots = static_cast<Element**>(IBReAlloc(m_pData, static_cast<int>(bytes)));
        for (int64_t i = m_nCapacity; i < capacity; ++i) {
            slots[i] = nullptr;
        }
        m_pData = slots;
        m_nCapacity = static_cast<int32_t>(capacity);
    }

    void ReleaseAll() noexcept {
        if (m_pData != nullptr) {
            for (int i = 0; i < m_nCount; ++i) {
                ReleaseElement(m_pData[i]);
            }
            IBFree(m_pData);
        }
        m_pData = nullptr;
        m_nCount = 0;
        m_nCapacity = 0;
    }
};
