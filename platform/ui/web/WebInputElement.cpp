/*
 * Paints the value, button label or placeholder of an input element over what litehtml draws for
 * it. The static type checks compare lower-case names exactly; draw lowers the type attribute
 * itself. While the container reports this element as the one being edited, the text is left out.
 */
#include "platform/ui/web/WebInputElement.h"

#include <algorithm>
#include <cctype>

#include "platform/ui/web/WebPageContainer.h"

namespace ui {

namespace {

// One bullet per character of the value, so that a password's length shows and its text does not.
std::string bullets(const std::string& value) {
    std::string out;
    for (unsigned char c : value) {
        // UTF-8 continuation bytes have the form 10xxxxxx and are skipped, so a two-byte character
        // gives one bullet.
        if ((c & 0xC0) != 0x80) out += "\xE2\x80\xA2";
    }
    return out;
}

}  // namespace

WebInputElement::WebInputElement(const std::shared_ptr<litehtml::document>& doc, WebPageContainer& container)
    : litehtml::html_tag(doc), container_(container) {}

bool WebInputElement::isTextInput(const std::string& type) {
    static const char* kinds[] = {"", "text", "password", "email", "search", "tel", "url", "number"};
    return std::any_of(std::begin(kinds), std::end(kinds), [&](const char* k) { return type == k; });
}

bool WebInputElement::handles(const std::string& type) {
    static const char* kinds[] = {"",    "text",   "password", "email",  "search", "tel",
                                  "url", "number", "submit",   "button", "reset"};
    return std::any_of(std::begin(kinds), std::end(kinds), [&](const char* k) { return type == k; });
}

void WebInputElement::draw(litehtml::uint_ptr hdc, int x, int y, const litehtml::position* clip) {
    litehtml::html_tag::draw(hdc, x, y, clip);
    auto* ctx = contextOf(hdc);
    if (!ctx || get_visibility() != litehtml::visibility_visible) return;
    if (container_.editingElement() == this) return;  // the text field over it shows the value
    std::string type = lowered(get_attr("type", ""));
    std::string value = get_attr("value", "");
    // A fallback label counts as a value, so it is drawn in the element's colour and not in
    // placeholder grey.
    if (value.empty() && (type == "submit" || type == "reset")) value = type == "submit" ? "Submit" : "Reset";
    bool placeholder = false;
    if (value.empty()) {
        // A password's placeholder is drawn as written; only a real value turns into bullets.
        value = get_attr("placeholder", "");
        if (value.empty()) return;
        placeholder = true;
    } else if (type == "password") {
        value = bullets(value);
    }
    litehtml::position pos = get_position();
    pos.x += x;
    pos.y += y;
    litehtml::font_metrics fm;
    litehtml::uint_ptr font = get_font(&fm);
    // Centres one line: in a box 30 high, a font 18 high starts 6 down. A font taller than the box
    // starts at the top edge and is clipped below.
    int top = pos.y + std::max(0, (pos.height - fm.height) / 2);
    litehtml::web_color color = get_color("color", true, litehtml::web_color(0, 0, 0));
    if (placeholder) color = litehtml::web_color(0x99, 0x99, 0x99);
    ctx->saveGState();
    ctx->clipToRect(cg::Rect(pos.x, pos.y, pos.width, pos.height));
    container_.drawString(*ctx, value, font, color, pos.x, top);
    ctx->restoreGState();
}

}  // namespace ui
