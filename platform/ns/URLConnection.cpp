#include "platform/ns/URLConnection.h"

#include <curl/curl.h>
#include <strings.h>

#include <chrono>
#include <cmath>
#include <functional>
#include <future>
#include <limits>
#include <optional>
#include <vector>

#include "platform/ns/Clock.h"
#include "platform/ns/CredentialStorage.h"
#include "platform/ns/Date.h"
#include "platform/ns/HTTPCookie.h"
#include "platform/ns/HTTPCookieStorage.h"
#include "platform/ns/String.h"
#include "platform/ns/URLCache.h"
#include "platform/ns/URLConnectionPool.h"
#include "platform/ns/WorkerPool.h"

namespace ns {

namespace {

constexpr int kMaxRedirects = 16;

/// What a load reports, whether to a delegate on a run loop or to a synchronous caller.
struct Sink {
    virtual ~Sink() = default;
    virtual Ref<URLRequest> willSend(const Ref<URLRequest>& request, const Ref<URLResponse>& redirectResponse) = 0;
    virtual void response(const Ref<HTTPURLResponse>& r) = 0;
    virtual void data(const Ref<Data>& d) = 0;
    virtual void finish() = 0;
    virtual void fail(const Ref<Error>& e) = 0;
    virtual bool cancelled() const = 0;
    /// Limits of a synchronous load with limits; none by default.
    virtual std::size_t maxBodyLength() const { return std::numeric_limits<std::size_t>::max(); }
    virtual double deadline() const { return std::numeric_limits<double>::infinity(); }
    /// Whether the body of a successful answer is handed over as it arrives rather than whole at the end.
    virtual bool streams() const { return false; }
    /// What of a storable answer goes to the disk cache: nothing keeps it out.
    virtual std::optional<CachedURLResponse> willCache(const CachedURLResponse& cached) { return cached; }
};

struct Exchange {
    long status = 0;
    std::vector<std::pair<std::string, std::string>> headers;
    std::vector<std::string> setCookies;
    std::string body;
    CURLcode code = CURLE_OK;
    std::size_t maxBody = std::numeric_limits<std::size_t>::max();
    bool tooLarge = false;
    // Streaming: a 2xx answer goes to the sink from its first body byte on.
    CURL* handle = nullptr;
    Sink* streamTo = nullptr;
    Ref<URL> url;
    bool streaming = false;
};

Ref<Dictionary> headerDictionary(const Exchange& ex);

Ref<Error> urlError(long code, const std::string& text, const Ref<URL>& url) {
    auto info = MutableDictionary::dictionary();
    info->setObject(str(text), kLocalizedDescriptionKey);
    if (url) info->setObject(str(url->absoluteString()), "NSErrorFailingURLStringKey");
    return Error::make(kURLErrorDomain, code, info);
}

Ref<Error> errorForCurl(CURLcode code, const Ref<URL>& url) {
    switch (code) {
        case CURLE_COULDNT_RESOLVE_HOST:
            return urlError(URLErrorCannotFindHost, "A server with the specified hostname could not be found.", url);
        case CURLE_COULDNT_CONNECT:
            return urlError(URLErrorCannotConnectToHost, "Could not connect to the server.", url);
        case CURLE_OPERATION_TIMEDOUT:
            return urlError(URLErrorTimedOut, "The request timed out.", url);
        case CURLE_ABORTED_BY_CALLBACK:
            return urlError(URLErrorCancelled, "cancelled", url);
        case CURLE_BAD_CONTENT_ENCODING:
            return urlError(URLErrorCannotDecodeContentData, "cannot decode raw data", url);
        case CURLE_UNSUPPORTED_PROTOCOL:
            return urlError(URLErrorUnsupportedURL, "unsupported URL", url);
        case CURLE_URL_MALFORMAT:
            return urlError(URLErrorBadURL, "bad URL", url);
        default:
            return urlError(URLErrorNetworkConnectionLost, "The network connection was lost.", url);
    }
}

std::string withoutFragment(const std::string& address) {
    auto at = address.find('#');
    return at == std::string::npos ? address : address.substr(0, at);
}

std::string trim(std::string s) {
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n')) s.pop_back();
    std::size_t a = s.find_first_not_of(" \t");
    return a == std::string::npos ? "" : s.substr(a);
}

/// Where a request goes: lower-case scheme and host, and the port, given or implied.
std::string originOf(const URL& url) {
    std::string key = url.scheme().value_or("") + "://" + url.host().value_or("");
    for (char& c : key) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    int port = url.port().value_or(key.rfind("https:", 0) == 0 ? 443 : 80);
    return key + ":" + std::to_string(port);
}

size_t onHeader(char* data, size_t size, size_t n, void* user) {
    auto* ex = static_cast<Exchange*>(user);
    std::string line(data, size * n);
    if (line.rfind("HTTP/", 0) == 0) {  // a new answer (after 100 Continue, or an auth retry)
        ex->headers.clear();
        ex->setCookies.clear();
        return size * n;
    }
    auto colon = line.find(':');
    if (colon == std::string::npos) return size * n;
    std::string name = trim(line.substr(0, colon)), value = trim(line.substr(colon + 1));
    if (::strcasecmp(name.c_str(), "Set-Cookie") == 0) ex->setCookies.push_back(value);
    for (auto& [k, v] : ex->headers) {
        if (::strcasecmp(k.c_str(), name.c_str()) == 0) {
            v += ", " + value;
            return size * n;
        }
    }
    ex->headers.emplace_back(name, value);
    return size * n;
}

size_t onBody(char* data, size_t size, size_t n, void* user) {
    auto* ex = static_cast<Exchange*>(user);
    if (size * n > ex->maxBody - ex->body.size()) {
        ex->tooLarge = true;
        return 0;  // ends the transfer
    }
    ex->body.append(data, size * n);
    if (ex->streamTo && !ex->streaming) {
        long status = 0;
        curl_easy_getinfo(ex->handle, CURLINFO_RESPONSE_CODE, &status);
        if (status >= 200 && status < 300) {
            ex->streaming = true;
            ex->streamTo->response(std::make_shared<HTTPURLResponse>(ex->url, int(status), headerDictionary(*ex)));
            ex->streamTo->data(Data::withBytes(ex->body.data(), ex->body.size()));
            return size * n;
        }
    }
    if (ex->streaming) ex->streamTo->data(Data::withBytes(data, size * n));
    return size * n;
}

int onProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    return static_cast<const Sink*>(user)->cancelled() ? 1 : 0;
}

Exchange perform(const URLRequest& r, Sink& sink, const std::optional<URLCredential>& credential) {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
    Exchange ex;
    ex.maxBody = sink.maxBodyLength();
    double deadline = sink.deadline();
    auto lease = detail::URLConnectionPool::shared().acquire(
        originOf(*r.url), [&sink] { return sink.cancelled(); }, deadline);
    if (!lease) {  // cancelled or out of time while waiting: nothing went out
        ex.code = sink.cancelled()               ? CURLE_ABORTED_BY_CALLBACK
                  : Clock::realNow() >= deadline ? CURLE_OPERATION_TIMEDOUT
                                                 : CURLE_FAILED_INIT;
        return ex;
    }
    CURL* h = lease.handle();
    if (sink.streams()) {
        ex.handle = h;
        ex.streamTo = &sink;
        ex.url = r.url;
    }
    std::string address = withoutFragment(r.url->absoluteString());
    curl_easy_setopt(h, CURLOPT_URL, address.c_str());
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(h, CURLOPT_ACCEPT_ENCODING, "");  // advertise and inflate gzip and deflate
    double timeout = r.timeoutInterval > 0 ? r.timeoutInterval : 60.0;
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(timeout * 1000));
    // The time-out is for inactivity: a load that keeps receiving goes on.
    curl_easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(h, CURLOPT_LOW_SPEED_TIME, std::max(1L, static_cast<long>(std::ceil(timeout))));
    if (std::isfinite(deadline)) {
        double left = std::max(0.001, deadline - Clock::realNow());
        curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, std::max(1L, static_cast<long>(left * 1000)));
    }
    curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, onHeader);
    curl_easy_setopt(h, CURLOPT_HEADERDATA, &ex);
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, onBody);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &ex);
    curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, onProgress);
    curl_easy_setopt(h, CURLOPT_XFERINFODATA, &sink);

    bool hasBody = r.HTTPBody && r.HTTPBody->length() > 0;
    if (r.HTTPMethod == "HEAD") {
        curl_easy_setopt(h, CURLOPT_NOBODY, 1L);
    } else if (r.HTTPMethod == "POST") {
        curl_easy_setopt(h, CURLOPT_POST, 1L);
    } else if (r.HTTPMethod != "GET") {
        curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, r.HTTPMethod.c_str());
    }
    if (hasBody || r.HTTPMethod == "POST") {
        curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(hasBody ? r.HTTPBody->length() : 0));
        curl_easy_setopt(h, CURLOPT_POSTFIELDS, hasBody ? reinterpret_cast<const char*>(r.HTTPBody->bytes()) : "");
    }

    curl_slist* list = nullptr;
    for (const auto& [k, v] : r.allHTTPHeaderFields) list = curl_slist_append(list, (k + ": " + v).c_str());
    if (hasBody && !r.valueForHTTPHeaderField("Content-Type")) {
        list = curl_slist_append(list, "Content-Type: application/x-www-form-urlencoded");
    }
    if (r.HTTPShouldHandleCookies && !r.valueForHTTPHeaderField("Cookie")) {
        std::string cookie;
        for (const auto& c : HTTPCookieStorage::sharedHTTPCookieStorage()->cookiesForURL(r.url)) {
            if (!cookie.empty()) cookie += "; ";
            cookie += c->name() + "=" + c->value();
        }
        if (!cookie.empty()) list = curl_slist_append(list, ("Cookie: " + cookie).c_str());
    }
    list = curl_slist_append(list, "Expect:");
    curl_easy_setopt(h, CURLOPT_HTTPHEADER, list);
    if (credential) {
        curl_easy_setopt(h, CURLOPT_HTTPAUTH, CURLAUTH_BASIC | CURLAUTH_DIGEST);
        curl_easy_setopt(h, CURLOPT_USERNAME, credential->user.c_str());
        curl_easy_setopt(h, CURLOPT_PASSWORD, credential->password.c_str());
    }
    ex.code = curl_easy_perform(h);
    curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &ex.status);
    curl_slist_free_all(list);
    return ex;
}

