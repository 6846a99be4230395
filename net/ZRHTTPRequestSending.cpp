// Sending: the headers, the read stream with its secure-transport, proxy and connection-reuse
// settings, scheduling, and the connection pool. Runs on the request's thread under cancelledLock; the
// pool is class-wide under its own lock.
#include <algorithm>

#include "net/ZRBandwidthThrottle.h"
#include "net/ZRDataCompressor.h"
#include "net/ZRHTTPRequest.h"
#include "net/ZRHTTPRequestShared.h"
#include "net/ZRInputStream.h"
#include "platform/cfnet/StreamErrors.h"
#include "platform/ns/AppHome.h"
#include "platform/ns/Clock.h"
#include "platform/ns/FileManager.h"
#include "platform/ns/HTTPCookieStorage.h"
#include "platform/ns/Number.h"
#include "platform/ns/ProcessInfo.h"
#include "platform/ns/ResetHooks.h"
#include "platform/ns/RunLoop.h"
#include "platform/ns/String.h"
#include "platform/ui/system/Application.h"

using zrshared::state;

namespace {

// A missing address matches nothing. Scheme and host are compared without regard to case, and an
// absent port counts as 0, so an address with its default port written out and one without it are
// two origins.
bool sameOrigin(const ns::Ref<ns::URL>& a, const ns::Ref<ns::URL>& b) {
    if (!a || !b) return false;
    return zrshared::lower(a->scheme().value_or("")) == zrshared::lower(b->scheme().value_or("")) &&
           zrshared::lower(a->host().value_or("")) == zrshared::lower(b->host().value_or("")) &&
           a->port().value_or(0) == b->port().value_or(0);
}

}  // namespace

void ZRHTTPRequest::addRequestHeader(const std::string& name, const std::string& value) {
    if (!requestHeaders_) requestHeaders_ = ns::MutableDictionary::dictionary(4);  // a request has a few
    requestHeaders_->setObject(ns::str(value), ns::str(name));
}

void ZRHTTPRequest::appendPostData(const ns::Ref<ns::Data>& data) { body_.appendPostData(data); }

void ZRHTTPRequest::appendPostDataFromFile(const std::string& path) { body_.appendPostDataFromFile(path); }

void ZRHTTPRequest::buildPostBody() { buildPlainPostBody(); }

void ZRHTTPRequest::buildPlainPostBody() {
    if (body_.haveBuiltPostBody) return;
    if (auto e = body_.build()) {
        failWithError(e);
        return;
    }
    if (body_.postLength) {
        // These methods are sent with no body as a rule, so one that has a body becomes a POST;
        // PUT, for one, is left alone. An empty body changes neither method nor headers.
        if (requestMethod_ == "GET" || requestMethod_ == "DELETE" || requestMethod_ == "HEAD") setRequestMethod("POST");
        addRequestHeader("Content-Length", std::to_string(body_.postLength));
    }
    body_.haveBuiltPostBody = true;
}

void ZRHTTPRequest::buildRequestHeaders() {
    if (haveBuiltRequestHeaders_) return;
    haveBuiltRequestHeaders_ = true;
    // A HEAD request copies the headers of its main request and stops here, adding no User-Agent,
    // cookies or Range of its own.
    if (auto mainRequest = mainRequest_.lock()) {
        if (mainRequest->requestHeaders_) {
            mainRequest->requestHeaders_->enumerateKeysAndObjects([&](const ns::Id& k, const ns::Id& v, bool&) {
                if (auto* n = ns::asString(k)) {
                    if (auto* s = ns::asString(v)) addRequestHeader(*n, *s);
                }
            });
        }
        return;
    }
    applyCookieHeader();
    if (!zrshared::stringForKey(requestHeaders_, "User-Agent")) {
        std::optional<std::string> agent = userAgent_ ? userAgent_ : defaultUserAgentString();
        if (agent) addRequestHeader("User-Agent", *agent);
    }
    if (settings_.allowCompressedResponse) addRequestHeader("Accept-Encoding", "gzip");
    if (body_.shouldCompressRequestBody) addRequestHeader("Content-Encoding", "gzip");
    // Has to run before the Range header is built. With 500 bytes on disk, numbered 0 to 499, the
    // header becomes "bytes=500-"; with none it is left out.
    updatePartialDownloadSize();
    if (partialDownloadSize_) addRequestHeader("Range", "bytes=" + std::to_string(partialDownloadSize_) + "-");
}

