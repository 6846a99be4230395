// The engine's chained hash maps: 16-bit word to pointer, UTF-16 string to pointer, string to string.
// 17 buckets unless InitHashTable says otherwise; a new association goes to the head of its bucket's
// chain; iteration runs bucket by bucket in increasing index, most recent first within a bucket.
// Associations come from blocks of `blockSize`; removing the last key frees the table and every block.
// Failed allocations leave the map unchanged (SetAt returns 0). One thread at a time; no locks.
#pragma once

#include <cstdint>
#include <new>

#include "engine/base/CVList.h"
#include "engine/base/CVPlex.h"
#include "engine/base/CVString.h"
#include "engine/base/VMem.h"

namespace zazengine {

/// Before-start position of GetNextAssoc.
inline VPOSITION const kVBeforeStartPosition = reinterpret_cast<VPOSITION>(intptr_t(-1));

template <class K, class KArg, class V, class VArg, class Traits>
class CVMapBase {
  protected:
    struct Assoc {
        Assoc* pNext;
        uint32_t nHashValue;  // bucket index
        K key;
        V value;
    };

  public:
    explicit CVMapBase(int blockSize) : m_nBlockSize(blockSize > 0 ? blockSize : 10) {}
    CVMapBase(const CVMapBase&) = delete;
    CVMapBase& operator=(const CVMapBase&) = delete;
    virtual ~CVMapBase() { RemoveAll(); }

    int GetCount() const { return m_nCount; }
    int IsEmpty() const { return m_nCount == 0; }
    uint32_t GetHashTableSize() const { return m_nHashTableSize; }

    /// Sets the bucket count (allocating the table now when bAlloc). Refused (0) while the map holds
    /// associations, for a count of 0, or when the table cannot be allocated.
    int InitHashTable(uint32_t n, int bAlloc = 1) {
        if (m_nCount || !n) return 0;
        Assoc** table = nullptr;
        if (bAlloc && !(table = VNew<Assoc*>(n))) return 0;
        VDelete(m_pHashTable);
        m_pHashTable = table;
        m_nHashTableSize = n;
        return 1;
    }

    int Lookup(KArg key, V& value) const {
        const Assoc* a = find(key);
        if (!a) return 0;
        value = a->value;
        return 1;
    }

    /// The key's value slot, inserted when absent. When no memory is left, a scratch slot outside the map.
    V& operator[](KArg key) {
        Assoc* a = findOrInsert(key);
        if (a) return a->value;
        m_failSlot = V();
        return m_failSlot;
    }

    int SetAt(KArg key, VArg value) {
        Assoc* a = findOrInsert(key);
        if (!a) return 0;
        a->value = value;
        return 1;
    }

    int RemoveKey(KArg key) {
        if (!m_pHashTable) return 0;
        Assoc** link = &m_pHashTable[Traits::hash(key) % m_nHashTableSize];
        for (Assoc* a = *link; a; link = &a->pNext, a = a->pNext) {
            if (!Traits::equal(a->key, key)) continue;
            *link = a->pNext;
            freeAssoc(a);
            return 1;
        }
        return 0;
    }

    void RemoveAll() {
        if (m_pHashTable) {
            for (uint32_t b = 0; b < m_nHashTableSize; ++b)
                for (Assoc* a = m_pHashTable[b]; a; a = a->pNext) a->key.~K(), a->value.~V();
        }
        VDelete(m_pHashTable);
        m_pHashTable = nullptr;
        m_nCount = 0;
        m_pFreeList = nullptr;
        if (m_pBlocks) m_pBlocks->FreeDataChain();
        m_pBlocks = nullptr;
    }

    VPOSITION GetStartPosition() const { return m_nCount ? kVBeforeStartPosition : nullptr; }

    void GetNextAssoc(VPOSITION& pos, K& key, V& value) const {
        const Assoc* a = static_cast<const Assoc*>(pos);
        if (pos == kVBeforeStartPosition) a = firstFrom(0);
        if (!a) {
            pos = nullptr;
            return;
        }
        key = a->key;
        value = a->value;
        pos = a->pNext ? a->pNext : const_cast<Assoc*>(firstFrom(a->nHashValue + 1));
    }

  private:
    const Assoc* firstFrom(uint32_t bucket) const {
        if (!m_pHashTable) return nullptr;
        for (uint32_t b = bucket; b < m_nHashTableSize; ++b)
            if (m_pHashTable[b]) return m_pHashTable[b];
        return nullptr;
    }

    Assoc* find(KArg key) const {
        if (!m_pHashTable) return nullptr;
        for (Assoc* a = m_pHashTable[Traits::hash(key) % m_nHashTableSize]; a; a = a->pNext)
            if (Traits::equal(a->key, key)) return a;
        return nullptr;
    }

    Assoc* findOrInsert(KArg key) {
        if (Assoc* a = find(key)) return a;
        if (!m_pHashTable && !(m_pHashTable = VNew<Assoc*>(m_nHashTableSize))) return nullptr;
        if (!m_pFreeList) {
            CVPlex* block = CVPlex::Create(m_pBlocks, size_t(m_nBlockSize), sizeof(Assoc));
            if (!block) {
                if (!m_nCount) RemoveAll();
                return nullptr;
            }
            Assoc* as = static_cast<Assoc*>(block->data());
            for (int i = m_nBlockSize - 1; i >= 0; --i) {
                as[i].pNext = m_pFreeList;
                m_pFreeList = &as[i];
            }
        }
        Assoc* a = m_pFreeList;
        m_pFreeList = a->pNext;
        ::new (static_cast<void*>(&a->key)) K();
        ::new (static_cast<void*>(&a->value)) V();
        a->key = key;
        uint32_t b = Traits::hash(key) % m_nHashTableSize;
        a->nHashValue = b;
        a->pNext = m_pHashTable[b];
        m_pHashTable[b] = a;
        ++m_nCount;
        return a;
    }

    void freeAssoc(Assoc* a) {
        a->key.~K();
        a->value.~V();
        a->pNext = m_pFreeList;
        m_pFreeList = a;
        if (--m_nCount == 0) RemoveAll();
    }

    Assoc** m_pHashTable = nullptr;
    uint32_t m_nHashTableSize = 17;
    int m_nCount = 0;
    Assoc* m_pFreeList = nullptr;
    int m_nBlockSize;
    CVPlex* m_pBlocks = nullptr;
    V m_failSlot{};
};

struct VWordKeyTraits {
    static uint32_t hash(uint16_t key) { return uint32_t(key) >> 4; }
    static bool equal(uint16_t a, uint16_t b) { return a == b; }
};

struct VStringKeyTraits {
    static uint32_t hash(const CVString& key);
    static bool equal(const CVString& a, const CVString& b) { return a.Compare(b) == 0; }
};

class CVMapWordToPtr : public CVMapBase<uint16_t, uint16_t, void*, void*, VWordKeyTraits> {
  public:
    explicit CVMapWordToPtr(int blockSize = 10) : CVMapBase(blockSize) {}
};

class CVMapStringToPtr : public CVMapBase<CVString, const CVString&, void*, void*, VStringKeyTraits> {
  public:
    explicit CVMapStringToPtr(int blockSize = 10) : CVMapBase(blockSize) {}
};

class CVMapStringToString : public CVMapBase<CVString, const CVString&, CVString, const CVString&, VStringKeyTraits> {
  public:
    explicit CVMapStringToString(int blockSize = 10) : CVMapBase(blockSize) {}
};

}  // namespace zazengine
