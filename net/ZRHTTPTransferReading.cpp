// A run's answer: the head with its cookies, challenge and redirect, the body read into memory, a
// file or the owner, the end of the stream with the files placed and the cache stored, answers from
// the cache, redirects followed, and the progress counted. Runs on the request's thread under its
// cancelledLock; owner events go to the main thread.
#include <algorithm>

#include "net/ZRHTTPRequest.h"
#include "net/ZRHTTPRequestShared.h"
#include "net/ZRHTTPTransfer.h"
#include "net/ZRMainThreadReference.h"
#include "platform/ns/Clock.h"
#include "platform/ns/Coercion.h"
#include "platform/ns/FileManager.h"
#include "platform/ns/HTTPCookieStorage.h"
#include "platform/ns/RunLoop.h"
#include "platform/ns/String.h"

using zrshared::state;

void ZRHTTPTransfer::readResponseHeaders() {
    authenticationNeeded_ = 0;
    auto message = readStream_ ? readStream_->responseHeader() : nullptr;
    if (!message) return;
    response_.takeHead(*message);

    if (auto cache = req_.downloadCache_.lock()) {
        if (cache->canUseCachedDataForRequest(req_)) {
            cache->updateExpiryForRequest(req_, req_.secondsToCache_);
            useDataFromCache();
            return;
        }
    }
    if (response_.responseStatusCode() == 401) authenticationNeeded_ = 1;
    if (response_.responseStatusCode() == 407) authenticationNeeded_ = 2;
    rememberCredentialsSentUnasked();
    response_.parseStringEncodingFromHeaders(req_.defaultResponseEncoding_);

    response_.takeCookies(req_.url_);
    const auto& cookies = response_.responseCookies();
    if (req_.settings_.useCookiePersistence && !cookies.empty()) {
        ns::HTTPCookieStorage::sharedHTTPCookieStorage()->setCookies(cookies, req_.url_, nullptr);
        for (const auto& c : cookies) req_.addSessionCookie(c);
    }

    if (!willRedirect()) noteResponseLength();

    if (req_.settings_.shouldAttemptPersistentConnection) {
        auto reuse = response_.connectionReuse(message->version() == cfnet::kHTTPVersion1_0);
        if (reuse.reusable) connectionCanBeReused_ = true;
        if (reuse.timeoutSeconds) req_.settings_.persistentConnectionTimeoutSeconds = *reuse.timeoutSeconds;
    }
    req_.requestReceivedResponseHeaders();
}

// Basic credentials sent before any challenge were accepted: later requests to the address send
// them too, as if they had answered a challenge.
void ZRHTTPTransfer::rememberCredentialsSentUnasked() {
    const auto& server = req_.serverAuthentication_;
    if (authenticationNeeded_ || server.authentication || !req_.settings_.useSessionPersistence) return;
    if (server.scheme != std::string(cfnet::kHTTPAuthenticationSchemeBasic) || !server.username || !server.password)
        return;
    auto credentials = ns::MutableDictionary::dictionary();
    credentials->setObject(ns::str(*server.username), ns::str(cfnet::kHTTPAuthenticationUsername));
    credentials->setObject(ns::str(*server.password), ns::str(cfnet::kHTTPAuthenticationPassword));
    auto entry = ns::MutableDictionary::dictionary();
    entry->setObject(credentials, ns::str("Credentials"));
    entry->setObject(req_.url_, ns::str("URL"));
    entry->setObject(ns::str(cfnet::kHTTPAuthenticationSchemeBasic), ns::str("AuthenticationScheme"));
    req_.storeAuthenticationCredentialsInSessionStore(entry);
}

