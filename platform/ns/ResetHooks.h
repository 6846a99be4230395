// The one list of what undoes the process's shared state (singletons, registries, caches kept for the
// whole run) so that each test starts from a fresh process's state. Each owner registers its
// resetForTesting at static start-up with TD_RESET_HOOK; the tests' shared main runs them all after each
// test. The program never runs them. Registering and running are for the main thread (and static start-up).
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace ns {

/// Adds `hook` under `name` (for messages). Returns true, so that a file can register at static start-up.
bool registerResetHook(const char* name, std::function<void()> hook);
/// Runs every registered hook, the last registered first. A hook that throws is reported by name and
/// the rest still run. Returns the names of the hooks that threw, with their messages.
std::vector<std::string> runResetHooks();
/// The names of the registered hooks, in registration order.
std::vector<std::string> resetHookNames();

}  // namespace ns

#define TD_RESET_HOOK_CAT2(a, b) a##b
#define TD_RESET_HOOK_CAT(a, b) TD_RESET_HOOK_CAT2(a, b)
/// At namespace scope in a .cpp: TD_RESET_HOOK("ns::UserDefaults", &ns::UserDefaults::resetForTesting);
#define TD_RESET_HOOK(name, fn) \
    [[maybe_unused]] static const bool TD_RESET_HOOK_CAT(tdResetHook_, __LINE__) = ::ns::registerResetHook(name, fn)
