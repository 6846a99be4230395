/*
 * Holds the latest map frame and draws it stretched over the view's bounds; setMapImage asks for a
 * redraw even when given the same image object, because its pixels may have been rewritten in
 * place.
 */
#include "mapsdk/VazadMapView.h"

#include "platform/ui/graphics/ImageContext.h"

void VazadMapView::setMapImage(const ns::Ref<cg::Image>& image) {
    if (image != m_mapImageRef) m_mapImageRef = image;
    setNeedsDisplay();
}

void VazadMapView::drawRect(const cg::Rect&) {
    if (auto context = ui::graphicsGetCurrentContext()) drawInContext(*context);
}

void VazadMapView::drawInContext(cg::Context& context) {
    if (!m_mapImageRef) return;
    cg::Rect b = bounds();
    context.saveGState();
    context.translateCTM(0, b.size.height);
    context.scaleCTM(1, -1);
    context.drawImage(cg::makeRect(0, 0, b.size.width, b.size.height), m_mapImageRef);
    context.restoreGState();
}