Ref<Dictionary> headerDictionary(const Exchange& ex) {
    auto d = MutableDictionary::dictionary();
    for (const auto& [k, v] : ex.headers) {
        // The body is handed over inflated: its encoding and length no longer describe it.
        if (::strcasecmp(k.c_str(), "Content-Encoding") == 0) continue;
        bool encoded = false;
        for (const auto& [k2, v2] : ex.headers) encoded |= ::strcasecmp(k2.c_str(), "Content-Encoding") == 0;
        if (encoded && ::strcasecmp(k.c_str(), "Content-Length") == 0) continue;
        d->setObject(str(v), k);
    }
    return d;
}

/// The answer, its body, then (before the end) whatever the caching step does.
void deliver(Sink& sink, const Ref<HTTPURLResponse>& response, const Ref<Data>& body,
             const std::function<void()>& beforeFinish = {}) {
    if (sink.cancelled()) return;
    sink.response(response);
    if (body && body->length() && !sink.cancelled()) sink.data(body);
    if (beforeFinish) beforeFinish();
    if (!sink.cancelled()) sink.finish();
}

/// Stores an answer the cache would keep, once the sink agrees.
void store(Sink& sink, URLCache& cache, const CachedURLResponse& cached, const URLRequest& request) {
    if (!URLCache::isStorable(cached, request) || sink.cancelled()) return;
    if (auto agreed = sink.willCache(cached)) cache.storeCachedResponse(*agreed, request);
}

