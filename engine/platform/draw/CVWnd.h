// The engine's single window: the bound platform view, the drawing context whose bitmap is the back buffer
// the map view shows, and the window origin. Lives in slot 6 of the global manager; used on the main thread.
#pragma once

#include "engine/base/VTypes.h"
#include "engine/platform/draw/CVDC.h"

namespace zazengine {

class CVWnd {
  public:
    CVWnd() = default;
    virtual ~CVWnd() = default;
    CVWnd(const CVWnd&) = delete;
    CVWnd& operator=(const CVWnd&) = delete;

    /// Binds the view and creates the drawing context; 0 for a null view (nothing changes).
    int Create(void* view);
    /// Stores the origin and replaces the context by a new one with a fresh 32-bit bitmap of that size;
    /// 0 without a bound view or for a zero width or height. The old back buffer is freed.
    int MoveWindow(int x, int y, const CVSize& size);
    /// (0, 0, bitmap width, bitmap height) when a view is bound; 0 otherwise (the rect untouched).
    int GetClientRect(CVRect& rect) const;
    CVDC* GetDC() { return &m_dc; }
    /// Posts "NotificationMainMapPaint" (no object, no user info) when a view is bound: 1; else 0.
    int Invalidate();

    void* GetView() const { return m_view; }
    CVPoint GetOrigin() const { return m_origin; }

  private:
    void* m_view = nullptr;
    CVDC m_dc;
    CVPoint m_origin;
};

}  // namespace zazengine
