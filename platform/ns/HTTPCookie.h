// One HTTP cookie (name, value, domain, path, expiry, secure, HTTP-only), made from a response's
// "Set-Cookie" lines for the URL that answered. A domain starting with "." covers its subdomains;
// otherwise the cookie goes back to its host only. Immutable, usable from any thread.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/ns/Date.h"
#include "platform/ns/Dictionary.h"
#include "platform/ns/Object.h"
#include "platform/ns/URL.h"

namespace ns {

class HTTPCookie final : public Object {
  public:
    /// The cookies of "Set-Cookie" lines (one cookie each); lines that do not parse, or whose domain
    /// the URL's host does not belong to, are left out.
    static std::vector<Ref<HTTPCookie>> cookiesWithSetCookieLines(const std::vector<std::string>& lines,
                                                                  const Ref<URL>& url);
    /// The same from a header dictionary whose "Set-Cookie" field may join several cookies with ", ".
    static std::vector<Ref<HTTPCookie>> cookiesWithResponseHeaderFields(const Ref<Dictionary>& headers,
                                                                        const Ref<URL>& url);
    static Ref<HTTPCookie> make(std::string name, std::string value, std::string domain, std::string path = "/");

    const std::string& name() const { return name_; }
    const std::string& value() const { return value_; }
    const std::string& domain() const { return domain_; }
    const std::string& path() const { return path_; }
    /// Nil for a session cookie.
    Ref<Date> expiresDate() const;
    bool isSessionOnly() const { return !expires_; }
    bool isSecure() const { return secure_; }
    bool isHTTPOnly() const { return httpOnly_; }
    bool isExpired(double nowSince1970) const { return expires_ && *expires_ <= nowSince1970; }
    /// Whether the cookie goes with a request to `url`.
    bool matchesURL(const Ref<URL>& url) const;

    std::string description() const override;
    bool isEqual(const Object& other) const override;

    HTTPCookie() = default;

  private:
    static Ref<HTTPCookie> parse(std::string_view line, const Ref<URL>& url, const std::string& host);
    std::string name_, value_, domain_, path_ = "/";
    std::optional<double> expires_;
    bool secure_ = false;
    bool httpOnly_ = false;
};

}  // namespace ns