// Adds the shared store's cookies for url_ to those already in requestCookies_ and joins them into
// one header, as in "a=1; b=2". As it appends, a second call needs the list cleared first, which
// willRedirect does. An empty list leaves an existing Cookie header as it is.
void ZRHTTPRequest::applyCookieHeader() {
    if (settings_.useCookiePersistence) {
        auto jar = ns::HTTPCookieStorage::sharedHTTPCookieStorage()->cookiesForURL(url_);
        requestCookies_.insert(requestCookies_.end(), jar.begin(), jar.end());
    }
    auto mainRequest = mainRequest_.lock();
    const auto& cookies = mainRequest ? mainRequest->requestCookies_ : requestCookies_;
    if (cookies.empty()) return;
    std::string header;
    for (const auto& c : cookies) {
        if (!header.empty()) header += "; ";
        header += c->name() + "=" + c->value();
    }
    addRequestHeader("Cookie", header);
}

void ZRHTTPRequest::applyAuthorizationHeader() {
    // After a redirect to another origin no credentials are offered unasked, neither to the server
    // nor from the proxy store.
    if (!settings_.shouldPresentCredentialsBeforeChallenge || crossOriginRedirect_) return;
    // The order is a header already present, then the request's own Basic pair, then an entry of
    // the session store; the first one found decides.
    if (!zrshared::stringForKey(requestHeaders_, "Authorization")) {
        const auto& server = serverAuthentication_;
        if (server.username && server.password && server.scheme == std::string("Basic")) {
            addBasicAuthenticationHeaderWithUsername(*server.username, *server.password);
        } else if (settings_.useSessionPersistence) {
            if (auto entry = findSessionAuthenticationCredentials()) {
                auto creds = std::dynamic_pointer_cast<ns::Dictionary>(entry->objectForStringKey("Credentials"));
                auto authentication =
                    std::dynamic_pointer_cast<cfnet::HTTPAuthentication>(entry->objectForStringKey("Authentication"));
                if (authentication) {
                    // When the stored object cannot apply its credentials, they are removed from
                    // the store, so that later requests do not try them again.
                    if (authentication->applyCredentialDictionary(request_, creds)) {
                        serverAuthentication_.scheme = zrshared::stringForKey(entry, "AuthenticationScheme");
                    } else {
                        removeAuthenticationCredentialsFromSessionStore(creds);
                    }
                } else if (creds) {
                    // An entry stored by rememberCredentialsSentUnasked: it has credentials but no
                    // challenge to answer, so a Basic header is made from them.
                    auto user = zrshared::stringForKey(creds, cfnet::kHTTPAuthenticationUsername);
                    auto pass = zrshared::stringForKey(creds, cfnet::kHTTPAuthenticationPassword);
                    if (user && pass) addBasicAuthenticationHeaderWithUsername(*user, *pass);
                }
            }
        }
    }
    if (settings_.useSessionPersistence) {
        if (auto entry = findSessionProxyAuthenticationCredentials()) {
            auto creds = std::dynamic_pointer_cast<ns::Dictionary>(entry->objectForStringKey("Credentials"));
            auto authentication =
                std::dynamic_pointer_cast<cfnet::HTTPAuthentication>(entry->objectForStringKey("Authentication"));
            if (!authentication || !authentication->applyCredentialDictionary(request_, creds)) {
                removeProxyAuthenticationCredentialsFromSessionStore(creds);
            }
        }
    }
}

void ZRHTTPRequest::updatePartialDownloadSize() {
    // Needs all three: resuming allowed, a destination, and a temporary path from an earlier
    // attempt. Otherwise, or with no file there yet, partialDownloadSize_ keeps its value.
    if (!allowResumeForFileDownloads_ || !downloadDestinationPath_ || !temporaryFileDownloadPath_) return;
    if (!ns::FileManager::defaultManager()->fileExistsAtPath(*temporaryFileDownloadPath_)) return;
    ns::Ref<ns::Error> e;
    auto size = zrshared::fileSize(*temporaryFileDownloadPath_, &e);
    if (!size) {
        failWithError(
            zrshared::fileError("Failed to get attributes for file at path '" + *temporaryFileDownloadPath_ + "'", e));
        return;
    }
    partialDownloadSize_ = *size;
}

