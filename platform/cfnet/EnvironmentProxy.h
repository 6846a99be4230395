// Proxy settings from the environment variables this platform's programs read (http_proxy,
// https_proxy, no_proxy and their upper-case forms), as a settings dictionary for
// copyProxiesForURL. The request engine falls back to them when no proxy settings are configured.
#pragma once

#include <array>
#include <functional>
#include <optional>
#include <string>

#include "platform/ns/Dictionary.h"
#include "platform/ns/URL.h"

namespace cfnet {

using EnvironmentReader = std::function<std::optional<std::string>(const std::string& name)>;

/// The settings that apply to `url`: empty when no variable names a proxy or no_proxy exempts its
/// host. `read` defaults to the process environment.
ns::Ref<ns::Dictionary> copyEnvironmentProxySettings(const ns::Ref<ns::URL>& url,
                                                     const EnvironmentReader& read = nullptr);

/// The variables those settings are made from, read in one pass over the environment (an empty one
/// counts as unset). Equal snapshots give equal settings for one URL, so a caller may keep what it
/// made from one until a variable changes.
struct EnvironmentProxyVariables {
    std::array<std::optional<std::string>, 6> values;
    bool operator==(const EnvironmentProxyVariables&) const = default;
    /// Answers from the snapshot, for copyEnvironmentProxySettings.
    EnvironmentReader reader() const;
};
EnvironmentProxyVariables readEnvironmentProxyVariables();

}  // namespace cfnet
