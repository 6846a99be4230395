#include "engine/platform/draw/CVWnd.h"

#include "engine/platform/PlatformHooks.h"
#include "engine/platform/draw/CVBitmap.h"

namespace zazengine {

int CVWnd::Create(void* view) {
    if (!view) return 0;
    m_view = view;
    if (!m_dc.IsValid()) m_dc.CreateDC();
    return 1;
}

int CVWnd::MoveWindow(int x, int y, const CVSize& size) {
    if (!m_view || size.cx == 0 || size.cy == 0) return 0;
    CVDC fresh;
    if (!fresh.CreateDC()) return 0;
    {
        // The bitmap lives on in the context through its use count once this wrapper is gone.
        CVBitmap bitmap;
        if (!bitmap.CreateBitmap(size.cx, size.cy, 1, 32, nullptr)) return 0;
        tagVBitmap* old = fresh.SelectBitmap(bitmap.GetHandle());
        if (!old) return 0;
        DeleteBitmap(old);
    }
    m_origin = CVPoint(x, y);
    m_dc.Swap(fresh);  // the old context goes with `fresh`
    return 1;
}

int CVWnd::GetClientRect(CVRect& rect) const {
    if (!m_view) return 0;
    tagVDC* dc = m_dc.GetHandle();
    if (dc && dc->bitmap)
        rect = CVRect(0, 0, dc->bitmap->width, dc->bitmap->height);
    else
        rect = CVRect();
    return 1;
}

int CVWnd::Invalidate() {
    if (!m_view) return 0;
    VPostNotification("NotificationMainMapPaint");
    return 1;
}

}  // namespace zazengine
