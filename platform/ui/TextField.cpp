#include "platform/ui/TextField.h"

#include <algorithm>
#include <cmath>

#include "platform/ns/NotificationCenter.h"
#include "platform/ns/Unicode.h"
#include "platform/ui/TextEditing.h"
#include "platform/ui/Touch.h"
#include "platform/ui/graphics/BezierPath.h"

namespace ui {

namespace {
constexpr double kClearButtonSize = 19;
constexpr double kInset = 7;  // text inset from a border

void postFor(TextField& field, const char* name) {
    ns::NotificationCenter::defaultCenter()->postNotification(name, field.shared_from_this());
}

std::string bullets(const std::string& text) {
    std::string out;
    for (std::size_t i = 0, n = ns::toUTF16(text).size(); i < n; ++i) out += "\u2022";
    return out;
}
}  // namespace

void TextField::initWithFrame(const cg::Rect& frame) {
    Control::initWithFrame(frame);
    font_ = Font::systemFontOfSize(17);
    textColor_ = Color::blackColor();
    setContentMode(ViewContentMode::Redraw);
    label_ = makeView<Label>(cg::Rect{});
    label_->setBackgroundColor(Color::clearColor());
    addSubview(label_);
    clearButton_ = Button::buttonWithType(ButtonType::Custom);
    clearButton_->setTitle("\u00d7", ControlStateNormal);
    clearButton_->setTitleColor(Color::whiteColor(), ControlStateNormal);
    clearButton_->setBackgroundColor(Color::colorWithWhite(0.7, 1));
    clearButton_->layer()->setCornerRadius(kClearButtonSize / 2);
    clearButton_->setHidden(true);
    std::weak_ptr<TextField> weak = std::static_pointer_cast<TextField>(shared_from_this());
    clearButton_->addTarget(nullptr, "clearButtonPressed", ControlEventTouchUpInside, [weak](Control&, Event*) {
        if (auto me = weak.lock()) me->clearButtonPressed();
    });
    addSubview(clearButton_);
    refresh();
}

void TextField::setText(const std::string& t) {
    text_ = ns::fromUTF16(ns::toUTF16(t));  // malformed bytes become replacement characters
    refresh();
}

void TextField::setPlaceholder(const std::optional<std::string>& p) {
    placeholder_ = p;
    refresh();
}

void TextField::setFont(const ns::Ref<Font>& f) {
    if (!f) return;
    font_ = f;
    refresh();
}

void TextField::setTextColor(const ns::Ref<Color>& c) {
    textColor_ = c ? c : Color::blackColor();
    refresh();
}

void TextField::setTextAlignment(TextAlignment a) {
    alignment_ = a;
    refresh();
}

void TextField::setBorderStyle(TextBorderStyle s) {
    borderStyle_ = s;
    if (s == TextBorderStyle::RoundedRect && !backgroundColor()) setBackgroundColor(Color::whiteColor());
    setNeedsDisplay();
    setNeedsLayout();
}

void TextField::setClearButtonMode(TextFieldViewMode m) {
    clearButtonMode_ = m;
    refresh();
}

void TextField::setSecureTextEntry(bool s) {
    secure_ = s;
    refresh();
}

cg::Rect TextField::textRectForBounds(const cg::Rect& b) const {
    double inset = borderStyle_ == TextBorderStyle::None ? 0 : kInset;
    double right = clearButton_ && !clearButton_->isHidden() ? kClearButtonSize + 2 * kInset - inset : 0;
    return cg::makeRect(b.origin.x + inset, b.origin.y, std::max(0.0, b.size.width - 2 * inset - right), b.size.height);
}

cg::Rect TextField::clearButtonRectForBounds(const cg::Rect& b) const {
    return cg::makeRect(b.origin.x + b.size.width - kInset - kClearButtonSize,
                        b.origin.y + (b.size.height - kClearButtonSize) / 2, kClearButtonSize, kClearButtonSize);
}

void TextField::layoutSubviews() {
    clearButton_->setFrame(clearButtonRectForBounds(bounds()));
    label_->setFrame(textRectForBounds(bounds()));
    placeCaret();
}

void TextField::placeCaret() {
    if (!editing_) {
        caret_.remove();
        return;
    }
    cg::Rect r = label_->frame();
    double line = font_->lineHeight();
    double width = text_.empty() ? 0 : sizeWithFont(label_->text(), font_).width;
    double x = r.origin.x;
    if (alignment_ == TextAlignment::Center) x += (r.size.width - width) / 2;
    if (alignment_ == TextAlignment::Right) x += r.size.width - width;
    if (alignment_ != TextAlignment::Right) x += width;
    // Just before the first character when empty (the placeholder starts there), never past the text area.
    x = std::clamp(x, r.origin.x, std::max(r.origin.x, r.origin.x + r.size.width - 1));
    caret_.place(*this, cg::makeRect(x, r.origin.y + std::floor((r.size.height - line) / 2), 0, line));
}

void TextField::drawRect(const cg::Rect&) {
    auto b = bounds();
    switch (borderStyle_) {
        case TextBorderStyle::None:
            return;
        case TextBorderStyle::Line:
        case TextBorderStyle::Bezel: {
            auto path = BezierPath::bezierPathWithRect(cg::rectInset(b, 0.5, 0.5));
            Color::colorWithWhite(borderStyle_ == TextBorderStyle::Line ? 0 : 0.5, 1)->setStroke();
            path->stroke();
            return;
        }
        case TextBorderStyle::RoundedRect: {
            auto path = BezierPath::bezierPathWithRoundedRect(cg::rectInset(b, 0.5, 0.5), 5);
            Color::colorWithWhite(0.8, 1)->setStroke();
            path->stroke();
            return;
        }
    }
}

void TextField::refresh() {
    if (!label_) return;  // not set up yet
    bool showPlaceholder = text_.empty() && placeholder_;
    label_->setText(showPlaceholder ? *placeholder_ : secure_ ? bullets(text_) : text_);
    label_->setTextColor(showPlaceholder ? Color::colorWithWhite(0.7, 1) : textColor_);
    label_->setFont(font_);
    label_->setTextAlignment(alignment_);
    // While typing, text too long for the field shows its end, where the caret is.
    label_->setLineBreakMode(editing_ && !showPlaceholder ? LineBreakMode::HeadTruncation
                                                          : LineBreakMode::TailTruncation);
    bool clearShown = false;
    if (!text_.empty()) {
        switch (clearButtonMode_) {
            case TextFieldViewMode::Never:
                break;
            case TextFieldViewMode::WhileEditing:
                clearShown = editing_;
                break;
            case TextFieldViewMode::UnlessEditing:
                clearShown = !editing_;
                break;
            case TextFieldViewMode::Always:
                clearShown = true;
                break;
        }
    }
    clearButton_->setHidden(!clearShown);
    setNeedsLayout();
    layoutIfNeeded();
}

bool TextField::becomeFirstResponder() {
    if (isFirstResponder()) return true;
    if (!canBecomeFirstResponder()) return false;
    auto keep = std::static_pointer_cast<TextField>(shared_from_this());
    auto d = delegate();
    if (d && !d->textFieldShouldBeginEditing(*this)) return false;
    Keyboard::beginResponderChange();
    bool ok = Responder::becomeFirstResponder();
    if (ok) {
        editing_ = true;
        refresh();
        if (d) d->textFieldDidBeginEditing(*this);
        sendActionsForControlEvents(ControlEventEditingDidBegin);
        postFor(*this, kTextFieldTextDidBeginEditingNotification);
    }
    Keyboard::endResponderChange();
    return ok;
}

bool TextField::resignFirstResponder() {
    if (!isFirstResponder()) return true;
    auto keep = std::static_pointer_cast<TextField>(shared_from_this());
    auto d = delegate();
    if (d && !d->textFieldShouldEndEditing(*this)) return false;
    Keyboard::beginResponderChange();
    bool ok = Responder::resignFirstResponder();
    if (ok) {
        editing_ = false;
        refresh();
        if (d) d->textFieldDidEndEditing(*this);
        sendActionsForControlEvents(ControlEventEditingDidEnd);
        postFor(*this, kTextFieldTextDidEndEditingNotification);
    }
    Keyboard::endResponderChange();
    return ok;
}

void TextField::insertText(const std::string& text) {
    if (!editing_) return;
    auto keep = std::static_pointer_cast<TextField>(shared_from_this());
    // Each line break is the return key; the text between goes in as typed.
    std::size_t start = 0;
    while (start <= text.size()) {
        auto nl = text.find('\n', start);
        std::string piece = text.substr(start, nl == std::string::npos ? std::string::npos : nl - start);
        if (!piece.empty()) replace(ns::makeRange(ns::utf16Length(text_), 0), piece);
        if (nl == std::string::npos) break;
        returnKeyPressed();
        if (!editing_) break;  // the return key ended editing: later keys go nowhere
        start = nl + 1;
    }
}

void TextField::deleteBackward() {
    if (!editing_) return;
    auto range = rangeOfCharacterBefore(text_, ns::utf16Length(text_));
    if (range.found()) replace(range, "");
}

void TextField::replace(ns::Range range, const std::string& replacement) {
    auto d = delegate();
    if (d && !d->textFieldShouldChangeCharactersInRange(*this, range, replacement)) return;
    if (!replaceTextInRange(text_, range, replacement)) return;
    textChanged();
}

void TextField::textChanged() {
    refresh();
    sendActionsForControlEvents(ControlEventEditingChanged);
    postFor(*this, kTextFieldTextDidChangeNotification);
}

void TextField::returnKeyPressed() {
    auto d = delegate();
    bool shouldReturn = d ? d->textFieldShouldReturn(*this) : true;
    // Only a field with an action for the exit event ends editing by itself.
    if (shouldReturn && (allControlEvents() & ControlEventEditingDidEndOnExit)) {
        sendActionsForControlEvents(ControlEventEditingDidEndOnExit);
        resignFirstResponder();
    }
}

void TextField::clearButtonPressed() {
    auto keep = std::static_pointer_cast<TextField>(shared_from_this());
    auto d = delegate();
    if (d && !d->textFieldShouldClear(*this)) return;
    if (!editing_ && !becomeFirstResponder()) return;
    if (text_.empty()) return;
    text_.clear();
    textChanged();
}

void TextField::endTrackingWithTouch(Touch* touch, Event* event) {
    Control::endTrackingWithTouch(touch, event);
    if (touch && pointInside(touch->locationInView(this), event)) becomeFirstResponder();
}

void TextField::willMoveToWindow(Window* newWindow) {
    if (!newWindow && isFirstResponder()) resignFirstResponder();
}

}  // namespace ui
