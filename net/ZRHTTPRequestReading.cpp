// The request's side of the response: its results handed out from the reader, stream events
// dispatched to it, redirects followed, stream errors with their one retry on a fresh connection,
// and the temporary files. Runs on the request's thread under cancelledLock.
#include <algorithm>

#include "net/ZRHTTPRequest.h"
#include "net/ZRHTTPRequestShared.h"
#include "platform/cfnet/StreamErrors.h"
#include "platform/ns/Clock.h"
#include "platform/ns/Coercion.h"
#include "platform/ns/FileManager.h"
#include "platform/ns/HTTPCookieStorage.h"
#include "platform/ns/RunLoop.h"
#include "platform/ns/String.h"
#include "platform/ns/StringEncoding.h"

using zrshared::state;

std::optional<std::string> ZRHTTPRequest::responseHeader(const std::string& name) const {
    return response_.responseHeader(name);
}

bool ZRHTTPRequest::isResponseCompressed() const { return response_.isResponseCompressed(); }

ns::Ref<ns::Data> ZRHTTPRequest::responseData() const { return response_.responseData(); }

ns::Ref<ns::Dictionary> ZRHTTPRequest::responseHeaders() const { return response_.headers(); }

// Empty when there is no body, and also when the bytes do not fit the response's encoding;
// runPACScript takes either as no script.
std::optional<std::string> ZRHTTPRequest::responseString() const {
    auto data = responseData();
    if (!data) return std::nullopt;
    return ns::stringWithBytes(data->view(), response_.responseEncoding());
}

// ----- The response, driven -----

void ZRHTTPRequest::readResponseHeaders() {
    authenticationNeeded_ = 0;
    auto message = readStream_ ? readStream_->responseHeader() : nullptr;
    // Without a head yet nothing is taken, and handleBytesAvailable asks again at its next event.
    if (!message) return;
    response_.takeHead(*message);

    if (auto cache = downloadCache_.lock()) {
        // A cached copy that is still good replaces the answer from the network. useDataFromCache
        // may then complete the request, which is why callers test complete_ right after this
        // method.
        if (cache->canUseCachedDataForRequest(*this)) {
            cache->updateExpiryForRequest(*this, secondsToCache_);
            useDataFromCache();
            return;
        }
    }
    // 1 is a challenge from the server, 2 one from a proxy; the completion code just tests for
    // non-zero.
    if (response_.responseStatusCode() == 401) authenticationNeeded_ = 1;
    if (response_.responseStatusCode() == 407) authenticationNeeded_ = 2;
    rememberCredentialsSentUnasked();
    response_.parseStringEncodingFromHeaders(defaultResponseEncoding_);

    response_.takeCookies(url_);
    const auto& cookies = response_.responseCookies();
    if (settings_.useCookiePersistence && !cookies.empty()) {
        ns::HTTPCookieStorage::sharedHTTPCookieStorage()->setCookies(cookies, url_, nullptr);
        for (const auto& c : cookies) addSessionCookie(c);
    }

    // willRedirect does more than answer: it rewrites the method and headers for the next hop, so
    // it should be called once per response. The length of a redirect's own body is not noted,
    // since it is not the download being waited for.
    if (!willRedirect()) noteResponseLength();

    if (settings_.shouldAttemptPersistentConnection) {
        auto reuse = response_.connectionReuse(message->version() == cfnet::kHTTPVersion1_0);
        if (reuse.reusable) connectionCanBeReused_ = true;
        if (reuse.timeoutSeconds) settings_.persistentConnectionTimeoutSeconds = *reuse.timeoutSeconds;
    }
    requestReceivedResponseHeaders();
}

