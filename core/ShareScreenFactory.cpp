/*
 * Keeps one presenter callback per share service in a process-wide map and calls the matching one
 * on request, so present finds only services registered beforehand.
 */
#include "core/ShareScreenFactory.h"

#include <map>

#include "platform/ns/Log.h"
#include "platform/ns/ResetHooks.h"

namespace {
std::map<ShareScreenFactory::Service, ShareScreenFactory::Presenter>& presenters() {
    static std::map<ShareScreenFactory::Service, ShareScreenFactory::Presenter> all;
    return all;
}
}  // namespace

void ShareScreenFactory::registerPresenter(Service service, Presenter presenter) {
    // A second registration for the same service replaces the first.
    presenters()[service] = std::move(presenter);
}

bool ShareScreenFactory::present(Service service, const std::shared_ptr<ui::ViewController>& presenting,
                                 const std::optional<std::string>& promptText) {
    auto it = presenters().find(service);
    // An empty std::function counts as unregistered, since calling it would throw
    // std::bad_function_call.
    if (it == presenters().end() || !it->second || !presenting) {
        ns::log("ShareScreenFactory: no share screen to present");
        return false;
    }
    it->second(presenting, promptText);
    return true;
}

void ShareScreenFactory::resetForTesting() { presenters().clear(); }

TD_RESET_HOOK("ShareScreenFactory", &ShareScreenFactory::resetForTesting);
