/*
 * Parses URL text into raw parts, resolves them against an optional base and serves both the
 * escaped and the decoded forms. The factories run parse first and return null on bad text; the
 * constructor then takes the parts as given and computes the absolute ones once. Accessors read
 * those resolved parts, splitting the authority and decoding escapes on each call. Decoding comes
 * after splitting, so an escaped delimiter stays data.
 */
#include "platform/ns/URL.h"

#include <cctype>
#include <arpa/inet.h>

#include <filesystem>
#include <limits>
#include <system_error>

#include "platform/ns/Exception.h"
#include "platform/ns/PercentEscapes.h"
#include "platform/ns/String.h"

namespace ns {

namespace {

bool isAlpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isHex(char c) { return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// unreserved, sub-delims and the escapes: what reg-name and userinfo (with ":") are made of.
bool isPlain(char c) { return URLCharacterSet::userAllowed().contains(static_cast<unsigned char>(c)); }

// Every character that may appear anywhere in a URL, and well-formed escapes.
bool hasOnlyURLCharacters(std::string_view s) {
    static const URLCharacterSet kAll = URLCharacterSet::queryAllowed();  // all but "#[]%"
    for (size_t i = 0; i < s.size(); ++i) {
        char c = s[i];
        if (c == '%') {
            // An escape needs two hex digits after "%", so "%4" at the end of the text fails here.
            if (i + 2 >= s.size() || !isHex(s[i + 1]) || !isHex(s[i + 2])) return false;
            i += 2;
            continue;
        }
        if (c == '#' || c == '[' || c == ']') continue;
        if (!kAll.contains(static_cast<unsigned char>(c))) return false;
    }
    return true;
}

// The views point into the text passed to splitAuthority and must not outlive it.
struct Authority {
    std::optional<std::string_view> userinfo;
    std::string_view host;  // as written, brackets included
    std::optional<std::string_view> port;
};

// Takes the text between the brackets, without them.
bool isIPLiteral(std::string_view inner) {
    if (inner.empty()) return false;
    if (inner[0] == 'v' || inner[0] == 'V') {
        // IPvFuture: "v" 1*HEXDIG "." 1*( unreserved / sub-delims / ":" )
        size_t i = 1;
        while (i < inner.size() && isHex(inner[i])) ++i;
        // "v1.a" passes; "v.a" has no hex digit and "v1." has nothing after the dot, so both fail.
        if (i == 1 || i >= inner.size() || inner[i] != '.' || i + 1 == inner.size()) return false;
        for (++i; i < inner.size(); ++i)
            if (inner[i] != ':' && !isPlain(inner[i])) return false;
        return true;
    }
    // 45 characters is the longest textual IPv6 address, one that ends in a dotted IPv4 part.
    if (inner.size() > 45) return false;
    for (char c : inner)
        if (!isHex(c) && c != ':' && c != '.') return false;
    std::string text(inner);
    unsigned char addr[16];
    // Only the syntax matters here; the binary address is discarded.
    return inet_pton(AF_INET6, text.c_str(), addr) == 1;
}

// Compares in lower case because schemes are case-insensitive.
bool isNetworkScheme(std::string_view scheme) {
    std::string lower(scheme);
    for (char& ch : lower) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    for (const char* s : {"http", "https", "ftp", "file", "ws", "wss"})
        if (lower == s) return true;
    return false;
}

// Splits "user:pw@h:80" into userinfo "user:pw", host "h" and port "80". Returns nullopt when a
// part holds a character it may not; escapes pass here because parse has already checked their
// form.
std::optional<Authority> splitAuthority(std::string_view a) {
    Authority out;
    if (auto at = a.find('@'); at != std::string_view::npos) {
        out.userinfo = a.substr(0, at);
        for (char c : *out.userinfo)
            if (c != ':' && c != '%' && !isPlain(c)) return std::nullopt;
        a.remove_prefix(at + 1);
    }
    size_t hostEnd;
    if (!a.empty() && a[0] == '[') {
        hostEnd = a.find(']');
        // For "[::1]", hostEnd is 4 and the inner text is the 3 characters "::1". The brackets are
        // matched first because the address itself holds colons.
        if (hostEnd == std::string_view::npos || !isIPLiteral(a.substr(1, hostEnd - 1))) return std::nullopt;
        ++hostEnd;
        if (hostEnd < a.size() && a[hostEnd] != ':') return std::nullopt;
    } else {
        // Without a ":" find gives npos, and min makes the host run to the end.
        hostEnd = std::min(a.find(':'), a.size());
        for (char c : a.substr(0, hostEnd))
            if (c != '%' && !isPlain(c)) return std::nullopt;
    }
    out.host = a.substr(0, hostEnd);
    if (hostEnd < a.size()) {
        // "h:" yields a port that is present but empty, which port() reports as nullopt.
        out.port = a.substr(hostEnd + 1);
        for (char c : *out.port)
            if (!isDigit(c)) return std::nullopt;
    }
    return out;
}

// Drops the last segment of the output buffer and the "/" before it.
void popSegment(std::string& out) {
    auto slash = out.rfind('/');
    out.erase(slash == std::string::npos ? 0 : slash);
}

// Replaces what follows the base path's last "/": base "/a/b" with "c" gives "/a/c". A base with
// an authority but no path gives "/c", since a path after an authority must start with "/".
std::string merge(const URL::Components& base, const std::string& refPath) {
    if (base.authority && base.path.empty()) return "/" + refPath;
    auto slash = base.path.rfind('/');
    if (slash == std::string::npos) return refPath;
    return base.path.substr(0, slash + 1) + refPath;
}

}  // namespace

URL::URL(std::string text, Components rel, Ref<URL> base)
    : relative_(std::move(text)), base_(std::move(base)), rel_(std::move(rel)) {
    if (!base_) {
        abs_ = rel_;
        absolute_ = relative_;
        return;
    }
    // The base's parts are already resolved, so a chain of bases needs only this one step. rel_
    // stays unresolved, for resourceSpecifier and for appending to the path.
    abs_ = resolve(rel_, base_->abs_);
    absolute_ = recompose(abs_);
}

// Cuts the text from the outside in: scheme, fragment, query, authority, and the rest is the path.
// The order matters, since a "?" after the "#" belongs to the fragment: "a#b?c" has no query.
std::optional<URL::Components> URL::parse(std::string_view s) {
    if (s.empty() || !hasOnlyURLCharacters(s)) return std::nullopt;
    Components c;
    // scheme = ALPHA *( ALPHA / DIGIT / "+" / "-" / "." ) ":"
    if (isAlpha(s[0])) {
        size_t i = 1;
        while (i < s.size() && (isAlpha(s[i]) || isDigit(s[i]) || s[i] == '+' || s[i] == '-' || s[i] == '.')) ++i;
        // The scan stops at the first character a scheme cannot hold, so in "a/b:c" it ends at "/"
        // and no scheme is taken.
        if (i < s.size() && s[i] == ':') {
            c.scheme = std::string(s.substr(0, i));
            s.remove_prefix(i + 1);
        }
    }
    if (auto hash = s.find('#'); hash != std::string_view::npos) {
        c.fragment = std::string(s.substr(hash + 1));
        s = s.substr(0, hash);
        // The character check at the top let "#", "[" and "]" through everywhere; each part now
        // rejects those it may not hold.
        if (c.fragment->find_first_of("#[]") != std::string::npos) return std::nullopt;
    }
    if (auto q = s.find('?'); q != std::string_view::npos) {
        c.query = std::string(s.substr(q + 1));
        s = s.substr(0, q);
        if (c.query->find_first_of("[]") != std::string::npos) return std::nullopt;
    }
    if (s.starts_with("//")) {
        s.remove_prefix(2);
        size_t end = std::min(s.find('/'), s.size());
        std::string_view authority = s.substr(0, end);
        // An app's own scheme may carry anything after "//" (its parts are its own business): only the
        // network schemes need a host and a numeric port there.
        if (!splitAuthority(authority) && (!c.scheme || isNetworkScheme(*c.scheme))) return std::nullopt;
        // Kept whole, as written; host(), port(), user() and password() split it again. Under an
        // app's own scheme that split may fail, and they then return nullopt.
        c.authority = std::string(authority);
        s.remove_prefix(end);
    }
    if (s.find_first_of("[]") != std::string_view::npos) return std::nullopt;
    // A relative path may not start with a segment holding ":" (it would read as a scheme).
    if (!c.scheme && !c.authority) {
        // "1a:b" ends up here, as a scheme cannot start with a digit, and is refused; "./1a:b" is
        // accepted.
        auto firstSegment = s.substr(0, s.find('/'));
        if (firstSegment.find(':') != std::string_view::npos) return std::nullopt;
    }
    c.path = std::string(s);
    return c;
}

// Moves segments from the input to the output, and ".." removes the last one moved. For
// "/a/b/../c" the output grows to "/a/b", falls back to "/a" and ends as "/a/c". Extra ".."
// segments at the root are dropped, since popping an empty output changes nothing.
std::string URL::removeDotSegments(std::string_view in) {
    std::string out;
    out.reserve(in.size());
    while (!in.empty()) {
        if (in.starts_with("../")) {
            in.remove_prefix(3);
        } else if (in.starts_with("./")) {
            in.remove_prefix(2);
        } else if (in.starts_with("/./")) {
            // Removes only "/.", leaving the second "/" to start the next segment.
            in.remove_prefix(2);
        } else if (in == "/.") {
            in = "/";
        } else if (in.starts_with("/../")) {
            in.remove_prefix(3);
            popSegment(out);
        } else if (in == "/..") {
            in = "/";
            popSegment(out);
        } else if (in == "." || in == "..") {
            in = {};
        } else {
            // Searches from index 1 so that a leading "/" moves together with its segment; this
            // also makes every pass consume something.
            size_t end = std::min(in.find('/', 1), in.size());
            out.append(in.substr(0, end));
            in.remove_prefix(end);
        }
    }
    return out;
}

URL::Components URL::resolve(const Components& r, const Components& base) {
    Components t;
    if (r.scheme) {
        t.scheme = r.scheme;
        t.authority = r.authority;
        t.path = removeDotSegments(r.path);
        t.query = r.query;
    } else {
        if (r.authority) {
            t.authority = r.authority;
            t.path = removeDotSegments(r.path);
            t.query = r.query;
        } else {
            if (r.path.empty()) {
                t.path = base.path;
                // The base's query survives only when the reference has neither path nor query:
                // "#f" keeps it, "?x" replaces it.
                t.query = r.query ? r.query : base.query;
            } else {
                t.path = r.path[0] == '/' ? removeDotSegments(r.path) : removeDotSegments(merge(base, r.path));
                t.query = r.query;
            }
            t.authority = base.authority;
        }
        t.scheme = base.scheme;
    }
    // A base's fragment is never inherited.
    t.fragment = r.fragment;
    return t;
}

// Joins the parts and adds a dot segment where the plain text would parse differently. Scheme "x"
// with path "//a" and no authority becomes "x:/.//a"; a lone path "a:b" becomes "./a:b".
std::string URL::recompose(const Components& c) {
    std::string s;
    if (c.scheme) s += *c.scheme + ":";
    if (c.authority) {
        s += "//" + *c.authority;
    } else if (c.path.starts_with("//")) {
        // Would read back as an authority: "/." keeps the same path once dot segments are removed.
        s += "/.";
    } else if (!c.scheme && (c.path.empty() ? !c.query && !c.fragment
                                            : c.path.substr(0, c.path.find('/')).find(':') != std::string::npos)) {
        // Would read back as a scheme, or be empty, which is no URL.
        s += "./";
    }
    s += c.path;
    if (c.query) s += "?" + *c.query;
    if (c.fragment) s += "#" + *c.fragment;
    return s;
}

Ref<URL> URL::withString(std::string_view text) { return withStringRelativeTo(text, nullptr); }

Ref<URL> URL::withStringRelativeTo(std::string_view text, const Ref<URL>& base) {
    auto c = parse(text);
    if (!c) return nullptr;
    return std::make_shared<URL>(std::string(text), std::move(*c), base);
}

Ref<URL> URL::fileURLWithPath(std::string_view path) {
    if (path.empty()) throw Exception(kInvalidArgumentException, "-[NSURL initFileURLWithPath:]: empty path");
    std::string full(path);
    if (full[0] != '/') {
        std::error_code ec;
        std::string cwd = std::filesystem::current_path(ec).string();
        // A working directory of "/" already ends in a slash, which must not be doubled.
        if (cwd.empty() || cwd.back() != '/') cwd += '/';
        full = cwd + full;
    }
    std::error_code ec;
    // With the error code given, a path that does not exist or cannot be examined counts as no
    // directory instead of throwing.
    if (full.back() != '/' && std::filesystem::is_directory(full, ec)) full += '/';
    // Escaped byte by byte: a file name need not be UTF-8, and escaping every byte loses nothing.
    std::string text = "file://";
    static constexpr char kHex[] = "0123456789ABCDEF";
    for (unsigned char b : full) {
        if (URLCharacterSet::pathAllowed().contains(b)) {
            text.push_back(static_cast<char>(b));
        } else {
            // The high and low four bits each pick a digit: a space, 0x20, becomes "%20".
            text += '%';
            text += kHex[b >> 4];
            text += kHex[b & 15];
        }
    }
    return withString(text);
}

Ref<URL> URL::absoluteURL() const {
    // shared_from_this needs the object to be owned by a shared_ptr, as the factories arrange.
    // Dropping const exposes no way to change it, as the class has no mutating methods.
    if (!base_) return std::const_pointer_cast<URL>(std::static_pointer_cast<const URL>(shared_from_this()));
    return withString(absolute_);
}

std::optional<std::string> URL::host() const {
    if (!abs_.authority) return std::nullopt;
    auto a = splitAuthority(*abs_.authority);
    if (!a) return std::nullopt;
    // Cuts one bracket from each end: "[::1]" has 5 characters, and 3 are kept from index 1.
    if (a->host.starts_with("[")) return std::string(a->host.substr(1, a->host.size() - 2));
    return stringByRemovingPercentEncoding(a->host);
}

std::optional<int> URL::port() const {
    if (!abs_.authority) return std::nullopt;
    auto a = splitAuthority(*abs_.authority);
    if (!a || !a->port || a->port->empty()) return std::nullopt;
    long long v = 0;
    for (char c : *a->port) {
        v = v * 10 + (c - '0');
        // Checked after every digit, so v cannot overflow long long however long the port is.
        // Leading zeros are harmless: "0080" gives 80.
        if (v > std::numeric_limits<int>::max()) return std::nullopt;
    }
    return static_cast<int>(v);
}

std::optional<std::string> URL::user() const {
    if (!abs_.authority) return std::nullopt;
    auto a = splitAuthority(*abs_.authority);
    if (!a || !a->userinfo) return std::nullopt;
    // Splits at the raw ":" before decoding, so "a%3Ab:c" has the user "a:b". Without a colon the
    // whole userinfo is the user.
    return stringByRemovingPercentEncoding(a->userinfo->substr(0, a->userinfo->find(':')));
}

std::optional<std::string> URL::password() const {
    if (!abs_.authority) return std::nullopt;
    auto a = splitAuthority(*abs_.authority);
    if (!a || !a->userinfo) return std::nullopt;
    auto colon = a->userinfo->find(':');
    if (colon == std::string_view::npos) return std::nullopt;
    // Only the first ":" separates, so later ones belong to the password. "u:" gives an empty
    // password, while "u" gives nullopt.
    return stringByRemovingPercentEncoding(a->userinfo->substr(colon + 1));
}

std::string URL::path() const {
    auto p = stringByRemovingPercentEncoding(abs_.path);
    if (!p) return {};
    // Drops a single slash: "/a/" becomes "/a", but "/a//" becomes "/a/".
    if (p->size() > 1 && p->back() == '/') p->pop_back();
    return *p;
}

std::string URL::resourceSpecifier() const {
    if (!rel_.scheme) return relative_;
    // The extra 1 skips the ":" after the scheme.
    return relative_.substr(rel_.scheme->size() + 1);
}

std::string URL::lastPathComponent() const {
    std::string p = path();
    if (p.size() <= 1) return p;
    // Without a "/", rfind gives npos and adding 1 wraps to 0, so the whole path is returned.
    return p.substr(p.rfind('/') + 1);
}

std::string URL::pathExtension() const {
    std::string name = lastPathComponent();
    auto dot = name.rfind('.');
    // "a.tar.gz" gives "gz"; ".profile" has its only dot at index 0 and gives "".
    if (dot == std::string::npos || dot == 0) return {};
    return name.substr(dot + 1);
}

bool URL::isFileURL() const {
    if (!abs_.scheme || abs_.scheme->size() != 4) return false;
    std::string lower;
    // Lowers only ASCII letters, so the locale has no influence.
    for (char c : *abs_.scheme) lower.push_back(static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c));
    return lower == "file";
}

Ref<URL> URL::URLByAppendingPathComponent(std::string_view component) const {
    // With an empty relative path the path lives in the base: append to the resolved address instead.
    if (base_ && rel_.path.empty() && !rel_.authority && !rel_.scheme)
        return absoluteURL()->URLByAppendingPathComponent(component);
    // Only the new component is escaped; rel_.path is already in escaped form and would otherwise
    // be escaped twice.
    auto escaped = stringByAddingPercentEncodingWithAllowedCharacters(component, URLCharacterSet::pathAllowed());
    if (!escaped) return nullptr;
    Components c = rel_;
    const bool needsSlash = c.path.empty() ? c.authority.has_value() : c.path.back() != '/';
    if (needsSlash) c.path.push_back('/');
    c.path.append(*escaped);
    auto url = withStringRelativeTo(recompose(c), base_);
    // The recomposed text must read back as the same path; anything else would be a different address.
    if (!url || url->rel_.path != c.path) return nullptr;
    return url;
}

bool URL::isEqual(const Object& other) const {
    auto o = dynamic_cast<const URL*>(&other);
    if (!o) return false;
    if (o == this) return true;
    if (relative_ != o->relative_) return false;
    // Reached when at least one base is null; they are equal only if both are.
    if (!base_ || !o->base_) return !base_ && !o->base_;
    return base_->isEqual(*o->base_);
}

// Leaves the base out: equal URLs still hash alike, and the same text under different bases merely
// collides.
std::size_t URL::hash() const { return String::hashOf(relative_); }

}  // namespace ns
