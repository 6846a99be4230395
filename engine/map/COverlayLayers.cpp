/*
 * Lists the map grids in view, gets their POI entries from the search control, paints one icon per
 * entry and finds the entry under a tapped point; a second layer does the same split for a single
 * location record. Update rebuilds the layer's grid list, and Draw and HitTest only read it, so
 * both work from the last Update. Each layer owns its request and drawer and links them through a
 * member whose address it gives to both.
 */
#include "engine/map/COverlayLayers.h"

#include <cmath>
#include <cstring>

#include "engine/base/GeoElement.h"
#include "engine/base/VMem.h"
#include "engine/map/CAppControls.h"
#include "engine/map/CDataDisp.h"
#include "engine/map/GridReq.h"
#include "engine/map/MapStatus.h"
#include "engine/services/CSearchControl.h"

namespace zazengine {

namespace {

// Builds a text that identifies one request: keyword "ab" with the single grid 15, 3, 4 gives
// "97,98,|15_3_4". Grid order counts, which works because Update lists grids in a fixed order.
std::string askedKey(const CVString& keyword, const PoiBkgGrids& grids) {
    std::string key;
    for (int i = 0; i < keyword.GetLength(); ++i) key += std::to_string(int(keyword.GetData()[i])) + ",";
    for (int i = 0; i < grids.GetSize(); ++i)
        key += "|" + std::to_string(grids[i].tile[0]) + "_" + std::to_string(grids[i].tile[1]) + "_" +
               std::to_string(grids[i].tile[2]);
    return key;
}

// The product is formed in 64 bits because a bound of 30,000,000 times 100 already exceeds the
// 32-bit range.
int32_t boundTimes100(int32_t v) { return VSaturate32(int64_t(v) * 100); }

}  // namespace

void CBKGReq::SetKeyword(const CVString& keyword) {
    // Forgetting the last request lets a keyword that is switched away from and back again be
    // asked for afresh.
    if (keyword.Compare(m_keyword) != 0) m_lastAsked.clear();
    m_keyword = keyword;
}

void CBKGReq::Update() {
    if (m_keyword.IsEmpty() || !m_pOutput) return;
    MapStatus& s = GetMapStatus();
    const int64_t u = s.unitsPerPixel;
    if (u <= 0) return;
    const int64_t b = u * GridReq::kTilePixels;
    const int64_t cx = s.centre.x, cy = s.centre.y;
    const int64_t hw = s.screenWidth / 2, hh = s.screenHeight / 2;
    const int32_t left = GridIndexOf(cx - hw * u, b), right = GridIndexOf(cx + hw * u, b);
    const int32_t bottom = GridIndexOf(cy - hh * u, b), top = GridIndexOf(cy + hh * u, b);
    // Without a configured count, the screen size decides: 480 pixels over 256-pixel tiles gives 1
    // + 2 = 3 columns, enough for a partly visible tile at both edges.
    const int columns = m_nColumns > 0 ? m_nColumns : s.screenWidth / GridReq::kTilePixels + 2;
    const int rows = m_nRows > 0 ? m_nRows : s.screenHeight / GridReq::kTilePixels + 2;

    m_state.clear();
    // Candidates run right and down from the top left grid. Stopping each axis at 101 bounds the
    // work for huge counts, yet a single long row or column still exceeds the limit tested below.
    for (int i = 0; i < columns && i < 101; ++i)
        for (int j = 0; j < rows && j < 101; ++j) m_state[{int(int64_t(left) + i), int(int64_t(top) - j)}] = 0;
    m_pOutput->SetSize(0);
    if (m_state.size() >= 101) m_state.clear();  // a view of more than 100 grids lists nothing
    // Only grids that are both candidates and inside the visible range are listed; a mark of 2
    // means listed. The 64-bit counters let the loops end even when right or top is the largest
    // 32-bit value.
    for (int64_t x = left; x <= right; ++x) {
        for (int64_t y = bottom; y <= top; ++y) {
            auto it = m_state.find({int(x), int(y)});
            if (it == m_state.end() || it->second != 0) continue;
            it->second = 2;
            tag_PoiBkgDataElem grid;
            grid.tile[0] = s.level;
            grid.tile[1] = int(x);
            grid.tile[2] = int(y);
            m_pOutput->SetAtGrow(m_pOutput->GetSize(), grid);
        }
    }
    m_missing.SetSize(0);
    if (!m_pSearch || m_pOutput->GetSize() < 1) return;
    m_pSearch->GetPoiBkgData(m_keyword, *m_pOutput, m_missing);
    if (m_missing.GetSize() < 1) return;
    const std::string asked = askedKey(m_keyword, m_missing);
    // The same grids again only when the last request for them failed (or was replaced unanswered): an
    // answer that left them out would otherwise be asked for in a loop.
    if (asked == m_lastAsked && m_pSearch->PoiBkgRequestStands()) return;
    // The key is remembered only once the request is accepted, so a refused one is tried again by
    // the next Update.
    if (m_pSearch->RequestPoiBkgData(m_keyword, m_missing, boundTimes100(s.gridBound.left),
                                     boundTimes100(s.gridBound.bottom), boundTimes100(s.gridBound.right),
                                     boundTimes100(s.gridBound.top))) {
        ++m_nRequests;
        m_lastAsked = asked;
    }
}

void CBKGDraw::Draw(CVDC* dc) {
    if (!dc || !m_pSource) return;
    CIconStore* store = VGetIconStore();
    if (!store) return;
    int w = 0, h = 0;
    CVBitmap* icon = store->GetIcon(kIconPoiBackground, &w, &h, nullptr);
    if (!icon) return;
    const MapStatus& s = GetMapStatus();
    for (int g = 0; g < m_pSource->GetSize(); ++g) {
        const tag_PoiBkgDataElem& grid = (*m_pSource)[g];
        for (int i = 0; i < grid.entries.GetSize(); ++i) {
            const tag_PoiBkgBaseData item = grid.entries[i];  // by value: the record is packed
            const _VPoint p = MapToScreenInt(s, {VSaturate32(item.x), VSaturate32(item.y)});
            // Screen position relative to the window's corner. The blit then centres the icon on
            // it: with sx 100 and a width of 24 the left edge is 88.
            const int64_t sx = int64_t(p.x) - s.windowRect.left, sy = int64_t(p.y) - s.windowRect.top;
            dc->BitBlt(VSaturate32(sx - w / 2), VSaturate32(sy - h / 2), w, h, icon->GetHandle(), 0, 0, SRCCOPY);
        }
    }
    // Pairs with the successful GetIcon above; an early return added inside the loops would skip
    // it.
    store->ReleaseIcon(kIconPoiBackground);
}

CBKGLayer::~CBKGLayer() {
    VDelete(m_pDrawer);
    VDelete(m_pRequest);
}

void CBKGLayer::Draw(CVDC* dc) {
    if (m_bShown && m_pDrawer) m_pDrawer->Draw(dc);
}

void CBKGLayer::Update() {
    if (m_bShown && m_pRequest) m_pRequest->Update();
}

void CBKGLayer::SetDrawer(CBKGDraw* drawer) {
    VDelete(m_pDrawer);
    m_pDrawer = drawer;
    if (m_pDrawer) m_pDrawer->SetSource(&m_grids);
}

void CBKGLayer::SetRequest(CBKGReq* request, CSearchControl* search) {
    VDelete(m_pRequest);
    m_pRequest = request;
    if (m_pRequest) m_pRequest->Init(&m_grids, search);
}

int CBKGLayer::HitTest(const CVPoint& point, void* attribute) {
    if (!m_bShown) return 0;
    const MapStatus& s = GetMapStatus();
    const int64_t u = s.unitsPerPixel;
    if (u <= 0) return 0;
    const _VPoint p = ScreenToMap(s, point.x, point.y);
    // The grid as the listing computes it, so that west and south of the origin a tap finds its own grid.
    const int32_t gx = GridIndexOf(p.x, 256 * u), gy = GridIndexOf(p.y, 256 * u);
    // Ten pixels in map units: at 4 units per pixel an entry must lie less than 40 units away on
    // both axes, so the hit area is a square and exactly 40 misses.
    const double t = 10.0 * double(u);
    for (int g = 0; g < m_grids.GetSize(); ++g) {
        const tag_PoiBkgDataElem& grid = m_grids[g];
        // The level is compared too, since the list may date from an Update at another zoom level,
        // where equal indices mean a different place.
        if (grid.tile[1] != gx || grid.tile[2] != gy || grid.tile[0] != s.level) continue;
        // The first entry within reach wins, in list order, even when a later one is nearer.
        for (int i = 0; i < grid.entries.GetSize(); ++i) {
            const tag_PoiBkgBaseData item = grid.entries[i];
            if (!(std::fabs(item.x - p.x) < t && std::fabs(item.y - p.y) < t)) continue;
            // A null attribute asks only whether something was hit. The cast is unchecked, so
            // callers must pass an Attribute.
            if (auto* out = static_cast<Attribute*>(attribute)) {
                out->group = 4;
                // The extra zeroed byte ends the text even when the name fills its whole field;
                // the uid below is copied the same way.
                char name[sizeof(item.name) + 1] = {};
                std::memcpy(name, item.name, sizeof(item.name));
                out->label = CVString(name);
                out->x = VSaturate32(item.x);
                out->y = VSaturate32(item.y);
                char uid[sizeof(item.uid) + 1] = {};
                std::memcpy(uid, item.uid, sizeof(item.uid));
                out->SetUid(uid);
            }
            return 1;
        }
        return 0;  // only the first entry of that grid
    }
    return 0;
}

void CLocReq::Update() {
    if (m_pOutput && m_pLocation) m_pLocation->GetLocation(m_pOutput);
}

void CLocDraw::SetSource(const tagLocationRecord* record) {
    m_pRecord = record;
    // The old pen and brush are released first, so a drawer can be given a new source repeatedly.
    m_pen.DeleteObject();
    m_brush.DeleteObject();
    m_pen.CreatePen(0, 1, 0xFF282828);
    m_brush.CreateSolidBrush(0xFFE6E6FA);
}

CLocLayer::~CLocLayer() {
    VDelete(m_pDrawer);
    VDelete(m_pRequest);
}

void CLocLayer::Draw(CVDC* dc) {
    if (m_pDrawer) m_pDrawer->Draw(dc);
}

void CLocLayer::Update() {
    if (m_bShown && m_pRequest) m_pRequest->Update();
}

void CLocLayer::SetRequest(CLocReq* request, CAppLocationControl* location) {
    VDelete(m_pRequest);
    m_pRequest = request;
    // The request writes into the same record the drawer points at, so a new position reaches the
    // drawer without further calls.
    if (m_pRequest) m_pRequest->Init(&m_record, location);
}

void CLocLayer::SetDrawer(CLocDraw* drawer) {
    VDelete(m_pDrawer);
    m_pDrawer = drawer;
    if (m_pDrawer) m_pDrawer->SetSource(&m_record);
}

}  // namespace zazengine