// Opens a connection for one attempt. It can run more than once per request, as
// retryUsingNewConnection shows, so it first clears what the previous attempt left behind.
void ZRHTTPRequest::startRequest() {
    auto me = self();
    std::lock_guard<std::recursive_mutex> g(cancelledLock_);
    if (cancelled_.load()) return;
    // Remembered because unscheduling must name the same loop, and redirectToURL wakes a
    // synchronous request through it.
    streamRunLoop_ = ns::RunLoop::current();
    requestStarted();
    response_.resetForStart(!downloadDestinationPath_);
    complete_.store(false);
    if (redirectCount_ == 0) originalURL_ = url_;
    // The bytes counted by the previous attempt are taken back before the count is zeroed, or a
    // body sent twice would show as twice the progress.
    if (lastBytesSent_ > 0) removeUploadProgressSoFar();
    lastBytesSent_ = 0;
    readStreamIsScheduled_ = false;

    std::weak_ptr<ZRHTTPRequest> weak = me;  // neither the body nor the stream keeps its request alive
    auto body = body_.bodyStream([weak] {
        if (auto r = weak.lock()) r->performThrottling();
    });
    postBodyReadStream_ = body;
    auto stream = body ? cfnet::ReadStream::createForStreamedHTTPRequest(request_, body)
                       : cfnet::ReadStream::createForHTTPRequest(request_);
    if (!stream) {
        failWithError(ns::Error::withDescription(kZRHTTPRequestErrorDomain, ZRInternalErrorWhileBuildingRequestType,
                                                 "Unable to create read stream"));
        return;
    }
    readStream_ = stream;

    std::string scheme = zrshared::lower(url_->scheme().value_or(""));
    if (scheme == "https") {
        cfnet::SSLSettings ssl;
        if (!settings_.validatesSecureCertificate) {
            ssl.allowsExpiredCertificates = true;
            ssl.allowsAnyRoot = true;
            ssl.validatesCertificateChain = false;
            ssl.peerName = std::string();
        }
        if (settings_.clientCertificateIdentity) {
            ssl = cfnet::SSLSettings{};
            ssl.identity = settings_.clientCertificateIdentity;
            ssl.certificates = settings_.clientCertificates;
        }
        stream->setSSLSettings(ssl);
    }
    // Host and port are both needed; a host with port 0 connects directly. With no type given the
    // proxy counts as HTTP, and then the scheme of the address picks between the HTTPS and HTTP
    // kinds.
    if (settings_.proxyHost && settings_.proxyPort) {
        cfnet::ProxyConfiguration proxy;
        std::string type = settings_.proxyType.value_or("kCFProxyTypeHTTP");
        if (type == "kCFProxyTypeSOCKS") {
            proxy.kind = cfnet::ProxyConfiguration::Kind::SOCKS;
        } else {
            proxy.kind =
                scheme == "https" ? cfnet::ProxyConfiguration::Kind::HTTPS : cfnet::ProxyConfiguration::Kind::HTTP;
        }
        proxy.host = *settings_.proxyHost;
        proxy.port = settings_.proxyPort;
        stream->setProxy(proxy);
    }

    // The connection pool.
    expirePersistentConnections();
    // Holds the reused connection's previous stream until the new one has been opened, so the
    // connection is not closed before it can be taken over.
    ns::Ref<cfnet::ReadStream> oldStream;
    {
        // Finding a free record and marking it taken have to be one step under the lock, or two
        // requests could choose the same connection.
        std::lock_guard<std::recursive_mutex> pool(state().poolLock);
        auto host = url_->host();
        if (!host || host->empty() || !url_->scheme()) {
            connectionInfo_.reset();
            settings_.shouldAttemptPersistentConnection = false;
        }
        stream->setAttemptPersistentConnection(settings_.shouldAttemptPersistentConnection);
        if (settings_.shouldAttemptPersistentConnection) {
            int port = url_->port().value_or(0);
            auto& records = state().pool;
            if (connectionInfo_) {
                auto& r = *connectionInfo_;
                // The record from the previous round is kept when it still fits: same host, scheme
                // and port, not expired, and free. releaseConnection makes it free; one still
                // marked taken is given up and another is looked for.
                bool expired = r.expires && *r.expires < zrshared::wallNow();
                if (expired) records.erase(std::remove(records.begin(), records.end(), connectionInfo_), records.end());
                if (r.host != *host || r.scheme != *url_->scheme() || r.port != port || expired || r.request) {
                    connectionInfo_.reset();
                }
            }
            if (!connectionInfo_) {
                // The loop runs on after a match, so the record added last wins. Free records past
                // their time were dropped by expirePersistentConnections above and need no test
                // here.
                for (const auto& r : records) {
                    if (!r->request && r->host == *host && r->scheme == *url_->scheme() && r->port == port) {
                        connectionInfo_ = r;
                    }
                }
            }
            if (connectionInfo_) oldStream = connectionInfo_->stream;
            if (!connectionInfo_) {
                auto r = std::make_shared<ZRConnectionRecord>();
                r->id = ++state().nextConnectionID;
                r->host = *host;
                r->port = port;
                r->scheme = *url_->scheme();
                records.push_back(r);
                connectionInfo_ = r;
            }
            if (!requestID_) requestID_ = ++state().nextRequestID;
            // Marks the record taken: other requests pass it by and expirePersistentConnections
            // leaves it alone until releaseConnection clears it.
            connectionInfo_->request = requestID_;
            connectionInfo_->stream = stream;
            stream->setStreamID(connectionInfo_->id);
        }
    }

    // While throttling holds reading back until a wake-up time still ahead, the throttling check schedules it later.
    if (!ZRBandwidthThrottle::shouldHoldBackReading().value_or(false)) scheduleReadStream();
    bool ok = stream->setClient(
        cfnet::kStreamEventHasBytesAvailable | cfnet::kStreamEventErrorOccurred | cfnet::kStreamEventEndEncountered,
        [weak](cfnet::ReadStream&, cfnet::StreamEventType type) {
            if (auto r = weak.lock()) r->handleNetworkEvent(type);
        });
    ok = ok && stream->open();
    if (oldStream && oldStream != stream) oldStream->close();
    if (!ok) {
        // Makes destroyReadStream close the stream instead of leaving it open in the pool's
        // record.
        connectionCanBeReused_ = false;
        // A client identity that cannot be sent: the stream says why, as a secure-transport failure.
        if (cfnet::isSecureTransportError(stream->streamError())) {
            handleStreamError();
            return;
        }
        destroyReadStream();
        failWithError(ns::Error::withDescription(kZRHTTPRequestErrorDomain, ZRInternalErrorWhileBuildingRequestType,
                                                 "Unable to start HTTP connection"));
        return;
    }
    resetProgressAtStart();
    lastActivityTime_ = ns::Clock::now();
    // Looks at the request four times a second. The weak reference keeps the repeating timer from
    // holding a finished request alive.
    auto timer = ns::Timer::timerWithTimeInterval(0.25, true, [weak](ns::Timer&) {
        if (auto r = weak.lock()) r->updateStatus();
    });
    setStatusTimer(timer);
    ns::RunLoop::current()->addTimer(timer, runLoopMode_);
}

