/*
 * Starts each lookup from a global getter and checks every step, so callers have one pointer to
 * test.
 */
#include "mapsdk/MapViewEngine.h"

#include "engine/face/MapApp.h"

using namespace zazengine;

namespace mapview {

CAppMapControl* MapControl() {
    CMapApp* app = GetMapApp();
    return app ? app->m_pMapControl : nullptr;
}

CAppLocationControl* LocationControl() {
    CMapApp* app = GetMapApp();
    return app ? app->m_pLocationControl : nullptr;
}

CVWnd* EngineWindow() {
    auto* g = dynamic_cast<CVMainGlobalMan*>(VGetGlobalMan());
    return g ? g->m_pWnd : nullptr;
}

CVBitmap* FrameBitmap() {
    CMapApp* app = GetMapApp();
    // The bitmap is a member of the app, so its address alone is never null; the handle tells
    // whether it exists.
    return app && app->m_bitmap.GetHandle() ? &app->m_bitmap : nullptr;
}

void PostRepaint() {
    if (CMapApp* app = GetMapApp()) app->m_msgMan.PostMessage(2, kMsgRepaint, 0, 0);
}

}  // namespace mapview
