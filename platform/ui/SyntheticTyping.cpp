// Synthetic keys take the keyboard's path, as the desktop window's keys do.
#include "platform/ui/Keyboard.h"
#include "platform/ui/SyntheticInput.h"

namespace ui {

bool SyntheticInput::typeText(const std::string& text) { return Keyboard::typeText(text); }
bool SyntheticInput::pressReturn() { return Keyboard::pressReturn(); }
bool SyntheticInput::deleteBackward() { return Keyboard::deleteBackward(); }
bool SyntheticInput::deleteForward() { return Keyboard::deleteForward(); }
bool SyntheticInput::moveCaret(CaretMove move) { return Keyboard::moveCaret(move); }

}  // namespace ui
