#include "mapsdk/ZAZNotifier.h"

#include <mutex>

namespace {
std::mutex g_mutex;
ns::Weak<ns::Object> g_generalDelegate;
std::function<void(int, int, int)> g_observer;
}  // namespace

void ZAZNotifier::initDelegate() {}

void ZAZNotifier::setGeneralDelegate(const ns::Id& delegate) {
    std::lock_guard<std::mutex> lock(g_mutex);
    g_generalDelegate = delegate;
}

ns::Id ZAZNotifier::generalDelegate() {
    std::lock_guard<std::mutex> lock(g_mutex);
    return g_generalDelegate.lock();
}

void ZAZNotifier::msgProc(int msg, int wParam, int lParam) {
    std::function<void(int, int, int)> observer;
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        observer = g_observer;
    }
    if (observer) observer(msg, wParam, lParam);
}

void ZAZNotifier::setObserverForTesting(std::function<void(int, int, int)> observer) {
    std::lock_guard<std::mutex> lock(g_mutex);
    g_observer = std::move(observer);
}
