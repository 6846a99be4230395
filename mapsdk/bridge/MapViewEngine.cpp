/*
 * Looks up the engine's parts for the map view at each call and keeps no pointers, so that a call
 * before the start or after the teardown gets null and not a stale address.
 */
#include "mapsdk/bridge/MapViewEngine.h"

#include "engine/face/MapApp.h"
#include "engine/face/Platform.h"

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
    // The bitmap is a member of the app, so its address alone proves nothing; the handle tells
    // whether a bitmap exists behind it.
    return app && app->m_bitmap.GetHandle() ? &app->m_bitmap : nullptr;
}

void PostRepaint() {
    if (CMapApp* app = GetMapApp()) app->m_msgMan.PostMessage(2, kMsgRepaint, 0, 0);
}

const char* FixNotification() { return kNotificationLocationUpdate; }

ns::Ref<cl::Location> BestEffortFix() { return IphoneGPSMan::getInstance()->bestEffortAtLocation(); }

_VDPoint FixToMapPoint(double longitude, double latitude) {
    return GpsToMapCoord(longitude, latitude, VGetTickCount(), 0);
}

}  // namespace mapview
