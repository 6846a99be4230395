// What the offline package task needs of the tile downloader it sends its batches through: the map's
// street downloader (CGridDataLoader) implements it, so that the task, below the map, never includes
// the map. Main thread, like the task.
#pragma once

#include "engine/base/CVArray.h"
#include "engine/base/CVString.h"

namespace zazengine {

class COLGridRequester {
  public:
    /// One request for the keys ("x_y") of a level; 0 when refused.
    virtual int RequestGrids(int kind, int level, int day, int time, const CVArray<CVString>& keys, int serial,
                             int flag) = 0;
    /// The map's own request flag: set while a map tile request is in flight.
    virtual void SetRequestPending(int flag) = 0;
    virtual int IsRequestPending() const = 0;
    /// The serial and kind of the request in flight.
    virtual int GetSerial() const = 0;
    virtual int GetKind() const = 0;
    /// Drops the request in flight.
    virtual void Cancel() = 0;

  protected:
    ~COLGridRequester() = default;
};

}  // namespace zazengine