bool ZRHTTPTransfer::willRedirect() {
    auto location = response_.responseHeader("Location");
    if (!req_.shouldRedirect_ || !location) return false;
    int s = response_.responseStatusCode();
    if (s != 301 && s != 302 && s != 303 && s != 307) return false;
    auto target = ns::URL::withStringRelativeTo(*location, req_.url_);
    auto absolute = target ? target->absoluteURL() : nullptr;
    if (!absolute) return false;  // a Location that does not parse is no redirect
    req_.requestRedirected();

    bool crossOrigin = !req_.isSameOriginRedirect(req_.url_, absolute);
    if (s != 307 && (!req_.settings_.shouldUseRFC2616RedirectBehaviour || s == 303)) {
        req_.requestMethod_ = "GET";
        if (req_.body_.didCreateTemporaryPostDataFile) {
            req_.removeTemporaryUploadFile();
            req_.removeTemporaryCompressedUploadFile();
        }
        req_.body_.forgetBody();
        auto kept = ns::MutableDictionary::dictionary();
        for (const char* name : {"User-Agent", "Accept"}) {
            if (auto v = zrshared::stringForKey(req_.requestHeaders_, name))
                kept->setObject(ns::str(*v), ns::str(name));
        }
        req_.requestHeaders_ = kept;
        req_.haveBuiltRequestHeaders_ = false;
    } else {
        // Method, body and headers stay; the Cookie header is rebuilt for the new address when it is
        // followed. Credentials and hand-set cookies never travel to another origin.
        if (crossOrigin && req_.requestHeaders_) {
            req_.requestHeaders_->removeObjectForKey(ns::str("Authorization"));
            req_.requestHeaders_->removeObjectForKey(ns::str("Cookie"));
        }
        rebuildCookieHeader_ = true;
    }
    if (crossOrigin) crossOriginRedirect_ = true;
    redirectURL_ = absolute;
    needsRedirect_ = true;
    req_.requestCookies_.clear();
    return true;
}

void ZRHTTPTransfer::handleBytesAvailable() {
    if (!response_.hasHeaders()) {
        readResponseHeaders();
        if (req_.complete_.load()) return;
    }
    if (!readStream_ || !readStream_->hasBytesAvailable()) return;
    thread_local std::vector<uint8_t> buffer(262144);
    std::size_t size = req_.throttledReadLength(response_.readSize());
    long n = readStream_->read(buffer.data(), size);
    if (n > 0) req_.incrementBandwidthUsedInLastSecond(static_cast<unsigned long>(n));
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
        discardDownloadFiles();
        req_.failWithError(e);
        return;
    }
    lastActivityTime_ = ns::Clock::now();
    if (needsRedirect_ && req_.shouldRedirect_ && req_.allowResumeForFileDownloads_) return;
    // A redirect's or a challenge's page is not the body the owner asked for. Handed to an owner that
    // takes the body piece by piece, it came in front of the final answer's body; written to a
    // download file, it was put at the destination (over what stood there) even when the request then
    // failed, and a resumed file was started afresh with it. In memory it stays readable as before.
    bool notTheBody = needsRedirect_ || authenticationNeeded_;
    if (notTheBody && (req_.downloadDestinationPath_ || ownerTakesData())) return;

    if (ownerTakesData()) {
        auto piece = inflated ? inflated : ns::Data::withBytes(bytes, count);
        auto me = req_.self();
        req_.performOnMainThread([me, piece] { me->passOnReceivedData(piece); });
        return;
    }
    if (req_.downloadDestinationPath_) {
        bool append = false;
        if (!response_.isWritingToFile()) {
            if (!req_.temporaryFileDownloadPath_) {
                req_.temporaryFileDownloadPath_ = zrshared::temporaryPath();
            } else if (req_.allowResumeForFileDownloads_ && req_.request_ && req_.request_->headerField("Range")) {
                // The message, not the owner's headers: a retry after a time-out asks for the rest there.
                if (response_.responseHeader("Content-Range")) {
                    append = true;
                } else {
                    // The server sent the whole body: start the file afresh, and the part on disk
                    // no longer counts. It was counted only where sizes are counted at all.
                    if (req_.showAccurateProgress_ && req_.shouldResetDownloadProgress_ && partialDownloadSize_) {
                        req_.incrementDownloadSizeBy(-static_cast<int64_t>(partialDownloadSize_));
                    }
                    partialDownloadSize_ = 0;
                }
            }
        }
        response_.writeToFile(*req_.temporaryFileDownloadPath_, append, bytes, count, inflated);
        return;
    }
    response_.appendToMemory(bytes, count, inflated);
}

