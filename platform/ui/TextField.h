// A one-line text field: a control that takes the keyboard when tapped (or told to become first
// responder), edits its text at its caret through its delegate's questions, posts the begin, change
// and end notifications, answers the return key, and shows a placeholder while empty and a clear
// button as its mode says. Secure fields show one bullet per UTF-16 unit. While editing, a blinking
// caret stands where the edits go: a tap places it at the nearest character boundary, the arrow keys
// and Home and End move it, and text too long for the field scrolls sideways to keep it in sight.
// Main thread only.
#pragma once
#include <memory>
#include <optional>
#include <string>

#include "platform/ns/Range.h"
#include "platform/ui/Button.h"
#include "platform/ui/Control.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/Label.h"
#include "platform/ui/TextCaret.h"

namespace ui {

// Control events of text editing (bits, beside Control's).
enum : unsigned {
    ControlEventEditingDidBegin = 1u << 16,
    ControlEventEditingChanged = 1u << 17,
    ControlEventEditingDidEnd = 1u << 18,
    ControlEventEditingDidEndOnExit = 1u << 19,
};

// Notifications (object: the field).
inline constexpr const char* kTextFieldTextDidBeginEditingNotification = "UITextFieldTextDidBeginEditingNotification";
inline constexpr const char* kTextFieldTextDidChangeNotification = "UITextFieldTextDidChangeNotification";
inline constexpr const char* kTextFieldTextDidEndEditingNotification = "UITextFieldTextDidEndEditingNotification";

enum class TextBorderStyle { None = 0, Line, Bezel, RoundedRect };
enum class TextFieldViewMode { Never = 0, WhileEditing, UnlessEditing, Always };

class TextField;

/// Every method is optional; the defaults allow everything.
class TextFieldDelegate {
  public:
    virtual ~TextFieldDelegate() = default;
    virtual bool textFieldShouldBeginEditing(TextField&) { return true; }
    virtual void textFieldDidBeginEditing(TextField&) {}
    virtual bool textFieldShouldEndEditing(TextField&) { return true; }
    virtual void textFieldDidEndEditing(TextField&) {}
    /// `range` is in UTF-16 units of the current text.
    virtual bool textFieldShouldChangeCharactersInRange(TextField&, ns::Range /*range*/,
                                                        const std::string& /*replacement*/) {
        return true;
    }
    virtual bool textFieldShouldClear(TextField&) { return true; }
    virtual bool textFieldShouldReturn(TextField&) { return true; }
};

class TextField : public Control, public TextInput {
  public:
    std::string className() const override { return "UITextField"; }
    void initWithFrame(const cg::Rect& frame) override;

    const std::string& text() const { return text_; }
    /// Sets the text as a program does: no delegate question and no notification.
    void setText(const std::string& t);
    const std::optional<std::string>& placeholder() const { return placeholder_; }
    void setPlaceholder(const std::optional<std::string>& p);
    const ns::Ref<Font>& font() const { return font_; }
    void setFont(const ns::Ref<Font>& f);
    const ns::Ref<Color>& textColor() const { return textColor_; }
    void setTextColor(const ns::Ref<Color>& c);
    TextAlignment textAlignment() const { return alignment_; }
    void setTextAlignment(TextAlignment a);
    TextBorderStyle borderStyle() const { return borderStyle_; }
    void setBorderStyle(TextBorderStyle s);
    TextFieldViewMode clearButtonMode() const { return clearButtonMode_; }
    void setClearButtonMode(TextFieldViewMode m);
    bool isSecureTextEntry() const { return secure_; }
    void setSecureTextEntry(bool s);

    // What the keyboard is asked for; kept for the text-input system, with no effect on typing here.
    TextAutocapitalizationType autocapitalizationType() const { return autocapitalization_; }
    void setAutocapitalizationType(TextAutocapitalizationType t) { autocapitalization_ = t; }
    TextAutocorrectionType autocorrectionType() const { return autocorrection_; }
    void setAutocorrectionType(TextAutocorrectionType t) { autocorrection_ = t; }
    KeyboardType keyboardType() const { return keyboardType_; }
    void setKeyboardType(KeyboardType t) { keyboardType_ = t; }
    ReturnKeyType returnKeyType() const { return returnKeyType_; }
    void setReturnKeyType(ReturnKeyType t) { returnKeyType_ = t; }

