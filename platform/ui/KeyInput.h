// What a responder that takes typed text offers the keyboard (a text field, a text view): the
// desktop window and scripted runs hand keys to the first responder through it. Return arrives as
// the text "\n", as a keyboard's return key types it. Main thread only.
#pragma once
#include <string>

namespace ui {

class KeyInput {
  public:
    virtual ~KeyInput() = default;
    virtual bool hasText() const = 0;
    /// UTF-8 text typed at the insertion point.
    virtual void insertText(const std::string& text) = 0;
    virtual void deleteBackward() = 0;
};

}  // namespace ui
