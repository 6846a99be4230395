/*
 * Forwards drawing calls to the engine's free drawing functions, passing the held context handle
 * as the target. CreateDC has to succeed first, and the destructor releases the context through
 * DeleteDC. The zazengine:: prefix is needed wherever a member has the same name, because the
 * unqualified name would find the member instead of the free function.
 */
#include "engine/platform/draw/CVDC.h"

namespace zazengine {

CVDC::~CVDC() { DeleteDC(); }

int CVDC::CreateDC() {
    if (m_hDC) return 0;
    m_hDC = zazengine::CreateDC();
    m_owns = true;
    // A failed creation leaves the handle null, so CreateDC may be tried again.
    return m_hDC ? 1 : 0;
}

int CVDC::DeleteDC() {
    if (!m_hDC) return 0;
    int r = m_owns ? zazengine::DeleteDC(m_hDC) : 0;
    // Cleared so that the destructor, which calls this again after an explicit delete, finds
    // nothing left to release.
    m_hDC = nullptr;
    return r;
}

tagVPen* CVDC::SelectPen(tagVPen* pen) { return zazengine::SelectPen(m_hDC, pen); }
tagVBrush* CVDC::SelectBrush(tagVBrush* brush) { return zazengine::SelectBrush(m_hDC, brush); }
tagVFont* CVDC::SelectFont(tagVFont* font) { return zazengine::SelectFont(m_hDC, font); }
tagVBitmap* CVDC::SelectBitmap(tagVBitmap* bitmap) { return zazengine::SelectBitmap(m_hDC, bitmap); }
uint32_t CVDC::SetTextColor(uint32_t colour) { return zazengine::SetTextColor(m_hDC, colour); }
uint32_t CVDC::GetTextColor() const { return zazengine::GetTextColor(m_hDC); }
CVPoint CVDC::MoveTo(int x, int y) { return CVPoint(zazengine::MoveTo(m_hDC, x, y)); }
int CVDC::LineTo(int x, int y) { return zazengine::LineTo(m_hDC, x, y); }

int CVDC::Polyline(const _VPoint* points, int count, int opacity) {
    return zazengine::Polyline(m_hDC, points, count, opacity);
}

int CVDC::Polygon(const _VPoint* points, int count, int opacity) {
    return zazengine::Polygon(m_hDC, points, count, opacity);
}

int CVDC::Ellipse(int left, int top, int right, int bottom, int opacity) {
    return zazengine::Ellipse(m_hDC, {left, top, right, bottom}, opacity);
}

int CVDC::BitBlt(int x, int y, int w, int h, const CVDC* src, int sx, int sy, uint32_t rop) {
    // The wrapper is tested here because its handle is read; a wrapper without a context passes
    // null on, which BitBltDC answers with 0.
    return src ? zazengine::BitBltDC(m_hDC, x, y, w, h, src->m_hDC, sx, sy, rop) : 0;
}

int CVDC::BitBlt(int x, int y, int w, int h, const tagVBitmap* src, int sx, int sy, uint32_t rop) {
    return zazengine::BitBlt(m_hDC, x, y, w, h, src, sx, sy, rop);
}

int CVDC::StretchBlt(int x, int y, int w, int h, const CVDC* src, int sx, int sy, int sw, int sh, uint32_t rop) {
    return src ? zazengine::StretchBltDC(m_hDC, x, y, w, h, src->m_hDC, sx, sy, sw, sh, rop) : 0;
}

int CVDC::StretchBlt(int x, int y, int w, int h, const tagVBitmap* src, int sx, int sy, int sw, int sh, uint32_t rop) {
    return zazengine::StretchBlt(m_hDC, x, y, w, h, src, sx, sy, sw, sh, rop);
}

int CVDC::DrawDIBits(int x, int y, int w, int h, int sx, int sy, const void* bits, const tagVBitmapInfoHeader* info) {
    return zazengine::DrawDIBits(m_hDC, x, y, w, h, sx, sy, bits, info);
}

int CVDC::FillSolidRect(const CVRect& rect, uint32_t colour) {
    // Needed because bkColour is read straight from the context below.
    if (!m_hDC) return 0;
    uint32_t old = SetBkColor(m_hDC, colour);
    // The fill takes the colour back from the context, so it uses the value as SetBkColor left it
    // there. The old colour is put back whether or not the fill succeeds.
    int r = zazengine::FillSolidRect(m_hDC, rect.left, rect.top, rect.right, rect.bottom, m_hDC->bkColour);
    SetBkColor(m_hDC, old);
    return r;
}

int CVDC::DrawText(const CVString& /*text*/, const CVRect& /*rect*/) { return 0; }

CVSize CVDC::GetTextExtent(const CVString& /*text*/) const { return CVSize(); }

}  // namespace zazengine
