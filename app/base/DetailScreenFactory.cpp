/*
 * Holds one replaceable maker function and passes each request for a detail screen on to it,
 * logging the type when no screen comes back.
 */
#include "app/base/DetailScreenFactory.h"

#include "platform/ns/Log.h"

namespace {
DetailScreenFactory::Maker& maker() {
    // Built on first use, so a registration made during another file's static initialisation still
    // finds it.
    static DetailScreenFactory::Maker m;
    return m;
}
}  // namespace

void DetailScreenFactory::registerMaker(Maker m) { maker() = std::move(m); }

std::shared_ptr<ui::ViewController> DetailScreenFactory::make(long type, long infoid) {
    auto screen = maker() ? maker()(type, infoid) : nullptr;
    if (!screen) ns::log("DetailScreenFactory: no detail screen for type " + std::to_string(type));
    return screen;
}

void DetailScreenFactory::resetForTesting() { maker() = nullptr; }
