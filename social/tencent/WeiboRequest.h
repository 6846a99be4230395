// One plain HTTP call of the microblog client: the parameters go into the query (GET) or a multipart
// body (POST); 60 seconds, local caches ignored. Runs on the run loop of the thread that connects it
// (the main thread) and reports to its delegate with the request number, then tells the owning client
// that it finished. Bodies past 2 MiB are cancelled (URLErrorDataLengthExceedsMaximum). disconnect()
// cancels: no delegate callback runs afterwards; the owner is told the request finished, once.
#pragma once

#include <memory>
#include <string>

#include "platform/ns/Activity.h"
#include "platform/ns/Dictionary.h"
#include "platform/ns/URLConnection.h"
#include "social/tencent/TCWBProtocols.h"

/// Told when one of its requests ended, either way.
class TCWBRequestOwner {
  public:
    virtual ~TCWBRequestOwner() = default;
    virtual void requestDidFinish(const ns::Ref<ns::Object>& request) = 0;
};

class WeiboRequest : public ns::Object {
  public:
    std::string className() const override { return "WeiboRequest"; }
    static constexpr const char* kBoundary = "--------------------5017d5f06ada3";
    static constexpr std::size_t kMaximumBodyLength = 2 * 1024 * 1024;

    static ns::Ref<WeiboRequest> initWithURL(const std::string& url, const std::string& httpMethod,
                                             const ns::Ref<ns::MutableDictionary>& params,
                                             const std::weak_ptr<TCWBRequestOwner>& wbapi,
                                             const std::weak_ptr<TCWBRequestDelegate>& delegate);
    void connect();
    void disconnect();

    /// The multipart body; *hasRawData tells whether it holds pictures or data.
    ns::Ref<ns::Data> postBodyHasRawData(bool* hasRawData) const;

    /// Seconds before a call times out (60; tests shorten it).
    static void setTimeoutForTesting(double seconds);
    static double timeout();

    std::string url, httpMethod;
    ns::Ref<ns::MutableDictionary> params;
    std::weak_ptr<TCWBRequestDelegate> delegate;
    std::weak_ptr<TCWBRequestOwner> wbapi;
    int reqNo = 0;

  private:
    struct Receiver;
    void finish(const ns::Ref<ns::Data>& data, const ns::Ref<ns::Error>& error);

    ns::Ref<ns::URLConnection> connection_;
    ns::Activity::Token connected_;  // while connection_ is: a run waits for the answer
    std::shared_ptr<Receiver> receiver_;
};
