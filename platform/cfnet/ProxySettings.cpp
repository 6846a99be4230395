/*
 * Holds one process-wide settings dictionary behind a mutex and derives from a settings dictionary
 * the proxy entry for a URL. The derivation reads only the dictionary it is given, so callers
 * fetch the shared one first or pass their own. An auto-configuration entry merely carries the
 * script's address; nothing here loads or runs the script.
 */
#include "platform/cfnet/ProxySettings.h"

#include <algorithm>
#include <cctype>
#include <mutex>

#include "platform/ns/Number.h"
#include "platform/ns/String.h"

namespace cfnet {

namespace {

std::mutex& settingsMutex() {
    static auto* m = new std::mutex;  // never destroyed: the network thread reads the settings until the end
    return *m;
}
// Starts as an empty dictionary, not null, and is accessed with settingsMutex() held.
ns::Ref<ns::Dictionary>& settingsStore() {
    static auto* s = new ns::Ref<ns::Dictionary>(ns::Dictionary::dictionary());
    return *s;
}

// A missing key or a value that is not a Number counts as off.
bool enabled(const ns::Ref<ns::Dictionary>& d, const char* key) {
    auto* n = ns::as<ns::Number>(d->objectForStringKey(key));
    return n && n->intValue() != 0;
}

ns::Ref<ns::Dictionary> proxyEntry(const char* type, const ns::Id& host, const ns::Id& port) {
    auto e = ns::MutableDictionary::dictionary();
    e->setObject(ns::str(type), ns::str(kProxyTypeKey));
    if (host) e->setObject(host, ns::str(kProxyHostNameKey));
    if (port) e->setObject(port, ns::str(kProxyPortNumberKey));
    return e;
}

}  // namespace

ns::Ref<ns::Dictionary> copySystemProxySettings() {
    std::lock_guard<std::mutex> g(settingsMutex());
    // The lock covers copying the reference; the dictionary itself is shared, not cloned.
    return settingsStore();
}

void setSystemProxySettings(ns::Ref<ns::Dictionary> settings) {
    std::lock_guard<std::mutex> g(settingsMutex());
    settingsStore() = std::move(settings);
}

ns::Ref<ns::Array> copyProxiesForURL(const ns::Ref<ns::URL>& url, const ns::Ref<ns::Dictionary>& settings) {
    if (!settings) return nullptr;
    auto list = ns::MutableArray::array();
    std::string scheme = url && url->scheme() ? *url->scheme() : "";
    std::transform(scheme.begin(), scheme.end(), scheme.begin(), [](unsigned char c) { return std::tolower(c); });
    // Auto-configuration wins over fixed proxies whatever the scheme. Switched on without an
    // address, it falls through to them.
    if (enabled(settings, kProxyAutoConfigEnable) && settings->objectForStringKey(kProxyAutoConfigURLString)) {
        auto e = ns::MutableDictionary::dictionary();
        e->setObject(ns::str(kProxyTypeAutoConfigurationURL), ns::str(kProxyTypeKey));
        e->setObject(settings->objectForStringKey(kProxyAutoConfigURLString), ns::str(kProxyAutoConfigurationURLKey));
        list->addObject(e);
    } else if (scheme == "https" && enabled(settings, kHTTPSEnable)) {
        list->addObject(proxyEntry(kProxyTypeHTTPS, settings->objectForStringKey(kHTTPSProxy),
                                   settings->objectForStringKey(kHTTPSPort)));
    } else if (scheme == "http" && enabled(settings, kHTTPEnable)) {
        list->addObject(proxyEntry(kProxyTypeHTTP, settings->objectForStringKey(kHTTPProxy),
                                   settings->objectForStringKey(kHTTPPort)));
    }
    // Reached, for example, by an https address when only HTTPEnable is set.
    if (list->count() == 0) list->addObject(proxyEntry(kProxyTypeNone, nullptr, nullptr));
    return list;
}

}  // namespace cfnet
