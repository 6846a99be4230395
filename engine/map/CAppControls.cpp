#include "engine/map/CAppControls.h"

#include "engine/base/CVGlobalMan.h"
#include "engine/map/CMapApp.h"
#include "engine/platform/CVMsgMan.h"
#include "engine/platform/VTick.h"

namespace zazengine {

CAppMapControl::CAppMapControl() : m_bPressed(0), m_nPressTime(0) {}

int CAppMapControl::Init(const CVPoint& centre, const CVRect& window, int level) {
    if (CMapApp* app = GetMapApp()) {
        if (app->m_pLocationControl) m_mapControl.m_pLocationControl = app->m_pLocationControl;
        if (app->m_pSearchControl) m_mapControl.m_pSearchControl = app->m_pSearchControl;
    }
    return m_mapControl.Init(centre, window, level);
}

int CAppMapControl::OnMessage(uint32_t msg, uint32_t wParam, int32_t lParam) {
    return m_mapControl.OnMessage(msg, wParam, lParam);
}

void CAppMapControl::RemoveAllLayers() {
    for (int i = 0; i < m_mapControl.m_layers.GetSize(); ++i) delete m_mapControl.m_layers[i];
    m_mapControl.m_layers.SetSize(0);
}

void CAppMapControl::SetLevel(int level) { m_mapControl.SetLevel(level); }
void CAppMapControl::SetMapCenter(int x, int y) { m_mapControl.SetMapCenter(x, y); }
int CAppMapControl::Paint(CVDC* dc) { return m_mapControl.Paint(dc); }

void CAppMapControl::OnPointerDown(const CVPoint& p) {
    m_bPressed = 1;
    m_pressPoint = p;
    m_pressPointCopy = p;
    m_lastPoint = p;
    m_nPressTime = VGetTickCount();
}

void CAppMapControl::OnPointerUp(const CVPoint& p) {
    m_bPressed = 0;
    m_lastPoint = p;
}

CAppLocationControl::CAppLocationControl() : m_nModeBits(3) {}

int CAppLocationControl::Start() {
    CMapApp* app = GetMapApp();
    if (app && app->m_pMapControl) app->m_pMapControl->m_mapControl.m_pLocationControl = this;
    m_location.Start();
    static constexpr int kModes[4] = {1, 5, 3, 2};
    if (m_nModeBits >= 0 && m_nModeBits <= 3) SetLocMode(kModes[m_nModeBits]);
    if (app) app->m_msgMan.SetTimer(kTimerLocation, 1000);
    return 1;
}

int CAppLocationControl::Stop() {
    if (CMapApp* app = GetMapApp()) app->m_msgMan.KillTimer(kTimerLocation);
    m_location.Stop();
    return 1;
}

int CAppLocationControl::OnMessage(uint32_t msg, uint32_t wParam, int32_t lParam) {
    if (msg == kMsgTimer) {
        if (wParam == kTimerLocation) m_location.OnTimer();
        return 0;
    }
    m_location.OnDataMessage(msg, wParam, lParam);
    return 0;
}

}  // namespace zazengine
