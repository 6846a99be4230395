/*
 * Builds requests in one step and responses line by line as their head arrives. Both keep their
 * fields in one ordered list under canonical names, one entry per name, which the lookups and the
 * joining of repeats rely on. Setting a field replaces its value, while a repeated response line
 * is joined to the value already there. Each status line throws away the head gathered so far, so
 * one object can take an interim answer and then the final one.
 */
#include "platform/cfnet/HTTPMessage.h"

#include <cctype>

#include "platform/ns/String.h"

namespace cfnet {

namespace {

// Header names are ASCII: cased without the locale.
char lowerASCII(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + ('a' - 'A')) : c; }
char upperASCII(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - ('a' - 'A')) : c; }

// The result is a view into the caller's text, so it must be copied if it is to outlive that text.
std::string_view trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
    return s;
}

}  // namespace

// Only ASCII letters are folded; other bytes must match exactly.
bool equalsCaseless(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (lowerASCII(a[i]) != lowerASCII(b[i])) return false;
    }
    return true;
}

ns::Ref<HTTPMessage> HTTPMessage::createRequest(const std::string& method, const ns::Ref<ns::URL>& url,
                                                const std::string& version) {
    if (method.empty() || !url) return nullptr;
    if (version != kHTTPVersion1_0 && version != kHTTPVersion1_1) return nullptr;
    auto m = std::make_shared<HTTPMessage>();
    m->isRequest_ = true;
    m->method_ = method;
    m->url_ = url;
    m->version_ = version;
    return m;
}

ns::Ref<HTTPMessage> HTTPMessage::createEmptyResponse() { return std::make_shared<HTTPMessage>(); }

// Letters after the first of each part are lowered too, so "ETag" becomes "Etag"; code that
// compares stored names exactly must use this form.
std::string HTTPMessage::canonicalHeaderName(std::string_view name) {
    std::string out(name);
    bool start = true;
    for (char& c : out) {
        c = start ? upperASCII(c) : lowerASCII(c);
        start = (c == '-');
    }
    return out;
}

// Nil removes the field, or does nothing if there is none; an empty string keeps the field with an
// empty value.
void HTTPMessage::setHeaderField(const std::string& name, const std::optional<std::string>& value) {
    std::string canonical = canonicalHeaderName(name);
    for (auto it = fields_.begin(); it != fields_.end(); ++it) {
        if (it->first == canonical) {
            if (value) {
                it->second = *value;
            } else {
                fields_.erase(it);
            }
            // Must follow the erase at once, as the iterator is no longer valid.
            return;
        }
    }
    if (value) fields_.emplace_back(canonical, *value);
}

// Compares without case, so the name asked for need not be canonical; the first match is the only
// one.
std::optional<std::string> HTTPMessage::headerField(const std::string& name) const {
    for (const auto& [k, v] : fields_) {
        if (equalsCaseless(k, name)) return v;
    }
    return std::nullopt;
}

ns::Ref<ns::Dictionary> HTTPMessage::allHeaderFields() const {
    auto d = ns::MutableDictionary::dictionary(fields_.size());
    for (const auto& [k, v] : fields_) d->setObject(ns::str(v), ns::str(k));
    return d;
}

bool HTTPMessage::appendResponseHeaderLine(std::string_view line) {
    while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.remove_suffix(1);
    if (line.substr(0, 5) == "HTTP/") {
        // A new head: the first, or the final one after an interim 1xx answer.
        fields_.clear();
        fields_.reserve(8);  // a head has a handful of fields: no growing one by one
        setCookies_.clear();
        headerComplete_ = false;
        sawStatusLine_ = true;
        statusLine_.assign(line);
        auto sp = line.find(' ');
        version_.assign(line.substr(0, sp));
        statusCode_ = 0;
        if (sp != std::string_view::npos) {
            auto rest = line.substr(sp + 1);
            int code = 0;
            std::size_t i = 0;
            // Takes up to three digits: "404" builds 4, 40, 404. With fewer, as in "20", the code
            // stays 0.
            for (; i < rest.size() && i < 3 && std::isdigit(static_cast<unsigned char>(rest[i])); ++i)
                code = code * 10 + (rest[i] - '0');
            if (i == 3) statusCode_ = code;
        }
        // A status line without a usable code gives false, though the old head has been cleared by
        // then.
        return statusCode_ != 0;
    }
    if (!sawStatusLine_) return false;
    if (line.empty()) {
        headerComplete_ = true;
        return true;
    }
    // Tested before the colon search, since a continuation may contain a colon and would be read
    // as a new field.
    if ((line.front() == ' ' || line.front() == '\t') && !fields_.empty()) {
        // An obsolete folded continuation of the previous field.
        fields_.back().second += " " + std::string(trim(line));
        return true;
    }
    auto colon = line.find(':');
    // True all the same, so that one malformed line does not fail the whole head.
    if (colon == std::string_view::npos || colon == 0) return true;  // not a field: ignored
    std::string name = canonicalHeaderName(trim(line.substr(0, colon)));
    std::string_view value = trim(line.substr(colon + 1));
    // Kept in addition to the joined field: lines "a=1" and "b=2" give two entries here and one
    // field "a=1, b=2".
    if (name == "Set-Cookie") setCookies_.emplace_back(value);
    for (auto& f : fields_) {
        if (f.first == name) {
            f.second.append(", ").append(value);
            return true;
        }
    }
    // The name may be moved only here, after the loop has finished comparing against it.
    fields_.emplace_back(std::move(name), std::string(value));
    return true;
}

// Header fields are left out; a response shows an empty string until its status line arrives.
std::string HTTPMessage::description() const {
    if (isRequest_) return method_ + " " + (url_ ? url_->absoluteString() : std::string("(null)")) + " " + version_;
    return statusLine_;
}

}  // namespace cfnet
