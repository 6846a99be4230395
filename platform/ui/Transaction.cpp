/*
 * Keeps a stack of frames that hold animation settings and completion trackers. Setters write to
 * the innermost frame, opening an implicit one when the stack is empty; getters search from the
 * innermost frame outwards and end at a default. adopt ties an animation to the open frames that
 * have trackers, and closing a frame marks its tracker closed and has it checked.
 */
#include "platform/ui/Transaction.h"

#include <cmath>
#include <map>
#include <optional>

#include "platform/cg/Log.h"
#include "platform/ns/ResetHooks.h"
#include "platform/ns/RunLoop.h"
#include "platform/ui/Animator.h"

namespace ui {

namespace {
// An empty member means "not set here", so lookups go on outwards. That is why disable is
// optional: an inner false must be able to hide an outer true.
struct Frame {
    bool implicit = false;
    std::optional<bool> disable;
    std::optional<double> duration;
    ns::Ref<TimingFunction> timing;
    std::shared_ptr<AnimationTracker> tracker;
    std::map<std::string, ns::Id> values;
};

std::vector<Frame>& frames() {
    static std::vector<Frame> f;
    return f;
}

void close(Frame& f) {
    if (!f.tracker) return;
    f.tracker->closed = true;
    f.tracker->check();
}

// The innermost frame, opening the implicit transaction when none is open.
Frame& top() {
    auto& fs = frames();
    if (fs.empty()) {
        Frame f;
        f.implicit = true;
        fs.push_back(std::move(f));
        // Queued once per implicit frame; if flush has ended the frame by then, endImplicit finds
        // nothing to do.
        ns::RunLoop::main()->perform([] { Transaction::endImplicit(); });
    }
    return fs.back();
}
}  // namespace

void Transaction::begin() {
    // An explicit transaction nests inside the implicit one, if open.
    frames().emplace_back();
}

void Transaction::commit() {
    auto& fs = frames();
    if (fs.empty() || fs.back().implicit) {
        cg::logLine("transaction: commit without begin, ignored");
        return;
    }
    // Taken off the stack before closing, so whatever the tracker sets off no longer sees this
    // frame.
    Frame f = std::move(fs.back());
    fs.pop_back();
    close(f);
}

void Transaction::flush() { endImplicit(); }

void Transaction::endImplicit() {
    auto& fs = frames();
    // With an explicit transaction still open inside it, the implicit one stays.
    if (fs.size() == 1 && fs.front().implicit) {
        Frame f = std::move(fs.front());
        fs.clear();
        close(f);
    }
}

bool Transaction::disableActions() {
    auto& fs = frames();
    for (auto it = fs.rbegin(); it != fs.rend(); ++it)
        if (it->disable) return *it->disable;
    return false;
}
void Transaction::setDisableActions(bool d) { top().disable = d; }

double Transaction::animationDuration() {
    auto& fs = frames();
    for (auto it = fs.rbegin(); it != fs.rend(); ++it)
        if (it->duration) return *it->duration;
    return 0.25;
}
void Transaction::setAnimationDuration(double s) {
    if (!std::isfinite(s) || s < 0) return cg::logLine("transaction: refused duration");
    top().duration = s;
}

ns::Ref<TimingFunction> Transaction::animationTimingFunction() {
    auto& fs = frames();
    for (auto it = fs.rbegin(); it != fs.rend(); ++it)
        if (it->timing) return it->timing;
    return nullptr;
}
void Transaction::setAnimationTimingFunction(const ns::Ref<TimingFunction>& f) { top().timing = f; }

void Transaction::setCompletionBlock(std::function<void()> block) {
    // A second call starts a new tracker: animations adopted earlier stay with the old one, and
    // the new block waits only for later ones.
    auto& f = top();
    if (f.tracker && !f.tracker->fired) f.tracker->onDone = nullptr;  // replaced
    f.tracker = std::make_shared<AnimationTracker>();
    if (block) f.tracker->onDone = [block](bool) { Animator::enqueue(block); };
}

ns::Id Transaction::valueForKey(const std::string& key) {
    auto& fs = frames();
    for (auto it = fs.rbegin(); it != fs.rend(); ++it) {
        auto v = it->values.find(key);
        // A stored null counts as found and hides an outer value.
        if (v != it->values.end()) return v->second;
    }
    return nullptr;
}
void Transaction::setValueForKey(const ns::Id& value, const std::string& key) { top().values[key] = value; }

// With two nested transactions that both have blocks, one animation raises both running counts, so
// the outer block waits for it too.
void Transaction::adopt(const ns::Ref<Animation>& a) {
    for (auto& f : frames())
        if (f.tracker && !f.tracker->closed) {
            a->trackers.push_back(f.tracker);
            ++f.tracker->running;
        }
}

void Transaction::resetForTesting() { frames().clear(); }

}  // namespace ui

TD_RESET_HOOK("ui::Transaction", &ui::Transaction::resetForTesting);
