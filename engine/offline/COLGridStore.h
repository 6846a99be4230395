// What the offline package task needs of the offline grid data store it writes the downloaded tiles
// into: the map's store (COfflineDataCache) implements it, so that the task, below the map, never
// includes the map. Main thread, like the task.
#pragma once

#include "engine/base/CVString.h"

namespace zazengine {

class COLGridStore {
  public:
    /// Opens or builds the block file of a level range; *count := the tiles written so far (0 for a new
    /// file); false when the file cannot be built.
    virtual bool CreateOfflineDat(int base, const CVString& blockKey, int start, int end, int* count) = 0;
    /// Appends one tile to the block file of `tileKey`'s block; false when refused (not the next tile).
    virtual bool WriteGridData(int base, const CVString& tileKey, int start, int end, int level, const void* data,
                               int size) = 0;
    /// Deletes a block file (name: the block key, "_18" for a level-18 file).
    virtual int RemoveGridFile(int base, const CVString& blockFileName, int start, int end) = 0;

  protected:
    ~COLGridStore() = default;
};

}  // namespace zazengine
