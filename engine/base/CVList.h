// The engine's doubly linked list of T (passed as ARG). Nodes come from blocks of `blockSize` nodes and
// return to a free list; the blocks are freed when the list empties. One thread at a time; no locks.
#pragma once

#include <new>

#include "engine/base/CVPlex.h"

namespace zazengine {

using VPOSITION = void*;

template <class T, class ARG = const T&>
class CVList {
    struct Node {
        Node* pNext;
        Node* pPrev;
        T data;
    };

  public:
    explicit CVList(int blockSize = 10) : m_nBlockSize(blockSize > 0 ? blockSize : 10) {}
    CVList(const CVList&) = delete;
    CVList& operator=(const CVList&) = delete;
    virtual ~CVList() { RemoveAll(); }

    int GetCount() const { return m_nCount; }
    int IsEmpty() const { return m_nCount == 0; }
    T& GetHead() { return m_pNodeHead->data; }
    T& GetTail() { return m_pNodeTail->data; }

    /// The new node's position, or null when no node could be allocated.
    VPOSITION AddTail(ARG value) {
        Node* n = newNode(m_pNodeTail, nullptr);
        if (!n) return nullptr;
        n->data = value;
        if (m_pNodeTail)
            m_pNodeTail->pNext = n;
        else
            m_pNodeHead = n;
        m_pNodeTail = n;
        return n;
    }

    /// The head's value; the list must not be empty (an empty list gives a default value).
    T RemoveHead() {
        if (!m_pNodeHead) return T();
        Node* old = m_pNodeHead;
        T value = old->data;
        m_pNodeHead = old->pNext;
        if (m_pNodeHead)
            m_pNodeHead->pPrev = nullptr;
        else
            m_pNodeTail = nullptr;
        freeNode(old);
        return value;
    }

    void RemoveAll() {
        for (Node* n = m_pNodeHead; n; n = n->pNext) n->data.~T();
        m_nCount = 0;
        m_pNodeHead = m_pNodeTail = m_pNodeFree = nullptr;
        if (m_pBlocks) m_pBlocks->FreeDataChain();
        m_pBlocks = nullptr;
    }

    VPOSITION GetHeadPosition() const { return m_pNodeHead; }
    VPOSITION GetTailPosition() const { return m_pNodeTail; }
    T& GetNext(VPOSITION& pos) {
        Node* n = static_cast<Node*>(pos);
        pos = n->pNext;
        return n->data;
    }
    T& GetPrev(VPOSITION& pos) {
        Node* n = static_cast<Node*>(pos);
        pos = n->pPrev;
        return n->data;
    }
    T& GetAt(VPOSITION pos) { return static_cast<Node*>(pos)->data; }

  private:
    Node* newNode(Node* prev, Node* next) {
        if (!m_pNodeFree) {
            CVPlex* block = CVPlex::Create(m_pBlocks, size_t(m_nBlockSize), sizeof(Node));
            if (!block) return nullptr;
            // Pushed in reverse so that the block's first node is taken first.
            Node* nodes = static_cast<Node*>(block->data());
            for (int i = m_nBlockSize - 1; i >= 0; --i) {
                nodes[i].pNext = m_pNodeFree;
                m_pNodeFree = &nodes[i];
            }
        }
        Node* n = m_pNodeFree;
        m_pNodeFree = n->pNext;
        n->pPrev = prev;
        n->pNext = next;
        ::new (static_cast<void*>(&n->data)) T();
        ++m_nCount;
        return n;
    }

    void freeNode(Node* n) {
        n->data.~T();
        n->pNext = m_pNodeFree;
        m_pNodeFree = n;
        if (--m_nCount == 0) RemoveAll();
    }

    Node* m_pNodeHead = nullptr;
    Node* m_pNodeTail = nullptr;
    int m_nCount = 0;
    Node* m_pNodeFree = nullptr;
    CVPlex* m_pBlocks = nullptr;
    int m_nBlockSize;
};

}  // namespace zazengine
