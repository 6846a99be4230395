// A label: text in a font and colour, aligned, wrapped to a number of lines (0: as many as fit) and
// truncated by its line-break mode, centred vertically, with an optional shadow and a highlighted
// colour. Draws through drawRect, so it is redrawn only when something it shows changes. Main thread.
#pragma once
#include <optional>
#include <string>

#include "platform/ui/View.h"
#include "platform/ui/graphics/Font.h"
#include "platform/ui/graphics/StringDrawing.h"

namespace ui {

class Label : public View {
  public:
    std::string className() const override { return "UILabel"; }
    void initWithFrame(const cg::Rect& frame) override;

    const std::string& text() const { return text_; }
    void setText(const std::string& t);
    /// The system font of 17 points by default; nil keeps the current font.
    const ns::Ref<Font>& font() const { return font_; }
    void setFont(const ns::Ref<Font>& f);
    const ns::Ref<Color>& textColor() const { return textColor_; }
    void setTextColor(const ns::Ref<Color>& c);
    const ns::Ref<Color>& highlightedTextColor() const { return highlightedTextColor_; }
    void setHighlightedTextColor(const ns::Ref<Color>& c);
    bool isHighlighted() const { return highlighted_; }
    void setHighlighted(bool h);
    bool isEnabled() const { return enabled_; }
    void setEnabled(bool e);
    TextAlignment textAlignment() const { return alignment_; }
    void setTextAlignment(TextAlignment a);
    LineBreakMode lineBreakMode() const { return lineBreakMode_; }
    void setLineBreakMode(LineBreakMode m);
    /// 1 by default; 0 means no limit.
    long numberOfLines() const { return numberOfLines_; }
    void setNumberOfLines(long n);
    const ns::Ref<Color>& shadowColor() const { return shadowColor_; }
    void setShadowColor(const ns::Ref<Color>& c);
    cg::Size shadowOffset() const { return shadowOffset_; }
    void setShadowOffset(cg::Size s);

    /// The text's size within the width (and the line limit).
    cg::Size sizeThatFits(cg::Size size) const override;
    /// Where the text goes within `bounds` for `lines` lines (vertically centred).
    virtual cg::Rect textRectForBounds(const cg::Rect& bounds, long lines) const;
    virtual void drawTextInRect(const cg::Rect& rect);
    void drawRect(const cg::Rect& rect) override;

  private:
    std::string text_;
    ns::Ref<Font> font_;
    ns::Ref<Color> textColor_;
    ns::Ref<Color> highlightedTextColor_;
    ns::Ref<Color> shadowColor_;
    cg::Size shadowOffset_{0, -1};
    TextAlignment alignment_ = TextAlignment::Left;
    LineBreakMode lineBreakMode_ = LineBreakMode::TailTruncation;
    long numberOfLines_ = 1;
    bool highlighted_ = false;
    bool enabled_ = true;
    // The last text measurement: redrawing unchanged text lays it out once, for drawing only.
    struct Measured {
        std::string text;
        ns::Ref<Font> font;
        cg::Size constraint{};
        LineBreakMode mode{};
        cg::Size size{};
    };
    mutable std::optional<Measured> measured_;
};

}  // namespace ui
