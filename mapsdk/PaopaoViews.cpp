/*
 * Lays out the bubble from its texts outward: the body measures the strings, limits the width,
 * places the labels and splits the background; the bubble then takes the body's size and can be
 * put on its anchor. The parts are built first, since setText needs the labels and the body. With
 * accessory views the body is laid out for the texts alone, then widened, and the labels move
 * right to clear the left view. Taps go from the body through a weak handler to the delegate.
 */
#include "mapsdk/PaopaoViews.h"

#include <algorithm>
#include <cmath>

#include "mapsdk/StretchImageUtil.h"
#include "platform/ui/graphics/Color.h"
#include "platform/ui/graphics/Font.h"
#include "platform/ui/graphics/StringDrawing.h"

namespace {

constexpr double kTextGrey = 59.0 / 255.0;
constexpr double kAccessoryMax = 32, kAccessoryGap = 3;

ns::Ref<ui::Label> makeLabel(double fontSize) {
    auto label = ui::makeView<ui::Label>(cg::makeRect(0, 0, 0, 0));
    label->setBackgroundColor(ui::Color::clearColor());
    label->setTextColor(ui::Color::colorWithRed(kTextGrey, kTextGrey, kTextGrey, 1.0));
    label->setFont(ui::Font::systemFontOfSize(fontSize));
    label->setTextAlignment(ui::TextAlignment::Center);
    return label;
}

void setSize(ui::View& view, double w, double h) {
    cg::Rect f = view.frame();
    f.size = {w, h};
    view.setFrame(f);
}

// The space an accessory view takes beside the texts.
double accessorySpace(const ui::View* view) {
    // No view takes no gap either. A width of 20 gives 23, a width of 50 gives 35, and a width
    // that is not finite counts as the maximum, also 35; clamp alone would let NaN through into
    // the layout.
    if (!view) return 0;
    const double w = view->frame().size.width;
    return (std::isfinite(w) ? std::clamp(w, 0.0, kAccessoryMax) : kAccessoryMax) + kAccessoryGap;
}

}  // namespace

// The body.

ns::Ref<PaopaoButton> PaopaoButton::create(const std::string& leftImage, const std::string& highlightedLeftImage,
                                           const cg::Rect& leftStretchRect, const std::string& rightImage,
                                           const std::string& highlightedRightImage, const cg::Rect& rightStretchRect) {
    auto button = ui::makeView<PaopaoButton>(cg::makeRect(0, 0, 0, 0));
    button->m_leftImage =
        StretchImageUtil::getStretchImageViewWithImageName(leftImage, highlightedLeftImage, leftStretchRect);
    button->m_rightImage =
        StretchImageUtil::getStretchImageViewWithImageName(rightImage, highlightedRightImage, rightStretchRect);
    button->addSubview(button->m_leftImage);
    button->addSubview(button->m_rightImage);
    // The labels are added after the halves so that they lie in front of the background.
    button->initElements();
    return button;
}

void PaopaoButton::initElements() {
    m_label = makeLabel(15);
    m_detailLabel = makeLabel(13);
    addSubview(m_label);
    addSubview(m_detailLabel);
}

void PaopaoButton::setText(const std::string& text, const std::optional<std::string>& detailText) {
    const cg::Size ts = ui::sizeWithFont(text, m_label->font());
    const cg::Size ds = detailText ? ui::sizeWithFont(*detailText, m_detailLabel->font()) : cg::Size{0, 0};
    // The wider text decides: a title of 120 and a detail of 90 with padding 5 give 130.
    double w = std::max(ts.width, ds.width) + 2 * m_textPadding;
    // Negated so that a NaN width also ends at the maximum.
    if (!(w <= m_maxWidth))
        w = m_maxWidth;
    else if (w < m_minWidth)
        w = m_minWidth;
    const double inner = w - 2 * m_textPadding;
    // The two lines are centred as one block: heights 18 and 16 in a body of 41 give a top of 3,
    // and the detail starts at 21.
    const double top = std::floor((m_paopaoHeight - (ts.height + ds.height)) / 2);
    m_label->setFrame(cg::makeRect(m_textPadding, top, inner, ts.height));
    m_label->setText(text);
    if (detailText) {
        m_detailLabel->setHidden(false);
        m_detailLabel->setFrame(cg::makeRect(m_textPadding, top + ts.height, inner, ds.height));
        m_detailLabel->setText(*detailText);
    } else {
        m_detailLabel->setHidden(true);
    }
    // Offset 0, as the labels have just been placed; this call only sizes the halves and the body.
    adjustPaopaoForWidth(w, 0);
}

