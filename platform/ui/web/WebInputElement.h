// Form inputs as the page shows them: text, password and button inputs are elements of our own that
// draw a box (through the page's stylesheet) and their value over it; a password shows bullets. The
// value lives in the element's "value" attribute, so filling a field, typing into it and submitting
// a form read and write one place. While a text field edits the input, the element leaves its value
// to that field.
#pragma once

#include <litehtml/litehtml.h>

namespace ui {

class WebPageContainer;

class WebInputElement final : public litehtml::html_tag {
  public:
    WebInputElement(const std::shared_ptr<litehtml::document>& doc, WebPageContainer& container);
    void draw(litehtml::uint_ptr hdc, int x, int y, const litehtml::position* clip) override;

    /// The kinds of input drawn by this element.
    static bool handles(const std::string& type);
    /// The kinds that take typing (the rest are buttons).
    static bool isTextInput(const std::string& type);

  private:
    WebPageContainer& container_;
};

}  // namespace ui
