// The view that stands for a point on a map: it shows its `image` at its own size (setting an image
// resizes the view around its centre) and keeps the annotation it stands for and a reuse identifier.
// The web-image loaders set its image from an address. Main thread.
#pragma once

#include <string>

#include "platform/ui/View.h"
#include "platform/ui/graphics/Image.h"

namespace ui {

class AnnotationView : public View {
  public:
    std::string className() const override { return "MKAnnotationView"; }
    /// A view for the annotation (kept), with a zero frame until it gets an image.
    static ns::Ref<AnnotationView> withAnnotation(const ns::Id& annotation, const std::string& reuseIdentifier);

    const ns::Id& annotation() const { return annotation_; }
    void setAnnotation(const ns::Id& annotation) { annotation_ = annotation; }
    const std::string& reuseIdentifier() const { return reuseIdentifier_; }
    void setReuseIdentifier(const std::string& identifier) { reuseIdentifier_ = identifier; }

    const ns::Ref<Image>& image() const { return image_; }
    /// Shows the picture; the view takes its size (in points), keeping its centre. Nil shows nothing
    /// and keeps the size.
    void setImage(const ns::Ref<Image>& image);

    /// Offset of the view's centre from the annotation's point.
    cg::Point centerOffset() const { return centerOffset_; }
    void setCenterOffset(cg::Point offset) { centerOffset_ = offset; }
    bool isEnabled() const { return enabled_; }
    void setEnabled(bool enabled) { enabled_ = enabled; }
    bool isSelected() const { return selected_; }
    void setSelected(bool selected, bool animated = false);
    bool canShowCallout() const { return canShowCallout_; }
    void setCanShowCallout(bool can) { canShowCallout_ = can; }
    /// Called before the view is handed out again for another annotation: deselects it.
    virtual void prepareForReuse();

  private:
    ns::Id annotation_;
    std::string reuseIdentifier_;
    ns::Ref<Image> image_;
    cg::Point centerOffset_{};
    bool enabled_ = true;
    bool selected_ = false;
    bool canShowCallout_ = false;
};

}  // namespace ui
