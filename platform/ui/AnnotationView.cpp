/*
 * Stores what a map point's view stands for, and passes its image to the layer, which does the
 * showing.
 */
#include "platform/ui/AnnotationView.h"

namespace ui {

ns::Ref<AnnotationView> AnnotationView::withAnnotation(const ns::Id& annotation, const std::string& reuseIdentifier) {
    auto v = makeView<AnnotationView>(cg::makeRect(0, 0, 0, 0));
    v->annotation_ = annotation;
    v->reuseIdentifier_ = reuseIdentifier;
    return v;
}

void AnnotationView::setImage(const ns::Ref<Image>& image) {
    image_ = image;
    layer()->setContents(image ? image->cgImage() : nullptr);
    if (!image) return;
    // The layer needs the image's scale to map pixels to points: 40 pixels at scale 2 cover 20
    // points.
    layer()->setContentsScale(image->scale());
    cg::Rect b = bounds();
    cg::Size s = image->size();
    setBounds(cg::makeRect(b.origin.x, b.origin.y, s.width, s.height));
}

void AnnotationView::setSelected(bool selected, bool /*animated*/) { selected_ = selected; }

void AnnotationView::prepareForReuse() { selected_ = false; }

}  // namespace ui