// The offset is added to where the labels now are, so a second call with an offset moves them
// again; setText puts them back at the padding first.
void PaopaoButton::adjustPaopaoForWidth(double width, double leftOffset) {
    // The right half takes the odd point: a width of 131 splits into 65 and 66, leaving no gap
    // between the halves.
    const double half = std::floor(width / 2);
    m_leftImage->setFrame(cg::makeRect(0, 0, half, m_leftImage->frame().size.height));
    m_rightImage->setFrame(cg::makeRect(half, 0, width - half, m_rightImage->frame().size.height));
    // The body's height is the left picture's, while the texts are centred in m_paopaoHeight.
    setSize(*this, width, m_leftImage->frame().size.height);
    if (leftOffset > 0.00001) {
        for (ui::Label* label : {m_label.get(), m_detailLabel.get()}) {
            // A hidden detail label can keep its old frame, because setText gives it a new one
            // before showing it again.
            if (label->isHidden()) continue;
            cg::Rect f = label->frame();
            f.origin.x += leftOffset;
            label->setFrame(f);
        }
    }
}

void PaopaoButton::setHighlighted(bool highlighted) {
    ui::Control::setHighlighted(highlighted);
    // The halves are null until create has set them.
    if (m_leftImage) m_leftImage->setHighlighted(highlighted);
    if (m_rightImage) m_rightImage->setHighlighted(highlighted);
}

// The bubble.

ns::Ref<PaopaoBaseView> PaopaoBaseView::create(const std::optional<std::string>& text,
                                               const std::optional<std::string>& detailText) {
    auto view = ui::makeView<PaopaoBaseView>(cg::makeRect(0, 0, 0, 0));
    // The body must exist before setText, which passes the texts straight to it.
    view->init();
    if (text) view->setText(*text, detailText);
    return view;
}

void PaopaoBaseView::init() {
    m_paopaoButton = PaopaoButton::create("icon_paopao_middle_left", "icon_paopao_middle_left_highlighted",
                                          cg::makeRect(10, 0, 0, 0), "icon_paopao_middle_right",
                                          "icon_paopao_middle_right_highlighted", cg::makeRect(9, 0, 0, 0));
    // The bubble owns the button and the button holds this handler, so a strong reference here
    // would keep the bubble alive for good. Taking it needs a bubble that is already shared, which
    // is why this is not done in a constructor.
    ns::Weak<PaopaoBaseView> weak = std::static_pointer_cast<PaopaoBaseView>(self());
    m_paopaoButton->addTarget(nullptr, "onClickContentButton", ui::ControlEventTouchUpInside,
                              [weak](ui::Control&, ui::Event*) {
                                  if (auto view = weak.lock()) view->onClickContentButton();
                              });
    addSubview(m_paopaoButton);
}

void PaopaoBaseView::setText(const std::string& text, const std::optional<std::string>& detailText) {
    m_paopaoButton->setText(text, detailText);
    const cg::Size body = m_paopaoButton->frame().size;
    // Only the size changes, so a bubble already shown grows from its top left and its bottom
    // centre leaves the anchor until showAtPoint is called again.
    setSize(*this, body.width, body.height);
    m_paopaoButton->setFrame(cg::makeRect(0, 0, body.width, body.height));
}

