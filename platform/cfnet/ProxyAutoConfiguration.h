// Proxy auto-configuration: runs a PAC script's FindProxyForURL for an address, with the usual
// helper functions, inside a script context with a wall-clock budget (the name-resolving helpers
// block, so their time counts too), and turns its answer ("DIRECT", "PROXY h:p", "SOCKS h:p", lists
// joined by ";") into proxy entries with the keys of ProxySettings.h. Any thread; one call at a time
// per thread.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "platform/ns/Array.h"
#include "platform/ns/Error.h"
#include "platform/ns/URL.h"

namespace cfnet {

/// Wall-clock seconds a script may take for one address.
inline constexpr double kPACScriptBudgetSeconds = 2.0;
/// Scripts longer than this are refused unread.
inline constexpr std::size_t kPACScriptMaxLength = 1u << 20;

inline constexpr long kPACErrorScript = -1;  // threw, ran past its budget or could not be compiled
inline constexpr long kPACErrorAnswer = -2;  // answered nothing usable
inline constexpr const char* kPACErrorDomain = "cfnet.PAC";

/// The proxies the script names for `url`, in its order; nil with an error when the script fails.
ns::Ref<ns::Array> copyProxiesForAutoConfigurationScript(const std::string& script, const ns::Ref<ns::URL>& url,
                                                         ns::Ref<ns::Error>* error,
                                                         double budgetSeconds = kPACScriptBudgetSeconds);

/// Parses a FindProxyForURL answer; nil when no entry of it is usable.
ns::Ref<ns::Array> proxiesFromPACAnswer(const std::string& answer);

/// Shell-style matching of `*` and `?` (linear in practice, no backtracking blow-up).
bool shellExpressionMatches(const std::string& text, const std::string& pattern);

/// Name resolution of dnsResolve/isResolvable/isInNet (an IPv4 address or nullopt); tests replace
/// it, nullptr restores the system's resolver.
using PACResolver = std::function<std::optional<std::string>(const std::string& host)>;
void setPACResolverForTesting(PACResolver resolver);

}  // namespace cfnet
