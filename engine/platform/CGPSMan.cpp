#include "engine/platform/CGPSMan.h"

#include <cstring>

#include "engine/platform/IphoneGPSMan.h"
#include "engine/platform/PlatformHooks.h"

namespace zazengine {

CGPSMan::CGPSMan() {
    std::memset(m_coord, 0, sizeof m_coord);
    std::memset(&m_location, 0, sizeof m_location);
    std::memset(m_buffer, 0, sizeof m_buffer);
}

int CGPSMan::Start() {
    VPerformOnMainThread([] { IphoneGPSMan::getInstance()->initialize(); });
    return 1;
}

int CGPSMan::Stop() {
    VPerformOnMainThread([] { IphoneGPSMan::getInstance()->unInitialize(); });
    return 1;
}

tagGPSLocation CGPSMan::GetLocation() {
    // Read into a copy of its own: the location logic's timer tick and the map view's position update on
    // the main thread read the fix at the same time, and a shared buffer was written by both.
    tagGPSLocation location;
    IphoneGPSMan::getInstance()->getLastLocation(&location);
    return location;
}

void CCellMan::GetLocation(tagCellInfo* out) {
    auto hooks = VPlatformHooks();
    if (out && hooks && hooks->cellSource) *out = hooks->cellSource();
}

int CWifiMan::Start() {
    auto hooks = VPlatformHooks();
    return hooks && hooks->wifiSource ? 1 : 0;
}

CVString CWifiMan::GetWifiString() {
    auto hooks = VPlatformHooks();
    if (!hooks || !hooks->wifiSource) return CVString();
    const std::string text = hooks->wifiSource();
    return CVString(text.c_str());
}

}  // namespace zazengine