// Basic credentials sent before any challenge were accepted: later requests to the address send
// them too, as if they had answered a challenge.
void ZRHTTPRequest::rememberCredentialsSentUnasked() {
    const auto& server = serverAuthentication_;
    // A challenge still open means the credentials were not accepted; an authentication object
    // means they answered a challenge and need no entry from here.
    if (authenticationNeeded_ || server.authentication || !settings_.useSessionPersistence) return;
    if (server.scheme != std::string(cfnet::kHTTPAuthenticationSchemeBasic) || !server.username || !server.password)
        return;
    auto credentials = ns::MutableDictionary::dictionary();
    credentials->setObject(ns::str(*server.username), ns::str(cfnet::kHTTPAuthenticationUsername));
    credentials->setObject(ns::str(*server.password), ns::str(cfnet::kHTTPAuthenticationPassword));
    // The entry has no Authentication object. applyAuthorizationHeader sees that and builds a
    // Basic header from the user name and password instead.
    auto entry = ns::MutableDictionary::dictionary();
    entry->setObject(credentials, ns::str("Credentials"));
    entry->setObject(url_, ns::str("URL"));
    entry->setObject(ns::str(cfnet::kHTTPAuthenticationSchemeBasic), ns::str("AuthenticationScheme"));
    storeAuthenticationCredentialsInSessionStore(entry);
}

// Decides whether the response is a redirect and, if so, prepares the next hop; performRedirect
// follows it afterwards. A false answer leaves the request unchanged.
bool ZRHTTPRequest::willRedirect() {
    auto location = response_.responseHeader("Location");
    if (!shouldRedirect_ || !location) return false;
    int s = response_.responseStatusCode();
    if (s != 301 && s != 302 && s != 303 && s != 307) return false;
    // Location may be relative: "/login" in the answer to "/shop/cart" becomes "/login" on the
    // same host.
    auto target = ns::URL::withStringRelativeTo(*location, url_);
    auto absolute = target ? target->absoluteURL() : nullptr;
    if (!absolute) return false;  // a Location that does not parse is no redirect
    requestRedirected();

    bool crossOrigin = !isSameOriginRedirect(url_, absolute);
    // A 303 turns into a GET in either mode and a 307 in neither. For 301 and 302 the setting
    // decides: a 302 to a POST becomes a GET with the setting off and stays a POST with it on.
    if (s != 307 && (!settings_.shouldUseRFC2616RedirectBehaviour || s == 303)) {
        requestMethod_ = "GET";
        if (body_.didCreateTemporaryPostDataFile) {
            removeTemporaryUploadFile();
            removeTemporaryCompressedUploadFile();
        }
        body_.forgetBody();
        auto kept = ns::MutableDictionary::dictionary();
        // The two headers kept say who is asking and what is accepted. The others, such as
        // Content-Length, belonged to the body that has been dropped. With
        // haveBuiltRequestHeaders_ cleared, buildRequestHeaders can fill in the rest for the new
        // address.
        for (const char* name : {"User-Agent", "Accept"}) {
            if (auto v = zrshared::stringForKey(requestHeaders_, name)) kept->setObject(ns::str(*v), ns::str(name));
        }
        requestHeaders_ = kept;
        haveBuiltRequestHeaders_ = false;
    } else {
        // Method, body and headers stay; the Cookie header is rebuilt for the new address when it is
        // followed. Credentials and hand-set cookies never travel to another origin.
        if (crossOrigin && requestHeaders_) {
            requestHeaders_->removeObjectForKey(ns::str("Authorization"));
            requestHeaders_->removeObjectForKey(ns::str("Cookie"));
        }
        rebuildCookieHeader_ = true;
    }
    // Set here and not cleared by a later hop to the same origin; applyAuthorizationHeader offers
    // no stored credentials once it is true.
    if (crossOrigin) crossOriginRedirect_ = true;
    redirectURL_ = absolute;
    needsRedirect_ = true;
    // applyCookieHeader appends to this list, so cookies picked for the old address would
    // otherwise go to the new one.
    requestCookies_.clear();
    return true;
}