// Asked on this thread for each piece, the delegate's answer is kept for the run until the owner
// sets another delegate or data selector: the delegate is held only for the question, and that hold
// is let go of on the main thread (see ZRMainThreadReference), once per run rather than per piece.
bool ZRHTTPTransfer::ownerTakesData() {
    if (req_.dataReceivedBlock_) return true;
    if (req_.delegate_.expired() || req_.didReceiveDataSelector_.empty()) return false;
    if (!dataAnswer_ || dataAnswer_->generation != req_.delegateGeneration_) {
        auto d = ZRMainThreadReference<ZRHTTPRequestDelegate>::lock(req_.delegate_);
        if (!d) return false;
        dataAnswer_ = DataAnswer{req_.delegateGeneration_, d->respondsToSelector(req_.didReceiveDataSelector_)};
    }
    return dataAnswer_->answers;
}

void ZRHTTPTransfer::handleStreamComplete() {
    setStatusTimer(nullptr);
    response_.markDownloadComplete();
    if (!response_.hasHeaders()) {
        readResponseHeaders();
        if (req_.complete_.load()) return;
    }
    ns::Ref<ns::Error> fileError;
    {
        std::lock_guard<std::recursive_mutex> g(state().progressLock);
        lastBytesSent_ = totalBytesSent_;
        if (readStream_) totalBytesSent_ = readStream_->requestBytesWritten();
        req_.complete_.store(true);
        if (postBodyReadStream_) {
            postBodyReadStream_->close();
            postBodyReadStream_.reset();
        }
        fileError = response_.finishBody(!needsRedirect_ && !authenticationNeeded_);
    }
    updateProgressIndicators();
    // The body file stays while a redirect that keeps the body, or the answer to a challenge, sends it
    // again; the end of the request deletes it then (markAsFinished). The compressed form is always
    // the engine's own, also beside a body file the owner gave.
    if (!authenticationNeeded_ && !needsRedirect_) {
        if (req_.body_.didCreateTemporaryPostDataFile) req_.removeTemporaryUploadFile();
        req_.removeTemporaryCompressedUploadFile();
    }
    if (req_.temporaryFileDownloadPath_) {
        response_.closeFiles();
        if (!needsRedirect_ && !authenticationNeeded_ && !fileError) {
            fileError = placeDownloadedFile();
        } else if (fileError) {
            req_.removeTemporaryDownloadFile();
            req_.removeTemporaryUncompressedDownloadFile();
        }
    }
    // A body handed to the owner as it arrived is kept nowhere: stored, its empty body would be served
    // as the answer afterwards. Such an answer is not stored (keeping it whole would hold in memory
    // the body its owner chose to take piece by piece).
    if (auto cache = req_.downloadCache_.lock();
        cache && !didUseCachedResponse_ && !fileError && response_.keptWholeBody()) {
        cache->storeResponseForRequest(req_, req_.secondsToCache_);
    }
    {
        std::lock_guard<std::recursive_mutex> g(state().poolLock);
        if (!connectionCanBeReused_) unscheduleReadStream();
        releaseConnection();
    }
    if (!authenticationNeeded_) destroyReadStream();
    if (!needsRedirect_ && !authenticationNeeded_ && !didUseCachedResponse_) {
        if (fileError) {
            req_.failWithError(fileError);
        } else {
            req_.requestFinished();
        }
        req_.markAsFinished();
    }
}

// A body that stopped inflating (past the cap, or damaged) is no answer: what was written of it goes,
// the part inflated so far and the part received (unless it is kept to resume from).
void ZRHTTPTransfer::discardDownloadFiles() {
    if (!req_.temporaryFileDownloadPath_) return;
    response_.closeFiles();
    if (auto inflatedPath = response_.temporaryUncompressedDataDownloadPath()) {
        req_.removeFileAtPath(*inflatedPath, nullptr);
        response_.forgetTemporaryUncompressedDataDownloadPath();
    }
    if (!req_.allowResumeForFileDownloads_) {
        req_.removeFileAtPath(*req_.temporaryFileDownloadPath_, nullptr);
        req_.temporaryFileDownloadPath_.reset();
    }
}