void load(const Ref<URLRequest>& original, Sink& sink) {
    auto current = sink.willSend(original, nullptr);
    if (!current || sink.cancelled()) return;
    for (int hop = 0;; ++hop) {
        if (hop > kMaxRedirects) {
            sink.fail(urlError(URLErrorHTTPTooManyRedirects, "too many HTTP redirects", current->url));
            return;
        }
        const auto& scheme = current->url ? current->url->scheme() : std::nullopt;
        std::string s = scheme ? *scheme : "";
        for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (s != "http" && s != "https") {
            sink.fail(urlError(URLErrorUnsupportedURL, "unsupported URL", current->url));
            return;
        }
        auto cache = URLCache::sharedURLCache();
        auto policy = current->cachePolicy;
        std::optional<CachedURLResponse> cached;
        if (current->HTTPMethod == "GET" && policy != URLRequestCachePolicy::ReloadIgnoringLocalCacheData) {
            cached = cache->cachedResponseForRequest(*current);
        }
        if (policy == URLRequestCachePolicy::ReturnCacheDataDontLoad && !cached) {
            sink.fail(urlError(URLErrorResourceUnavailable, "resource unavailable", current->url));
            return;
        }
        if (cached &&
            (policy != URLRequestCachePolicy::UseProtocolCachePolicy || URLCache::isFresh(*cached, Date::now()))) {
            deliver(sink,
                    std::make_shared<HTTPURLResponse>(current->url, cached->response->statusCode(),
                                                      cached->response->allHeaderFields()),
                    cached->data);
            return;
        }
        auto sent = current;
        if (cached) {  // stale: ask whether it changed
            sent = current->copyRequest();
            if (auto etag = cached->response->valueForHeader("ETag"))
                sent->setValueForHTTPHeaderField(*etag, "If-None-Match");
            if (auto lm = cached->response->valueForHeader("Last-Modified"))
                sent->setValueForHTTPHeaderField(*lm, "If-Modified-Since");
        }
        Exchange ex = perform(*sent, sink, std::nullopt);
        if (!sink.cancelled() && ex.code == CURLE_OK && ex.status == 401) {
            auto host = current->url->host().value_or("");
            int port = current->url->port().value_or(s == "https" ? 443 : 80);
            if (auto credential = CredentialStorage::sharedCredentialStorage()->credentialForHost(host, port)) {
                ex = perform(*sent, sink, credential);
            }
        }
        if (sink.cancelled()) return;
        if (ex.tooLarge) {
            sink.fail(urlError(URLErrorDataLengthExceedsMaximum, "resource exceeds maximum size", current->url));
            return;
        }
        if (ex.code != CURLE_OK) {
            sink.fail(errorForCurl(ex.code, current->url));
            return;
        }
        if (current->HTTPShouldHandleCookies && !ex.setCookies.empty()) {
            auto cookies = HTTPCookie::cookiesWithSetCookieLines(ex.setCookies, current->url);
            HTTPCookieStorage::sharedHTTPCookieStorage()->setCookies(cookies, current->url, nullptr);
        }
        auto response =
            std::make_shared<HTTPURLResponse>(current->url, static_cast<int>(ex.status), headerDictionary(ex));
        if (ex.streaming) {  // the answer and its body went out as they came
            store(sink, *cache,
                  {response, Data::make(std::vector<uint8_t>(ex.body.begin(), ex.body.end())), Date::now()}, *current);
            sink.finish();
            return;
        }
        if (ex.status == 304 && cached) {
            cached->storedAt = Date::now();
            deliver(sink,
                    std::make_shared<HTTPURLResponse>(current->url, cached->response->statusCode(),
                                                      cached->response->allHeaderFields()),
                    cached->data, [&] { store(sink, *cache, *cached, *current); });
            return;
        }
        auto location = response->valueForHeader("Location");
        bool redirect =
            ex.status == 301 || ex.status == 302 || ex.status == 303 || ex.status == 307 || ex.status == 308;
        if (redirect && location) {
            if (auto target = URL::withStringRelativeTo(*location, current->url)) {
                auto next = current->copyRequest();
                next->url = target;
                if (ex.status == 303 || ((ex.status == 301 || ex.status == 302) && current->HTTPMethod == "POST")) {
                    next->HTTPMethod = "GET";
                    next->HTTPBody = nullptr;
                    next->setValueForHTTPHeaderField(std::nullopt, "Content-Type");
                    next->setValueForHTTPHeaderField(std::nullopt, "Content-Length");
                }
                auto answer = sink.willSend(next, response);
                if (sink.cancelled()) return;
                if (answer) {
                    current = answer;
                    continue;
                }
                // Refused: the redirect's own answer ends the load.
            }
        }
        auto body = Data::make(std::vector<uint8_t>(ex.body.begin(), ex.body.end()));
        deliver(sink, response, body, [&] { store(sink, *cache, {response, body, Date::now()}, *current); });
        return;
    }
}

}  // namespace

