// What the map view reaches of the engine: the map and location controls, the engine window, the frame
// buffer and the repaint message. Each is found at the call (null while the engine or the part is
// missing). Main thread.
#pragma once

#include "engine/face/MapApp.h"

namespace mapview {

zazengine::CAppMapControl* MapControl();
zazengine::CAppLocationControl* LocationControl();
zazengine::CVWnd* EngineWindow();
/// The bitmap the engine's repaint draws the frame into (the map app's screen context), or null.
zazengine::CVBitmap* FrameBitmap();
/// UI message 9 into the engine's ring.
void PostRepaint();

}  // namespace mapview
