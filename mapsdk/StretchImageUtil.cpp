/*
 * Loads bundle pictures by name, makes them stretchable and wraps them in views. Both view makers
 * go through getStretchImage and read their rect in two ways: the origin holds the caps, and the
 * size replaces the picture's own where it is above 0.
 */
#include "mapsdk/StretchImageUtil.h"

#include <cmath>

#include "mapsdk/ZAZAnnotationView.h"

namespace {

// A cap in whole points; a cap that is no number or out of range counts as none or as the largest.
int capOf(double v) {
    // Written so that NaN fails it too. Both limits are tested before the cast, which is undefined
    // for NaN or a value beyond int's range; 10.9 gives 10.
    if (!(v > 0)) return 0;
    return v >= 1e6 ? 1000000 : int(v);
}

}  // namespace

ns::Ref<ui::Image> StretchImageUtil::getStretchImage(const std::string& name, cg::Point stretchPoint) {
    if (name.empty()) return nullptr;
    auto image = BundleImage(name);
    return image ? image->stretchableImage(capOf(stretchPoint.x), capOf(stretchPoint.y)) : nullptr;
}

ns::Ref<ui::ImageView> StretchImageUtil::getStretchImageViewWithImageName(const std::string& name,
                                                                          const std::string& highlightedName,
                                                                          const cg::Rect& stretchRect) {
    auto view = ui::ImageView::withImage(getStretchImage(name, stretchRect.origin));
    view->setHighlightedImage(getStretchImage(highlightedName, stretchRect.origin));
    // Takes the natural size first, so that a rect such as (10, 0, 0, 0) sets a cap of 10 and
    // leaves the size alone.
    view->sizeToFit();
    cg::Rect f = view->frame();
    if (stretchRect.size.width > 0) f.size.width = stretchRect.size.width;
    if (stretchRect.size.height > 0) f.size.height = stretchRect.size.height;
    view->setFrame(f);
    return view;
}

ns::Ref<ui::Button> StretchImageUtil::getStretchButtonWithImageName(const std::string& name,
                                                                    const std::string& highlightedName,
                                                                    const std::string& disabledName,
                                                                    const cg::Rect& stretchRect) {
    auto button = ui::Button::buttonWithType(ui::ButtonType::Custom);
    auto normal = getStretchImage(name, stretchRect.origin);
    auto highlighted = getStretchImage(highlightedName, stretchRect.origin);
    button->setBackgroundImage(normal, ui::ControlStateNormal);
    button->setBackgroundImage(highlighted, ui::ControlStateHighlighted);
    button->setBackgroundImage(getStretchImage(disabledName, stretchRect.origin), ui::ControlStateDisabled);
    // The disabled picture never decides the size.
    const cg::Size natural = normal ? normal->size() : highlighted ? highlighted->size() : cg::Size{0, 0};
    cg::Rect f = button->frame();
    // Width and height are chosen separately: a rect size of 80 by 0 with a picture of 20 by 41
    // gives 80 by 41.
    f.size.width = stretchRect.size.width > 0 ? stretchRect.size.width : natural.width;
    f.size.height = stretchRect.size.height > 0 ? stretchRect.size.height : natural.height;
    button->setFrame(f);
    return button;
}