// The downloaded body goes to its destination: inflated from the file, moved from the file
// inflated while reading, or moved as it came.
ns::Ref<ns::Error> ZRHTTPTransfer::placeDownloadedFile() {
    auto fm = ns::FileManager::defaultManager();
    std::string destination = *req_.downloadDestinationPath_;
    ns::Ref<ns::Error> e;
    auto moveError = [&](const std::string& from) {
        return zrshared::fileError("Failed to move file from '" + from + "' to '" + destination + "'", e);
    };
    ns::Ref<ns::Error> fileError;
    if (response_.isResponseCompressed() && response_.shouldWaitToInflateCompressedResponses()) {
        // Inflated beside the destination, then moved there: a body that does not inflate (cut short,
        // or past the cap) leaves no partial file, and what stood at the destination stays.
        std::string inflatedPath = zrshared::temporaryPath() + ".decompress";
        if (!ZRDataDecompressor::uncompressDataFromFile(*req_.temporaryFileDownloadPath_, inflatedPath, &e)) {
            fileError = e;
        } else if (!req_.removeFileAtPath(destination, &e)) {
            fileError = e;
        } else if (!fm->moveItemAtPath(inflatedPath, destination, &e)) {
            fileError = moveError(inflatedPath);
        }
        req_.removeFileAtPath(inflatedPath, nullptr);
        req_.removeTemporaryDownloadFile();
    } else if (response_.isResponseCompressed()) {
        std::string inflatedPath = *response_.temporaryUncompressedDataDownloadPath();
        req_.removeFileAtPath(destination, nullptr);
        if (!fm->moveItemAtPath(inflatedPath, destination, &e)) fileError = moveError(inflatedPath);
        response_.forgetTemporaryUncompressedDataDownloadPath();
        req_.removeTemporaryDownloadFile();
    } else {
        if (!req_.removeFileAtPath(destination, &e)) {
            fileError = e;
        } else if (!fm->moveItemAtPath(*req_.temporaryFileDownloadPath_, destination, &e)) {
            fileError = moveError(*req_.temporaryFileDownloadPath_);
        }
        req_.temporaryFileDownloadPath_.reset();
    }
    return fileError;
}

void ZRHTTPTransfer::useDataFromCache() {
    auto me = req_.self();
    auto mainRequest = req_.mainRequest_.lock();
    ZRHTTPRequest* taker = mainRequest ? mainRequest.get() : &req_;
    auto cache = req_.downloadCache_.lock();
    if (!cache) return;
    auto headers = cache->cachedResponseHeadersForURL(req_.url_);
    auto dataPath = cache->pathToCachedResponseDataForURL(req_.url_);
    if (headers && dataPath) {
        auto& answer = taker->run().response_;
        // Stored as a number; older entries may hold text.
        response_.setResponseStatusCode(
            ns::intValue(headers->objectForStringKey("X-ZRHTTPRequest-Response-Status-Code")));
        didUseCachedResponse_ = true;
        answer.takeHeaders(headers);
        if (taker->downloadDestinationPath_) {
            taker->downloadDestinationPath_ = dataPath;
        } else if (auto data = cache->cachedResponseDataForURL(req_.url_)) {
            answer.setRawResponseData(ns::MutableData::make(data->vector()));
        }
        if (auto length = response_.declaredContentLength()) answer.setContentLength(*length);
        answer.setTotalBytesRead(response_.contentLength());
        answer.parseStringEncodingFromHeaders(taker->defaultResponseEncoding_);
        answer.setResponseCookies(ns::HTTPCookie::cookiesWithResponseHeaderFields(headers, req_.url_));
        if (willRedirect()) {
            if (!willAskDelegateToConfirmRedirect()) performRedirect();
            return;
        }
    }
    req_.complete_.store(true);
    response_.markDownloadComplete();
    if (redirectCount_ == 0) req_.originalURL_ = req_.url_;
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
    if (mainRequest) req_.markAsFinished();
}

