// The engine's growable array of T, elements passed as ARG. Storage is one contiguous block from VMalloc
// (no count word); elements are zero-filled then default-constructed, assigned with T's assignment, and
// moved bytewise when the block grows or elements shift. Growth: the grow-by when set, else 4 below 32
// elements, else an eighth of the size capped at 1,024. Failed allocations and overflowing sizes leave
// the array unchanged and return 0. One thread at a time; no locks.
#pragma once

#include <cstdint>
#include <cstring>
#include <functional>
#include <new>

#include "engine/base/VMem.h"

namespace zazengine {

template <class T, class ARG = const T&>
class CVArray {
  public:
    CVArray() = default;
    CVArray(const CVArray& other) { Copy(other); }
    CVArray& operator=(const CVArray& other) {
        if (this != &other) Copy(other);
        return *this;
    }
    virtual ~CVArray() { SetSize(0); }

    int GetSize() const { return m_nSize; }
    int GetUpperBound() const { return m_nSize - 1; }
    T* GetData() { return m_pData; }
    const T* GetData() const { return m_pData; }
    T& operator[](int i) { return m_pData[i]; }
    const T& operator[](int i) const { return m_pData[i]; }
    T& ElementAt(int i) { return m_pData[i]; }
    const T& GetAt(int i) const { return m_pData[i]; }

    /// Resizes to n elements; a growBy other than -1 is stored first. 1 on success, 0 on failure.
    int SetSize(int n, int growBy = -1) {
        if (growBy != -1) m_nGrowBy = growBy;
        if (n < 0) return 0;
        if (n == 0) {
            destroy(0, m_nSize);
            VFree(m_pData);
            m_pData = nullptr;
            m_nSize = m_nMaxSize = 0;
            return 1;
        }
        if (!m_pData) {
            T* p = allocate(n);
            if (!p) return 0;
            m_pData = p;
            construct(0, n);
            m_nSize = m_nMaxSize = n;
            return 1;
        }
        if (n <= m_nMaxSize) {
            if (n > m_nSize)
                construct(m_nSize, n);
            else
                destroy(n, m_nSize);
            m_nSize = n;
            return 1;
        }
        int64_t step = m_nGrowBy;
        if (step <= 0) step = m_nSize < 32 ? 4 : (m_nSize / 8 > 1024 ? 1024 : m_nSize / 8);
        int64_t cap = int64_t(m_nMaxSize) + step;
        if (cap < n) cap = n;
        if (cap > INT32_MAX) cap = n;
        T* p = allocate(cap);
        if (!p) return 0;
        std::memcpy(static_cast<void*>(p), static_cast<const void*>(m_pData), size_t(m_nSize) * sizeof(T));
        VFree(m_pData);
        m_pData = p;
        m_nMaxSize = int(cap);
        construct(m_nSize, n);
        m_nSize = n;
        return 1;
    }

    /// Assigns at index, growing to index + 1 first. 0 for a negative index or a failed growth.
    int SetAtGrow(int index, ARG e) {
        if (index < 0) return 0;
        if (index >= m_nSize) {
            // e may live inside this array (a copy of one of its elements appended): keep a copy before the
            // block moves, or the assignment would read the freed block.
            if (holds(&e)) {
                T value(e);
                return SetAtGrow(index, value);
            }
            if (index == INT32_MAX || !SetSize(index + 1)) return 0;
        }
        m_pData[index] = e;
        return 1;
    }

    /// Inserts count copies of e at index (past the end: the gap stays default-constructed).
    int InsertAt(int index, ARG e, int count = 1) {
        if (index < 0 || count <= 0) return 0;
        // e may live inside this array: keep a copy before the block moves.
        T value(e);
        if (index < m_nSize) {
            int old = m_nSize;
            if (int64_t(old) + count > INT32_MAX || !SetSize(old + count)) return 0;
            destroy(old, old + count);
            std::memmove(static_cast<void*>(m_pData + index + count), static_cast<const void*>(m_pData + index),
                         size_t(old - index) * sizeof(T));
            construct(index, index + count);
        } else {
            if (int64_t(index) + count > INT32_MAX || !SetSize(index + count)) return 0;
        }
        for (int i = index; i < index + count; ++i) m_pData[i] = value;
        return 1;
    }

    /// Removes count elements from index; out-of-range requests change nothing.
    void RemoveAt(int index, int count = 1) {
        if (index < 0 || count <= 0 || index > m_nSize || count > m_nSize - index) return;
        destroy(index, index + count);
        std::memmove(static_cast<void*>(m_pData + index), static_cast<const void*>(m_pData + index + count),
                     size_t(m_nSize - index - count) * sizeof(T));
        m_nSize -= count;
    }

    int Copy(const CVArray& other) {
        if (this == &other) return 1;
        if (!SetSize(other.m_nSize)) return 0;
        for (int i = 0; i < other.m_nSize; ++i) m_pData[i] = other.m_pData[i];
        return 1;
    }

    /// Appends other's elements; the index of the first appended one, or -1 on failure.
    int Append(const CVArray& other) {
        int old = m_nSize;
        int n = other.m_nSize;
        if (this == &other) {
            CVArray copy(other);
            return copy.m_nSize == n ? Append(copy) : -1;
        }
        if (int64_t(old) + n > INT32_MAX || !SetSize(old + n)) return -1;
        for (int i = 0; i < n; ++i) m_pData[old + i] = other.m_pData[i];
        return old;
    }

    T* m_pData = nullptr;
    int m_nSize = 0;
    int m_nMaxSize = 0;
    int m_nGrowBy = 0;

  private:
    bool holds(const void* p) const {
        std::less<const void*> before;
        return m_pData && !before(p, m_pData) && before(p, m_pData + m_nSize);
    }
    static T* allocate(int64_t n) {
        if (uint64_t(n) > kVMaxAllocation / sizeof(T)) return nullptr;
        return static_cast<T*>(VMalloc(size_t(n) * sizeof(T)));
    }
    void construct(int from, int to) {
        std::memset(static_cast<void*>(m_pData + from), 0, size_t(to - from) * sizeof(T));
        for (int i = from; i < to; ++i) ::new (static_cast<void*>(m_pData + i)) T();
    }
    void destroy(int from, int to) {
        for (int i = from; i < to; ++i) m_pData[i].~T();
    }
};

}  // namespace zazengine
