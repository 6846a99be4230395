// The image view that shows the engine's rendered map: the map view hands it each new frame. Its drawing
// flips the context so that the frame's top row shows on top. Main thread.
#pragma once

#include "platform/cg/Context.h"
#include "platform/cg/Image.h"
#include "platform/ui/View.h"

class VazadMapView : public ui::View {
  public:
    std::string className() const override { return "VazadMapView"; }

    /// Keeps the image (a different one replaces the held one) and marks the view for redisplay.
    void setMapImage(const ns::Ref<cg::Image>& image);
    ns::Ref<cg::Image> getMapImage() const { return m_mapImageRef; }
    void drawRect(const cg::Rect& rect) override;
    /// Draws the held image over the bounds of a y-down context.
    void drawInContext(cg::Context& context);

  private:
    ns::Ref<cg::Image> m_mapImageRef;
};
