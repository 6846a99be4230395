// CMapControl, its moves (centre, smooth moves, flings, redraw blocking, path moves) and its zoom: the
// chapters of the controller that move the view. Tiles, layers and messages are in CMapControl.cpp.
#include <algorithm>
#include <cstdlib>
#include <memory>
#include <vector>

#include "engine/base/CVGlobalMan.h"
#include "engine/map/CMapApp.h"
#include "engine/map/CMapControl.h"
#include "engine/platform/CVMsgMan.h"
#include "engine/platform/VTick.h"

namespace zazengine {

namespace {

int clampLevel(int level) { return level < 3 ? 3 : level > 18 ? 18 : level; }
int64_t abs64(int64_t v) { return v < 0 ? -v : v; }

}  // namespace

// ---- moves ----

void CMapControl::rerequestTiles(int animate) {
    requestTiles(animate);
    // Route lines and markers follow the new grid as the tiles do.
    updateVectorLayers();
}

void CMapControl::landOn(int x, int y) {
    m_bMoving = false;
    m_bReady = 1;
    GetMapStatus().centre = {x, y};
    recompute();
    requestTiles(1);
    updateVectorLayers();
    if (m_pBkgLayer) m_pBkgLayer->Update();
    updateTrafficIfAllowed();
}

void CMapControl::SetMapCenter(int x, int y, int animate, int update, int repaint) {
    MapStatus& s = GetMapStatus();
    const int64_t u = std::max(s.unitsPerPixel, 1);
    const int64_t dx = int64_t(x) - s.centre.x, dy = int64_t(y) - s.centre.y;
    const int64_t px = dx / u, py = dy / u;
    viewChanged();
    if (animate && repaint) {
        m_target = {x, y};
        if (abs64(px) > 5 || abs64(py) > 5) {
            // A move under way only takes the new target.
            if (m_bMoving) return;
            const int64_t stepX = abs64(px) > 5 ? px / 5 : 0, stepY = abs64(py) > 5 ? py / 5 : 0;
            s.centre.x = abs64(px) > 5 ? VSaturate32(s.centre.x + stepX * u) : x;
            s.centre.y = abs64(py) > 5 ? VSaturate32(s.centre.y + stepY * u) : y;
            s.UpdatePixelOffset();
            if (s.IsOutOfBound()) {
                UpdateStatus();
                s.UpdatePixelOffset();
                rerequestTiles(animate);
            }
            m_bMoving = true;
            m_bReady = 1;
            postUi(kMsgSmoothMoveStep, 0, 0);
            sendUi(kMsgRepaint, 0, 0);
            return;
        }
    }
    // A direct move cuts an animated one short: it still ends here, with the landing message, or those who
    // heard it begin (the map view, its delegate, input held off meanwhile) would wait for its end for good.
    const bool cut = m_bMoving;
    m_bMoving = false;
    // The step it posted last may still wait in the ring: dispatched after the landing, it would tell the
    // map view that a move began (input held off) with no step left to end it.
    if (cut) dropQueuedSmoothSteps();
    m_bReady = 1;
    s.centre = {x, y};
    recompute();
    if (update) {
        if (CGridLayer* g = shownGridLayer()) g->Update();
        CheckCurrentCity();
    }
    for (CMapLayer* l : std::initializer_list<CMapLayer*>{m_pVector1, m_pVector5, m_pBkgLayer, m_pVector7})
        if (l) l->Update();
    updateTrafficIfAllowed();
    if (repaint) sendUi(kMsgRepaint, 0, 0);
    if (cut) sendUi(kMsgSmoothMoveEnd, 0, 0);
}

void CMapControl::dropQueuedSmoothSteps() {
    auto* g = dynamic_cast<CVMainGlobalMan*>(VGetGlobalMan());
    if (g && g->m_pMsgMan) g->m_pMsgMan->RemoveMessages(2, [](const tagMsg& m) { return m.msg == kMsgSmoothMoveStep; });
}

void CMapControl::MoveSmoothStep() {
    ++m_nSmoothSteps;
    if (!m_bMoving) return;  // late: the move landed or was replaced
    MapStatus& s = GetMapStatus();
    const int64_t u = std::max(s.unitsPerPixel, 1);
    const int64_t px = (int64_t(m_target.x) - s.centre.x) / u, py = (int64_t(m_target.y) - s.centre.y) / u;
    if (abs64(px) <= 5 && abs64(py) <= 5) {
        landOn(m_target.x, m_target.y);
        sendUi(kMsgRepaint, 0, 0);
        sendUi(kMsgSmoothMoveEnd, 0, 0);
        CheckCurrentCity();
        return;
    }
    s.centre.x = abs64(px) > 5 ? VSaturate32(s.centre.x + (px / 5) * u) : m_target.x;
    s.centre.y = abs64(py) > 5 ? VSaturate32(s.centre.y + (py / 5) * u) : m_target.y;
    s.UpdatePixelOffset();
    if (s.IsOutOfBound()) {
        UpdateStatus();
        s.UpdatePixelOffset();
        rerequestTiles(0);
    }
    m_bReady = 1;
    postUi(kMsgSmoothMoveStep, 0, 0);
    sendUi(kMsgRepaint, 0, 0);
}

void CMapControl::MoveToScreenPoint(int x, int y, int animate) {
    _VPoint p = ScreenToMap(GetMapStatus(), x, y);
    SetMapCenter(p.x, p.y, animate, 1, 1);
}

void CMapControl::SetFlingSpeed(const CVPoint* speed) {
    m_fling = {0, 0};
    m_bFlinging = false;
    if (speed) {
        SetMapCenter(m_target.x, m_target.y, 0, 1, 1);
    } else {
        m_target = GetMapStatus().centre;
    }
}

void CMapControl::BlockRedraw() {
    m_bRedrawAllowed = 1;
    m_bReady = 0;
}

void CMapControl::AllowRedraw() {
    m_bRedrawAllowed = 1;
    m_bReady = 1;
}

void CMapControl::StartFling(const CVPoint& previous, const CVPoint& release) {
    m_fling = {VSaturate32(int64_t(previous.x) - release.x), VSaturate32(int64_t(previous.y) - release.y)};
    recompute();
    viewChanged();
    if (std::abs(int64_t(m_fling.x)) < 30 && std::abs(int64_t(m_fling.y)) < 30) {
        m_bFlinging = false;
        UpdateLayers();
        sendUi(kMsgRepaint, 0, 0);
        postUi(kMsgMapWindowSet, 0, 0);
        return;
    }
    m_bFlinging = true;
    postUi(kMsgFlingStep, 0, 0);
}

void CMapControl::FlingStep() {
    if (!m_bFlinging) return;  // late: the fling ended or a press stopped it
    MapStatus& s = GetMapStatus();
    CVectorLayer* vectors[3] = {m_pVector1, m_pVector5, m_pVector7};
    int shown[3];
    for (int i = 0; i < 3; ++i) shown[i] = vectors[i] ? vectors[i]->IsShown() : 0;
    auto decay = [](int32_t v) {
        int64_t a = abs64(v);
        if (a < 6) return v;
        int32_t m = int32_t(std::min<int64_t>(a - 1, 17));
        return v < 0 ? -m : m;
    };
    m_fling = {decay(m_fling.x), decay(m_fling.y)};
    // The speed is previous - release, the way the finger pulled the centre (a release at the left of
    // the previous point puts the centre to the right): the glide goes on that way. Moving the centre by
    // minus the speed, as the older rule had it, glided back past where the drag began.
    s.centre = ScreenToMap(s, s.screenWidth / 2 + m_fling.x + s.windowRect.left,
                           s.screenHeight / 2 + m_fling.y + s.windowRect.top);
    s.UpdatePixelOffset();
    if (s.IsOutOfBound()) {
        UpdateStatus();
        s.UpdatePixelOffset();
        updateVectorLayers();
    }
    if (std::abs(m_fling.x) < 6 && std::abs(m_fling.y) < 6) {
        m_bFlinging = false;
        for (int i = 0; i < 3; ++i)
            if (vectors[i]) vectors[i]->Show(shown[i]), vectors[i]->Update();
        if (m_pBkgLayer) m_pBkgLayer->Update();
        if (CGridLayer* g = shownGridLayer()) g->Update();
        updateTrafficIfAllowed();
        CheckCurrentCity();
    } else {
        postUi(kMsgFlingStep, 0, 0);
    }
    sendUi(kMsgRepaint, 0, 0);
    for (int i = 0; i < 3; ++i)
        if (vectors[i]) vectors[i]->Show(shown[i]);
}

void CMapControl::SetPath(std::vector<std::vector<_VPoint>> path) {
    m_pPath = std::make_unique<std::vector<std::vector<_VPoint>>>(std::move(path));
}

void CMapControl::PathMoveStep(uint32_t packed, int32_t flag) {
    if (!m_pPath) return;  // late: the list was freed
    const auto& path = *m_pPath;
    const size_t a = packed >> 16, i = packed & 0xFFFF;
    if (a >= path.size()) {
        m_pPath.reset();
        return;
    }
    const size_t array = flag ? a : path.size() - 1 - a;
    const auto& points = path[array];
    auto centreOn = [this](const _VPoint& p) { SetMapCenter(p.x / 100, p.y / 100, 0, 0, 1); };
    if (points.size() < 4) {
        // Too short to glide along: one jump.
        if (flag && !points.empty())
            centreOn(points.back());
        else if (!flag && !path.front().empty())
            centreOn(path.front().front());
        postUi(kMsgPathMoveStep, uint32_t(a + 1) << 16, flag);
        return;
    }
    const size_t n = points.size();
    const size_t at = std::min(i, n - 1);
    centreOn(points[flag ? at : n - 1 - at]);
    size_t next = at + 1 + n / 5;
    uint32_t nextPacked;
    if (at >= n - 1)
        nextPacked = uint32_t(a + 1) << 16;
    else
        nextPacked = uint32_t(a) << 16 | uint32_t(std::min(next, std::min<size_t>(n - 1, 0xFFFF)));
    postUi(kMsgPathMoveStep, nextPacked, flag);
}

// ---- zoom ----

void CMapControl::zoomFrames(CVDC* screen, bool in) {
    const MapStatus& s = GetMapStatus();
    const int w = s.screenWidth, h = s.screenHeight;
    screen->BitBlt(0, 0, w, h, &m_dc, 0, 0);
    for (int i = 1; i <= 10; ++i) {
        const uint32_t start = VGetTickCount();
        const int dx = i * w / 40, dy = i * h / 40;
        if (in) {
            m_dc.StretchBlt(0, 0, w, h, screen, dx, dy, w - 2 * dx, h - 2 * dy);
        } else {
            m_dc.FillSolidRect(CVRect(0, 0, w, h), kZoomOutFill);
            m_dc.StretchBlt(dx, dy, w - 2 * dx, h - 2 * dy, screen, 0, 0, w, h);
        }
        sendUi(kMsgRepaint, 0, 0);
        if (VGetTickCount() - start >= uint32_t(kSlowFrameMs)) {
            // Too slow for an animation: none from now on.
            m_bZoomAnimation = 0;
            break;
        }
    }
}

void CMapControl::SetLevel(int level, int update, int animate, int repaint) {
    MapStatus& s = GetMapStatus();
    m_bReady = 0;
    if (m_pVector5) m_pVector5->Invalidate();
    const int target = clampLevel(level);
    CVDC* screen = m_pBitmap ? GetScreenDC() : nullptr;
    viewChanged();
    const int w = s.screenWidth, h = s.screenHeight;
    if (screen && animate && repaint && m_bZoomAnimation) {
        while (s.level != target) {
            const bool in = target > s.level;
            zoomFrames(screen, in);
            m_bReady = 1;
            s.level = clampLevel(s.level + (in ? 1 : -1));
            s.unitsPerPixel = GetUnitsPerPixel(s.level);
            recompute();
            rerequestTiles(1);
            if (!m_bZoomAnimation && s.level != target) {
                // The rest of the way without frames.
                break;
            }
        }
    } else if (screen && target != s.level) {
        const int d = std::abs(target - s.level);
        const int64_t f = int64_t(1) << d;
        const int fw = int(std::max<int64_t>(w / f, 1)), fh = int(std::max<int64_t>(h / f, 1));
        screen->BitBlt(0, 0, w, h, &m_dc, 0, 0);
        if (target > s.level) {
            m_dc.StretchBlt(0, 0, w, h, screen, (w - fw) / 2, (h - fh) / 2, fw, fh);
        } else {
            m_dc.FillSolidRect(CVRect(0, 0, w, h), kZoomOutFill);
            m_dc.StretchBlt((w - fw) / 2, (h - fh) / 2, fw, fh, screen, 0, 0, w, h);
        }
    }
    m_bReady = 1;
    s.level = target;
    s.unitsPerPixel = GetUnitsPerPixel(target);
    if (!update) {
        if (repaint) postUi(kMsgRepaint, 0, 0);
        return;
    }
    recompute();
    if (m_pStreetLayer && m_pStreetLayer->IsShown()) m_pStreetLayer->Update();
    if (m_pSatLayer) m_pSatLayer->Update();
    updateTrafficIfAllowed();
    for (CMapLayer* l : std::initializer_list<CMapLayer*>{m_pVector1, m_pVector5, m_pBkgLayer, m_pVector7})
        if (l) l->Update();
    CheckCurrentCity();
    if (repaint) postUi(kMsgRepaint, 0, 0);
}

void CMapControl::SetLevelForSpan(int x1, int y1, int x2, int y2) {
    if (x1 == 0 && y1 == 0 && (x1 == x2 || y1 == y2)) return;
    const MapStatus& s = GetMapStatus();
    auto halvings = [](int64_t span, int64_t limit) {
        int n = 0;
        limit = std::max<int64_t>(limit, 1);
        while (span > limit && n < 40) span /= 2, ++n;
        return n;
    };
    const int n = halvings(abs64(int64_t(x2) - x1), s.screenWidth);
    const int m = halvings(abs64(int64_t(y2) - y1), s.screenHeight);
    SetLevel(18 - std::max(n, m), 1, 0, 1);
}

}  // namespace zazengine
