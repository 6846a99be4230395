#include "core/MySingleton.h"

#include <memory>
#include <vector>

#include "platform/ns/ResetHooks.h"

namespace {

std::mutex gMutex;
std::unique_ptr<MySingleton> gInstance;
// Reset instances stay alive: a caller may still hold the reference it was given.
std::vector<std::unique_ptr<MySingleton>> gRetired;

}  // namespace

MySingleton& MySingleton::getInstance() {
    std::lock_guard lock(gMutex);
    if (!gInstance) gInstance = std::make_unique<MySingleton>();
    return *gInstance;
}

void MySingleton::resetForTesting() {
    std::lock_guard lock(gMutex);
    if (gInstance) gRetired.push_back(std::move(gInstance));
}

TD_RESET_HOOK("MySingleton", &MySingleton::resetForTesting);