// ----- The asynchronous side -----

// Who keeps a started connection: not the connection itself, but its load's worker and each report queued on
// the delegate's loop, through one shared Hold. The last of them to go (the worker done, the last report run or
// dropped unrun by a loop emptied) takes the connection and its delegate with it, so a report that never runs
// cannot leave the connection, its delegate and what the delegate holds keeping each other. A report dropped
// unrun ends the load as cancel() does: nothing can tell the delegate any more. A dropped closure is destroyed
// with no lock of its loop held (the loop's rule), so ending the load there takes only the connection's and the
// pool's locks, and never waits.

struct URLConnection::Impl : Sink {
    std::mutex mutex;
    std::shared_ptr<URLConnectionDelegate> delegate;
    Ref<RunLoop> loop;
    std::string mode = kDefaultRunLoopMode;
    Ref<URLRequest> current;
    std::atomic<bool> isCancelled{false}, started{false}, lastPosted{false};
    bool streams() const override { return true; }

    bool cancelled() const override { return isCancelled.load(); }

    /// The shared keep of a started load (see above).
    struct Hold {
        std::shared_ptr<Impl> impl;
        Ref<URLConnection> connection;
        ~Hold() { impl->end(); }
    };
    std::weak_ptr<Hold> hold;  // while the load is on