// Uses the current size, so the texts must be set first. A bubble of 131 by 41 at (200, 300) gets
// its origin at (135, 259).
void PaopaoBaseView::showAtPoint(cg::Point point) {
    const cg::Size size = frame().size;
    setFrame(cg::makeRect(point.x - std::floor(size.width / 2), point.y - size.height, size.width, size.height));
}

void PaopaoBaseView::onClickContentButton() {
    // The locked reference keeps the delegate alive for the length of the call.
    auto delegate = m_delegate.lock();
    if (auto* d = dynamic_cast<PaopaoBaseViewDelegate*>(delegate.get())) d->onMoreButtonClicked();
}

void PaopaoBaseView::clickPaopao(const ns::Selector& selector) {
    if (selector.empty()) return;
    auto delegate = m_delegate.lock();
    auto* target = dynamic_cast<PaopaoSelectorTarget*>(delegate.get());
    if (target && target->respondsToSelector(selector)) target->performSelector(selector);
}

// The bubble with accessory views.

ns::Ref<ActionPaopaoView> ActionPaopaoView::create(const ns::Ref<ui::View>& leftView,
                                                   const ns::Ref<ui::View>& rightView) {
    auto view = ui::makeView<ActionPaopaoView>(cg::makeRect(0, 0, 0, 0));
    view->init();
    double widths = 0;
    for (const auto& side : {leftView, rightView}) {
        if (!side) continue;
        view->addSubview(side);
        const double w = side->frame().size.width;
        // A width that is not finite is left out, or it would spoil the sum.
        if (std::isfinite(w)) widths += w;
    }
    view->m_leftView = leftView;
    view->m_rightView = rightView;
    // Limited before the cast, since converting a double outside int's range is undefined.
    view->m_leftViewRightViewWidth = int(std::clamp(widths, -1e6, 1e6));
    return view;
}

// A view that has since moved to another parent is left where it is.
ActionPaopaoView::~ActionPaopaoView() {
    // The accessory views belong to the annotation view: they leave the bubble with it.
    for (const auto& weak : {m_leftView, m_rightView})
        if (auto side = weak.lock(); side && side->superview() == this) side->removeFromSuperview();
}

void ActionPaopaoView::setText(const std::string& text, const std::optional<std::string>& detailText) {
    auto left = m_leftView.lock();
    auto right = m_rightView.lock();
    const double l = accessorySpace(left.get()), r = accessorySpace(right.get());
    // Set before the base class measures the texts, since the limit is applied there.
    paopaoButton().setMaxWidth(300 - m_leftViewRightViewWidth - l - r);
    PaopaoBaseView::setText(text, detailText);
    // Runs after the base class has put the labels back at the padding, so repeated calls do not
    // add up their offsets.
    adjustLeftRightPaopaos(l, r);
}

// With a body of 130, a left view 30 wide (33 with its gap) and a right one 20 wide (23), the
// bubble becomes 186 wide. The left view sits at 6 and the right one at 160, ending 6 short of the
// edge; the title moves from 5 to 38, just past the left view's end at 36.
void ActionPaopaoView::adjustLeftRightPaopaos(double leftWidth, double rightWidth) {
    PaopaoButton& body = paopaoButton();
    const double bodyWidth = body.frame().size.width;
    const double width = bodyWidth + leftWidth + rightWidth;
    setSize(*this, width, body.frame().size.height);
    auto place = [&](const ns::Ref<ui::View>& side, double x) {
        if (!side) return;
        const cg::Size s = side->frame().size;
        // Centred in the same height as the texts; a view taller than that gets a negative y and
        // sticks out at both ends.
        side->setFrame(cg::makeRect(x, std::floor((body.paopaoHeight() - s.height) / 2), s.width, s.height));
    };
    place(m_leftView.lock(), 6);
    place(m_rightView.lock(), bodyWidth + leftWidth - 3);
    // Comes last because bodyWidth must be the width for the texts alone; this call widens the
    // body to the bubble's full width.
    body.adjustPaopaoForWidth(width, leftWidth);
}
