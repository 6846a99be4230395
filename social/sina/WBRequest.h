// One HTTP exchange of the microblog client: a form or multipart body, a JSON answer. Main thread
// only; the connection calls back on the run loop that connect() ran on. The delegate is not
// retained; disconnect() (and destroying the request) ends the exchange with no further callback.
#pragma once

#include <cstddef>
#include <memory>
#include <string>

#include "platform/ns/Activity.h"
#include "platform/ns/Data.h"
#include "platform/ns/Dictionary.h"
#include "platform/ns/Error.h"
#include "platform/ns/Timer.h"
#include "platform/ns/URLConnection.h"
#include "platform/ns/URLResponse.h"

class WBRequest;

/// Every method is optional.
class WBRequestDelegate {
  public:
    virtual ~WBRequestDelegate() = default;
    virtual void requestDidReceiveResponse(WBRequest&, const ns::Ref<ns::URLResponse>&) {}
    virtual void requestDidReceiveRawData(WBRequest&, const ns::Ref<ns::Data>&) {}
    virtual void requestDidFinishLoadingWithResult(WBRequest&, const ns::Id&) {}
    virtual void requestDidFailWithError(WBRequest&, const ns::Ref<ns::Error>&) {}
};

inline constexpr const char* kWBSDKErrorDomain = "WeiBoSDKErrorDomain";
inline constexpr const char* kWBSDKErrorCodeKey = "WeiBoSDKErrorCodeKey";
enum : long { kWBErrorCodeInterface = 100, kWBErrorCodeSDK = 101 };
enum : int { kWBSDKErrorCodeParseError = 200, kWBSDKErrorCodeAuthorizeError = 203 };

enum : int { kWBRequestPostDataTypeNormal = 1, kWBRequestPostDataTypeMultipart = 2 };

class WBRequest : public ns::Object {
  public:
    static constexpr const char* kBoundary = "981jceiwanswbpnohlgn06ogfffa914i41ngkqgcyqvf5nl";
    /// An answer longer than this ends the exchange with URLErrorDataLengthExceedsMaximum.
    static constexpr std::size_t kMaximumAnswerLength = 2 * 1024 * 1024;

    static ns::Ref<WBRequest> requestWithURL(const std::string& url, const std::string& httpMethod,
                                             const ns::Ref<ns::Dictionary>& params, int postDataType,
                                             const ns::Ref<ns::Dictionary>& httpHeaderFields,
                                             const ns::Weak<WBRequestDelegate>& delegate);
    /// The same with "access_token" added to a copy of the parameters.
    static ns::Ref<WBRequest> requestWithAccessToken(const std::string& accessToken, const std::string& url,
                                                     const std::string& httpMethod,
                                                     const ns::Ref<ns::Dictionary>& params, int postDataType,
                                                     const ns::Ref<ns::Dictionary>& httpHeaderFields,
                                                     const ns::Weak<WBRequestDelegate>& delegate);
    /// For "GET" the pairs go after "?" (or "&" when the address has a query); otherwise unchanged.
    static std::string serializeURL(const std::string& url, const ns::Ref<ns::Dictionary>& params,
                                    const std::string& httpMethod);
    /// key=value pairs joined by "&" in enumeration order; only string values, escaped; keys raw.
    static std::string stringFromDictionary(const ns::Ref<ns::Dictionary>& dict);
    static void appendUTF8Body(ns::MutableData& body, const std::string& dataString);

    /// The time-out of every exchange (180 s); tests shorten it.
    static double timeoutInterval();
    static void setTimeoutIntervalForTesting(double seconds);

    ~WBRequest() override;
    std::string className() const override { return "WBRequest"; }

    std::string url;
    std::string httpMethod;
    ns::Ref<ns::Dictionary> params;
    int postDataType = 0;
    ns::Ref<ns::Dictionary> httpHeaderFields;
    ns::Weak<WBRequestDelegate> delegate;

    void connect();
    void disconnect();
    /// Ends the exchange and forgets the delegate: a replaced or abandoned request reports nothing.
    void cancelSilently();
    /// The body for postDataType: the form text, the multipart bytes, or nil.
    ns::Ref<ns::Data> postBody() const;
    void handleResponseData(const ns::Ref<ns::Data>& data);
    ns::Id parseJSONData(const ns::Ref<ns::Data>& data, ns::Ref<ns::Error>* error) const;
    static ns::Ref<ns::Error> errorWithCode(long code, const ns::Ref<ns::Dictionary>& userInfo);
    void failedWithError(const ns::Ref<ns::Error>& error);

    bool isConnected() const { return connection_ != nullptr; }

  private:
    struct Receiver;
    void received(const ns::Ref<ns::Data>& data);
    void release();
    void armTimeout();
    void timedOut();

    ns::Ref<ns::URLConnection> connection_;
    ns::Activity::Token connected_;  // while connection_ is: a run waits for the answer
    ns::Ref<ns::MutableData> responseData_;
    // The exchange fails once nothing has arrived for the time-out, the head included.
    ns::Ref<ns::Timer> timeout_;
};