void ZRHTTPRequest::handleBytesAvailable() {
    if (!response_.hasHeaders()) {
        readResponseHeaders();
        if (complete_.load()) return;
    }
    if (!readStream_ || !readStream_->hasBytesAvailable()) return;
    // Shared by the requests that run on this thread, which spares an allocation per event. The
    // next read overwrites it, so bytes that must last beyond this call need a copy, and the read
    // size has to stay within 262144.
    thread_local std::vector<uint8_t> buffer(262144);
    std::size_t size = throttledReadLength(response_.readSize());
    long n = readStream_->read(buffer.data(), size);
    if (n > 0) incrementBandwidthUsedInLastSecond(static_cast<unsigned long>(n));
    if (n < 0) {
        handleStreamError();
        return;
    }
    if (n == 0) return;
    const uint8_t* bytes = buffer.data();
    auto count = static_cast<std::size_t>(n);
    ns::Ref<ns::Error> e;
    auto inflated = response_.takeBytes(bytes, count, &e);
    if (e) {
        failWithError(e);
        return;
    }
    lastActivityTime_ = ns::Clock::now();
    // The body of a redirect is thrown away here. Written out, it would land in the partial file
    // that the next hop means to resume.
    if (needsRedirect_ && shouldRedirect_ && allowResumeForFileDownloads_) return;

    auto d = delegate_.lock();
    if ((d && !didReceiveDataSelector_.empty() && d->respondsToSelector(didReceiveDataSelector_)) ||
        dataReceivedBlock_) {
        // Inflated bytes are passed on when there are some, otherwise the raw ones. The closure
        // holds the request, so it is still there when the main thread gets to it.
        auto piece = inflated ? inflated : ns::Data::withBytes(bytes, count);
        auto me = self();
        performOnMainThread([me, piece] { me->passOnReceivedData(piece); });
        return;
    }
    if (downloadDestinationPath_) {
        bool append = false;
        // Taken for the first piece of a body. With 1000 bytes on disk the request asked for
        // "bytes=1000-": an answer with Content-Range goes on after them, and one without it is a
        // whole new file.
        if (!response_.isWritingToFile()) {
            if (!temporaryFileDownloadPath_) {
                temporaryFileDownloadPath_ = zrshared::temporaryPath();
            } else if (allowResumeForFileDownloads_ && zrshared::stringForKey(requestHeaders_, "Range")) {
                if (response_.responseHeader("Content-Range")) {
                    append = true;
                } else {
                    // The server sent the whole body: start the file afresh, and the part on disk
                    // no longer counts. It was counted only where sizes are counted at all.
                    if (showAccurateProgress_ && shouldResetDownloadProgress_ && partialDownloadSize_) {
                        incrementDownloadSizeBy(-static_cast<int64_t>(partialDownloadSize_));
                    }
                    partialDownloadSize_ = 0;
                }
            }
        }
        response_.writeToFile(*temporaryFileDownloadPath_, append, bytes, count, inflated);
        return;
    }
    response_.appendToMemory(bytes, count, inflated);
}

void ZRHTTPRequest::handleStreamComplete() {
    setStatusTimer(nullptr);
    response_.markDownloadComplete();
    // A response without a body brings no bytes event, so its headers are read here. Completion
    // from the cache ends the method early.
    if (!response_.hasHeaders()) {
        readResponseHeaders();
        if (complete_.load()) return;
    }
    ns::Ref<ns::Error> fileError;
    {
        // The byte count, complete_ and the close of the upload stream change under one lock, so
        // code that takes progressLock does not see half of them done.
        std::lock_guard<std::recursive_mutex> g(state().progressLock);
        lastBytesSent_ = totalBytesSent_;
        if (readStream_) totalBytesSent_ = readStream_->requestBytesWritten();
        complete_.store(true);
        if (postBodyReadStream_) {
            postBodyReadStream_->close();
            postBodyReadStream_.reset();
        }
        fileError = response_.finishBody(!needsRedirect_ && !authenticationNeeded_);
    }
    updateProgressIndicators();
    // After a challenge the upload files are kept, because the same body has to be sent again with
    // credentials.
    if (body_.didCreateTemporaryPostDataFile && !authenticationNeeded_) {
        removeTemporaryUploadFile();
        removeTemporaryCompressedUploadFile();
    }
    if (temporaryFileDownloadPath_) {
        // Closed before the move, so that what was written is complete on disk. A redirect that
        // will resume the download skips the move and leaves the temporary file for the next hop.
        response_.closeFiles();
        if (!(needsRedirect_ && shouldRedirect_ && allowResumeForFileDownloads_) && !fileError) {
            fileError = placeDownloadedFile();
        } else if (fileError) {
            removeTemporaryDownloadFile();
            removeTemporaryUncompressedDownloadFile();
        }
    }
    if (auto cache = downloadCache_.lock(); cache && !didUseCachedResponse_ && !fileError) {
        cache->storeResponseForRequest(*this, secondsToCache_);
    }
    {
        // unscheduleReadStream takes the same lock again, which works because it is recursive.
        // After releaseConnection another request may pick the record.
        std::lock_guard<std::recursive_mutex> g(state().poolLock);
        if (!connectionCanBeReused_) unscheduleReadStream();
        releaseConnection();
    }
    // With a challenge open the stream is left for attemptToApplyCredentialsAndResume, which
    // handleNetworkEvent calls next.
    if (!authenticationNeeded_) destroyReadStream();
    if (!needsRedirect_ && !authenticationNeeded_ && !didUseCachedResponse_) {
        if (fileError) {
            failWithError(fileError);
        } else {
            requestFinished();
        }
        markAsFinished();
    }
}

