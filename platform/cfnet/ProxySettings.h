// Proxy settings: the keys of a proxy description, the system's proxy settings (none unless a test or
// the program sets them) and the lookup of the proxies to try for a URL. With no proxy configured the
// lookup answers one entry of type "none" (go direct); only a missing list means failure.
#pragma once

#include "platform/ns/Array.h"
#include "platform/ns/Dictionary.h"
#include "platform/ns/URL.h"

namespace cfnet {

inline constexpr const char* kProxyTypeKey = "kCFProxyTypeKey";
inline constexpr const char* kProxyHostNameKey = "kCFProxyHostNameKey";
inline constexpr const char* kProxyPortNumberKey = "kCFProxyPortNumberKey";
inline constexpr const char* kProxyAutoConfigurationURLKey = "kCFProxyAutoConfigurationURLKey";
inline constexpr const char* kProxyTypeNone = "kCFProxyTypeNone";
inline constexpr const char* kProxyTypeHTTP = "kCFProxyTypeHTTP";
inline constexpr const char* kProxyTypeHTTPS = "kCFProxyTypeHTTPS";
inline constexpr const char* kProxyTypeSOCKS = "kCFProxyTypeSOCKS";
inline constexpr const char* kProxyTypeAutoConfigurationURL = "kCFProxyTypeAutoConfigurationURL";

// Keys of the system settings dictionary.
inline constexpr const char* kHTTPEnable = "HTTPEnable";
inline constexpr const char* kHTTPProxy = "HTTPProxy";
inline constexpr const char* kHTTPPort = "HTTPPort";
inline constexpr const char* kHTTPSEnable = "HTTPSEnable";
inline constexpr const char* kHTTPSProxy = "HTTPSProxy";
inline constexpr const char* kHTTPSPort = "HTTPSPort";
inline constexpr const char* kProxyAutoConfigEnable = "ProxyAutoConfigEnable";
inline constexpr const char* kProxyAutoConfigURLString = "ProxyAutoConfigURLString";

/// The system's proxy settings: an empty dictionary unless set (never the process environment, so
/// that a developer's proxy variables cannot leak into tests).
ns::Ref<ns::Dictionary> copySystemProxySettings();
/// Tests and the program's configuration; nil makes copySystemProxySettings answer nil.
void setSystemProxySettings(ns::Ref<ns::Dictionary> settings);

/// The proxies to try for `url`, in order; nil when `settings` is nil.
ns::Ref<ns::Array> copyProxiesForURL(const ns::Ref<ns::URL>& url, const ns::Ref<ns::Dictionary>& settings);

}  // namespace cfnet