bool ZRHTTPTransfer::willAskDelegateToConfirmRedirect() {
    auto me = req_.self();
    std::lock_guard<std::recursive_mutex> g(req_.cancelledLock_);
    // A HEAD request sent ahead of a main request reports nothing of its own, so nobody would be
    // asked to answer for it and it would wait for ever: it follows at once.
    if (req_.hasMainRequest_) return false;
    auto d = ZRMainThreadReference<ZRHTTPRequestDelegate>::lock(req_.delegate_);
    ZRMainThreadReference<ZRHTTPRequestDelegate> q(req_.queue_);
    bool delegateAsks = d && !req_.willRedirectSelector_.empty() && d->respondsToSelector(req_.willRedirectSelector_);
    bool queueAsks = q && q->respondsToSelector("request:willRedirectToURL:");
    if (!delegateAsks && !queueAsks) return false;
    auto newURL = redirectURL_;
    redirectURL_.reset();
    awaitingOwnersAnswer_ = true;  // a cancel meanwhile still ends the request
    req_.performOnMainThread([me, newURL] {
        bool asked = me->tellOwner(
            [](ZRHTTPRequest& r) {
                return ZRHTTPRequest::OwnerEvent{r.willRedirectSelector_, nullptr, "request:willRedirectToURL:"};
            },
            newURL);
        // The owner let go (or stopped answering) before the question arrived: nobody will answer,
        // so the redirect is followed as if nobody had been asked, instead of waiting for ever.
        if (!asked) me->redirectToURL(newURL);
    });
    return true;
}

void ZRHTTPTransfer::performRedirect() {
    auto me = req_.self();
    std::lock_guard<std::recursive_mutex> g(req_.cancelledLock_);
    awaitingOwnersAnswer_ = false;
    req_.setURL(redirectURL_);  // a new address answers its own challenges
    req_.request_.reset();
    redirectURL_.reset();
    req_.complete_.store(true);
    needsRedirect_ = false;
    ++redirectCount_;
    if (rebuildCookieHeader_) {
        rebuildCookieHeader_ = false;
        req_.applyCookieHeader();
    }
    if (redirectCount_ < 6) {
        // The next address starts with no answer: the redirect's head would pass for its answer when
        // its cache entry is judged, and keep a fresh entry from being used.
        response_.forgetHeaders();
        req_.main();
    } else {
        req_.failWithError(zrshared::sharedError(ZRTooMuchRedirectionErrorType));
        req_.complete_.store(true);
    }
}

void ZRHTTPTransfer::updateProgressIndicators() {
    if (req_.hasMainRequest_) return;
    if (req_.showAccurateProgress_ || (req_.complete_.load() && !updatedProgress_)) {
        updateUploadProgress();
        updateDownloadProgress();
    }
}

void ZRHTTPTransfer::updateUploadProgress() {
    std::lock_guard<std::recursive_mutex> g(req_.cancelledLock_);
    if (req_.cancelled_.load() || totalBytesSent_ == 0) return;
    if (uploadBufferSize_ == 0 && totalBytesSent_ != req_.body_.postLength) {
        uploadBufferSize_ = totalBytesSent_;
        req_.incrementUploadSizeBy(-static_cast<int64_t>(uploadBufferSize_));
    }
    int64_t amount;
    if (req_.showAccurateProgress_) {
        if (totalBytesSent_ != req_.body_.postLength && lastBytesSent_ == 0) return;
        amount = static_cast<int64_t>(totalBytesSent_) - static_cast<int64_t>(lastBytesSent_);
    } else {
        amount = 1;
        updatedProgress_ = true;
    }
    if (amount == 0) return;
    req_.sendProgress(ZRHTTPRequest::ProgressTarget::Queue, "request:didSendBytes:", amount);
    req_.sendProgress(ZRHTTPRequest::ProgressTarget::Upload, "request:didSendBytes:", amount);
    // Never below zero: after a retry fewer bytes may have gone out than the buffer held.
    uint64_t sent = totalBytesSent_ > uploadBufferSize_ ? totalBytesSent_ - uploadBufferSize_ : 0;
    uint64_t total = req_.body_.postLength > uploadBufferSize_ ? req_.body_.postLength - uploadBufferSize_ : 0;
    req_.setIndicator(ZRHTTPRequest::ProgressTarget::Upload, sent, total);
    req_.callBlockOnMainThread(&ZRHTTPRequest::bytesSentBlock_, amount, req_.body_.postLength);
}

