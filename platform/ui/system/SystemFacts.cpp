/*
 * Keeps one process-wide set of device facts behind a mutex. At start-up a configuration
 * dictionary is turned into facts, and setSystemFacts installs them and forwards the version
 * numbers and bundle path to the ns layer. The first call of systemFacts sets the read flag, after
 * which installing throws until a test reset clears it. Installing therefore has to come before
 * the first read.
 */
#include "platform/ui/system/SystemFacts.h"

#include <mutex>

#include "platform/ns/Bundle.h"
#include "platform/ns/Exception.h"
#include "platform/ns/Number.h"
#include "platform/ns/ProcessInfo.h"
#include "platform/ns/ResetHooks.h"
#include "platform/ns/String.h"

namespace ui {

namespace {

struct State {
    std::mutex mutex;
    SystemFacts facts;
    bool read = false;
};

// The object is never deleted, so references into it stay valid even while static destructors run
// at exit.
State& state() {
    static State* s = new State;
    return *s;
}

}  // namespace

SystemFacts SystemFacts::fromConfiguration(const ns::Ref<ns::Dictionary>& configuration) {
    SystemFacts f;
    auto device = configuration ? ns::asRef<ns::Dictionary>(configuration->objectForStringKey("Device")) : nullptr;
    if (!device) return f;
    f.name = device->stringForKey("Name", f.name);
    f.model = device->stringForKey("Model", f.model);
    f.localizedModel = device->stringForKey("Localized Model", f.localizedModel);
    f.systemName = device->stringForKey("System Name", f.systemName);
    f.systemVersion = device->stringForKey("System Version", f.systemVersion);
    if (const std::string* idiom = ns::asString(device->objectForStringKey("Idiom"))) {
        if (*idiom == "pad") f.idiom = UserInterfaceIdiom::Pad;
        if (*idiom == "phone") f.idiom = UserInterfaceIdiom::Phone;
    }
    if (auto* tall = ns::as<ns::Number>(device->objectForStringKey("Tall Screen"))) f.tallScreen = tall->boolValue();
    if (auto* scale = ns::as<ns::Number>(device->objectForStringKey("Scale"))) {
        // A scale outside 1.0 to 3.0 keeps the default of 2.0, and so does NaN, which fails both
        // comparisons.
        if (scale->doubleValue() >= 1.0 && scale->doubleValue() <= 3.0) f.scale = scale->doubleValue();
    }
    return f;
}

void setSystemFacts(const SystemFacts& facts) {
    auto& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    if (s.read) {
        throw ns::Exception(ns::kInternalInconsistencyException, "system facts are fixed once they have been read");
    }
    s.facts = facts;
    ns::setVersionNumbers(facts.foundationVersionNumber, facts.coreFoundationVersionNumber);
    if (!facts.mainBundlePath.empty()) ns::Bundle::setMainBundlePath(facts.mainBundlePath);
}

const SystemFacts& systemFacts() {
    auto& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    // The flag is set under the same lock that setSystemFacts takes, so a later install throws
    // instead of writing to facts a caller still refers to.
    s.read = true;
    return s.facts;
}

void resetSystemFactsForTesting() {
    auto& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.read = false;
}

namespace {

// Tests: the default facts again, not yet read, as a fresh process has them.
void restoreDefaultFacts() {
    auto& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.facts = SystemFacts{};
    s.read = false;
    ns::setVersionNumbers(s.facts.foundationVersionNumber, s.facts.coreFoundationVersionNumber);
}

}  // namespace

}  // namespace ui

TD_RESET_HOOK("ui::SystemFacts", &ui::restoreDefaultFacts);
