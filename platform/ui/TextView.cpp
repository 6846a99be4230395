/*
 * Edits and draws wrapped text inside a scroll view, keeping the content's size, the caret and the
 * scroll position in step with the text. Typing and deleting go through replace, which asks the
 * delegate, changes the text, lays it out, scrolls and then reports the change; taps and caret
 * keys go through placeCaret instead. The selection is counted in UTF-16 units while the text
 * layout calls work in byte offsets, so positions are converted on the way in and out. Measuring,
 * drawing and hit testing have to agree on font, width and alignment, or the caret drifts away
 * from the letters.
 */
#include "platform/ui/TextView.h"

#include <algorithm>
#include <cmath>
#include <functional>

#include "platform/cg/Text.h"
#include "platform/ns/NotificationCenter.h"
#include "platform/ns/Unicode.h"
#include "platform/ui/TextEditing.h"
#include "platform/ui/Touch.h"

namespace ui {

namespace {
void postFor(TextView& view, const char* name) {
    ns::NotificationCenter::defaultCenter()->postNotification(name, view.shared_from_this());
}

// The scrolled content: it draws the text view's text. Touches go to the text view itself.
class TextContent : public View {
  public:
    std::function<void()> draw;
    void drawRect(const cg::Rect&) override {
        if (draw) draw();
    }
};
}  // namespace

// The font must be set before the closing textLaidOut, which measures the caret with it. Until
// content_ exists textLaidOut returns at once, so an earlier call does no harm.
void TextView::initWithFrame(const cg::Rect& frame) {
    ScrollView::initWithFrame(frame);
    font_ = Font::systemFontOfSize(12);
    textColor_ = Color::blackColor();
    setBackgroundColor(Color::whiteColor());
    setClipsToBounds(true);
    setShowsHorizontalScrollIndicator(false);
    auto content = makeView<TextContent>(cg::makeRect(0, 0, frame.size.width, frame.size.height));
    // The view owns the content and the content owns this closure, so a strong pointer here would
    // form a cycle and neither would be freed.
    std::weak_ptr<TextView> weak = std::static_pointer_cast<TextView>(shared_from_this());
    content->draw = [weak] {
        if (auto self = weak.lock()) self->drawText();
    };
    content->setOpaque(false);
    content->setBackgroundColor(Color::clearColor());
    content->setContentMode(ViewContentMode::Redraw);
    content->setUserInteractionEnabled(false);
    content_ = content;
    addSubview(content_);
    textLaidOut();
}

void TextView::setText(const std::string& t) {
    // text_ keeps what survives a trip through UTF-16, the unit selected_ counts in.
    text_ = ns::fromUTF16(ns::toUTF16(t));
    selected_ = ns::makeRange(ns::utf16Length(text_), 0);
    caretAtLineEnd_ = false;
    textLaidOut();
}

void TextView::setFont(const ns::Ref<Font>& f) {
    // A null font is ignored because layout dereferences font_ without checking it.
    if (!f) return;
    font_ = f;
    textLaidOut();
}

void TextView::setTextColor(const ns::Ref<Color>& c) {
    textColor_ = c ? c : Color::blackColor();
    textLaidOut();
}

void TextView::setTextAlignment(TextAlignment a) {
    alignment_ = a;
    textLaidOut();
}

void TextView::setTextContainerInset(const EdgeInsets& i) {
    inset_ = i;
    textLaidOut();
}

void TextView::setEditable(bool e) {
    if (!e && isFirstResponder()) resignFirstResponder();
    editable_ = e;
}

// The start is clamped first and the length then to what is left, so the two are never added and
// cannot overflow. In a text of 5 units, {3, 10} becomes {3, 2} and {9, 1} becomes {5, 0}.
void TextView::setSelectedRange(ns::Range r) {
    std::size_t n = ns::utf16Length(text_);
    std::size_t loc = std::min(r.location, n);
    std::size_t len = std::min(r.length, n - loc);
    ns::Range clamped = ns::makeRange(loc, len);
    column_.reset();
    // An unchanged range ends here without telling the delegate. A caret shown at the end of a
    // wrapped line goes on, since clearing that flag moves it on screen though its index stays the
    // same.
    if (clamped == selected_ && !caretAtLineEnd_) return;
    selected_ = clamped;
    caretAtLineEnd_ = false;
    textLaidOut();
    if (editing_) scrollToCaret();
    if (auto d = delegate()) d->textViewDidChangeSelection(*this);
}

bool TextView::becomeFirstResponder() {
    if (isFirstResponder()) return true;
    if (!canBecomeFirstResponder()) return false;
    // Holds the view alive while delegate and notification code runs, as that code may drop the
    // last other reference.
    auto keep = shared_from_this();
    auto d = delegate();
    if (d && !d->textViewShouldBeginEditing(*this)) return false;
    Keyboard::beginResponderChange();
    bool ok = Responder::becomeFirstResponder();
    if (ok) {
        // This comes before textLaidOut, which places the caret only while editing.
        editing_ = true;
        textLaidOut();
        if (d) d->textViewDidBeginEditing(*this);
        postFor(*this, kTextViewTextDidBeginEditingNotification);
    }
    Keyboard::endResponderChange();
    return ok;
}

bool TextView::resignFirstResponder() {
    if (!isFirstResponder()) return true;
    auto keep = shared_from_this();
    auto d = delegate();
    if (d && !d->textViewShouldEndEditing(*this)) return false;
    Keyboard::beginResponderChange();
    bool ok = Responder::resignFirstResponder();
    if (ok) {
        editing_ = false;
        caret_.remove();
        if (d) d->textViewDidEndEditing(*this);
        postFor(*this, kTextViewTextDidEndEditingNotification);
    }
    Keyboard::endResponderChange();
    return ok;
}

void TextView::touchesEnded(const TouchSet& touches, Event* event) {
    cg::Point p = touches.empty() ? cg::Point{} : touches.front()->locationInView(this);
    if (editable_ && !touches.empty() && pointInside(p, event)) {
        bool lineEnd = false;
        // The position is found before becomeFirstResponder runs delegate code that may alter the
        // text; placeCaret clamps the index to the length the text has by then.
        std::size_t at = caretIndexAtPoint(p, &lineEnd);
        if (becomeFirstResponder()) placeCaret(at, lineEnd);
        return;
    }
    ScrollView::touchesEnded(touches, event);
}

std::size_t TextView::caretIndexAtPoint(cg::Point point, bool* lineEnd) const {
    cg::Point inContent = content_->convertPointFromView(point, this);
    // Subtracting the insets turns content coordinates into the text's own: with insets of 5 and
    // 8, content point (25, 20) becomes (20, 12).
    auto at = cg::caretPositionAtPoint(text_, font_->cgFont(), layoutWidth(), LineBreakMode::WordWrap, alignment_,
                                       {inContent.x - inset_.left, inContent.y - inset_.top});
    if (lineEnd) *lineEnd = at.lineEnd;
    return nearestCaretStop(text_, unitsOfByteOffset(text_, at.index));
}

// Unlike setSelectedRange, this tells the delegate even when the caret stays put, and it leaves
// column_ to its callers.
void TextView::placeCaret(std::size_t units, bool lineEnd) {
    std::size_t n = ns::utf16Length(text_);
    selected_ = ns::makeRange(std::min(units, n), 0);
    caretAtLineEnd_ = lineEnd;
    textLaidOut();
    if (editing_) scrollToCaret();
    if (auto d = delegate()) d->textViewDidChangeSelection(*this);
}

void TextView::moveCaret(CaretMove move) {
    if (!editing_) return;
    if (move == CaretMove::Up || move == CaretMove::Down) {
        moveCaretVertically(move == CaretMove::Down);
        return;
    }
    column_.reset();
    switch (move) {
        case CaretMove::Left:
            // A selection collapses to its start; a caret steps over one character cluster.
            placeCaret(selected_.length > 0 ? selected_.location : previousCaretStop(text_, selected_.location), false);
            return;
        case CaretMove::Right:
            // With {2, 3} selected, Right leaves the caret at 5 and Left at 2.
            placeCaret(selected_.length > 0 ? selected_.max() : nextCaretStop(text_, selected_.location), false);
            return;
        default:
            break;
    }
    auto span =
        cg::lineSpanAt(text_, font_->cgFont(), layoutWidth(), LineBreakMode::WordWrap, alignment_, caretPosition());
    if (move == CaretMove::LineStart) placeCaret(unitsOfByteOffset(text_, span.start), false);
    // The end of a wrapped line and the start of the next share one index, so the flag is what
    // keeps the caret on this line.
    if (move == CaretMove::LineEnd) placeCaret(unitsOfByteOffset(text_, span.end), span.wraps);
}

void TextView::moveCaretVertically(bool down) {
    cg::Rect from = caretRect();
    // The first vertical step records the column and later ones reuse it, so passing through a
    // short line does not lose it.
    if (!column_) column_ = from.origin.x;
    double column = *column_;
    // The middle of the next line up or down, in the text's own coordinates.
    double y = from.origin.y - inset_.top + (down ? 1.5 : -0.5) * from.size.height;
    // For a caret 14 high on the first line, y is 21 going down, halfway into a second line of
    // equal height, and -7 going up, above the text.
    auto at = cg::caretPositionAtPoint(text_, font_->cgFont(), layoutWidth(), LineBreakMode::WordWrap, alignment_,
                                       {column - inset_.left, y});
    std::size_t units = nearestCaretStop(text_, unitsOfByteOffset(text_, at.index));
    // The landing place is measured to see whether the line changed. It is in text coordinates, so
    // the top inset is added before comparing it with the starting caret.
    cg::Rect to = cg::caretRect(text_, font_->cgFont(), layoutWidth(), LineBreakMode::WordWrap, alignment_,
                                cg::CaretPosition{byteOffsetOfUnits(text_, units), at.lineEnd});
    // No line that way (the first or the last): to the text's start or end, as a text editor goes.
    if (std::fabs(to.origin.y + inset_.top - from.origin.y) < 0.5) {
        units = down ? ns::utf16Length(text_) : 0;
        at.lineEnd = false;
    }
    placeCaret(units, at.lineEnd);
    // Stored again because the delegate called by placeCaret may set the selection, which clears
    // column_.
    column_ = column;
}

void TextView::deleteForward() {
    if (!editing_) return;
    std::size_t next = nextCaretStop(text_, selected_.location);
    ns::Range range = selected_.length > 0 ? selected_ : ns::makeRange(selected_.location, next - selected_.location);
    if (range.length > 0) replace(range, "");
}

void TextView::insertText(const std::string& text) {
    // Empty text stops here, so it cannot delete a selection.
    if (!editing_ || text.empty()) return;
    replace(selected_, text);
}

void TextView::deleteBackward() {
    if (!editing_) return;
    // A selection is deleted as a whole; a caret deletes the character before it.
    ns::Range range = selected_.length > 0 ? selected_ : rangeOfCharacterBefore(text_, selected_.location);
    if (range.found()) replace(range, "");
}

void TextView::replace(ns::Range range, const std::string& replacement) {
    auto keep = shared_from_this();
    auto d = delegate();
    if (d && !d->textViewShouldChangeTextInRange(*this, range, replacement)) return;
    if (!replaceTextInRange(text_, range, replacement)) return;
    // The caret lands after the new text: replacing {2, 3} with two units puts it at 4.
    selected_ = ns::makeRange(range.location + ns::utf16Length(replacement), 0);
    caretAtLineEnd_ = false;
    column_.reset();
    textLaidOut();
    scrollToCaret();
    if (d) d->textViewDidChange(*this);
    postFor(*this, kTextViewTextDidChangeNotification);
}

void TextView::drawText() {
    if (text_.empty()) return;
    textColor_->setFill();
    // The rectangle's width must match layoutWidth so that lines break where the caret
    // calculations expect.
    drawInRect(text_, edgeInsetsInsetRect(content_->bounds(), inset_), font_, LineBreakMode::WordWrap, alignment_);
}

// The floor of 1 covers insets wider than the view: with 5 on each side, a width of 320 gives 310
// and a width of 6 gives 1.
double TextView::layoutWidth() const { return std::max(1.0, bounds().size.width - inset_.left - inset_.right); }

cg::CaretPosition TextView::caretPosition() const {
    return {byteOffsetOfUnits(text_, selected_.location), caretAtLineEnd_ && selected_.length == 0};
}

cg::Rect TextView::caretRect() const {
    double width = layoutWidth();
    cg::Rect r = cg::caretRect(text_, font_->cgFont(), width, LineBreakMode::WordWrap, alignment_, caretPosition());
    // Keeps the bar inside the text's width. The inner max keeps the upper bound from falling
    // below the lower, which std::clamp requires.
    r.origin.x = std::clamp(r.origin.x, 1.0, std::max(1.0, width - 1)) + inset_.left;
    r.origin.y += inset_.top;
    return r;
}

// Must run after anything that affects wrapping or caret position.
void TextView::textLaidOut() {
    if (!content_) return;  // not set up yet
    cg::Size view = bounds().size;
    double width = std::max(1.0, view.width - inset_.left - inset_.right);
    double textHeight =
        text_.empty() ? 0 : sizeWithFont(text_, font_, cg::Size{width, 0}, LineBreakMode::WordWrap).height;
    cg::Rect caret = caretRect();
    // The content fills at least the view. The caret's bottom counts too, so a caret below the
    // measured text still has room.
    double height =
        std::max(view.height, std::max(textHeight + inset_.top, caret.origin.y + caret.size.height) + inset_.bottom);
    cg::Rect frame = cg::makeRect(0, 0, view.width, std::ceil(height));
    if (content_->frame() != frame) content_->setFrame(frame);
    if (contentSize() != frame.size) setContentSize(frame.size);
    // Text that got shorter leaves no empty space scrolled into sight.
    if (contentOffset().y > maximumContentOffset().y && !isTracking() && !isDecelerating())
        setContentOffset(cg::Point{contentOffset().x, maximumContentOffset().y});
    content_->setNeedsDisplay();
    if (editing_) caret_.place(*content_, caret);
}

void TextView::scrollToCaret() {
    cg::Rect caret = caretRect();
    // The insets above and below the caret's line come into sight with it: the caret never touches an edge.
    scrollRectToVisible(
        cg::makeRect(caret.origin.x, caret.origin.y - inset_.top, 1, caret.size.height + inset_.top + inset_.bottom),
        false);
}

void TextView::layoutSubviews() {
    ScrollView::layoutSubviews();
    // A new width changes the wrapping. textLaidOut gives the content that width, so the next pass
    // finds them equal and stops.
    if (content_ && content_->frame().size.width != bounds().size.width) textLaidOut();
}

void TextView::willMoveToWindow(Window* newWindow) {
    if (!newWindow && isFirstResponder()) resignFirstResponder();
}

}  // namespace ui
