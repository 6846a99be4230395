// A request to a microblog service made on behalf of a system account: GET or POST to a URL with
// parameters and, for POST, multipart data. Performing adds the account's token, openid and app key to
// the parameters and calls the handler once on a global queue with the body, the HTTP response and the
// error. Bodies past 2 MiB are cut off with URLErrorDataLengthExceedsMaximum. Any thread.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/accounts/AccountStore.h"
#include "platform/ns/Data.h"
#include "platform/ns/Dictionary.h"
#include "platform/ns/URL.h"
#include "platform/ns/URLResponse.h"

namespace accounts {

inline constexpr const char* kServiceTypeTencentWeibo = "ServiceTypeTencentWeibo";
enum class RequestMethod { GET = 0, POST = 1, DELETE = 2 };

class SocialRequest : public ns::Object {
  public:
    std::string className() const override { return "SLRequest"; }
    static ns::Ref<SocialRequest> requestForServiceType(const std::string& serviceType, RequestMethod method,
                                                        const ns::Ref<ns::URL>& url,
                                                        const ns::Ref<ns::Dictionary>& parameters);
    void addMultipartData(const ns::Ref<ns::Data>& data, const std::string& name, const std::string& type,
                          const std::string& filename);
    ns::Ref<Account> account;

    using Handler = std::function<void(const ns::Ref<ns::Data>& responseData,
                                       const ns::Ref<ns::HTTPURLResponse>& response, const ns::Ref<ns::Error>& error)>;
    void performRequestWithHandler(Handler handler);

    /// Whole seconds a request may take (60; tests shorten it).
    static void setTimeoutForTesting(double seconds);
    static constexpr std::size_t kMaximumBodyLength = 2 * 1024 * 1024;

  private:
    struct Part {
        ns::Ref<ns::Data> data;
        std::string name, type, filename;
    };
    std::string serviceType_;
    RequestMethod method_ = RequestMethod::GET;
    ns::Ref<ns::URL> url_;
    ns::Ref<ns::Dictionary> parameters_;
    std::vector<Part> parts_;
};

/// The text of an HTTP status code ("not found" for 404).
std::string localizedStringForStatusCode(long statusCode);

}  // namespace accounts
