/*
 * Turns Set-Cookie text into cookie objects and decides whether a cookie goes with a request URL.
 * A joined header field is first split into one line per cookie; each line is then parsed against
 * the host of the URL that answered, and a line that fails yields null and is dropped. The same
 * domain test serves parsing and matching, so a cookie is accepted and sent back by one rule. That
 * test is case-sensitive and relies on lower-case input: make lowers the domain, and the callers
 * lower the host.
 */
#include "platform/ns/HTTPCookie.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>

#include "platform/ns/DateFormatter.h"
#include "platform/ns/String.h"

namespace ns {

namespace {

std::string lower(std::string_view s) {
    std::string out(s);
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::tolower(c); });
    return out;
}

std::string_view trim(std::string_view s) {
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
    return s;
}

bool isTokenChar(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) ||
           std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
}

// Splits a joined "Set-Cookie" field at the commas that start a new cookie: a comma followed by
// "name=", unless it sits inside an Expires date.
std::vector<std::string> splitJoined(std::string_view field) {
    std::vector<std::string> out;
    std::size_t start = 0;
    for (std::size_t i = 0; i < field.size(); ++i) {
        if (field[i] != ',') continue;
        std::string_view before = field.substr(start, i - start);
        auto semi = before.rfind(';');
        std::string attr = lower(trim(semi == std::string_view::npos ? before : before.substr(semi + 1)));
        // The first comma of an Expires value follows the weekday and is skipped; once the value
        // holds a comma, the next one may end the cookie. In "a=1; Expires=Wed, 09 Jun ... GMT,
        // b=2" the comma after Wed stays and the one after GMT splits.
        if (attr.rfind("expires=", 0) == 0 && attr.find(',') == std::string::npos) continue;
        std::size_t j = i + 1;
        while (j < field.size() && field[j] == ' ') ++j;
        std::size_t k = j;
        while (k < field.size() && isTokenChar(field[k])) ++k;
        // A separator needs a nonempty token and an immediate "=" after it: "a=1,2" stays one
        // cookie, "a=1, b=2" becomes two.
        if (k == j || k >= field.size() || field[k] != '=') continue;
        out.emplace_back(trim(field.substr(start, i - start)));
        start = i + 1;
    }
    out.emplace_back(trim(field.substr(start)));
    return out;
}

bool domainMatches(const std::string& host, const std::string& domain) {
    if (domain.empty()) return false;
    if (domain.front() == '.') {
        std::string bare = domain.substr(1);
        if (host == bare) return true;
        // The suffix compared includes the dot, so ".example.com" accepts "a.example.com" but not
        // "notexample.com".
        return host.size() > domain.size() && host.compare(host.size() - domain.size(), domain.size(), domain) == 0;
    }
    return host == domain;
}

std::string defaultPath(const Ref<URL>& url) {
    std::string path = url->path();
    if (path.empty() || path.front() != '/') return "/";
    auto slash = path.rfind('/');
    // Drops the last segment: "/a/b" gives "/a", while "/a" gives "/" rather than an empty path.
    return slash == 0 ? "/" : path.substr(0, slash);
}

}  // namespace

Ref<HTTPCookie> HTTPCookie::make(std::string name, std::string value, std::string domain, std::string path) {
    auto c = std::make_shared<HTTPCookie>();
    c->name_ = std::move(name);
    c->value_ = std::move(value);
    c->domain_ = lower(domain);
    c->path_ = std::move(path);
    return c;
}

