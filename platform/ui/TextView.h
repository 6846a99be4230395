// A multi-line text view: a scroll view whose content is the wrapped text, drawn from the top left
// within its text insets, so text taller than the view scrolls by drag and wheel. When editable it
// takes the keyboard when tapped, edits at its selected range through its delegate's questions (the
// return key types a line break), shows a blinking caret there and scrolls to keep the caret in
// sight, and posts the begin, change and end notifications. A tap places the caret at the nearest
// character boundary; the arrow keys move it by character and by line, Home and End to the ends of
// its line as laid out. Main thread only.
#pragma once
#include <memory>
#include <optional>
#include <string>

#include "platform/cg/Text.h"
#include "platform/ns/Range.h"
#include "platform/ui/EdgeInsets.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/TextCaret.h"
#include "platform/ui/View.h"
#include "platform/ui/graphics/Font.h"
#include "platform/ui/graphics/StringDrawing.h"

namespace ui {

// Notifications (object: the text view).
inline constexpr const char* kTextViewTextDidBeginEditingNotification = "UITextViewTextDidBeginEditingNotification";
inline constexpr const char* kTextViewTextDidChangeNotification = "UITextViewTextDidChangeNotification";
inline constexpr const char* kTextViewTextDidEndEditingNotification = "UITextViewTextDidEndEditingNotification";

class TextView;

/// Every method is optional; the defaults allow everything.
class TextViewDelegate {
  public:
    virtual ~TextViewDelegate() = default;
    virtual bool textViewShouldBeginEditing(TextView&) { return true; }
    virtual void textViewDidBeginEditing(TextView&) {}
    virtual bool textViewShouldEndEditing(TextView&) { return true; }
    virtual void textViewDidEndEditing(TextView&) {}
    /// `range` is in UTF-16 units of the current text.
    virtual bool textViewShouldChangeTextInRange(TextView&, ns::Range /*range*/, const std::string& /*replacement*/) {
        return true;
    }
    virtual void textViewDidChange(TextView&) {}
    virtual void textViewDidChangeSelection(TextView&) {}
};

class TextView : public ScrollView, public TextInput {
  public:
    std::string className() const override { return "UITextView"; }
    void initWithFrame(const cg::Rect& frame) override;

    const std::string& text() const { return text_; }
    /// Sets the text as a program does (no delegate question, no notification); the selection moves
    /// to the end.
    void setText(const std::string& t);
    const ns::Ref<Font>& font() const { return font_; }
    void setFont(const ns::Ref<Font>& f);
    const ns::Ref<Color>& textColor() const { return textColor_; }
    void setTextColor(const ns::Ref<Color>& c);
    TextAlignment textAlignment() const { return alignment_; }
    void setTextAlignment(TextAlignment a);
    EdgeInsets textContainerInset() const { return inset_; }
    void setTextContainerInset(const EdgeInsets& i);
    bool isEditable() const { return editable_; }
    /// Turning editing off ends editing first.
    void setEditable(bool e);
    /// In UTF-16 units; one beyond the text is clamped to its end.
    ns::Range selectedRange() const { return selected_; }
    void setSelectedRange(ns::Range r);
    ReturnKeyType returnKeyType() const { return returnKeyType_; }
    void setReturnKeyType(ReturnKeyType t) { returnKeyType_ = t; }

    std::shared_ptr<TextViewDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(const std::shared_ptr<TextViewDelegate>& d) { delegate_ = d; }
    bool isEditing() const { return editing_; }
    /// The insertion point, placed while editing (its bar lives in the scrolled content).
    const TextCaret& caret() const { return caret_; }
    /// Where the caret stands for the selection, in content coordinates.
    cg::Rect caretRect() const;
    /// The caret position a tap at `point` (own coordinates) gives: the character boundary nearest it
    /// on the line under it, in UTF-16 units; `lineEnd` when it is the end of a line that wraps.
    std::size_t caretIndexAtPoint(cg::Point point, bool* lineEnd = nullptr) const;

    // Responder.
    bool canBecomeFirstResponder() const override { return editable_; }
    bool becomeFirstResponder() override;
    bool resignFirstResponder() override;
    /// Leaving the window gives the keyboard up.
    void willMoveToWindow(Window* newWindow) override;
    void touchesEnded(const TouchSet& touches, Event* event) override;

    // TextInput.
    bool hasText() const override { return !text_.empty(); }
    void insertText(const std::string& text) override;
    void deleteBackward() override;
    void deleteForward() override;
    void moveCaret(CaretMove move) override;

  protected:
    void layoutSubviews() override;

  private:
    void replace(ns::Range range, const std::string& replacement);
    void drawText();
    /// Sizes the content to the text and, while editing, places the caret.
    void textLaidOut();
    void scrollToCaret();
    /// Puts the caret at `units` (the end of a wrapped line when `lineEnd`), as a key or a tap does.
    void placeCaret(std::size_t units, bool lineEnd);
    /// The caret's line above or below, at the column the vertical moves began in.
    void moveCaretVertically(bool down);
    double layoutWidth() const;
    cg::CaretPosition caretPosition() const;

    std::string text_;
    ns::Ref<Font> font_;
    ns::Ref<Color> textColor_;
    TextAlignment alignment_ = TextAlignment::Left;
    EdgeInsets inset_{8, 5, 8, 5};
    bool editable_ = true;
    bool editing_ = false;
    ns::Range selected_{0, 0};
    bool caretAtLineEnd_ = false;   // the caret is shown at the end of the wrapped line its index ends
    std::optional<double> column_;  // where Up and Down aim, kept while they repeat
    ReturnKeyType returnKeyType_ = ReturnKeyType::Default;
    std::weak_ptr<TextViewDelegate> delegate_;
    ns::Ref<View> content_;
    TextCaret caret_;
};

}  // namespace ui