// The downloaded body goes to its destination: inflated from the file, moved from the file
// inflated while reading, or moved as it came.
ns::Ref<ns::Error> ZRHTTPRequest::placeDownloadedFile() {
    auto fm = ns::FileManager::defaultManager();
    std::string destination = *downloadDestinationPath_;
    ns::Ref<ns::Error> e;
    // e is captured by reference: the message is built after a move has failed and so carries that
    // failure.
    auto moveError = [&](const std::string& from) {
        return zrshared::fileError("Failed to move file from '" + from + "' to '" + destination + "'", e);
    };
    ns::Ref<ns::Error> fileError;
    if (response_.isResponseCompressed() && response_.shouldWaitToInflateCompressedResponses()) {
        if (!ZRDataDecompressor::uncompressDataFromFile(*temporaryFileDownloadPath_, destination, &e)) fileError = e;
        removeTemporaryDownloadFile();
    } else if (response_.isResponseCompressed()) {
        std::string inflatedPath = *response_.temporaryUncompressedDataDownloadPath();
        // A move does not replace an existing file, so the old one goes first. If it cannot be
        // removed, the move fails and reports it.
        removeFileAtPath(destination, nullptr);
        if (!fm->moveItemAtPath(inflatedPath, destination, &e)) fileError = moveError(inflatedPath);
        response_.forgetTemporaryUncompressedDataDownloadPath();
        removeTemporaryDownloadFile();
    } else {
        if (!removeFileAtPath(destination, &e)) {
            fileError = e;
        } else if (!fm->moveItemAtPath(*temporaryFileDownloadPath_, destination, &e)) {
            fileError = moveError(*temporaryFileDownloadPath_);
        }
        temporaryFileDownloadPath_.reset();
    }
    return fileError;
}

// The connection is free again and may be reused until the server's time-out. Under the pool lock.
void ZRHTTPRequest::releaseConnection() {
    // With request cleared, startRequest can hand the record to another request; expires then
    // limits how long it waits. Released at 1000 with a time-out of 60 and not used again, it is
    // dropped by the first expiry pass from 1060 on.
    if (!connectionInfo_) return;
    connectionInfo_->request.reset();
    connectionInfo_->expires = zrshared::wallNow() + settings_.persistentConnectionTimeoutSeconds;
}

void ZRHTTPRequest::useDataFromCache() {
    auto me = self();
    auto mainRequest = mainRequest_.lock();
    // A HEAD request that finds the answer in the cache gives it to its main request, which is
    // then finished in its place.
    ZRHTTPRequest* taker = mainRequest ? mainRequest.get() : this;
    auto cache = downloadCache_.lock();
    if (!cache) return;
    auto headers = cache->cachedResponseHeadersForURL(url_);
    auto dataPath = cache->pathToCachedResponseDataForURL(url_);
    if (headers && dataPath) {
        auto& answer = taker->response_;
        // Stored as a number; older entries may hold text.
        response_.setResponseStatusCode(
            ns::intValue(headers->objectForStringKey("X-ZRHTTPRequest-Response-Status-Code")));
        didUseCachedResponse_ = true;
        answer.takeHeaders(headers);
        if (taker->downloadDestinationPath_) {
            taker->downloadDestinationPath_ = dataPath;
        } else if (auto data = cache->cachedResponseDataForURL(url_)) {
            answer.setRawResponseData(ns::MutableData::make(data->vector()));
        }
        if (auto length = response_.declaredContentLength()) answer.setContentLength(*length);
        answer.setTotalBytesRead(response_.contentLength());
        answer.parseStringEncodingFromHeaders(taker->defaultResponseEncoding_);
        answer.setResponseCookies(ns::HTTPCookie::cookiesWithResponseHeaderFields(headers, url_));
        // A cached redirect is followed like a fresh one. The method returns without reporting a
        // result, since the request has another hop to go.
        if (willRedirect()) {
            if (!willAskDelegateToConfirmRedirect()) performRedirect();
            return;
        }
    }
    complete_.store(true);
    response_.markDownloadComplete();
    if (redirectCount_ == 0) originalURL_ = url_;
    if (readStream_) {
        // Answered from the cache while the network answer was arriving: that stream is done with.
        {
            std::lock_guard<std::recursive_mutex> g(state().poolLock);
            releaseConnection();
        }
        setStatusTimer(nullptr);
        destroyReadStream();
    }
    updateProgressIndicators();
    taker->requestFinished();
    taker->markAsFinished();
    if (mainRequest) markAsFinished();
}