// A second call does nothing, so the count of scheduled streams rises once per stream. The first
// one begins the activity; unscheduleReadStream ends it when the count is back at 0.
void ZRHTTPRequest::scheduleReadStream() {
    if (!readStream_ || readStreamIsScheduled_) return;
    {
        std::lock_guard<std::recursive_mutex> g(state().poolLock);
        if (state().scheduledStreams++ == 0) state().streamsWork = ns::Activity::begin("requests pending");
        if (state().shouldUpdateIndicator)
            ui::Application::sharedApplication()->setNetworkActivityIndicatorVisible(true);
    }
    lastActivityTime_ = ns::Clock::now();
    streamRunLoop_ = ns::RunLoop::current();
    readStream_->scheduleWithRunLoop(streamRunLoop_, runLoopMode_);
    readStreamIsScheduled_ = true;
}

void ZRHTTPRequest::unscheduleReadStream() {
    if (!readStream_ || !readStreamIsScheduled_) return;
    {
        std::lock_guard<std::recursive_mutex> g(state().poolLock);
        if (--state().scheduledStreams == 0) state().streamsWork.reset();
        if (state().shouldUpdateIndicator && state().scheduledStreams == 0) {
            // Hidden half a second after the last stream left, unless another one came along. One
            // pending check at a time, armed on the first such moment and moved on to the latest:
            // back-to-back requests add no timer (and no wake-up of the main thread) each.
            state().lastStreamLeftAt = ns::Clock::now();
            if (!state().indicatorHidePending) {
                state().indicatorHidePending = true;
                ns::RunLoop::main()->performAfterDelay(hideNetworkActivityIndicatorWhenIdle, kIndicatorHideDelay,
                                                       {ns::kRunLoopCommonModes}, &state());
            }
        }
    }
    // The loop and mode must be those used for scheduling, which is why streamRunLoop_ is stored.
    readStream_->unscheduleFromRunLoop(streamRunLoop_, runLoopMode_);
    readStreamIsScheduled_ = false;
}

