/*
 * Runs a one-line editable field: text_ holds UTF-8, caretIndex_ counts UTF-16 units, and a label
 * inside a clipping view shows the result. Most setters store a value and call refresh, which
 * updates the label and clear button and lays out; layoutText then scrolls the label and places
 * the caret. Typing and deleting go through replace, which asks the delegate, edits, and reports
 * through textChanged. Becoming or resigning first responder switches editing_, which decides
 * whether there is a caret, scrolling or truncation.
 */
#include "platform/ui/TextField.h"

#include <algorithm>
#include <cmath>

#include "platform/cg/Text.h"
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

// One bullet per UTF-16 unit, not per character, so an emoji of two units shows two.
// shownCaretByte and caretIndexAtPoint rely on this to convert by a factor of three.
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
    // The border is drawn for the current bounds, so a resize has to redraw it rather than stretch
    // it.
    setContentMode(ViewContentMode::Redraw);
    // The label may be wider than the text area and shifted left while editing; this view cuts off
    // what sticks out.
    clip_ = makeView<View>(cg::Rect{});
    clip_->setClipsToBounds(true);
    clip_->setUserInteractionEnabled(false);  // a tap in the text is the field's
    clip_->setBackgroundColor(Color::clearColor());
    addSubview(clip_);
    label_ = makeView<Label>(cg::Rect{});
    label_->setBackgroundColor(Color::clearColor());
    clip_->addSubview(label_);
    clearButton_ = Button::buttonWithType(ButtonType::Custom);
    clearButton_->setTitle("\u00d7", ControlStateNormal);
    clearButton_->setTitleColor(Color::whiteColor(), ControlStateNormal);
    clearButton_->setBackgroundColor(Color::colorWithWhite(0.7, 1));
    clearButton_->layer()->setCornerRadius(kClearButtonSize / 2);
    clearButton_->setHidden(true);
    // The field owns the button and the button keeps the closure, so a strong pointer here would
    // form a cycle and neither would be freed.
    std::weak_ptr<TextField> weak = std::static_pointer_cast<TextField>(shared_from_this());
    clearButton_->addTarget(nullptr, "clearButtonPressed", ControlEventTouchUpInside, [weak](Control&, Event*) {
        if (auto me = weak.lock()) me->clearButtonPressed();
    });
    addSubview(clearButton_);
    refresh();
}

void TextField::setText(const std::string& t) {
    text_ = ns::fromUTF16(ns::toUTF16(t));  // malformed bytes become replacement characters
    // The caret goes to the end. Text set this way asks no delegate and sends no change event,
    // unlike an edit through replace.
    caretIndex_ = ns::utf16Length(text_);
    refresh();
}

void TextField::setSelectedRange(ns::Range r) {
    // Only the location counts; the length is ignored. A location past the end becomes the end,
    // and one inside a character cluster goes to the nearest stop.
    caretIndex_ = nearestCaretStop(text_, std::min(r.location, ns::utf16Length(text_)));
    refresh();
}

void TextField::setPlaceholder(const std::optional<std::string>& p) {
    placeholder_ = p;
    refresh();
}

void TextField::setFont(const ns::Ref<Font>& f) {
    // Null is ignored because layout and caret placement use font_ without a check.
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
    // Reserves the button, its right margin and a gap before it, less the inset already taken. A
    // bordered field 200 wide has 200 - 14 - 26 = 160 for text, ending at 167, and the button
    // starts at 174. Because this reads the hidden flag, refresh must set the flag before layout.
    double right = clearButton_ && !clearButton_->isHidden() ? kClearButtonSize + 2 * kInset - inset : 0;
    return cg::makeRect(b.origin.x + inset, b.origin.y, std::max(0.0, b.size.width - 2 * inset - right), b.size.height);
}

cg::Rect TextField::clearButtonRectForBounds(const cg::Rect& b) const {
    return cg::makeRect(b.origin.x + b.size.width - kInset - kClearButtonSize,
                        b.origin.y + (b.size.height - kClearButtonSize) / 2, kClearButtonSize, kClearButtonSize);
}

void TextField::layoutSubviews() {
    clearButton_->setFrame(clearButtonRectForBounds(bounds()));
    layoutText();
}

// Chooses how the text is laid out, and must give the same answer for drawing, caret and hit
// testing. A layout width of 0 marks text that scrolls. In a 160-point area, text of 150 fits and
// keeps its alignment; text of 159 needs 161 with the caret, so it is set left in a label 161
// wide.
TextField::Line TextField::line() const {
    double width = clip_->bounds().size.width;
    if (!editing_ || showsPlaceholder()) return {width, alignment_, width};
    double textWidth = text_.empty() ? 0 : sizeWithFont(label_->text(), font_).width;
    // Room for the caret after the last character; text that needs more is one line that scrolls.
    if (textWidth + TextCaret::kWidth <= width) return {width, alignment_, width};
    return {0, TextAlignment::Left, textWidth + TextCaret::kWidth};
}

