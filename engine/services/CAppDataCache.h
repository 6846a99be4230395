// The small keyed cache of parsed service results (key = request address). Entries stand newest first; adding
// beyond the capacity releases the oldest through the release function the entry was given.
#pragma once

#include <cstdint>

#include "engine/base/CVArray.h"
#include "engine/base/CVString.h"

namespace zazengine {

/// Releases a counted block of result records of the given type (see ReleaseResultBlock).
using ResultReleaseFn = void (*)(void** data, int type);

/// Destroys every record of a counted result block with its record type's destructor, frees the block and
/// nulls the pointer. Types it does not know are left alone (pointer unchanged) and return false.
bool ReleaseResultBlock(void** data, int type);
/// The same, in the shape a cache entry keeps.
void ReleaseResultBlockFn(void** data, int type);

class CAppDataCache {
  public:
    struct tag_CacheElem {
        CVString key;
        void* data = nullptr;
        int32_t type = 0;
        ResultReleaseFn release = nullptr;
    };

    CAppDataCache() = default;
    ~CAppDataCache();
    CAppDataCache(const CAppDataCache&) = delete;
    CAppDataCache& operator=(const CAppDataCache&) = delete;

    void SetCapacity(int n) { m_capacity = n; }
    int GetCapacity() const { return m_capacity; }
    int GetCount() const { return m_elems.GetSize(); }

    /// Inserts the entry as the newest, releasing the oldest ones beyond the capacity. Returns 1; 0 (and
    /// nothing taken: the caller keeps the block) while the capacity is below 1.
    int Add(const CVString& key, void* data, int type, ResultReleaseFn release);
    /// The newest entry with this key: 1 with its data and type, else 0. Does not reorder.
    int Find(const CVString& key, void** data, int* type) const;
    /// Releases and removes every entry, from the oldest to the newest. Returns 1.
    int Clear();

  private:
    void releaseAt(int index);

    int32_t m_capacity = 0;
    CVArray<tag_CacheElem> m_elems;
};

}  // namespace zazengine
