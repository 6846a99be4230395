#include "engine/map/CMapControl.h"

namespace zazengine {

int CMapControl::Init(const CVPoint& centre, const CVRect& window, int level) {
    MapStatus& s = GetMapStatus();
    s.centre = centre;
    s.level = level < 3 ? 3 : level > 18 ? 18 : level;
    s.unitsPerPixel = GetUnitsPerPixel(s.level);
    SetWindowRect(window);
    UpdateStatus();
    s.UpdatePixelOffset();
    return 1;
}

void CMapControl::SetWindowRect(const CVRect& window) {
    MapStatus& s = GetMapStatus();
    s.windowRect = window;
    s.screenWidth = window.Width();
    s.screenHeight = window.Height();
    m_nColumns = (s.screenWidth > 0 ? s.screenWidth : 0) / 256 + 2;
    m_nRows = (s.screenHeight > 0 ? s.screenHeight : 0) / 256 + 2;
}

void CMapControl::UpdateStatus() { UpdateMapStatus(GetMapStatus(), m_nColumns, m_nRows); }

void CMapControl::UpdateLayers() {
    ++m_nLayerUpdates;
    for (int i = 0; i < m_layers.GetSize(); ++i)
        if (m_layers[i]) m_layers[i]->Update();
}

void CMapControl::SetLevel(int level) {
    MapStatus& s = GetMapStatus();
    s.level = level < 3 ? 3 : level > 18 ? 18 : level;
    s.unitsPerPixel = GetUnitsPerPixel(s.level);
    UpdateStatus();
    s.UpdatePixelOffset();
}

void CMapControl::SetMapCenter(int x, int y) {
    MapStatus& s = GetMapStatus();
    s.centre = {x, y};
    UpdateStatus();
    s.UpdatePixelOffset();
}

int CMapControl::Paint(CVDC*) {
    ++m_nPaints;
    return 1;
}

void CMapControl::MoveSmoothStep() { ++m_nSmoothSteps; }
void CMapControl::FlingStep() { ++m_nFlingSteps; }
void CMapControl::PathMoveStep(uint32_t, int32_t) { ++m_nPathSteps; }
void CMapControl::UpdatePoiLayer() { ++m_nPoiUpdates; }

int CMapControl::OnMessage(uint32_t, uint32_t, int32_t) {
    ++m_nMessages;
    return 0;
}

}  // namespace zazengine