// ----- Events -----

void ZRHTTPRequest::handleNetworkEvent(cfnet::StreamEventType type) {
    auto me = self();
    {
        std::lock_guard<std::recursive_mutex> g(cancelledLock_);
        if (complete_.load() || cancelled_.load()) return;
        switch (type) {
            case cfnet::kStreamEventHasBytesAvailable:
                handleBytesAvailable();
                break;
            case cfnet::kStreamEventEndEncountered:
                handleStreamComplete();
                break;
            case cfnet::kStreamEventErrorOccurred:
                handleStreamError();
                break;
            default:
                break;
        }
        performThrottling();
    }
    // Redirects and challenges start a new round, so they wait until the event is handled and this
    // method's hold on the lock is released. A redirect comes before a challenge.
    if (response_.downloadComplete() && needsRedirect_) {
        if (!willAskDelegateToConfirmRedirect()) performRedirect();
    } else if (response_.downloadComplete() && authenticationNeeded_) {
        attemptToApplyCredentialsAndResume();
    }
}

// True means somebody has been asked and the request now waits; it moves on when redirectToURL is
// called. False tells the caller to perform the redirect itself.
bool ZRHTTPRequest::willAskDelegateToConfirmRedirect() {
    auto me = self();
    std::lock_guard<std::recursive_mutex> g(cancelledLock_);
    // A HEAD request sent ahead of a main request reports nothing of its own, so nobody would be
    // asked to answer for it and it would wait for ever: it follows at once.
    if (hasMainRequest_) return false;
    auto d = delegate_.lock();
    auto q = queue_;
    bool delegateAsks = d && !willRedirectSelector_.empty() && d->respondsToSelector(willRedirectSelector_);
    bool queueAsks = q && q->respondsToSelector("request:willRedirectToURL:");
    if (!delegateAsks && !queueAsks) return false;
    auto newURL = redirectURL_;
    redirectURL_.reset();
    postToOwner(
        [](ZRHTTPRequest& r) {
            return OwnerEvent{r.willRedirectSelector_, nullptr, "request:willRedirectToURL:"};
        },
        newURL);
    return true;
}

void ZRHTTPRequest::redirectToURL(const ns::Ref<ns::URL>& newURL) {
    if (!newURL) {
        cancel();
        return;
    }
    auto me = self();
    auto follow = [me, newURL] {
        std::lock_guard<std::recursive_mutex> g(me->cancelledLock_);
        if (me->cancelled_.load() || me->error_) return;
        me->redirectURL_ = newURL;
        me->performRedirect();
    };
    ns::Ref<ns::RunLoop> loop;
    {
        std::lock_guard<std::recursive_mutex> g(cancelledLock_);
        // A synchronous request runs its own loop in runLoopMode_, so the closure is put on the
        // loop that startRequest recorded and in that mode as well as the default one.
        loop = isSynchronous_ ? streamRunLoop_ : nullptr;
    }
    if (loop) {
        loop->perform(follow, {runLoopMode_, ns::kDefaultRunLoopMode});
    } else {
        ns::performOnThread(threadForRequest(me), follow, false, {ns::kDefaultRunLoopMode});
    }
}

