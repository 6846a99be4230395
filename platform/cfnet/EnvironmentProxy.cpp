/*
 * Turns proxy environment variables into a settings dictionary. The exemption list is consulted
 * first, and a match ends the work with an empty dictionary; otherwise the HTTP and HTTPS
 * variables are parsed in turn, and each adds its enable, host and port keys together or nothing.
 * Variables are fetched through a reader function, so the same path serves the live environment
 * and a snapshot. A snapshot stores its values by position in kVariableNames, which both the code
 * that fills it and its reader depend on.
 */
#include "platform/cfnet/EnvironmentProxy.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <string_view>

#include "platform/cfnet/ProxySettings.h"
#include "platform/ns/Number.h"
#include "platform/ns/String.h"

namespace cfnet {

namespace {

// The lambda takes unsigned char because std::tolower is undefined for negative values.
std::string lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
    return s;
}

// An empty variable counts as unset, so an empty http_proxy lets HTTP_PROXY apply.
std::optional<std::string> processVariable(const std::string& name) {
    const char* v = std::getenv(name.c_str());
    if (!v || !*v) return std::nullopt;
    return std::string(v);
}

// The names EnvironmentProxyVariables holds, in its order.
constexpr std::array<std::string_view, 6> kVariableNames = {"no_proxy",   "NO_PROXY",    "http_proxy",
                                                            "HTTP_PROXY", "https_proxy", "HTTPS_PROXY"};

// "http://user@host:port/" or "host:port" -> host and port (default 1080 for socks, else 80).
bool parseProxy(const std::string& text, std::string* host, int* port, bool* socks) {
    std::string rest = text;
    *socks = false;
    auto scheme = rest.find("://");
    if (scheme != std::string::npos) {
        std::string s = lower(rest.substr(0, scheme));
        // A prefix test, so socks4, socks5 and socks5h all count.
        if (s.rfind("socks", 0) == 0)
            *socks = true;
        else if (s != "http" && s != "https")
            return false;
        rest = rest.substr(scheme + 3);
    }
    // The path goes before the user part is sought, so an '@' in the path is not mistaken for its
    // end: "user@host:8080/x" becomes "user@host:8080", then "host:8080".
    rest = rest.substr(0, rest.find('/'));
    // The last '@' counts, so a password that contains one is still dropped whole.
    auto at = rest.rfind('@');
    if (at != std::string::npos) rest = rest.substr(at + 1);
    *port = *socks ? 1080 : 80;
    auto colon = rest.rfind(':');
    if (colon != std::string::npos && rest.find(']') == std::string::npos) {
        std::string digits = rest.substr(colon + 1);
        // Five digits at most keep std::stoi from overflowing; 99999 gets through here and is
        // refused by the range check below.
        if (digits.empty() || digits.size() > 5 || digits.find_first_not_of("0123456789") != std::string::npos)
            return false;
        *port = std::stoi(digits);
        if (*port < 1 || *port > 65535) return false;
        rest = rest.substr(0, colon);
    }
    *host = rest;
    return !rest.empty();
}

bool exempt(const std::string& host, const std::string& list) {
    std::string h = lower(host);
    std::size_t at = 0;
    // "<=" lets an empty list or a trailing comma yield one last empty item, which is skipped.
    while (at <= list.size()) {
        auto comma = list.find(',', at);
        std::string item = lower(list.substr(at, comma == std::string::npos ? std::string::npos : comma - at));
        // For an item of blanks alone this erases everything, and the next line then works on an
        // empty string without harm.
        item.erase(0, item.find_first_not_of(" \t"));
        item.erase(item.find_last_not_of(" \t") + 1);
        if (item == "*") return true;
        if (!item.empty()) {
            if (item[0] == '.') item.erase(0, 1);
            if (h == item || (h.size() > item.size() && h.compare(h.size() - item.size(), item.size(), item) == 0 &&
                              h[h.size() - item.size() - 1] == '.'))
                return true;
        }
        if (comma == std::string::npos) break;
        at = comma + 1;
    }
    return false;
}

}  // namespace

ns::Ref<ns::Dictionary> copyEnvironmentProxySettings(const ns::Ref<ns::URL>& url, const EnvironmentReader& reader) {
    EnvironmentReader read = reader ? reader : EnvironmentReader(processVariable);
    // The lower-case name wins; the upper-case one is read only when the first is unset.
    auto first = [&](const char* a, const char* b) {
        auto v = read(a);
        return v ? v : read(b);
    };
    auto settings = ns::MutableDictionary::dictionary();
    // A nil URL or one without a host is matched as an empty host, which "*" still exempts.
    if (auto no = first("no_proxy", "NO_PROXY"); no && exempt(url && url->host() ? *url->host() : "", *no))
        return settings;
    struct Kind {
        const char *lowerName, *upperName, *enable, *proxy, *port;
    };
    // Both kinds are filled in whatever the URL's scheme; only its host has been looked at.
    for (const Kind& k : {Kind{"http_proxy", "HTTP_PROXY", kHTTPEnable, kHTTPProxy, kHTTPPort},
                          Kind{"https_proxy", "HTTPS_PROXY", kHTTPSEnable, kHTTPSProxy, kHTTPSPort}}) {
        auto value = first(k.lowerName, k.upperName);
        std::string h;
        int p = 0;
        bool socks = false;
        // A SOCKS proxy is not an HTTP proxy: it is not offered through these keys.
        if (!value || !parseProxy(*value, &h, &p, &socks) || socks) continue;
        settings->setObject(ns::num(1), ns::str(k.enable));
        settings->setObject(ns::str(h), ns::str(k.proxy));
        settings->setObject(ns::num(p), ns::str(k.port));
    }
    return settings;
}

EnvironmentProxyVariables readEnvironmentProxyVariables() {
    EnvironmentProxyVariables out;
    // Kept apart from the values because an empty first entry leaves its value unset yet must
    // still shut out a later duplicate.
    std::array<bool, kVariableNames.size()> seen{};
    for (char** entry = environ; entry && *entry; ++entry) {
        char first = **entry;
        if (first != 'n' && first != 'N' && first != 'h' && first != 'H') continue;  // no name of ours
        std::string_view text(*entry);
        auto eq = text.find('=');
        if (eq == std::string_view::npos) continue;
        std::string_view name = text.substr(0, eq);
        for (std::size_t i = 0; i < kVariableNames.size(); ++i) {
            if (seen[i] || name != kVariableNames[i]) continue;
            seen[i] = true;  // the first entry of a name counts, as for getenv
            if (eq + 1 < text.size()) out.values[i] = std::string(text.substr(eq + 1));
        }
    }
    return out;
}

EnvironmentReader EnvironmentProxyVariables::reader() const {
    // Captures a copy of the values, so the reader stays usable after the snapshot is gone.
    return [values = values](const std::string& name) -> std::optional<std::string> {
        for (std::size_t i = 0; i < kVariableNames.size(); ++i) {
            if (name == kVariableNames[i]) return values[i];
        }
        return std::nullopt;
    };
}

}  // namespace cfnet
