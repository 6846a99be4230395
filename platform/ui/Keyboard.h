// The on-screen keyboard: it shows while a text-input responder is first responder and hides when
// none is, posting will/did show and hide notifications with its frame (in screen points) and timing
// in the user info. Every key, whether from the desktop window, a script or a test, enters through
// typeText / deleteBackward / deleteForward / pressReturn / moveCaret and reaches the first
// responder's TextInput methods.
// Main thread only.
#pragma once
#include <string>

#include "platform/cg/Geometry.h"

namespace ui {

class Responder;

// Notifications (object: nil) and their user-info keys.
inline constexpr const char* kKeyboardWillShowNotification = "UIKeyboardWillShowNotification";
inline constexpr const char* kKeyboardDidShowNotification = "UIKeyboardDidShowNotification";
inline constexpr const char* kKeyboardWillHideNotification = "UIKeyboardWillHideNotification";
inline constexpr const char* kKeyboardDidHideNotification = "UIKeyboardDidHideNotification";
/// ui::Value rectangles in screen points: where the keyboard starts and ends its move.
inline constexpr const char* kKeyboardFrameBeginUserInfoKey = "UIKeyboardFrameBeginUserInfoKey";
inline constexpr const char* kKeyboardFrameEndUserInfoKey = "UIKeyboardFrameEndUserInfoKey";
/// ns::Number: seconds (double) and the animation curve (integer).
inline constexpr const char* kKeyboardAnimationDurationUserInfoKey = "UIKeyboardAnimationDurationUserInfoKey";
inline constexpr const char* kKeyboardAnimationCurveUserInfoKey = "UIKeyboardAnimationCurveUserInfoKey";

enum class ReturnKeyType { Default = 0, Go, Google, Join, Next, Route, Search, Send, Yahoo, Done, EmergencyCall };
enum class KeyboardType {
    Default = 0,
    ASCIICapable,
    NumbersAndPunctuation,
    URL,
    NumberPad,
    PhonePad,
    NamePhonePad,
    EmailAddress,
    DecimalPad
};
enum class TextAutocapitalizationType { None = 0, Words, Sentences, AllCharacters };
enum class TextAutocorrectionType { Default = 0, No, Yes };

/// The keys that move the caret: the arrows, and Home and End (to the start and end of the line).
enum class CaretMove { Left, Right, Up, Down, LineStart, LineEnd };

/// What a responder that takes keys implements (text fields, text views).
class TextInput {
  public:
    virtual ~TextInput() = default;
    virtual bool hasText() const = 0;
    /// Text typed at the caret; "\n" is the return key.
    virtual void insertText(const std::string& text) = 0;
    /// Removes the character before the caret (a whole character, never half of a surrogate pair).
    virtual void deleteBackward() = 0;
    /// Removes the character cluster after the caret (the forward delete key).
    virtual void deleteForward() {}
    /// Moves the caret as the key says; a move an input has not (Up in a one-line field) does nothing.
    virtual void moveCaret(CaretMove) {}
};

class Keyboard {
  public:
    static constexpr double kPortraitHeight = 216;
    static constexpr double kLandscapeHeight = 162;
    static constexpr double kAnimationDuration = 0.25;
    static constexpr long kAnimationCurve = 7;

    static bool isVisible();
    /// Where the keyboard sits while shown, in screen points (the interface's orientation decides
    /// its height).
    static cg::Rect frame();

    /// Keys sent to the first responder when it takes text; false (and nothing typed) otherwise.
    /// Malformed UTF-8 is typed as replacement characters.
    static bool typeText(const std::string& text);
    static bool deleteBackward();
    static bool deleteForward();
    static bool pressReturn();
    static bool moveCaret(CaretMove move);

    /// Text inputs call these around their first-responder changes: while a change is under way the
    /// keyboard stays as it is, so moving from one field to another neither hides nor shows it.
    static void beginResponderChange();
    static void endResponderChange();
    /// Shows or hides the keyboard to match the current first responder.
    static void update();

    static void resetForTesting();
};

/// The first responder as a text input, or null.
TextInput* currentTextInput();

}  // namespace ui
