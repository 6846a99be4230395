#include "platform/ns/ResetHooks.h"

#include <exception>
#include <utility>

namespace ns {

namespace {

struct Hook {
    const char* name;
    std::function<void()> fn;
};

// Made on first use: registrations run during static start-up, in any order of files.
std::vector<Hook>& hooks() {
    static auto* list = new std::vector<Hook>;
    return *list;
}

}  // namespace

bool registerResetHook(const char* name, std::function<void()> hook) {
    hooks().push_back(Hook{name, std::move(hook)});
    return true;
}

std::vector<std::string> runResetHooks() {
    std::vector<std::string> failed;
    // The last registered first: a hook that calls another's owner still finds it as it was.
    for (auto it = hooks().rbegin(); it != hooks().rend(); ++it) {
        try {
            it->fn();
        } catch (const std::exception& e) {
            failed.push_back(std::string(it->name) + ": " + e.what());
        } catch (...) {
            failed.push_back(std::string(it->name) + ": an exception");
        }
    }
    return failed;
}

std::vector<std::string> resetHookNames() {
    std::vector<std::string> names;
    for (const auto& h : hooks()) names.emplace_back(h.name);
    return names;
}

}  // namespace ns
