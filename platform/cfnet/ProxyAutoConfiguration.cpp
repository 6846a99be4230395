/*
 * Evaluates a proxy auto-configuration script for one URL and turns its textual answer into an
 * array of proxy dictionaries. Each call of copyProxiesForAutoConfigurationScript builds its own
 * script engine, registers the native functions, loads the helpers, loads the script and then
 * calls FindProxyForURL, whose answer goes through proxiesFromPACAnswer. A failed step stops that
 * chain with a logged error and a null result. The only state shared between calls is the
 * replaceable resolver, which is guarded by a mutex.
 */
#include "platform/cfnet/ProxyAutoConfiguration.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <cctype>
#include <mutex>

#include "platform/cfnet/ProxySettings.h"
#include "platform/js/Script.h"
#include "platform/ns/Log.h"
#include "platform/ns/Number.h"
#include "platform/ns/String.h"

namespace cfnet {

namespace {

// The standard helpers, in the script language; name resolution, the local address and shell
// matching are native (__resolve, __myIp, __shExp).
constexpr const char* kHelpers = R"JS(
var __days = ['SUN','MON','TUE','WED','THU','FRI','SAT'];
var __months = ['JAN','FEB','MAR','APR','MAY','JUN','JUL','AUG','SEP','OCT','NOV','DEC'];
function isPlainHostName(host) { return String(host).indexOf('.') < 0; }
function dnsDomainIs(host, domain) {
  host = String(host).toLowerCase(); domain = String(domain).toLowerCase();
  return host.length >= domain.length && host.substring(host.length - domain.length) === domain;
}
function localHostOrDomainIs(host, hostdom) {
  host = String(host).toLowerCase(); hostdom = String(hostdom).toLowerCase();
  if (host === hostdom) return true;
  return host.indexOf('.') < 0 && hostdom.indexOf(host + '.') === 0;
}
function dnsResolve(host) { return __resolve(String(host)); }
function isResolvable(host) { return __resolve(String(host)) !== null; }
function myIpAddress() { return __myIp(); }
function dnsDomainLevels(host) { return String(host).split('.').length - 1; }
function shExpMatch(str, shexp) { return __shExp(String(str), String(shexp)) === '1'; }
function __ipToInt(ip) {
  var m = /^(\d{1,3})\.(\d{1,3})\.(\d{1,3})\.(\d{1,3})$/.exec(ip);
  if (!m) return null;
  var n = 0;
  for (var i = 1; i <= 4; i++) { var p = +m[i]; if (p > 255) return null; n = n * 256 + p; }
  return n;
}
function isInNet(host, pattern, mask) {
  var ip = __ipToInt(String(host));
  if (ip === null) { var r = __resolve(String(host)); if (r === null) return false; ip = __ipToInt(r); }
  var p = __ipToInt(String(pattern)), m = __ipToInt(String(mask));
  if (ip === null || p === null || m === null) return false;
  return ((ip & m) >>> 0) === ((p & m) >>> 0);
}
function __split(args) {
  var gmt = args.length > 0 && String(args[args.length - 1]).toUpperCase() === 'GMT';
  return { gmt: gmt, args: Array.prototype.slice.call(args, 0, gmt ? args.length - 1 : args.length), d: new Date() };
}
function __inRange(v, lo, hi) { return lo <= hi ? (v >= lo && v <= hi) : (v >= lo || v <= hi); }
function weekdayRange() {
  var s = __split(arguments), a = s.args;
  var today = s.gmt ? s.d.getUTCDay() : s.d.getDay();
  var w1 = __days.indexOf(String(a[0]).toUpperCase());
  var w2 = a.length > 1 ? __days.indexOf(String(a[1]).toUpperCase()) : w1;
  if (w1 < 0 || w2 < 0) return false;
  return __inRange(today, w1, w2);
}
function timeRange() {
  var s = __split(arguments), a = s.args.map(Number), d = s.d;
  var h = s.gmt ? d.getUTCHours() : d.getHours();
  var now = h * 3600 + (s.gmt ? d.getUTCMinutes() : d.getMinutes()) * 60 + (s.gmt ? d.getUTCSeconds() : d.getSeconds());
  if (a.length === 1) return h === a[0];
  if (a.length === 2) return __inRange(now, a[0] * 3600, a[1] * 3600 - 1);
  if (a.length === 4) return __inRange(now, a[0] * 3600 + a[1] * 60, a[2] * 3600 + a[3] * 60);
  if (a.length === 6) return __inRange(now, a[0] * 3600 + a[1] * 60 + a[2], a[3] * 3600 + a[4] * 60 + a[5]);
  return false;
}
function dateRange() {
  var s = __split(arguments), a = s.args, d = s.d;
  var cur = { y: s.gmt ? d.getUTCFullYear() : d.getFullYear(), m: s.gmt ? d.getUTCMonth() : d.getMonth(),
              d: s.gmt ? d.getUTCDate() : d.getDate() };
  function parse(list) {
    var r = {};
    for (var i = 0; i < list.length; i++) {
      var mi = __months.indexOf(String(list[i]).toUpperCase());
      if (mi >= 0) { r.m = mi; continue; }
      var n = Number(list[i]);
      if (isNaN(n)) return null;
      if (n > 31) r.y = n; else r.d = n;
    }
    return r;
  }
  var lo, hi;
  if (a.length === 1) { lo = hi = parse(a); }
  else if (a.length > 0 && a.length % 2 === 0) { lo = parse(a.slice(0, a.length / 2)); hi = parse(a.slice(a.length / 2)); }
  else return false;
  if (!lo || !hi) return false;
  function value(r) {
    return (lo.y !== undefined ? r.y : 0) * 10000 + (lo.m !== undefined ? r.m : 0) * 100 + (lo.d !== undefined ? r.d : 0);
  }
  return __inRange(value(cur), value(lo), value(hi));
}
)JS";

// A function-local static is built on first use, so the mutex is ready even for a caller that runs
// during static initialisation.
std::mutex& resolverMutex() {
    static std::mutex m;
    return m;
}
// Touch this only with resolverMutex() held. An empty function stands for the system's resolver.
PACResolver& resolverHook() {
    static PACResolver r;
    return r;
}

std::optional<std::string> systemResolve(const std::string& host) {
    in_addr literal{};
    if (inet_pton(AF_INET, host.c_str(), &literal) == 1) return host;
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* res = nullptr;
    if (getaddrinfo(host.c_str(), nullptr, &hints, &res) != 0 || !res) return std::nullopt;
    char text[INET_ADDRSTRLEN] = {};
    auto* sin = reinterpret_cast<sockaddr_in*>(res->ai_addr);
    inet_ntop(AF_INET, &sin->sin_addr, text, sizeof text);
    // `sin` points into this list, so the list is freed only after inet_ntop has written the
    // address out as text.
    freeaddrinfo(res);
    return std::string(text);
}

std::optional<std::string> resolve(const std::string& host) {
    PACResolver hook;
    {
        // The hook is copied under the lock and called after its release: a lookup can block for
        // long, and a hook that itself called setPACResolverForTesting would otherwise deadlock.
        std::lock_guard<std::mutex> g(resolverMutex());
        hook = resolverHook();
    }
    return hook ? hook(host) : systemResolve(host);
}

// Picks the first IPv4 address outside the loopback range, in the order getifaddrs lists them.
// Loopback is the answer when there is none or the listing fails.
std::string myIpAddress() {
    ifaddrs* list = nullptr;
    std::string found = "127.0.0.1";
    if (getifaddrs(&list) != 0) return found;
    for (ifaddrs* i = list; i; i = i->ifa_next) {
        // An interface without an address has a null ifa_addr, so that test must come before the
        // family is read.
        if (!i->ifa_addr || i->ifa_addr->sa_family != AF_INET) continue;
        char text[INET_ADDRSTRLEN] = {};
        inet_ntop(AF_INET, &reinterpret_cast<sockaddr_in*>(i->ifa_addr)->sin_addr, text, sizeof text);
        // The prefix test drops the whole 127.x.x.x range, not just 127.0.0.1.
        if (std::string(text).rfind("127.", 0) == 0) continue;
        found = text;
        break;
    }
    freeifaddrs(list);
    return found;
}

std::string trim(const std::string& s) {
    auto b = s.find_first_not_of(" \t\r\n");
    // Without this exit, text made up of blanks alone would reach substr with npos, which throws.
    if (b == std::string::npos) return {};
    auto e = s.find_last_not_of(" \t\r\n");
    return s.substr(b, e - b + 1);
}

// With an empty host the port is left out as well, so a "none" entry carries its type and nothing
// else.
ns::Ref<ns::Dictionary> entry(const char* type, const std::string& host = {}, int port = 0) {
    auto e = ns::MutableDictionary::dictionary();
    e->setObject(ns::str(type), ns::str(kProxyTypeKey));
    if (!host.empty()) {
        e->setObject(ns::str(host), ns::str(kProxyHostNameKey));
        e->setObject(ns::num(port), ns::str(kProxyPortNumberKey));
    }
    return e;
}

// "host:port" with a port of 1...65535; false for anything else.
bool splitHostPort(const std::string& text, std::string* host, int* port) {
    // Splitting at the last colon keeps a bracketed address whole: "[::1]:8080" gives host "[::1]"
    // and port 8080.
    auto colon = text.rfind(':');
    if (colon == std::string::npos || colon == 0 || colon + 1 >= text.size()) return false;
    std::string digits = text.substr(colon + 1);
    // Allowing five digits at most keeps std::stoi from overflowing, and the digit test refuses
    // signs and blanks that stoi would accept. "99999" passes here and fails the range check
    // below.
    if (digits.size() > 5 || digits.find_first_not_of("0123456789") != std::string::npos) return false;
    int p = std::stoi(digits);
    if (p < 1 || p > 65535) return false;
    *host = text.substr(0, colon);
    if (host->find_first_of(" \t/;") != std::string::npos) return false;
    *port = p;
    return true;
}

ns::Ref<ns::Error> pacError(long code, const std::string& text) {
    return ns::Error::withDescription(kPACErrorDomain, code, text);
}

}  // namespace

