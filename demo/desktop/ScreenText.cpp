/*
 * Walks the visible windows' view trees, narrowing the open part of the screen at each clipping
 * view, to find or list the texts that can be seen. findTextOnScreen() goes from front to back and
 * stops at the first match, while textsOnScreen() goes from back to front and gathers everything.
 * Both compare view rectangles in screen points with what the ancestors leave open.
 */
#include "demo/desktop/ScreenText.h"

#include <algorithm>
#include <sstream>

#include "platform/ui/View.h"
#include "platform/ui/Window.h"
#include "platform/ui/system/Screen.h"
#include "platform/ui/web/WebView.h"

namespace desktop {

namespace {

// Below 1% opacity a view counts as hidden. Callers stop at such a view, so its subviews are left
// out with it.
bool shown(const ui::View& v) { return !v.isHidden() && v.alpha() >= 0.01; }

// Either may contain the other, since a touch on a label is often taken by the button around it,
// or by a subview. A null view is related to nothing.
bool related(const ui::View* a, const ui::View* b) {
    return a && b && (a->isDescendantOfView(b) || b->isDescendantOfView(a));
}

// Holds `text` by reference, so a Search must not outlive the string it was given.
struct Search {
    const std::string& text;
    bool reachable;
    cg::Rect screen;
    std::optional<TextOnScreen> found;

    // `visible`: the part of the screen (in screen points) that the view's ancestors leave open.
    bool visit(ui::View& v, const cg::Rect& visible) {
        if (!shown(v)) return false;
        cg::Rect own = v.convertRectToView(v.bounds(), nullptr);
        // Only a clipping view narrows the space for its subviews; otherwise they may show outside
        // its bounds.
        cg::Rect open = v.clipsToBounds() ? cg::rectIntersection(visible, own) : visible;
        // Subviews lie in front of their view, later ones in front of earlier ones.
        auto subviews = v.subviews();
        // Subviews are searched before the view's own text is compared, so with the same text on
        // both the inner view wins.
        for (auto it = subviews.rbegin(); it != subviews.rend(); ++it)
            if (visit(**it, open)) return true;
        if (v.accessibilityLabel() != text && v.accessibilityValue() != text) return false;
        cg::Rect seen = cg::rectIntersection(own, visible);
        if (cg::rectIsNull(seen) || cg::rectIsEmpty(seen)) return false;
        // The middle of the visible part, not of the view: if only the top 40 points of a
        // 100-point row show, the point is 20 down.
        cg::Point middle{cg::rectGetMidX(seen), cg::rectGetMidY(seen)};
        if (reachable) {
            ui::View* hit = ui::Window::hitTestScreen(middle, nullptr);
            // A covered match does not end the search; views further back with the same text still
            // get their turn.
            if (!related(hit, &v)) return false;
        }
        found = TextOnScreen{&v, middle};
        return true;
    }
};

}  // namespace

namespace {

std::string trimmed(const std::string& text) {
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) return {};
    return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

// Adds a view's texts before those of its subviews, which gives the back-to-front order. A text
// appears once for each view that carries it.
void collect(ui::View& v, const cg::Rect& visible, std::vector<std::string>& out) {
    if (!shown(v)) return;
    cg::Rect own = v.convertRectToView(v.bounds(), nullptr);
    cg::Rect seen = cg::rectIntersection(own, visible);
    if (cg::rectIsNull(seen) || cg::rectIsEmpty(seen)) {
        // A view out of sight hides its subviews only if it clips; otherwise they may still reach
        // onto the screen.
        if (v.clipsToBounds()) return;
    } else {
        for (const auto& text : {v.accessibilityLabel(), v.accessibilityValue()})
            if (text && !text->empty()) out.push_back(*text);
        // A web view's page is text too: each line its body says, then each link's text.
        if (auto* web = dynamic_cast<ui::WebView*>(&v); web && web->page()) {
            std::istringstream body(web->page()->innerText());
            for (std::string line; std::getline(body, line);)
                if (auto text = trimmed(line); !text.empty()) out.push_back(text);
            for (const auto& link : web->links())
                if (auto text = trimmed(link.text); !text.empty()) out.push_back(text);
        }
    }
    cg::Rect open = v.clipsToBounds() ? seen : visible;
    for (const auto& sub : v.subviews()) collect(*sub, open, out);
}

}  // namespace

std::vector<std::string> textsOnScreen() {
    auto b = ui::Screen::mainScreen()->bounds();
    const cg::Rect screen = cg::makeRect(b.x, b.y, b.size.width, b.size.height);
    std::vector<std::string> out;
    for (const auto& window : ui::Window::visibleWindows()) collect(*window, screen, out);
    return out;
}

std::optional<TextOnScreen> findTextOnScreen(const std::string& text, bool reachable) {
    auto b = ui::Screen::mainScreen()->bounds();
    Search search{text, reachable, cg::makeRect(b.x, b.y, b.size.width, b.size.height), std::nullopt};
    auto windows = ui::Window::visibleWindows();
    // Later windows lie in front, so the list is walked from its end.
    for (auto it = windows.rbegin(); it != windows.rend(); ++it)
        if (search.visit(**it, search.screen)) break;
    return search.found;
}

}  // namespace desktop
