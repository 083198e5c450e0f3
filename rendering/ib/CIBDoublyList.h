// One job's history: a doubly linked list of owned entry copies, newest at the head.
#pragma once

#include <cstdint>
#include <memory>
#include <utility>

#include "Image/IBMemory.h"

// One job's history: a doubly linked list of owned entry copies, newest at the head. Besides the
// ends it keeps the entry in effect (`current`, null for none) and a walk cursor that the
// history walks move; neither is touched by push or pop except when pop frees the element they
// point at. The list owns its head and each element the next older one (elements come from the
// engine's allocator); the links towards the head, the tail and the marks only point.
template <class T>
class CIBDoublyList {
public:
    // Elements take their memory from the engine's allocator.
    class Element : public CIBNewDelete {
    public:
        // A blank entry first, then the copy, so that fields the source lacks stay blank.
        explicit Element(const T& entry) : m_Data() { m_Data = entry; }

        Element* newer() const { return m_pNewer; }
        Element* older() const { return m_pOlder.get(); }
        T& data() { return m_Data; }
        const T& data() const { return m_Data; }

    private:
        friend class CIBDoublyList;
        Element* m_pNewer = nullptr;
        std::unique_ptr<Element> m_pOlder;
        T m_Data;
    };

    CIBDoublyList() = default;
    CIBDoublyList(const CIBDoublyList&) = delete;
    CIBDoublyList& operator=(const CIBDoublyList&) = delete;
    ~CIBDoublyList() { RemoveAll(); }

    Element* head() const { return m_pHead.get(); }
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
        auto element = std::make_unique<Element>(entry);
        if (m_pHead == nullptr) {
            m_pTail = element.get();
        } else {
            m_pHead->m_pNewer = element.get();
            element->m_pOlder = std::move(m_pHead);
        }
        m_pHead = std::move(element);
        ++m_Count;
    }

    // Frees the head; nothing on an empty list. A current or cursor mark on it becomes null.
    void pop() {
        Element* element = m_pHead.get();
        if (element == nullptr) return;
        const bool wasCurrent = m_pCurrent == element;
        erase(element);
        if (wasCurrent) m_pCurrent = nullptr;
    }

    // Drops the redo tail: every element newer than the current one. Without a current element
    // every element counts as redo tail.
    void deleteDisableJob() {
        if (m_pCurrent == nullptr) {
            RemoveAll();
            return;
        }
        while (m_pHead != nullptr && m_pHead.get() != m_pCurrent) pop();
    }

    // Unlinks and frees one element of this list. The current entry moves to the next older
    // one (null when there is none), as an undo would; a cursor on the element becomes null.
    void erase(Element* element) {
        std::unique_ptr<Element>& owner =
            element->m_pNewer != nullptr ? element->m_pNewer->m_pOlder : m_pHead;
        std::unique_ptr<Element> doomed = std::move(owner);
        owner = std::move(doomed->m_pOlder);
        if (owner != nullptr) {
            owner->m_pNewer = doomed->m_pNewer;
        } else {
            m_pTail = doomed->m_pNewer;
        }
        if (m_pCurrent == element) m_pCurrent = owner.get();
        if (m_pCursor == element) m_pCursor = nullptr;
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

    // Frees the elements from the head down, one at a time (never recursively through the chain
    // of owners).
    void RemoveAll() {
        while (m_pHead != nullptr) {
            m_pHead = std::move(m_pHead->m_pOlder);
        }
        m_pTail = m_pCurrent = m_pCursor = nullptr;
        m_Count = 0;
    }

private:
    std::unique_ptr<Element> m_pHead;
    Element* m_pTail = nullptr;
    int32_t m_Count = 0;
    Element* m_pCurrent = nullptr;
    Element* m_pCursor = nullptr;
};
