/*
 * Passes text measuring and drawing on to cg, unwrapping the UI font on the way. The drawing calls
 * use the context on top of the calling thread's stack and return a zero size when there is none,
 * so a caller must have pushed or begun one first.
 */
#include "platform/ui/graphics/StringDrawing.h"

#include "platform/ui/graphics/ImageContext.h"

namespace ui {

namespace {
// Lets a null UI font travel on as a null cg font, instead of being dereferenced here.
ns::Ref<cg::Font> cgFont(const ns::Ref<Font>& f) { return f ? f->cgFont() : nullptr; }
}  // namespace

cg::Size sizeWithFont(const std::string& text, const ns::Ref<Font>& font) {
    return cg::measureText(text, cgFont(font), cg::kSizeZero, LineBreakMode::WordWrap);
}

cg::Size sizeWithFont(const std::string& text, const ns::Ref<Font>& font, cg::Size size, LineBreakMode mode) {
    return cg::measureText(text, cgFont(font), size, mode);
}

cg::Size sizeWithFont(const std::string& text, const ns::Ref<Font>& font, double width, LineBreakMode mode) {
    // Needed in this overload because the line height is read from the font itself; that height as
    // the limit is what holds the result to one line.
    if (!font) return cg::kSizeZero;
    return cg::measureText(text, cgFont(font), {width, font->lineHeight()}, mode);
}

cg::Size drawInRect(const std::string& text, const cg::Rect& rect, const ns::Ref<Font>& font, LineBreakMode mode,
                    TextAlignment alignment) {
    auto ctx = graphicsGetCurrentContext();
    if (!ctx) return cg::kSizeZero;
    return cg::drawText(*ctx, text, cgFont(font), rect, mode, alignment);
}

cg::Size drawInRect(const std::string& text, const cg::Rect& rect, const ns::Ref<Font>& font) {
    return drawInRect(text, rect, font, LineBreakMode::WordWrap, TextAlignment::Left);
}

cg::Size drawAtPoint(const std::string& text, cg::Point point, const ns::Ref<Font>& font) {
    auto ctx = graphicsGetCurrentContext();
    if (!ctx) return cg::kSizeZero;
    // The width of 0 goes with the form that takes no width from its caller; the overload below
    // passes a real one.
    return cg::drawTextAtPoint(*ctx, text, cgFont(font), point, 0, LineBreakMode::Clip);
}

cg::Size drawAtPoint(const std::string& text, cg::Point point, double width, const ns::Ref<Font>& font,
                     LineBreakMode mode) {
    auto ctx = graphicsGetCurrentContext();
    if (!ctx) return cg::kSizeZero;
    return cg::drawTextAtPoint(*ctx, text, cgFont(font), point, width, mode);
}

}  // namespace ui