std::size_t TextField::shownCaretByte() const {
    // A bullet is three bytes and stands for one UTF-16 unit.
    return secure_ ? caretIndex_ * 3 : byteOffsetOfUnits(text_, caretIndex_);
}

void TextField::layoutText() {
    // Must come first, since line() reads the clip view's width.
    clip_->setFrame(textRectForBounds(bounds()));
    double width = clip_->bounds().size.width, height = clip_->bounds().size.height;
    Line l = line();
    if (!editing_ || l.layoutWidth > 0) {
        scrollX_ = 0;
    } else {
        // Scroll just enough for the caret to be seen, never past either end of the text.
        double x = cg::caretRect(label_->text(), font_->cgFont(), 0, LineBreakMode::Clip, l.alignment, shownCaretByte())
                       .origin.x;
        // With a 100-point area, a label of 302 and no scroll yet, a caret at 250 scrolls to 152.
        // Moving it back to 160 changes nothing, and moving it to 140 scrolls to 140. The final
        // clamp, here to 202, pulls the text back after a deletion shortens it.
        if (x < scrollX_) scrollX_ = x;
        if (x + TextCaret::kWidth > scrollX_ + width) scrollX_ = x + TextCaret::kWidth - width;
        scrollX_ = std::clamp(scrollX_, 0.0, std::max(0.0, l.labelWidth - width));
    }
    label_->setTextAlignment(l.alignment);
    label_->setFrame(cg::makeRect(-scrollX_, 0, l.labelWidth, height));
    placeCaret();
}

void TextField::placeCaret() {
    if (!editing_) {
        caret_.remove();
        return;
    }
    cg::Rect r = clip_->frame();
    double lineHeight = font_->lineHeight();
    Line l = line();
    // Empty, it stands where typing will start (the placeholder is no text to stand in).
    const std::string shown = text_.empty() ? std::string() : label_->text();
    double x = label_->frame().origin.x +
               cg::caretRect(shown, font_->cgFont(), l.layoutWidth, LineBreakMode::Clip, l.alignment, shownCaretByte())
                   .origin.x;
    // The caret is a subview of the field, not of the clip view, so it has to be kept inside the
    // text area by hand. The inner max keeps the upper bound from falling below the lower one when
    // the area has no width.
    x = std::clamp(r.origin.x + x, r.origin.x, std::max(r.origin.x, r.origin.x + r.size.width - 1));
    // Each placement also restarts the steady time, so the caret stays lit through typing and
    // moves.
    caret_.place(*this, cg::makeRect(x, r.origin.y + std::floor((r.size.height - lineHeight) / 2), 0, lineHeight));
}

std::size_t TextField::caretIndexAtPoint(cg::Point point) const {
    if (text_.empty() || showsPlaceholder()) return 0;
    // The label's frame carries the scroll offset, so converting to its coordinates accounts for
    // scrolled text.
    cg::Point inLabel = label_->convertPointFromView(point, this);
    Line l = line();
    // The label shows the text as it is laid out here: one line, or the text area's width while it fits.
    auto at = cg::caretPositionAtPoint(label_->text(), font_->cgFont(), l.layoutWidth, LineBreakMode::Clip, l.alignment,
                                       {inLabel.x, font_->lineHeight() / 2});
    std::size_t units = secure_ ? at.index / 3 : unitsOfByteOffset(text_, at.index);
    // Snapping also covers secure text: a tap between the two bullets of an emoji gives unit 1,
    // which goes to the stop at 0.
    return nearestCaretStop(text_, units);
}

