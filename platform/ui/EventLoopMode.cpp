/*
 * Keeps the pushed modes in one shared list whose last entry is the current mode; an empty list
 * means the default mode.
 */
#include "platform/ui/EventLoopMode.h"

#include <algorithm>
#include <vector>

#include "platform/cg/Log.h"
#include "platform/ns/ResetHooks.h"
#include "platform/ns/RunLoop.h"

namespace ui {

namespace {
std::vector<std::string>& stack() {
    static std::vector<std::string> s;
    return s;
}
}  // namespace

std::string EventLoopMode::current() { return stack().empty() ? ns::kDefaultRunLoopMode : stack().back(); }

void EventLoopMode::push(const std::string& mode) { stack().push_back(mode); }

void EventLoopMode::pop(const std::string& mode) {
    auto& s = stack();
    auto it = std::find(s.rbegin(), s.rend(), mode);
    if (it == s.rend()) {
        cg::logLine("event loop: popped the mode " + mode + " that was not pushed");
        return;
    }
    // base() of a reverse iterator points one past its element, hence the next(). With A, B, A
    // pushed, popping B leaves A, A, so pops need not mirror the pushes.
    s.erase(std::next(it).base());
}

void EventLoopMode::resetForTesting() { stack().clear(); }

}  // namespace ui

TD_RESET_HOOK("ui::EventLoopMode", &ui::EventLoopMode::resetForTesting);
