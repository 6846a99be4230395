/*
 * Keeps one process-wide callback behind a mutex, run on whichever thread reports an answer, and
 * registers a reset that empties it.
 */
#include "images/AnswerPostedHook.h"

#include <mutex>

#include "platform/ns/ResetHooks.h"

namespace {

std::mutex& hookMutex() {
    static std::mutex m;
    return m;
}

std::function<void(std::string_view)>& hook() {
    static std::function<void(std::string_view)> h;
    return h;
}

}  // namespace

void setAnswerPostedHookForTesting(std::function<void(std::string_view)> h) {
    std::lock_guard lock(hookMutex());
    hook() = std::move(h);
}

void answerPostedOnWorker(std::string_view worker) {
    std::function<void(std::string_view)> h;
    {
        // Copied under the lock but called outside it, so a hook that waits or replaces itself
        // does not hold the mutex.
        std::lock_guard lock(hookMutex());
        h = hook();
    }
    if (h) h(worker);
}

TD_RESET_HOOK("images answer posted hook", [] { setAnswerPostedHookForTesting({}); });
