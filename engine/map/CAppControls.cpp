/*
 * Passes the SDK's calls on to the map controller and the location logic, and turns a press, its
 * moves and its release into a drag and a fling. The three pointer functions share the press
 * state: the press sets it and blocks redraw, moves renew the last point, and the release needs it
 * to shift the centre and allow redraw again. The location control hooks itself into the map
 * control at its start and then runs on an engine timer, whose ticks come back through its message
 * entry.
 */
#include "engine/map/CAppControls.h"

#include "engine/base/CVGlobalMan.h"
#include "engine/map/CMapApp.h"
#include "engine/map/CMapControl.h"
#include "engine/platform/CVMsgMan.h"
#include "engine/platform/VTick.h"
#include "engine/platform/draw/CVWnd.h"

namespace zazengine {

CAppMapControl::CAppMapControl() : m_bPressed(0), m_nPressTime(0), m_mapControl(std::make_unique<CMapControl>()) {}

CAppMapControl::~CAppMapControl() = default;

void CAppMapControl::SetSearchControl(CSearchControl* control) { m_mapControl->LinkSearchControl(control); }
void CAppMapControl::SetLocationControl(CAppLocationControl* control) { m_mapControl->LinkLocationControl(control); }
COLPackageTask& CAppMapControl::GetPackageTask() { return m_mapControl->GetPackageTask(); }

void CAppMapControl::UpdateFirstLayer() {
    if (CMapLayer* first = m_mapControl->GetLayer(0)) first->Update();
}

int CAppMapControl::Init(const CVPoint& centre, const CVRect& window, int level) {
    if (CMapApp* app = GetMapApp()) {
        // A control the app does not hold yet leaves the controller's link as it is, so one linked
        // earlier through a setter survives Init.
        if (app->m_pLocationControl) m_mapControl->m_pLocationControl = app->m_pLocationControl;
        if (app->m_pSearchControl) m_mapControl->m_pSearchControl = app->m_pSearchControl;
    }
    return m_mapControl->Init(centre, window, level);
}

int CAppMapControl::OnMessage(uint32_t msg, uint32_t wParam, int32_t lParam) {
    // The controller gets the press state afresh before it handles the message.
    m_mapControl->m_bPressPending = m_bPressed;
    return m_mapControl->OnMessage(msg, wParam, lParam);
}

void CAppMapControl::RemoveAllLayers() { m_mapControl->RemoveAllLayers(); }

void CAppMapControl::SetLevel(int level, int animate, int repaint, int update) {
    // The argument order changes here: SetLevel(12) with its defaults reaches the controller as
    // level 12, update 1, animate 0, repaint 1.
    m_mapControl->SetLevel(level, update, animate, repaint);
}
void CAppMapControl::SetMapCenter(int x, int y, int animate, int update, int repaint) {
    m_mapControl->SetMapCenter(x, y, animate, update, repaint);
}
void CAppMapControl::SetLevelForSpan(int x1, int y1, int x2, int y2) { m_mapControl->SetLevelForSpan(x1, y1, x2, y2); }
void CAppMapControl::MoveToScreenPoint(int x, int y, int animate) { m_mapControl->MoveToScreenPoint(x, y, animate); }
int CAppMapControl::IsMoving() const { return m_mapControl->IsMoving(); }
void CAppMapControl::ShowLayer(int kind, int show) { m_mapControl->ShowLayer(kind, show); }
int CAppMapControl::SetWindowRect(const CVRect& window) { return m_mapControl->SetWindowRect(window); }
void CAppMapControl::UpdateLayers() { m_mapControl->UpdateLayers(); }
void CAppMapControl::MoveSmoothStep() { m_mapControl->MoveSmoothStep(); }
void CAppMapControl::FlingStep() { m_mapControl->FlingStep(); }
void CAppMapControl::PathMoveStep(uint32_t packed, int32_t flag) { m_mapControl->PathMoveStep(packed, flag); }
void CAppMapControl::UpdatePoiLayer() { m_mapControl->UpdatePoiLayer(); }
void CAppMapControl::OnNetworkChange() { m_mapControl->OnNetworkChange(); }
int CAppMapControl::Paint(CVDC* dc) { return m_mapControl->Paint(dc); }

namespace {

CVPoint engineWindowOrigin() {
    // Without a main global manager or an engine window the origin is (0, 0), and points pass
    // unshifted.
    auto* g = dynamic_cast<CVMainGlobalMan*>(VGetGlobalMan());
    return g && g->m_pWnd ? g->m_pWnd->GetOrigin() : CVPoint(0, 0);
}

}  // namespace

int CAppMapControl::OnPointerDown(const CVPoint& p) {
    const CVPoint origin = engineWindowOrigin();
    // The hit test takes a point relative to the engine window, while the press points below are
    // kept as they came.
    if (m_mapControl->HitTest(CVPoint(p.x - origin.x, p.y - origin.y), nullptr)) return 0;
    m_nPressTime = VGetTickCount();
    m_pressPoint = p;
    m_pressPointCopy = p;
    m_lastPoint = p;
    m_bPressed = 1;
    m_mapControl->SetFlingSpeed(nullptr);
    m_mapControl->BlockRedraw();
    return 1;
}

void CAppMapControl::OnPointerMove(const CVPoint& p) {
    if (m_bPressed) m_lastPoint = p;
}

int CAppMapControl::OnPointerUp(const CVPoint& p) {
    if (!m_bPressed) return 0;
    m_bPressed = 0;
    m_mapControl->AllowRedraw();
    MapStatus& s = GetMapStatus();
    // The new centre lies opposite to the drag. With a 320-pixel screen, window left 0, a press at
    // x 200 and a release at 150, x is 160 + 200 - 150 = 210: the place 50 pixels right of the
    // middle becomes the centre. The sum is 64-bit and then saturated, so extreme points cannot
    // overflow it.
    const int64_t x = int64_t(s.screenWidth) / 2 + s.windowRect.left + m_pressPoint.x - p.x;
    const int64_t y = int64_t(s.screenHeight) / 2 + s.windowRect.top + m_pressPoint.y - p.y;
    const _VPoint centre = ScreenToMap(s, VSaturate32(x), VSaturate32(y));
    s.centre = centre;
    // (0, 0) stands for no last point. The press stores its own point here, so a release without a
    // move still takes the fling branch.
    if (m_lastPoint.x != 0 || m_lastPoint.y != 0) {
        m_mapControl->StartFling(m_lastPoint, p);
        m_lastPoint = CVPoint(0, 0);
    } else {
        m_mapControl->SetMapCenter(centre.x, centre.y, 0, 1, 1);
    }
    return 1;
}

CAppLocationControl::CAppLocationControl() : m_nModeBits(3) {}

int CAppLocationControl::Start() {
    CMapApp* app = GetMapApp();
    if (app && app->m_pMapControl) app->m_pMapControl->SetLocationControl(this);
    m_location.Start();
    static constexpr int kModes[4] = {1, 5, 3, 2};
    // The default bits, 3, select mode 2; a value outside 0..3 leaves the location mode unchanged.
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
    // Here wParam is the id of the HTTP client, by which the logic tells location replies from
    // trace replies.
    m_location.OnDataMessage(msg, wParam, lParam);
    return 0;
}

}  // namespace zazengine