void ZRHTTPTransfer::updateDownloadProgress() {
    std::lock_guard<std::recursive_mutex> g(req_.cancelledLock_);
    if (!response_.hasHeaders() || needsRedirect_ || authenticationNeeded_ ||
        (!response_.contentLength() && !req_.complete_.load()))
        return;
    uint64_t soFar = response_.totalBytesRead() + partialDownloadSize_;
    int64_t amount;
    if (req_.showAccurateProgress_ && response_.contentLength()) {
        amount = static_cast<int64_t>(soFar) - static_cast<int64_t>(response_.lastBytesRead());
    } else {
        amount = 1;
        updatedProgress_ = true;
    }
    if (amount == 0) return;
    req_.sendProgress(ZRHTTPRequest::ProgressTarget::Queue, "request:didReceiveBytes:", amount);
    req_.sendProgress(ZRHTTPRequest::ProgressTarget::Download, "request:didReceiveBytes:", amount);
    uint64_t total = response_.contentLength() + partialDownloadSize_;
    req_.setIndicator(ZRHTTPRequest::ProgressTarget::Download, soFar, total);
    req_.callBlockOnMainThread(&ZRHTTPRequest::bytesReceivedBlock_, amount, total);
    response_.setLastBytesRead(soFar);
}

void ZRHTTPTransfer::removeUploadProgressSoFar() {
    int64_t amount = -static_cast<int64_t>(totalBytesSent_);
    req_.sendProgress(ZRHTTPRequest::ProgressTarget::Queue, "request:didSendBytes:", amount);
    req_.sendProgress(ZRHTTPRequest::ProgressTarget::Upload, "request:didSendBytes:", amount);
    req_.setIndicator(ZRHTTPRequest::ProgressTarget::Upload, 0, req_.body_.postLength);
    req_.callBlockOnMainThread(&ZRHTTPRequest::bytesSentBlock_, amount, req_.body_.postLength);
    // The new transmission counts from zero, so that its first report is not negative.
    totalBytesSent_ = 0;
}

void ZRHTTPTransfer::resetProgressAtStart() {
    if (req_.hasMainRequest_) return;
    if (req_.shouldResetUploadProgress_) {
        // Counted once: a body sent again (a retry, a 307, an answer to a challenge) first takes back
        // what it reported, so growing the total again would leave the indicator short of the end.
        if (!uploadSizeCounted_) {
            req_.incrementUploadSizeBy(req_.showAccurateProgress_ ? static_cast<int64_t>(req_.body_.postLength) : 1);
            uploadSizeCounted_ = true;
        }
        req_.setIndicator(ZRHTTPRequest::ProgressTarget::Upload, 0, 1);
    }
    if (req_.shouldResetDownloadProgress_ && !partialDownloadSize_)
        req_.setIndicator(ZRHTTPRequest::ProgressTarget::Download, 0, 1);
}

// The expected size of an answer that is not a redirect. A HEAD request made for a main request
// gives the size to it. Sizes are counted only when this request shows accurate progress and resets
// its download progress (a queue that sent a HEAD request first clears the main request's reset, so
// the size is counted once).
void ZRHTTPTransfer::noteResponseLength() {
    auto mainRequest = req_.mainRequest_.lock();
    ZRHTTPRequest& keeper = mainRequest ? *mainRequest : req_;
    // A challenge's body is not what will be downloaded: the answer to the credentials counts instead.
    bool counts = req_.showAccurateProgress_ && req_.shouldResetDownloadProgress_ && !authenticationNeeded_;
    auto length = response_.declaredContentLength();
    if (length) {
        // A HEAD answer of 20 bytes to a request that accepts gzip is the length of an empty
        // compressed body, not of the download: that one is counted as a single step instead.
        if (mainRequest && req_.settings_.allowCompressedResponse && *length == 20 && counts) {
            keeper.showAccurateProgress_ = false;
            keeper.incrementDownloadSizeBy(1);
            return;
        }
        keeper.run().response_.setContentLength(*length);
        if (counts) keeper.incrementDownloadSizeBy(static_cast<int64_t>(*length + keeper.run().partialDownloadSize_));
    } else if (counts) {
        keeper.showAccurateProgress_ = false;
        keeper.incrementDownloadSizeBy(1);
    }
}
