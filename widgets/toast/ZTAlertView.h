// The toast box: a dark rounded rectangle with an optional picture above a white bold text. One box
// is reused for every toast; the text is measured once per setMessageText/setImage. Main thread.
#pragma once
#include <string>

#include "platform/ui/View.h"
#include "platform/ui/graphics/Image.h"

class ZTAlertView : public ui::View {
  public:
    /// The largest text area; longer texts wrap at the width and are cut at the height.
    static constexpr double kMaxTextWidth = 160;
    static constexpr double kMaxTextHeight = 200;

    std::string className() const override { return "ZTAlertView"; }
    void initWithFrame(const cg::Rect& frame) override;

    const std::string& text() const { return text_; }
    const ns::Ref<ui::Image>& image() const { return image_; }
    cg::Rect messageRect() const { return messageRect_; }

    void setMessageText(const std::string& text);
    void setImage(const ns::Ref<ui::Image>& image);
    /// Both at once, measured once: the toast's picture (or none) and text.
    void setMessage(const std::string& text, const ns::Ref<ui::Image>& image);
    /// Sizes the box for its text and picture.
    void adjust();
    void drawRect(const cg::Rect& rect) override;

    /// How often the text has been measured (one per adjust with a text).
    int measureCount() const { return measureCount_; }

  private:
    std::string text_;
    ns::Ref<ui::Image> image_;
    cg::Rect messageRect_{};
    int measureCount_ = 0;
};
