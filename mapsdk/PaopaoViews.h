// The callout bubble ("paopao") the map shows above a selected annotation view: a stretchable two-half
// background with a title line and an optional detail line (PaopaoButton), held by a view that puts its
// bottom centre on an anchor (PaopaoBaseView), optionally flanked by the annotation view's accessory
// views (ActionPaopaoView). Tapping the body tells the delegate. Main thread.
#pragma once

#include <optional>
#include <string>

#include "platform/ns/Selector.h"
#include "platform/ui/Control.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"

/// An object that answers messages by name: what PaopaoBaseView::clickPaopao sends to the bubble's
/// delegate.
class PaopaoSelectorTarget {
  public:
    virtual ~PaopaoSelectorTarget() = default;
    virtual bool respondsToSelector(const ns::Selector& selector) const = 0;
    virtual void performSelector(const ns::Selector& selector) = 0;
};

/// Told when the bubble's body is tapped. By name it answers "onMoreButtonClicked" (and what a subclass
/// adds).
class PaopaoBaseViewDelegate : public PaopaoSelectorTarget {
  public:
    static constexpr const char* kOnMoreButtonClicked = "onMoreButtonClicked";
    virtual void onMoreButtonClicked() = 0;
    bool respondsToSelector(const ns::Selector& selector) const override { return selector == kOnMoreButtonClicked; }
    void performSelector(const ns::Selector& selector) override {
        if (selector == kOnMoreButtonClicked) onMoreButtonClicked();
    }
};

/// The bubble's body: two background halves and the two labels.
class PaopaoButton : public ui::Control {
  public:
    static ns::Ref<PaopaoButton> create(const std::string& leftImage, const std::string& highlightedLeftImage,
                                        const cg::Rect& leftStretchRect, const std::string& rightImage,
                                        const std::string& highlightedRightImage, const cg::Rect& rightStretchRect);
    std::string className() const override { return "PaopaoButton"; }

    /// Sizes the body to the texts: their width plus padding, between the minimum and maximum widths;
    /// the texts centred in the body's height. No detail hides the detail label.
    void setText(const std::string& text, const std::optional<std::string>& detailText);
    /// The halves split the width at its floored half; an offset above 0 moves the labels right.
    void adjustPaopaoForWidth(double width, double leftOffset);
    void setHighlighted(bool highlighted) override;

    double maxWidth() const { return m_maxWidth; }
    void setMaxWidth(double w) { m_maxWidth = w; }
    double minWidth() const { return m_minWidth; }
    void setMinWidth(double w) { m_minWidth = w; }
    double paopaoHeight() const { return m_paopaoHeight; }
    void setPaopaoHeight(double h) { m_paopaoHeight = h; }
    double textPadding() const { return m_textPadding; }
    ui::Label& label() const { return *m_label; }
    ui::Label& detailLabel() const { return *m_detailLabel; }
    ui::ImageView& leftImage() const { return *m_leftImage; }
    ui::ImageView& rightImage() const { return *m_rightImage; }

  private:
    void initElements();

    ns::Ref<ui::ImageView> m_leftImage;
    ns::Ref<ui::ImageView> m_rightImage;
    ns::Ref<ui::Label> m_label;
    ns::Ref<ui::Label> m_detailLabel;
    double m_maxWidth = 300;
    double m_minWidth = 86;
    double m_textPadding = 5;
    double m_paopaoHeight = 41;
};

/// A bubble holding one body.
class PaopaoBaseView : public ui::View {
  public:
    static ns::Ref<PaopaoBaseView> create(const std::optional<std::string>& text = std::nullopt,
                                          const std::optional<std::string>& detailText = std::nullopt);
    std::string className() const override { return "PaopaoBaseView"; }
    /// Makes the body (the bundle's bubble halves) and adds it.
    virtual void init();

    /// The body takes the texts; the bubble takes the body's size and keeps its origin.
    virtual void setText(const std::string& text, const std::optional<std::string>& detailText);
    /// Puts the bubble's bottom centre on the point.
    void showAtPoint(cg::Point point);
    /// The body was tapped: a delegate that is a PaopaoBaseViewDelegate hears onMoreButtonClicked.
    void onClickContentButton();
    /// Sends the message to the delegate when it answers it by name (a PaopaoSelectorTarget that
    /// responds to it); a nil selector sends nothing.
    void clickPaopao(const ns::Selector& selector);

    /// Any object; only one that is a PaopaoBaseViewDelegate is told of taps. Not kept.
    ns::Object* delegate() const { return m_delegate.lock().get(); }
    void setDelegate(const ns::Weak<ns::Object>& delegate) { m_delegate = delegate; }
    PaopaoButton& paopaoButton() const { return *m_paopaoButton; }

  private:
    ns::Ref<PaopaoButton> m_paopaoButton;
    ns::Weak<ns::Object> m_delegate;
};

/// A bubble with the annotation view's left and right accessory views beside the texts.
class ActionPaopaoView : public PaopaoBaseView {
  public:
    static ns::Ref<ActionPaopaoView> create(const ns::Ref<ui::View>& leftView, const ns::Ref<ui::View>& rightView);
    ~ActionPaopaoView() override;
    std::string className() const override { return "ActionPaopaoView"; }

    /// The body's maximum width leaves room for the accessory views (each counts min(32, width) + 3).
    void setText(const std::string& text, const std::optional<std::string>& detailText) override;
    void adjustLeftRightPaopaos(double leftWidth, double rightWidth);
    ui::View* leftView() const { return m_leftView.lock().get(); }
    ui::View* rightView() const { return m_rightView.lock().get(); }
    int leftViewRightViewWidth() const { return m_leftViewRightViewWidth; }

  private:
    ns::Weak<ui::View> m_leftView;
    ns::Weak<ui::View> m_rightView;
    int m_leftViewRightViewWidth = 0;
};
