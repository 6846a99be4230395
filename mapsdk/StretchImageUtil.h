// Stretchable pictures from the SDK bundle: an image, an image view (normal and highlighted) and a
// button (normal, highlighted, disabled) whose middles stretch past the given caps. Main thread.
#pragma once

#include <string>

#include "platform/cg/Geometry.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/graphics/Image.h"

class StretchImageUtil {
  public:
    /// The bundle picture of that name with caps of the point's x and y (truncated); nil for an empty
    /// name or a missing picture.
    static ns::Ref<ui::Image> getStretchImage(const std::string& name, cg::Point stretchPoint);
    /// An image view of the two pictures (caps from the rect's origin) sized to its picture, then given
    /// the rect's width and height where those are above 0.
    static ns::Ref<ui::ImageView> getStretchImageViewWithImageName(const std::string& name,
                                                                   const std::string& highlightedName,
                                                                   const cg::Rect& stretchRect);
    /// A custom button with the three pictures as its backgrounds; its size is the rect's where above 0,
    /// else the normal picture's (the highlighted one's without it; 0 without both).
    static ns::Ref<ui::Button> getStretchButtonWithImageName(const std::string& name,
                                                             const std::string& highlightedName,
                                                             const std::string& disabledName,
                                                             const cg::Rect& stretchRect);
};
