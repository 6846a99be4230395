// The process's cookie jar: cookies set by responses, handed back with requests whose URL they
// match. One cookie per (name, domain, path); a cookie that arrives already expired deletes its
// namesake. Thread-safe.
#pragma once

#include <mutex>
#include <vector>

#include "platform/ns/HTTPCookie.h"

namespace ns {

class HTTPCookieStorage final : public Object {
  public:
    static Ref<HTTPCookieStorage> sharedHTTPCookieStorage();
    /// Empties the shared jar (tests).
    static void resetForTesting();

    std::vector<Ref<HTTPCookie>> cookies() const;
    /// The cookies that go with a request to `url`, longest path first.
    std::vector<Ref<HTTPCookie>> cookiesForURL(const Ref<URL>& url) const;
    void setCookie(const Ref<HTTPCookie>& cookie);
    void setCookies(const std::vector<Ref<HTTPCookie>>& cookies, const Ref<URL>& url, const Ref<URL>& mainDocumentURL);
    void deleteCookie(const Ref<HTTPCookie>& cookie);

  private:
    mutable std::mutex mutex_;
    std::vector<Ref<HTTPCookie>> cookies_;
};

}  // namespace ns
