// What the map view reaches of the engine: the map and location controls, the engine window, the frame
// buffer, the repaint message, and the location manager's fix with its map position. Each is found at the
// call (null while the engine or the part is missing). Main thread.
#pragma once

#include "engine/face/MapApp.h"
#include "engine/face/View.h"
#include "platform/cl/Location.h"

namespace mapview {

zazengine::CAppMapControl* MapControl();
zazengine::CAppLocationControl* LocationControl();
zazengine::CVWnd* EngineWindow();
/// The bitmap the engine's repaint draws the frame into (the map app's screen context), or null.
zazengine::CVBitmap* FrameBitmap();
/// UI message 9 into the engine's ring.
void PostRepaint();
/// The name of the notification the location manager posts for each fix (on whichever thread it came).
const char* FixNotification();
/// The location manager's best recent fix, or null.
ns::Ref<cl::Location> BestEffortFix();
/// A fix's map position: the engine's datum offset at the current tick, then the projection.
zazengine::_VDPoint FixToMapPoint(double longitude, double latitude);

}  // namespace mapview
