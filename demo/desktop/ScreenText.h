// Finds the view that shows a text on the screen (a label's text, a button's title, what a view's
// accessibility label or value says), front-most first, and where a finger would tap it. Main thread.
#pragma once
#include <optional>
#include <string>
#include <vector>

#include "platform/cg/Geometry.h"

namespace ui {
class View;
}

namespace desktop {

struct TextOnScreen {
    ui::View* view = nullptr;
    /// The middle of the part of the view the screen shows, in screen points.
    cg::Point point{};
};

/// The front-most visible view whose accessibility label or value is exactly `text`. With
/// `reachable`, a view covered at its middle by an unrelated view is passed over.
std::optional<TextOnScreen> findTextOnScreen(const std::string& text, bool reachable);

/// Every text a visible view shows on the screen (its accessibility label or value, a web view's page
/// text and link texts), back to front.
std::vector<std::string> textsOnScreen();

}  // namespace desktop
