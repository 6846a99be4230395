// Loads a URL request, asynchronously with a delegate called on a run loop in a mode, or
// synchronously on the caller's thread. Redirects go through the delegate's will-send-request
// callback, which may follow, change or refuse them (a refused redirect ends the load with the
// redirect's own answer). Gzip bodies arrive inflated; cookies come from and go to the shared cookie
// storage; credentials come from the shared credential storage; the URL cache serves the policies
// that use it and keeps the successful answers the delegate lets it keep. An asynchronous load hands
// the body of a successful answer over as it arrives. After cancel() no delegate method is called.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "platform/ns/Data.h"
#include "platform/ns/Error.h"
#include "platform/ns/RunLoop.h"
#include "platform/ns/URLCache.h"
#include "platform/ns/URLRequest.h"
#include "platform/ns/URLResponse.h"

namespace ns {

enum URLErrorCode : long {
    URLErrorCancelled = -999,
    URLErrorBadURL = -1000,
    URLErrorTimedOut = -1001,
    URLErrorUnsupportedURL = -1002,
    URLErrorCannotFindHost = -1003,
    URLErrorCannotConnectToHost = -1004,
    URLErrorNetworkConnectionLost = -1005,
    URLErrorHTTPTooManyRedirects = -1007,
    URLErrorResourceUnavailable = -1008,
    URLErrorNotConnectedToInternet = -1009,
    URLErrorCannotDecodeContentData = -1016,
    URLErrorDataLengthExceedsMaximum = -1103,
};

class URLConnection;

class URLConnectionDelegate {
  public:
    virtual ~URLConnectionDelegate() = default;
    /// Called before the first request goes out (redirectResponse nil) and at every redirect. Return
    /// the request to send (the one given, or another); nil refuses the redirect.
    virtual Ref<URLRequest> willSendRequest(URLConnection&, const Ref<URLRequest>& request,
                                            const Ref<URLResponse>& /*redirectResponse*/) {
        return request;
    }
    virtual void didReceiveResponse(URLConnection&, const Ref<URLResponse>&) {}
    virtual void didReceiveData(URLConnection&, const Ref<Data>&) {}
    /// Before a successful answer goes to the disk cache, on the delegate's loop after its data: return
    /// it (or another) to store it, nothing to keep it out of the cache.
    virtual std::optional<CachedURLResponse> willCacheResponse(URLConnection&, const CachedURLResponse& cached) {
        return cached;
    }
    virtual void didFinishLoading(URLConnection&) {}
    virtual void didFailWithError(URLConnection&, const Ref<Error>&) {}
};

class URLConnection : public Object {
  public:
    /// Transfers to one origin (scheme, host, port) that run at once, whatever their thread or kind; a load
    /// beyond it waits in the order asked, still cancellable, its inactivity time-out counted from when it
    /// goes out and its overall deadline (if any) from the start. Connections are kept alive and reused.
    static constexpr int kMaxConnectionsPerHost = 4;

    /// Keeps the delegate until the load ends. With startImmediately, starts on the current run loop
    /// in the default mode. A started connection lives while its load runs or a report of it waits on the
    /// delegate's loop, even with no caller holding it; a report dropped unrun (its loop emptied) ends the
    /// load as cancel() does, and the connection and its delegate go with the last report.
    static Ref<URLConnection> connectionWithRequest(const Ref<URLRequest>& request,
                                                    const std::shared_ptr<URLConnectionDelegate>& delegate,
                                                    bool startImmediately = true);
    /// Blocks the calling thread; the answer and error come back through the pointers.
    static Ref<Data> sendSynchronousRequest(const Ref<URLRequest>& request, Ref<URLResponse>* response,
                                            Ref<Error>* error);
    /// The same with limits: the load fails (URLErrorDataLengthExceedsMaximum) as soon as a body passes
    /// `maxLength` bytes, and (URLErrorTimedOut) once it has taken `totalTimeout` seconds in all, however
    /// slowly the server keeps sending. With `mayCache` false the answer is never written to the disk cache
    /// (answers that carry credentials, or requests that carry them in their address).
    static Ref<Data> sendSynchronousRequestWithLimits(const Ref<URLRequest>& request, std::size_t maxLength,
                                                      double totalTimeout, Ref<URLResponse>* response,
                                                      Ref<Error>* error, bool mayCache = true);

    URLConnection(Ref<URLRequest> request, std::shared_ptr<URLConnectionDelegate> delegate);
    ~URLConnection() override;

    /// Before start: where the delegate is called (else the current run loop, default mode).
    void scheduleInRunLoop(const Ref<RunLoop>& loop, const std::string& mode);
    void start();
    void cancel();

    const Ref<URLRequest>& originalRequest() const { return originalRequest_; }
    Ref<URLRequest> currentRequest() const;
    std::string className() const override { return "NSURLConnection"; }

    struct Impl;

  private:
    Ref<URLRequest> originalRequest_;
    std::shared_ptr<Impl> impl_;
};

}  // namespace ns