    /// One queued report's keep, shared by the copies of its closure: destroyed without having run, the
    /// report ends the load.
    struct Report {
        std::shared_ptr<Hold> hold;
        bool ran = false;
        explicit Report(std::shared_ptr<Hold> h) : hold(std::move(h)) {}
        ~Report() {
            if (!ran) hold->impl->stop();
        }
    };
    std::shared_ptr<Report> report() { return std::make_shared<Report>(hold.lock()); }

    /// Ends the load: the worker gives up at its next progress check and the delegate goes now (on the
    /// calling thread, outside the lock: its destructor may call back into the connection).
    void stop() {
        isCancelled = true;
        detail::URLConnectionPool::shared().wake();  // a load waiting for its turn gives up now
        end();
    }

    /// Lets go of the delegate.
    void end() {
        std::shared_ptr<URLConnectionDelegate> gone;
        std::lock_guard<std::mutex> g(mutex);
        gone.swap(delegate);
    }

    /// The delegate and connection of a report about to run, or nothing once the load ended.
    std::pair<std::shared_ptr<URLConnectionDelegate>, Ref<URLConnection>> target(Report& r) {
        r.ran = true;
        std::lock_guard<std::mutex> g(mutex);
        if (cancelled() || !delegate) return {};
        return {delegate, r.hold->connection};
    }

    /// Runs fn with the delegate on the scheduled loop, unless cancelled by then. The last report lets go of
    /// the delegate after it.
    void post(std::function<void(URLConnectionDelegate&, URLConnection&)> fn, bool last = false) {
        if (last) lastPosted = true;
        loop->perform(
            [this, r = report(), fn = std::move(fn), last] {
                auto [d, conn] = target(*r);
                if (d && fn) fn(*d, *conn);
                if (last) end();
            },
            {mode});
    }

    /// Asks the delegate on its loop and waits for the answer; `none` when the load ends meanwhile (cancelled,
    /// or the question dropped unrun).
    template <typename T>
    T ask(std::function<T(URLConnectionDelegate&, URLConnection&)> question, T none) {
        // Only the question holds its promise and report: dropped unrun, it breaks the promise at once.
        auto answer = std::make_shared<std::promise<T>>();
        auto future = answer->get_future();
        loop->perform(
            [this, r = report(), answer = std::move(answer), question = std::move(question), none] {
                auto [d, conn] = target(*r);
                answer->set_value(d ? question(*d, *conn) : none);
            },
            {mode});
        while (future.wait_for(std::chrono::milliseconds(50)) != std::future_status::ready) {
            if (cancelled()) return none;
        }
        try {
            return future.get();
        } catch (const std::future_error&) {  // dropped unrun: the load is over
            isCancelled = true;
            return none;
        }
    }

    Ref<URLRequest> willSend(const Ref<URLRequest>& request, const Ref<URLResponse>& redirect) override {
        auto chosen = ask<Ref<URLRequest>>(
            [request, redirect](URLConnectionDelegate& d, URLConnection& c) {
                return d.willSendRequest(c, request, redirect);
            },
            nullptr);
        if (chosen) {
            std::lock_guard<std::mutex> g(mutex);
            current = chosen;
        }
        return chosen;
    }
    std::optional<CachedURLResponse> willCache(const CachedURLResponse& cached) override {
        return ask<std::optional<CachedURLResponse>>(
            [cached](URLConnectionDelegate& d, URLConnection& c) { return d.willCacheResponse(c, cached); },
            std::nullopt);
    }
    void response(const Ref<HTTPURLResponse>& r) override {
        post([r](URLConnectionDelegate& d, URLConnection& c) { d.didReceiveResponse(c, r); });
    }
    void data(const Ref<Data>& bytes) override {
        post([bytes](URLConnectionDelegate& d, URLConnection& c) { d.didReceiveData(c, bytes); });
    }
    void finish() override {
        post([](URLConnectionDelegate& d, URLConnection& c) { d.didFinishLoading(c); }, true);
    }
    void fail(const Ref<Error>& e) override {
        post([e](URLConnectionDelegate& d, URLConnection& c) { d.didFailWithError(c, e); }, true);
    }
};

