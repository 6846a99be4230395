// The overlay's completion marks, drawn at run time from point lists in a 512 x 512 space: shape 0 is
// the check mark, shape 1 the x mark. Main thread (uses the image context).
#pragma once
#include <string>

#include "platform/cg/Geometry.h"
#include "platform/ui/graphics/Color.h"
#include "platform/ui/graphics/Image.h"

class ZMVectorImage {
  public:
    enum ShapeType { kCheckMark = 0, kXMark = 1 };

    static const char* checkMarkVectorString();
    static const char* xMarkVectorString();
    /// The point string of a shape, or empty for an unknown type.
    static std::string vectorPointStringForShapeType(int type);
    /// A square image (side: the larger side of `size`) at the screen scale with the shape filled.
    /// Nil for a size that is not finite or not positive.
    static ns::Ref<ui::Image> vectorImageShapeOfType(int type, cg::Size size, const ns::Ref<ui::Color>& fillColor);
    /// Fills the shape scaled to `size` into the current context.
    static void drawShapeOfType(int type, cg::Size size, const ns::Ref<ui::Color>& fillColor);
};