    std::shared_ptr<TextFieldDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(const std::shared_ptr<TextFieldDelegate>& d) { delegate_ = d; }

    bool isEditing() const { return editing_; }
    /// The clear button (a direct subview), shown as clearButtonMode says while there is text.
    Button* clearButton() const { return clearButton_.get(); }
    /// The insertion point, placed while editing.
    const TextCaret& caret() const { return caret_; }
    /// Where edits go, in UTF-16 units of the text; always a caret (length 0). Beginning to edit puts
    /// it at the end; so does setText.
    ns::Range selectedRange() const { return ns::makeRange(caretIndex_, 0); }
    /// Moves the caret to the range's start (clamped to the text, onto a character boundary).
    void setSelectedRange(ns::Range r);
    /// The caret index a tap at `point` (own coordinates) gives: the character boundary nearest it in
    /// the text as shown (its bullets, when secure).
    std::size_t caretIndexAtPoint(cg::Point point) const;
    /// How far the text is scrolled to the left to keep the caret in sight (0 while it fits).
    double textScrollOffset() const { return scrollX_; }
    /// What the clear button does: asks the delegate, empties the text and reports the change.
    void clearButtonPressed();

    // Geometry of the parts.
    virtual cg::Rect textRectForBounds(const cg::Rect& bounds) const;
    virtual cg::Rect clearButtonRectForBounds(const cg::Rect& bounds) const;

    // Responder.
    bool canBecomeFirstResponder() const override { return isEnabled(); }
    bool becomeFirstResponder() override;
    bool resignFirstResponder() override;
    /// Leaving the window gives the keyboard up.
    void willMoveToWindow(Window* newWindow) override;

    // TextInput.
    bool hasText() const override { return !text_.empty(); }
    void insertText(const std::string& text) override;
    void deleteBackward() override;
    void deleteForward() override;
    void moveCaret(CaretMove move) override;

    void endTrackingWithTouch(Touch* touch, Event* event) override;
    void layoutSubviews() override;
    void drawRect(const cg::Rect& rect) override;

  private:
    void replace(ns::Range range, const std::string& replacement);
    void returnKeyPressed();
    void textChanged();
    void refresh();
    void layoutText();
    void placeCaret();
    /// How the shown text is laid out in its label: the width it is laid out in (0: one unbounded
    /// line) and its alignment.
    struct Line {
        double layoutWidth;
        TextAlignment alignment;
        double labelWidth;
    };
    Line line() const;
    bool showsPlaceholder() const { return text_.empty() && placeholder_.has_value(); }
    /// The byte in the shown text (the bullets, when secure) where the caret stands.
    std::size_t shownCaretByte() const;

    std::string text_;
    std::optional<std::string> placeholder_;
    ns::Ref<Font> font_;
    ns::Ref<Color> textColor_;
    TextAlignment alignment_ = TextAlignment::Left;
    TextBorderStyle borderStyle_ = TextBorderStyle::None;
    TextFieldViewMode clearButtonMode_ = TextFieldViewMode::Never;
    bool secure_ = false;
    TextAutocapitalizationType autocapitalization_ = TextAutocapitalizationType::Sentences;
    TextAutocorrectionType autocorrection_ = TextAutocorrectionType::Default;
    KeyboardType keyboardType_ = KeyboardType::Default;
    ReturnKeyType returnKeyType_ = ReturnKeyType::Default;
    std::weak_ptr<TextFieldDelegate> delegate_;
    bool editing_ = false;
    std::size_t caretIndex_ = 0;  // UTF-16 units
    double scrollX_ = 0;
    ns::Ref<View> clip_;  // the text area: the label scrolls inside it
    ns::Ref<Label> label_;
    ns::Ref<Button> clearButton_;
    TextCaret caret_;
};

}  // namespace ui
