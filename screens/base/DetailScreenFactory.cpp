/*
 * Keeps the makers in function-local statics created on first use, so a registration that runs
 * during static initialisation finds its slot ready. A call to make() picks one maker and stays
 * with it: when that maker returns null, the next one is not tried.
 */
#include "screens/base/DetailScreenFactory.h"

#include <map>

#include "platform/ns/Log.h"
#include "platform/ns/ResetHooks.h"

namespace {
DetailScreenFactory::Maker& maker() {
    static DetailScreenFactory::Maker m;
    return m;
}
DetailScreenFactory::Maker& standIn() {
    static DetailScreenFactory::Maker m;
    return m;
}
std::map<long, DetailScreenFactory::Maker>& typed() {
    static std::map<long, DetailScreenFactory::Maker> makers;
    return makers;
}
}  // namespace

void DetailScreenFactory::registerMaker(Maker m) { maker() = std::move(m); }

void DetailScreenFactory::registerStandInMaker(Maker m) { standIn() = std::move(m); }

void DetailScreenFactory::registerMakerForType(long type, Maker m) { typed()[type] = std::move(m); }

std::shared_ptr<ui::ViewController> DetailScreenFactory::make(long type, long infoid) {
    auto found = typed().find(type);
    // An empty function stored for a type counts as not registered and falls through to the
    // general maker.
    const Maker& m = found != typed().end() && found->second ? found->second : maker() ? maker() : standIn();
    auto screen = m ? m(type, infoid) : nullptr;
    if (!screen) ns::log("DetailScreenFactory: no detail screen for type " + std::to_string(type));
    return screen;
}

void DetailScreenFactory::resetForTesting() {
    maker() = nullptr;
    standIn() = nullptr;
    typed().clear();
}

TD_RESET_HOOK("DetailScreenFactory", &DetailScreenFactory::resetForTesting);