Ref<URLConnection> URLConnection::connectionWithRequest(const Ref<URLRequest>& request,
                                                        const std::shared_ptr<URLConnectionDelegate>& delegate,
                                                        bool startImmediately) {
    auto c = std::make_shared<URLConnection>(request, delegate);
    if (startImmediately) c->start();
    return c;
}

URLConnection::URLConnection(Ref<URLRequest> request, std::shared_ptr<URLConnectionDelegate> delegate)
    : originalRequest_(std::move(request)), impl_(std::make_shared<Impl>()) {
    impl_->delegate = std::move(delegate);
    impl_->current = originalRequest_;
}

URLConnection::~URLConnection() { impl_->isCancelled = true; }

void URLConnection::scheduleInRunLoop(const Ref<RunLoop>& loop, const std::string& mode) {
    std::lock_guard<std::mutex> g(impl_->mutex);
    impl_->loop = loop;
    impl_->mode = mode;
}

void URLConnection::start() {
    if (impl_->started.exchange(true)) return;
    auto hold = std::make_shared<Impl::Hold>();
    hold->impl = impl_;
    hold->connection = std::static_pointer_cast<URLConnection>(shared_from_this());
    {
        std::lock_guard<std::mutex> g(impl_->mutex);
        if (!impl_->loop) impl_->loop = RunLoop::current();
        impl_->hold = hold;
    }
    auto request = originalRequest_ ? originalRequest_->copyRequest() : nullptr;
    detail::WorkerPool::shared().submit([hold, request] {
        Impl& impl = *hold->impl;
        if (!request || !request->url) {
            impl.fail(urlError(URLErrorBadURL, "bad URL", nullptr));
            return;
        }
        load(request, impl);
        // A load that ends without a last report (the delegate refused the first request) still lets go of
        // the delegate on its loop.
        if (!impl.cancelled() && !impl.lastPosted) impl.post({}, true);
    });
}

void URLConnection::cancel() {
    // The delegate goes now; the load stops at its next progress check.
    impl_->stop();
}

Ref<URLRequest> URLConnection::currentRequest() const {
    std::lock_guard<std::mutex> g(impl_->mutex);
    return impl_->current;
}

// ----- The synchronous side -----

namespace {

struct Collector : Sink {
    Ref<URLResponse> response_;
    Ref<MutableData> data_ = MutableData::make();
    Ref<Error> error_;
    bool done = false;
    Ref<URLRequest> willSend(const Ref<URLRequest>& r, const Ref<URLResponse>&) override { return r; }
    void response(const Ref<HTTPURLResponse>& r) override { response_ = r; }
    void data(const Ref<Data>& d) override { data_->appendData(*d); }
    void finish() override { done = true; }
    void fail(const Ref<Error>& e) override { error_ = e; }
    bool cancelled() const override { return false; }
    std::size_t maxBodyLength() const override { return maxLength; }
    double deadline() const override { return until; }
    std::optional<CachedURLResponse> willCache(const CachedURLResponse& cached) override {
        return mayCache ? std::optional<CachedURLResponse>(cached) : std::nullopt;
    }
    std::size_t maxLength = std::numeric_limits<std::size_t>::max();
    double until = std::numeric_limits<double>::infinity();
    bool mayCache = true;
};

}  // namespace

Ref<Data> URLConnection::sendSynchronousRequest(const Ref<URLRequest>& request, Ref<URLResponse>* response,
                                                Ref<Error>* error) {
    return sendSynchronousRequestWithLimits(request, std::numeric_limits<std::size_t>::max(), 0, response, error);
}

Ref<Data> URLConnection::sendSynchronousRequestWithLimits(const Ref<URLRequest>& request, std::size_t maxLength,
                                                          double totalTimeout, Ref<URLResponse>* response,
                                                          Ref<Error>* error, bool mayCache) {
    Collector c;
    c.maxLength = maxLength;
    c.mayCache = mayCache;
    if (totalTimeout > 0 && std::isfinite(totalTimeout)) c.until = Clock::realNow() + totalTimeout;
    if (!request || !request->url) {
        c.fail(urlError(URLErrorBadURL, "bad URL", nullptr));
    } else {
        load(request->copyRequest(), c);
    }
    if (response) *response = c.response_;
    if (error) *error = c.error_;
    return c.error_ ? nullptr : c.data_;
}

}  // namespace ns