Ref<HTTPCookie> HTTPCookie::parse(std::string_view line, const Ref<URL>& url, const std::string& host) {
    auto semi = line.find(';');
    // With no semicolon semi is npos, so substr takes the whole line and the attribute loop below
    // is skipped.
    std::string_view pair = trim(line.substr(0, semi));
    auto eq = pair.find('=');
    if (eq == std::string_view::npos || eq == 0) return nullptr;
    std::string name(trim(pair.substr(0, eq)));
    std::string value(trim(pair.substr(eq + 1)));
    std::string domain = host;
    std::string path = defaultPath(url);
    std::optional<double> expires;
    std::optional<double> maxAge;
    bool secure = false, httpOnly = false;
    // Each pass cuts off one attribute. An accepted attribute overwrites an earlier one of the
    // same key, so the last one wins; unknown keys are ignored.
    while (semi != std::string_view::npos) {
        line = line.substr(semi + 1);
        semi = line.find(';');
        std::string_view attr = trim(line.substr(0, semi));
        auto aeq = attr.find('=');
        std::string key = lower(trim(attr.substr(0, aeq)));
        std::string val = aeq == std::string_view::npos ? std::string() : std::string(trim(attr.substr(aeq + 1)));
        if (key == "domain" && !val.empty()) {
            std::string d = lower(val);
            // An explicit Domain gets a leading dot, which makes it cover subdomains; without the
            // attribute the domain stays the bare host.
            if (d.front() != '.') d = "." + d;
            if (!domainMatches(host, d)) return nullptr;  // a host may not set cookies for others
            domain = d;
        } else if (key == "path" && !val.empty() && val.front() == '/') {
            path = val;
        } else if (key == "expires") {
            if (auto date = DateFormatter::dateFromRFC1123String(val)) expires = date->timeIntervalSince1970();
        } else if (key == "max-age") {
            char* end = nullptr;
            long long secs = std::strtoll(val.c_str(), &end, 10);
            // The number must fill the value: "10x" leaves end on the "x" and is ignored. An empty
            // value also ends at a NUL, hence the separate test.
            if (end && *end == '\0' && !val.empty()) maxAge = static_cast<double>(secs);
        } else if (key == "secure") {
            secure = true;
        } else if (key == "httponly") {
            httpOnly = true;
        }
    }
    auto c = HTTPCookie::make(name, value, domain, path);
    // Max-Age beats Expires in whichever order they came. A zero or negative Max-Age gives a time
    // that has already passed, which the cookie storage treats as a deletion.
    c->expires_ = maxAge ? std::optional<double>(Date::now() + *maxAge) : expires;
    c->secure_ = secure;
    c->httpOnly_ = httpOnly;
    return c;
}

std::vector<Ref<HTTPCookie>> HTTPCookie::cookiesWithSetCookieLines(const std::vector<std::string>& lines,
                                                                   const Ref<URL>& url) {
    std::vector<Ref<HTTPCookie>> out;
    if (!url) return out;
    std::string host = lower(url->host().value_or(""));
    if (host.empty()) return out;
    for (const auto& l : lines) {
        if (auto c = parse(l, url, host)) out.push_back(c);
    }
    return out;
}

std::vector<Ref<HTTPCookie>> HTTPCookie::cookiesWithResponseHeaderFields(const Ref<Dictionary>& headers,
                                                                         const Ref<URL>& url) {
    if (!headers) return {};
    const std::string* field = asString(headers->objectForStringKey("Set-Cookie"));
    if (!field) return {};
    return cookiesWithSetCookieLines(splitJoined(*field), url);
}

Ref<Date> HTTPCookie::expiresDate() const {
    return expires_ ? Date::dateWithTimeIntervalSince1970(*expires_) : nullptr;
}

bool HTTPCookie::matchesURL(const Ref<URL>& url) const {
    if (!url) return false;
    std::string host = lower(url->host().value_or(""));
    if (!domainMatches(host, domain_) && !(domain_.front() != '.' && host == domain_)) return false;
    const std::string urlPath = url->path();
    const std::string path = urlPath.empty() ? std::string(1, '/') : urlPath;
    if (path.compare(0, path_.size(), path_) != 0) return false;
    // A prefix must end on a segment boundary: path "/a" matches "/a" and "/a/b" but not "/ab".
    if (path.size() > path_.size() && path_.back() != '/' && path[path_.size()] != '/') return false;
    if (secure_ && lower(url->scheme().value_or("")) != "https") return false;
    return !isExpired(Date::now());
}

std::string HTTPCookie::description() const {
    return "<HTTPCookie " + name_ + "=" + value_ + "; domain=" + domain_ + "; path=" + path_ + ">";
}

bool HTTPCookie::isEqual(const Object& other) const {
    auto* o = dynamic_cast<const HTTPCookie*>(&other);
    // Expiry and the secure and HTTP-only flags take no part in equality.
    return o && o->name_ == name_ && o->domain_ == domain_ && o->path_ == path_ && o->value_ == value_;
}

}  // namespace ns
