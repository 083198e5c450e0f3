#pragma once

#include <cstdint>
#include <utility>

#include "Image/IBMemory.h"

// One job's history: a doubly linked list of owned entry copies, newest at the head. Besides the
// ends it keeps the entry in effect (`current`, null for none) and a walk cursor that the
// history walks move; neither is touched by push or pop except when pop frees the element they
// point at.
template <class T>
class CIBDoublyList {
public:
    // Elements take their memory from the engine's allocator.
    class Element : public CIBNewDelete {
    public:
        // A blank entry first, then the copy, so that fields the source lacks stay blank.
        explicit Element(const T& entry) : m_Data() { m_Data = entry; }

        Element* newer() const { return m_pNewer; }
        Element* older() const { return m_pOlder; }
        T& data() { return m_Data; }
        const T& data() const { return m_Data; }

    private:
        friend class CIBDoublyList;
        Element* m_pNewer = nullptr;
        Element* m_pOlder = nullptr;
        T m_Data;
    };

    CIBDoublyList() = default;
    CIBDoublyList(const CIBDoublyList&) = delete;
    CIBDoublyList& operator=(const CIBDoublyList&) = delete;
    ~CIBDoublyList() { RemoveAll(); }

    Element* head() const { return m_pHead; }
    Element* tail() const { return m_pTail; }
    int32_t count() const { return m_Count; }
    bool empty() const { return m_pHead == nullptr; }

    Element* current() const { return m_pCurrent; }
    void setCurrent(Element* element) { m_pCurrent = element; }

    Element* cursor() const { return m_pCursor; }
    void setCursor(Element* element) { m_pCursor = element; }

    // Links a copy of the entry in as the new head. Throws CIBException(2) when memory runs out,
    // leaving the list as it was.
    void push(const T& entry) {
        Element* element = new Element(entry);
        if (m_pHead == nullptr) {
            m_pTail = element;
        } else {
            element->m_pOlder = m_pHead;
            m_pHead->m_pNewer = element;
        }
        m_pHead = element;
        ++m_Count;
    }

    // Frees the head; nothing on an empty list.
    void pop() {
        Element* element = m_pHead;
        if (element == nullptr) return;
        m_pHead = element->m_pOlder;
        if (m_pHead != nullptr) {
            m_pHead->m_pNewer = nullptr;
        } else {
            m_pTail = nullptr;
        }
        if (m_pCurrent == element) m_pCurrent = nullptr;
        if (m_pCursor == element) m_pCursor = nullptr;
        delete element;
        --m_Count;
    }

    // Drops the redo tail: every element newer than the current one. Without a current element
    // every element counts as redo tail.
    void deleteDisableJob() {
        if (m_pCurrent == nullptr) {
            RemoveAll();
            return;
        }
        while (m_pHead != nullptr && m_pHead != m_pCurrent) pop();
    }

    // Unlinks and frees one element of this list. The current entry moves to the next older
    // one (null when there is none), as an undo would; a cursor on the element becomes null.
    void erase(Element* element) {
        if (element->m_pNewer != nullptr) {
            element->m_pNewer->m_pOlder = element->m_pOlder;
        } else {
            m_pHead = element->m_pOlder;
        }
        if (element->m_pOlder != nullptr) {
            element->m_pOlder->m_pNewer = element->m_pNewer;
        } else {
            m_pTail = element->m_pNewer;
        }
        if (m_pCurrent == element) m_pCurrent = element->m_pOlder;
        if (m_pCursor == element) m_pCursor = nullptr;
        delete element;
        --m_Count;
    }

    // Exchanges the elements and the marks of two lists; nothing is copied or allocated.
    void Swap(CIBDoublyList& other) noexcept {
        std::swap(m_pHead, other.m_pHead);
        std::swap(m_pTail, other.m_pTail);
        std::swap(m_Count, other.m_Count);
        std::swap(m_pCurrent, other.m_pCurrent);
        std::swap(m_pCursor, other.m_pCursor);
    }

    void RemoveAll() {
        Element* element = m_pHead;
        while (element != nullptr) {
            Element* older = element->m_pOlder;
            delete element;
            element = older;
        }
        m_pHead = m_pTail = m_pCurrent = m_pCursor = nullptr;
        m_Count = 0;
    }

private:
    Element* m_pHead = nullptr;
    Element* m_pTail = nullptr;
    int32_t m_Count = 0;
    Element* m_pCurrent = nullptr;
    Element* m_pCursor = nullptr;
};
