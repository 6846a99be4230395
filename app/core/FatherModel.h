// The base of the app's request models: sends its owner's requests through the HTTP engine and
// reports each result to one of two callbacks the caller names per request (success for every
// finished exchange whatever its status; failure for a connection failure, a time-out or a
// cancellation). A model holds one GET: a new one cancels the old, which then reports failure.
// Used on the main thread; the engine calls back on the main thread. Destroying a model cancels
// what it has in flight without calling back.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "net/ZRFormDataRequest.h"
#include "net/ZRHTTPRequest.h"
#include "platform/ns/Dictionary.h"
#include "platform/ns/OperationQueue.h"

class FatherModel {
  public:
    /// Receives the finished request; an empty callback means that side is not reported.
    using Callback = std::function<void(const ns::Ref<ZRHTTPRequest>&)>;

    /// Installs the shared download cache as the engine's default cache.
    FatherModel();
    virtual ~FatherModel();
    FatherModel(const FatherModel&) = delete;
    FatherModel& operator=(const FatherModel&) = delete;

    /// An asynchronous GET of the address as given (already escaped), 30-second time-out.
    void get(const std::string& urlString, Callback success, Callback failure);
    /// base + "?" + "key=value&" per entry (strings escaped, numbers as decimal text, arrays as their
    /// elements' descriptions joined with ","; other values skipped); the whole escaped once more
    /// unless base is the statistics address.
    std::string getUrlStringWithParam(const std::string& base, const ns::Ref<ns::Dictionary>& params) const;
    /// One value percent-escaped as UTF-8, with "!*’();:@&=+$,/?%#[]" escaped too.
    static std::string escape(const std::string& text);
    /// Cancels everything in flight without calling back.
    void cancel();
    /// Whether a finished exchange is the server's refusal (a status of 400 or more). The success
    /// callback runs for every finished exchange; the screens send such an answer down their failure
    /// path instead of reading its body as an empty answer.
    static bool answeredWithFailure(const ns::Ref<ZRHTTPRequest>& request);

    // POST forms: each cancels the previous form request. Field and file names are the callers' fixed
    // names and go out unescaped.
    void post(const std::string& urlString, const ns::Ref<ns::Dictionary>& params, Callback success, Callback failure);
    void post(const std::string& urlString, const ns::Ref<ns::Data>& data, const ns::Ref<ns::Dictionary>& extraParams,
              Callback success, Callback failure);
    void post(const std::string& urlString, const std::string& dataString, Callback success, Callback failure);
    void post(const std::string& urlString, const std::vector<ns::Ref<ns::Data>>& dataArray,
              const ns::Ref<ns::Dictionary>& extraParams, Callback success, Callback failure);

    const ns::Ref<ZRHTTPRequest>& request() const { return request_; }
    const ns::Ref<ZRFormDataRequest>& formDataRequest() const { return formDataRequest_; }
    void setQueue(const ns::Ref<ns::OperationQueue>& queue) { queue_ = queue; }

    static constexpr double kTimeOutSeconds = 30;

  protected:
    /// A GET on a slot of its own that cancels nothing and reports nothing (statistics events).
    void getDetached(const std::string& urlString);
    /// The statistics address, which is escaped only once.
    virtual std::string statisticsURL() const;

  private:
    void startForm(const std::string& urlString, const std::function<void(ZRFormDataRequest&)>& fill, Callback success,
                   Callback failure);

    ns::Ref<ZRHTTPRequest> request_;
    ns::Ref<ZRFormDataRequest> formDataRequest_;
    std::vector<ns::Ref<ZRHTTPRequest>> detached_;
    ns::Ref<ns::OperationQueue> queue_;
};