void ZRHTTPRequest::hideNetworkActivityIndicatorWhenIdle() {
    std::lock_guard<std::recursive_mutex> g(state().poolLock);
    if (state().scheduledStreams != 0) {
        state().indicatorHidePending = false;  // the next stream to leave arms it again
        return;
    }
    // Armed to run at 10.5 after a stream left at 10.0, with another leaving at 10.3: the check
    // finds 0.3 left and waits until 10.8.
    double left = state().lastStreamLeftAt + kIndicatorHideDelay - ns::Clock::now();
    if (left > 0) {
        ns::RunLoop::main()->performAfterDelay(hideNetworkActivityIndicatorWhenIdle, left, {ns::kRunLoopCommonModes},
                                               &state());
        return;
    }
    state().indicatorHidePending = false;
    ui::Application::sharedApplication()->setNetworkActivityIndicatorVisible(false);
}

void ZRHTTPRequest::destroyReadStream() {
    if (!readStream_) return;
    // Before the reset, because unscheduleReadStream does nothing without a stream, and the count
    // of scheduled streams would stay too high.
    unscheduleReadStream();
    // A reusable connection's stream stays in its record until the next stream on it opens; one
    // whose answer did not end is stopped now, on its own thread (its connection is of no use).
    if (!connectionCanBeReused_ || readStream_->streamStatus() != cfnet::StreamStatus::AtEnd) readStream_->close();
    readStream_.reset();
}

// Runs before startRequest searches the pool. Streams are gathered under the lock and closed after
// it is released, so a close does not hold up other requests.
void ZRHTTPRequest::expirePersistentConnections() {
    std::vector<ns::Ref<cfnet::ReadStream>> toClose;
    {
        std::lock_guard<std::recursive_mutex> g(state().poolLock);
        auto& pool = state().pool;
        double now = zrshared::wallNow();
        for (auto it = pool.begin(); it != pool.end();) {
            auto& r = **it;
            // A record in use stays whatever its time; a free one with no expiry time goes at
            // once.
            if (!r.request && (!r.expires || *r.expires <= now)) {
                if (r.stream) toClose.push_back(r.stream);
                it = pool.erase(it);
            } else {
                ++it;
            }
        }
    }
    // Streams belong to the thread that opened them; a finished one has nothing left to stop.
    for (auto& s : toClose) {
        if (s->streamStatus() == cfnet::StreamStatus::AtEnd || s->streamStatus() == cfnet::StreamStatus::Error)
            s->close();
    }
}

// Copies the records, so the caller may look through them without the lock. The copies share their
// streams with the pool.
std::vector<ZRConnectionRecord> ZRHTTPRequest::connectionPoolSnapshot() {
    std::lock_guard<std::recursive_mutex> g(state().poolLock);
    std::vector<ZRConnectionRecord> out;
    for (const auto& r : state().pool) out.push_back(*r);
    return out;
}

// Record ids are counted up before use, so 0 can stand for no connection.
int ZRHTTPRequest::connectionID() const { return connectionInfo_ ? connectionInfo_->id : 0; }