void TextField::drawRect(const cg::Rect&) {
    auto b = bounds();
    switch (borderStyle_) {
        case TextBorderStyle::None:
            return;
        case TextBorderStyle::Line:
        case TextBorderStyle::Bezel: {
            // Inset by half the one-point line, so the whole stroke falls inside the bounds.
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

// Brings label, clear button and layout in line with the fields. The order matters: layout
// measures the label's text and reads whether the button is hidden, so both are settled first.
void TextField::refresh() {
    if (!label_) return;  // not set up yet
    bool showPlaceholder = text_.empty() && placeholder_;
    label_->setText(showPlaceholder ? *placeholder_ : secure_ ? bullets(text_) : text_);
    label_->setTextColor(showPlaceholder ? Color::colorWithWhite(0.7, 1) : textColor_);
    label_->setFont(font_);
    // While typing, text too long for the field scrolls to where the caret is; else it shows its start.
    label_->setLineBreakMode(editing_ && !showPlaceholder ? LineBreakMode::Clip : LineBreakMode::TailTruncation);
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
    // Done at once, so frames and caret are current before callers notify the delegate or send
    // events.
    layoutIfNeeded();
}

bool TextField::becomeFirstResponder() {
    if (isFirstResponder()) return true;
    if (!canBecomeFirstResponder()) return false;
    // Delegate calls and actions may drop the last outside reference to the field; this one keeps
    // it alive until the method returns.
    auto keep = std::static_pointer_cast<TextField>(shared_from_this());
    auto d = delegate();
    if (d && !d->textFieldShouldBeginEditing(*this)) return false;
    // Every path from here on reaches endResponderChange, because the refusals return earlier.
    Keyboard::beginResponderChange();
    bool ok = Responder::becomeFirstResponder();
    if (ok) {
        // Set before refresh, which needs it to show the caret and switch from truncating to
        // scrolling. Observers are told afterwards: delegate, then control actions, then the
        // notification.
        editing_ = true;
        caretIndex_ = ns::utf16Length(text_);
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
        // With editing_ off, this removes the caret, resets the scroll and shows the start of the
        // text again.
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
    // The comparison includes the end, so a trailing line break leads to one last pass with an
    // empty piece, which inserts nothing and stops. For "ab\ncd" the steps are insert "ab",
    // return, then insert "cd" if still editing.
    while (start <= text.size()) {
        auto nl = text.find('\n', start);
        std::string piece = text.substr(start, nl == std::string::npos ? std::string::npos : nl - start);
        if (!piece.empty()) replace(ns::makeRange(caretIndex_, 0), piece);
        if (nl == std::string::npos) break;
        returnKeyPressed();
        if (!editing_) break;  // the return key ended editing: later keys go nowhere
        start = nl + 1;
    }
}

void TextField::deleteBackward() {
    if (!editing_) return;
    // Takes one code point, whereas deleteForward takes a whole cluster. After a letter with a
    // separate combining accent, this removes just the accent.
    auto range = rangeOfCharacterBefore(text_, caretIndex_);
    if (range.found()) replace(range, "");
}

void TextField::deleteForward() {
    if (!editing_) return;
    std::size_t next = nextCaretStop(text_, caretIndex_);
    if (next > caretIndex_) replace(ns::makeRange(caretIndex_, next - caretIndex_), "");
}

void TextField::moveCaret(CaretMove move) {
    if (!editing_) return;
    std::size_t to = caretIndex_;
    switch (move) {
        case CaretMove::Left:
            to = previousCaretStop(text_, caretIndex_);
            break;
        case CaretMove::Right:
            to = nextCaretStop(text_, caretIndex_);
            break;
        case CaretMove::LineStart:
            to = 0;
            break;
        case CaretMove::LineEnd:
            to = ns::utf16Length(text_);
            break;
        case CaretMove::Up:
        case CaretMove::Down:
            return;  // one line: nowhere to go
    }
    caretIndex_ = to;
    // Lit again even when it stays (at an end): the key was taken.
    layoutText();
}

// The delegate is asked while the text is still unchanged, and a refusal leaves text and caret
// alone and sends nothing.
void TextField::replace(ns::Range range, const std::string& replacement) {
    auto d = delegate();
    if (d && !d->textFieldShouldChangeCharactersInRange(*this, range, replacement)) return;
    // The range is checked against the text as it is now, which matters if the delegate changed it
    // while being asked.
    if (!replaceTextInRange(text_, range, replacement)) return;
    // Inserting a two-unit emoji at 3 puts the caret at 5; a deletion leaves it at the start of
    // the range.
    caretIndex_ = range.location + ns::utf16Length(replacement);
    textChanged();
}

void TextField::textChanged() {
    // Comes before the events, so handlers see the label and caret already matching the new text.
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
    // The button can show while the field is not editing. Clearing then starts editing first, and
    // if that is refused the text stays.
    if (!editing_ && !becomeFirstResponder()) return;
    // Checked again here because the delegate and begin-editing handlers may have emptied the
    // text; no change is reported then.
    if (text_.empty()) return;
    text_.clear();
    caretIndex_ = 0;
    textChanged();
}

void TextField::endTrackingWithTouch(Touch* touch, Event* event) {
    Control::endTrackingWithTouch(touch, event);
    if (!touch) return;
    cg::Point p = touch->locationInView(this);
    // A finger lifted outside the field neither starts editing nor moves the caret.
    if (!pointInside(p, event)) return;
    // Measured on the text as the tap found it: beginning to edit may scroll it.
    std::size_t at = caretIndexAtPoint(p);
    if (!becomeFirstResponder()) return;
    // Set after becomeFirstResponder, which moves the caret to the end when editing begins. The
    // limit covers handlers that shortened the text meanwhile.
    caretIndex_ = std::min(at, ns::utf16Length(text_));
    layoutText();
}

void TextField::willMoveToWindow(Window* newWindow) {
    // A null window means the field is leaving the screen, so editing ends with the usual delegate
    // calls and events.
    if (!newWindow && isFirstResponder()) resignFirstResponder();
}

}  // namespace ui
