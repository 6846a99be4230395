// Drawing and sizing text with a UI font in the current context (y-down, points): the text helpers
// the screens call on their strings.
#pragma once

#include <string>

#include "platform/cg/Text.h"
#include "platform/ui/graphics/Font.h"

namespace ui {

using LineBreakMode = cg::LineBreakMode;
using TextAlignment = cg::TextAlignment;

/// One line, unlimited width.
cg::Size sizeWithFont(const std::string& text, const ns::Ref<Font>& font);
/// Wrapped within the width, as many lines as fit the height (at least one).
cg::Size sizeWithFont(const std::string& text, const ns::Ref<Font>& font, cg::Size constrainedToSize,
                      LineBreakMode mode);
/// One line no wider than `width`.
cg::Size sizeWithFont(const std::string& text, const ns::Ref<Font>& font, double forWidth, LineBreakMode mode);

cg::Size drawInRect(const std::string& text, const cg::Rect& rect, const ns::Ref<Font>& font, LineBreakMode mode,
                    TextAlignment alignment);
cg::Size drawInRect(const std::string& text, const cg::Rect& rect, const ns::Ref<Font>& font);
cg::Size drawAtPoint(const std::string& text, cg::Point point, const ns::Ref<Font>& font);
cg::Size drawAtPoint(const std::string& text, cg::Point point, double forWidth, const ns::Ref<Font>& font,
                     LineBreakMode mode);

}  // namespace ui
