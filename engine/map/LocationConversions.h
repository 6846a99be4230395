// The location logic's conversions and texts: a GPS fix to map units through the datum offset, the cell
// key and the trace record. Plain functions; the datum offset's process-wide mode is guarded by its own
// lock, so any thread may call them.
#pragma once

#include <cstdint>

#include "engine/base/CVString.h"
#include "engine/base/VCoordTransform.h"
#include "engine/platform/VLocationTypes.h"

namespace zazengine {

/// "%d|%d|%d|%d" of country, network, area and cell id; empty when the cell id is 0.
CVString FormatCellKey(const tagCellInfo& cell);
/// One trace record: "&cl=" key, then "&ll=x|y&s=speed&d=direction" unless both coordinates are zero,
/// then "&wf=" and the Wi-Fi text.
CVString BuildLocQuery(const CVString& cellKey, const CVString& wifi, double x, double y, double speed,
                       double direction);
/// 1 for a GPS fix of status 3 with finite coordinates on the globe.
int IsValidGpsFix(const tagGPSLocation& fix);

// Fix conversion. The datum offset keeps one process-wide mode: 0 at start, 1 for the rest of the process
// after the first refused offset.
_VDPoint DatumOffset(double longitude, double latitude, uint32_t tick);
_VDPoint GpsToMapCoord(double longitude, double latitude, uint32_t tick, int project);
int GetDatumOffsetMode();
void SetDatumOffsetModeForTesting(int mode);

}  // namespace zazengine
