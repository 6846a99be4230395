// The photo viewer's caption strip: the caption in white over a dark translucent band with a light
// line along its top, sliding in from the bottom edge on a phone and fading on a tablet. Main thread.
#pragma once

#include <optional>
#include <string>

#include "platform/ui/Label.h"
#include "platform/ui/View.h"

class ZOPhotoCaptionView : public ui::View {
  public:
    static constexpr double kHeight = 40;

    void initWithFrame(const cg::Rect& frame) override;
    void layoutSubviews() override;
    void drawRect(const cg::Rect& rect) override;

    /// A nil caption, or one of white space only, hides the strip; otherwise it shows the text and
    /// takes the given hidden state.
    void setCaptionText(const std::optional<std::string>& text, bool hidden);
    /// Slides (phone) or fades (tablet) the strip; nothing when already in that state, and it stays
    /// hidden while there is no caption.
    void setCaptionHidden(bool hidden);
    bool captionHidden() const { return hidden_; }
    ui::Label* textLabel() const { return textLabel_.get(); }
    std::string className() const override { return "ZOPhotoCaptionView"; }

  private:
    ns::Ref<ui::Label> textLabel_;
    bool hidden_ = false;
    bool hasText_ = false;
};
