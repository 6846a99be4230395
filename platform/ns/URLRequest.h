// A URL load's request: address, method, headers, body, cache policy and time-out. One class serves
// for the mutable and immutable forms (copy before changing a shared one). Any thread.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/ns/Data.h"
#include "platform/ns/Object.h"
#include "platform/ns/URL.h"

namespace ns {

// The numbers equal those of Foundation's NSURLRequestCachePolicy, so keep them when adding a
// case.
enum class URLRequestCachePolicy {
    UseProtocolCachePolicy = 0,
    ReloadIgnoringLocalCacheData = 1,
    ReturnCacheDataElseLoad = 2,
    ReturnCacheDataDontLoad = 3,
};

class URLRequest : public Object {
  public:
    static Ref<URLRequest> requestWithURL(const Ref<URL>& url,
                                          URLRequestCachePolicy policy = URLRequestCachePolicy::UseProtocolCachePolicy,
                                          double timeoutInterval = 60.0) {
        auto r = std::make_shared<URLRequest>();
        r->url = url;
        r->cachePolicy = policy;
        r->timeoutInterval = timeoutInterval;
        return r;
    }

    // The copy shares the url and HTTPBody objects but gets its own header vector, so editing its
    // headers leaves the original alone.
    Ref<URLRequest> copyRequest() const { return std::make_shared<URLRequest>(*this); }

    /// Header names compare without case; setting replaces, adding joins with ", ".
    std::optional<std::string> valueForHTTPHeaderField(const std::string& name) const;
    void setValueForHTTPHeaderField(const std::optional<std::string>& value, const std::string& name);
    void addValueForHTTPHeaderField(const std::string& value, const std::string& name);

    std::string className() const override { return "NSURLRequest"; }
    std::string description() const override { return url ? url->absoluteString() : "(null)"; }

    // Nil after default construction; description() then gives "(null)".
    Ref<URL> url;
    URLRequestCachePolicy cachePolicy = URLRequestCachePolicy::UseProtocolCachePolicy;
    double timeoutInterval = 60.0;
    std::string HTTPMethod = "GET";
    // Can hold one name twice if filled directly; the lookup returns the first match, and adding
    // extends only that one.
    std::vector<std::pair<std::string, std::string>> allHTTPHeaderFields;
    Ref<Data> HTTPBody;
    bool HTTPShouldHandleCookies = true;

    URLRequest() = default;
    // Written out so that the copy gets a fresh Object base instead of one copied from the source.
    // A new field must be added to this list too, or copyRequest() silently resets it to its
    // default.
    URLRequest(const URLRequest& o)
        : Object(),
          url(o.url),
          cachePolicy(o.cachePolicy),
          timeoutInterval(o.timeoutInterval),
          HTTPMethod(o.HTTPMethod),
          allHTTPHeaderFields(o.allHTTPHeaderFields),
          HTTPBody(o.HTTPBody),
          HTTPShouldHandleCookies(o.HTTPShouldHandleCookies) {}
};

}  // namespace ns
