/*
 * Routes each platform request to an installed hook or, when that hook is unset, to the platform
 * itself. The hook set is replaced whole under a lock and not edited in place, so a caller works
 * on one consistent snapshot even while another set is being installed. Hooks run after the lock
 * is released and may therefore call these functions themselves.
 */
#include "engine/platform/PlatformHooks.h"

#include <cstdarg>
#include <cstdio>
#include <memory>
#include <mutex>

#include "platform/dispatch/Dispatch.h"
#include "platform/ns/AppHome.h"
#include "platform/ns/Bundle.h"
#include "platform/ns/NotificationCenter.h"
#include "platform/ns/ResetHooks.h"
#include "platform/ui/system/Screen.h"

namespace zazengine {

namespace {
// Never destroyed: an engine's timer thread may still ask for the hooks while the process exits.
struct HookSlot {
    std::mutex mutex;
    std::shared_ptr<const PlatformHooks> hooks = std::make_shared<PlatformHooks>();
};
// Built on first use, which the language makes thread-safe, so it also works when called from
// another file's static initialiser.
HookSlot& slot() {
    static auto* s = new HookSlot;
    return *s;
}

std::shared_ptr<const PlatformHooks> hooks() {
    std::lock_guard<std::mutex> lock(slot().mutex);
    return slot().hooks;
}
}  // namespace

std::shared_ptr<const PlatformHooks> VPlatformHooks() { return hooks(); }

void VSetPlatformHooks(PlatformHooks h) {
    auto next = std::make_shared<const PlatformHooks>(std::move(h));
    std::lock_guard<std::mutex> lock(slot().mutex);
    slot().hooks = std::move(next);
}

void VPostNotification(const std::string& name, const ns::Ref<ns::Dictionary>& userInfo) {
    // This reference keeps the hook's function alive during the call, even if VSetPlatformHooks
    // swaps the set meanwhile.
    auto h = hooks();
    if (h->postNotification)
        h->postNotification(name, userInfo);
    else
        ns::NotificationCenter::defaultCenter()->postNotification(name, nullptr, userInfo);
}

void VPerformOnMainThread(std::function<void()> fn) {
    auto h = hooks();
    if (!fn) return;
    if (h->performOnMainThread)
        h->performOnMainThread(std::move(fn));
    else
        dispatch::async(dispatch::mainQueue(), std::move(fn));
}

std::string VDocumentsFolder() {
    auto h = hooks();
    return h->documentsPath ? h->documentsPath() : ns::documentsDirectory();
}

std::string VCachesFolder() {
    auto h = hooks();
    return h->cachesPath ? h->cachesPath() : ns::cachesDirectory();
}

std::string VTempFolder() {
    auto h = hooks();
    return h->tempPath ? h->tempPath() : ns::temporaryDirectory();
}

std::string VBundleIdentifier() {
    auto h = hooks();
    if (h->bundleIdentifier) return h->bundleIdentifier();
    auto bundle = ns::Bundle::mainBundle();
    return bundle ? bundle->bundleIdentifier() : std::string();
}

void VScreenInfo(int& widthPixels, int& heightPixels, double& scale) {
    auto h = hooks();
    // The hook must fill all three outputs itself; nothing is defaulted here.
    if (h->screenInfo) {
        h->screenInfo(widthPixels, heightPixels, scale);
        return;
    }
    auto screen = ui::Screen::mainScreen();
    ui::ScreenRect pixels = screen->nativeBounds();
    widthPixels = int(pixels.size.width);
    heightPixels = int(pixels.size.height);
    scale = screen->scale();
}

void VLog(const char* format, ...) {
    char line[512];
    va_list args;
    va_start(args, format);
    // Longer text is cut to 511 characters plus the terminator.
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    std::fprintf(stderr, "[engine] %s\n", line);
}

}  // namespace zazengine

// An empty set sends every helper back to the platform's own answer.
TD_RESET_HOOK("zazengine platform hooks", [] { zazengine::VSetPlatformHooks({}); });