// A lookup already under way keeps the copy of the resolver it took; the new one applies from the
// next lookup on.
void setPACResolverForTesting(PACResolver resolver) {
    std::lock_guard<std::mutex> g(resolverMutex());
    resolverHook() = std::move(resolver);
}

// The whole text must match, byte by byte and with case. For text "abcbd" and pattern "a*bd", the
// star first takes nothing and "b" matches, but "c" is not "d"; the star then grows to "b" and to
// "bc", after which "bd" matches the rest.
bool shellExpressionMatches(const std::string& text, const std::string& pattern) {
    // Greedy matching that returns to the last star only: O(n * m) at worst.
    std::size_t t = 0, p = 0, star = std::string::npos, mark = 0;
    while (t < text.size()) {
        if (p < pattern.size() && (pattern[p] == '?' || pattern[p] == text[t])) {
            ++t, ++p;
        } else if (p < pattern.size() && pattern[p] == '*') {
            // `star` remembers the place to come back to and `mark` the text position up to which
            // the star has taken characters, at first none.
            star = p++;
            mark = t;
        } else if (star != std::string::npos) {
            // On a mismatch the last star takes one more character and the pattern after it starts
            // again. `mark` only grows, which is why the loop ends.
            p = star + 1;
            t = ++mark;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*') ++p;
    // Stars left over match nothing at all; any other pattern character left over needs text that
    // is used up.
    return p == pattern.size();
}

// Keeps the order of the answer: "PROXY a:80; BAD; DIRECT" gives an HTTP entry for host "a" and
// port 80, then a "none" entry.
ns::Ref<ns::Array> proxiesFromPACAnswer(const std::string& answer) {
    auto list = ns::MutableArray::array();
    std::size_t start = 0;
    // `start` equal to the size is still a valid, empty last part, as after "DIRECT;". The step
    // below sets size + 1 to end the loop.
    while (start <= answer.size()) {
        auto end = answer.find(';', start);
        std::string part = trim(answer.substr(start, end == std::string::npos ? std::string::npos : end - start));
        start = end == std::string::npos ? answer.size() + 1 : end + 1;
        if (part.empty()) continue;
        auto space = part.find_first_of(" \t");
        std::string kind = part.substr(0, space);
        // Keywords match in either case. The unsigned char parameter matters because toupper is
        // undefined for negative values, which bytes above 0x7F can be as plain char.
        std::transform(kind.begin(), kind.end(), kind.begin(), [](unsigned char c) { return std::toupper(c); });
        std::string rest = space == std::string::npos ? "" : trim(part.substr(space));
        std::string host;
        int port = 0;
        // DIRECT takes no argument; "DIRECT x" is skipped like an unknown keyword.
        if (kind == "DIRECT" && rest.empty()) {
            list->addObject(entry(kProxyTypeNone));
        } else if ((kind == "PROXY" || kind == "HTTP") && splitHostPort(rest, &host, &port)) {
            list->addObject(entry(kProxyTypeHTTP, host, port));
        } else if (kind == "HTTPS" && splitHostPort(rest, &host, &port)) {
            list->addObject(entry(kProxyTypeHTTPS, host, port));
        } else if ((kind == "SOCKS" || kind == "SOCKS5") && splitHostPort(rest, &host, &port)) {
            list->addObject(entry(kProxyTypeSOCKS, host, port));
        }
        // Anything else is skipped: a later usable entry still counts.
    }
    // Null instead of an empty array lets the caller report an unusable answer as an error.
    if (list->count() == 0) return nullptr;
    return list;
}

// `error` may be null and is written only on failure. The engine is local, so script variables do
// not survive from one address to the next.
ns::Ref<ns::Array> copyProxiesForAutoConfigurationScript(const std::string& script, const ns::Ref<ns::URL>& url,
                                                         ns::Ref<ns::Error>* error, double budgetSeconds) {
    auto fail = [&](long code, const std::string& text) -> ns::Ref<ns::Array> {
        ns::log("Proxy auto-configuration script ignored, going direct: " + text);
        if (error) *error = pacError(code, text);
        return nullptr;
    };
    if (!url) return fail(kPACErrorAnswer, "no address");
    // Checked before the engine is created, so an oversized script is never parsed.
    if (script.size() > kPACScriptMaxLength) return fail(kPACErrorScript, "script too long");
    js::Script engine(budgetSeconds);
    if (!engine.isUsable()) return fail(kPACErrorScript, "no script engine");
    // The raw pointer stays valid because `engine` outlives the evaluations and the call below.
    js::Script* self = &engine;
    engine.defineFunction("__resolve", [self](const std::vector<std::string>& a) -> std::optional<std::string> {
        // A blocking lookup started past the budget would only make the overrun longer.
        if (self->pastBudget()) throw std::runtime_error("budget");
        return a.empty() ? std::nullopt : resolve(a[0]);
    });
    engine.defineFunction("__myIp",
                          [](const std::vector<std::string>&) -> std::optional<std::string> { return myIpAddress(); });
    // Answers as text, which shExpMatch compares with '1'; used directly as a condition, "0" would
    // be true in the script language.
    engine.defineFunction("__shExp", [](const std::vector<std::string>& a) -> std::optional<std::string> {
        return a.size() >= 2 && shellExpressionMatches(a[0], a[1]) ? "1" : "0";
    });
    // The helpers go in before the script, whose top-level code may already call them.
    auto helpers = engine.evaluate(kHelpers);
    if (!helpers.ok) return fail(kPACErrorScript, helpers.value);
    auto loaded = engine.evaluate(script);
    if (!loaded.ok) return fail(kPACErrorScript, loaded.value);
    auto answer = engine.call("FindProxyForURL", {url->absoluteString(), url->host().value_or("")});
    if (!answer.ok) return fail(kPACErrorScript, answer.value);
    // An empty string passes this test and fails below instead, because it parses to no entry;
    // both cases give kPACErrorAnswer.
    if (answer.isNullOrUndefined) return fail(kPACErrorAnswer, "no answer");
    auto list = proxiesFromPACAnswer(answer.value);
    // The cut at 200 bytes keeps a huge answer from flooding the log and the error text.
    if (!list) return fail(kPACErrorAnswer, "unusable answer '" + answer.value.substr(0, 200) + "'");
    return list;
}

}  // namespace cfnet