void ZRHTTPRequest::performRedirect() {
    auto me = self();
    std::lock_guard<std::recursive_mutex> g(cancelledLock_);
    setURL(redirectURL_);  // a new address answers its own challenges
    request_.reset();
    redirectURL_.reset();
    complete_.store(true);
    needsRedirect_ = false;
    ++redirectCount_;
    // After setURL, since applyCookieHeader picks cookies by url_.
    if (rebuildCookieHeader_) {
        rebuildCookieHeader_ = false;
        applyCookieHeader();
    }
    // Five redirects are followed. The sixth raises the count to 6 and fails the request.
    if (redirectCount_ < 6) {
        main();
    } else {
        failWithError(zrshared::sharedError(ZRTooMuchRedirectionErrorType));
        complete_.store(true);
    }
}

void ZRHTTPRequest::handleStreamError() {
    auto streamError = readStream_ ? readStream_->streamError() : nullptr;
    if (error_) {
        cancelLoad();
        return;
    }
    if (cfnet::isConnectionLostError(streamError) && retryUsingNewConnection()) return;
    std::string text = "A connection failure occurred";
    if (cfnet::isSecureTransportError(streamError)) {
        text +=
            ": SSL problem (Possible causes may include a bad/expired/self-signed certificate, clock set to wrong "
            "date)";
    }
    auto info = ns::MutableDictionary::dictionary();
    info->setObject(ns::str(text), ns::str(ns::kLocalizedDescriptionKey));
    if (streamError) info->setObject(streamError, ns::str(ns::kUnderlyingErrorKey));
    cancelLoad();
    failWithError(ns::Error::make(kZRHTTPRequestErrorDomain, ZRConnectionFailureErrorType, info));
    checkRequestStatus();
}

bool ZRHTTPRequest::retryUsingNewConnection() {
    if (retryCount_ != 0) return false;
    willRetryRequest_ = true;
    cancelLoad();
    willRetryRequest_ = false;
    {
        std::lock_guard<std::recursive_mutex> g(state().poolLock);
        if (connectionInfo_) {
            connectionInfo_->request.reset();
            auto& pool = state().pool;
            // The record leaves the pool, so no other request picks the lost connection and
            // startRequest makes or finds another.
            pool.erase(std::remove(pool.begin(), pool.end(), connectionInfo_), pool.end());
        }
        connectionInfo_.reset();
    }
    // Counted before startRequest, which can come back to handleStreamError itself; the second
    // failure then finds 1 and is reported.
    ++retryCount_;
    startRequest();
    return true;
}

// ----- Files -----

bool ZRHTTPRequest::removeFileAtPath(const std::string& path, ns::Ref<ns::Error>* error) {
    return zrshared::removeFile(path, error);
}

namespace {
// No path counts as success. The path is cleared even if the deletion fails, so the same file is
// not tried twice.
bool removeAndClear(ZRHTTPRequest& r, std::optional<std::string>& path, ns::Ref<ns::Error>& failure) {
    bool ok = true;
    if (path) ok = ZRHTTPRequest::removeFileAtPath(*path, &failure);
    path.reset();
    (void)r;
    return ok;
}
}  // namespace

bool ZRHTTPRequest::removeTemporaryDownloadFile() {
    ns::Ref<ns::Error> e;
    bool ok = removeAndClear(*this, temporaryFileDownloadPath_, e);
    // A leftover that cannot be deleted fails the whole request, not just the clean-up; the three
    // methods below do the same.
    if (!ok) failWithError(e);
    return ok;
}

bool ZRHTTPRequest::removeTemporaryUncompressedDownloadFile() {
    ns::Ref<ns::Error> e;
    auto path = response_.temporaryUncompressedDataDownloadPath();
    response_.forgetTemporaryUncompressedDataDownloadPath();
    bool ok = removeAndClear(*this, path, e);
    if (!ok) failWithError(e);
    return ok;
}

bool ZRHTTPRequest::removeTemporaryUploadFile() {
    ns::Ref<ns::Error> e;
    bool ok = removeAndClear(*this, body_.postBodyFilePath, e);
    if (!ok) failWithError(e);
    return ok;
}

bool ZRHTTPRequest::removeTemporaryCompressedUploadFile() {
    ns::Ref<ns::Error> e;
    bool ok = removeAndClear(*this, body_.compressedPostBodyFilePath, e);
    if (!ok) failWithError(e);
    return ok;
}