// The main request is held weakly and lends its headers and cookies; it has to be alive when the
// headers are built. hasMainRequest_ stays true even after it is gone, so
// willAskDelegateToConfirmRedirect still knows this kind of request.
ns::Ref<ZRHTTPRequest> ZRHTTPRequest::HEADRequest() {
    auto r = requestWithURL(url_);
    r->setRequestMethod("HEAD");
    r->mainRequest_ = self();
    r->hasMainRequest_ = true;
    copySettingsTo(*r);
    return r;
}

bool ZRHTTPRequest::isSameOriginRedirect(const ns::Ref<ns::URL>& from, const ns::Ref<ns::URL>& to) {
    return sameOrigin(from, to);
}

// ----- Proxies: the chooser's public face and what it asks of the request -----

bool ZRHTTPRequest::configureProxies() { return proxyChooser_.configureProxies(); }
void ZRHTTPRequest::runPACScript(const std::optional<std::string>& script) { proxyChooser_.runPACScript(script); }

void ZRHTTPRequest::failBeforeConnecting(const ns::Ref<ns::Error>& error) {
    destroyReadStream();
    failWithError(error);
}

// The flag spares the script's request a proxy script of its own, which would have it fetch
// itself.
ns::Ref<ZRHTTPRequest> ZRHTTPRequest::scriptRequest(const ns::Ref<ns::URL>& url) const {
    auto script = requestWithURL(url);
    script->setIsPACFileRequest(true);
    script->setTimeOutSeconds(settings_.timeOutSeconds);
    return script;
}

std::optional<std::string> ZRHTTPRequest::fetchScriptNow(const ns::Ref<ns::URL>& url) {
    auto script = scriptRequest(url);
    script->startSynchronous();
    if (script->error()) return std::nullopt;
    return script->responseString();
}

namespace {
void changeQueueWidth(int by) {
    // Reading the width and writing it back happen under one lock; otherwise two changes at once
    // could lose one, and a +1 would not be matched by its -1.
    std::lock_guard<std::recursive_mutex> g(state().poolLock);
    auto q = ZRHTTPRequest::sharedQueue();
    q->setMaxConcurrentOperationCount(q->maxConcurrentOperationCount() + by);
}
}  // namespace

// Returns at once; done is called later on the request's thread, with the script's request and its
// text, or no text after an error. If the request or the script is gone by then, done is not
// called.
ns::Ref<ns::Operation> ZRHTTPRequest::fetchScriptLater(const ns::Ref<ns::URL>& url, ScriptDone done) {
    auto script = scriptRequest(url);
    script->setQueuePriority(4);
    // The width is given back exactly once, by whichever ending comes, even when this request was
    // cancelled or is gone by then.
    auto widened = std::make_shared<std::atomic<bool>>(true);
    std::weak_ptr<ZRHTTPRequest> weak = self();
    std::weak_ptr<ZRHTTPRequest> weakScript = script;
    auto ended = [weak, weakScript, widened, done = std::move(done)] {
        // exchange gives the old value: the first ending gets true and narrows the queue, a second
        // gets false and does not.
        if (widened->exchange(false)) changeQueueWidth(-1);
        auto request = weak.lock();
        auto s = weakScript.lock();
        if (!request || !s) return;
        ns::performOnThread(threadForRequest(request),
                            [request, s, done] { done(s, s->error() ? std::nullopt : s->responseString()); }, false,
                            {ns::kDefaultRunLoopMode});
    };
    script->setCompletionBlock(ended);
    script->setFailedBlock(ended);
    changeQueueWidth(+1);
    script->startAsynchronous();
    return script;
}

// Tests: the indicator's pending hide goes with the test (the next one starts with none pending).
TD_RESET_HOOK("ZRHTTPRequest activity indicator", [] {
    // Cancels by the same key, &state(), that the delayed checks were given. The flag is cleared
    // with them: left true, it would stop unscheduleReadStream from arming the next check.
    ns::RunLoop::main()->cancelDelayedPerforms(ns::PerformTarget(static_cast<const void*>(&state())));
    std::lock_guard<std::recursive_mutex> g(state().poolLock);
    state().indicatorHidePending = false;
});
