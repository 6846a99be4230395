// Drawing helpers for views, into the current graphics context (ui::graphicsGetCurrentContext()).
// Only the rounded rectangle has a caller (the toast box); the rest are kept for views that draw
// gradients and rules. Main thread, inside drawing.
#pragma once
#include <vector>

#include "platform/cg/Context.h"
#include "platform/cg/Geometry.h"
#include "platform/ui/graphics/Color.h"

namespace ZTCategory {

/// Fills `rect` with corners of `radius` in the current fill colour.
void drawRoundRectangleInRect(const cg::Rect& rect, double radius);
/// Vertical gradient through `colors` in the last colour's colour space, from y 0 to the rectangle's
/// height, clipped to it.
void drawGradientInRect(const cg::Rect& rect, const std::vector<ns::Ref<ui::Color>>& colors);
/// Two-stop gradient from RGBA `components` (8 values), from a quarter to three quarters of the height.
void drawLinearGradientInRect(const cg::Rect& rect, const std::vector<double>& components);
/// A line from the rectangle's origin to origin + size with RGBA `components` (4 values).
void drawLineInRect(const cg::Rect& rect, const std::vector<double>& components, double width, cg::LineCap cap);
void drawLineInRect(const cg::Rect& rect, const std::vector<double>& components);
void drawLineInRect(const cg::Rect& rect, double red, double green, double blue, double alpha);

}  // namespace ZTCategory
