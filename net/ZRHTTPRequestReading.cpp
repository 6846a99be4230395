// Reading the response: the head (status, cookies, length, connection reuse, redirects), the body
// into memory, a file or the owner, inflation, the end of the response, cache answers and stream
// errors with their one retry on a fresh connection.
#include <algorithm>
#include <cerrno>
#include <cstdlib>

#include "net/ZRHTTPRequest.h"
#include "net/ZRHTTPRequestShared.h"
#include "platform/cfnet/StreamErrors.h"
#include "platform/ns/AppHome.h"
#include "platform/ns/Clock.h"
#include "platform/ns/Coercion.h"
#include "platform/ns/FileManager.h"
#include "platform/ns/HTTPCookieStorage.h"
#include "platform/ns/ProcessInfo.h"
#include "platform/ns/String.h"
#include "platform/ns/StringEncoding.h"

using zrshared::state;

namespace {

// Decimal digits only: "010" is ten, anything else counts as no length at all.
std::optional<uint64_t> parseContentLength(const std::string& text) {
    std::size_t b = text.find_first_not_of(" \t");
    std::size_t e = text.find_last_not_of(" \t");
    if (b == std::string::npos) return std::nullopt;
    std::string digits = text.substr(b, e - b + 1);
    if (digits.empty() || digits.find_first_not_of("0123456789") != std::string::npos) return std::nullopt;
    errno = 0;
    unsigned long long v = std::strtoull(digits.c_str(), nullptr, 10);
    if (errno == ERANGE) return std::nullopt;
    return v;
}

// The integer after `key` in `text` from `from` on; 0 when missing.
int integerAfter(const std::string& text, const std::string& key, std::size_t& from) {
    auto p = text.find(key, from);
    if (p == std::string::npos) return 0;
    p += key.size();
    from = p;
    return std::atoi(text.c_str() + p);
}

std::size_t bufferSizeFor(uint64_t contentLength) {
    if (contentLength > 262144) return 262144;
    if (contentLength > 65536) return 65536;
    return 16384;
}

}  // namespace

std::optional<std::string> ZRHTTPRequest::responseHeader(const std::string& name) const {
    if (!responseHeaders_) return std::nullopt;
    std::optional<std::string> found;
    std::string want = zrshared::lower(name);
    responseHeaders_->enumerateKeysAndObjects([&](const ns::Id& k, const ns::Id& v, bool& stop) {
        const std::string* key = ns::asString(k);
        if (key && zrshared::lower(*key) == want) {
            if (const std::string* s = ns::asString(v)) found = *s;
            stop = true;
        }
    });
    return found;
}

ns::Ref<ns::Dictionary> ZRHTTPRequest::responseHeaders() const { return responseHeaders_; }

bool ZRHTTPRequest::isResponseCompressed() const {
    auto enc = responseHeader("Content-Encoding");
    return enc && enc->find("gzip") != std::string::npos;
}

ns::Ref<ns::Data> ZRHTTPRequest::responseData() const {
    if (isResponseCompressed() && shouldWaitToInflateCompressedResponses_) {
        return ZRDataDecompressor::uncompressData(rawResponseData_, nullptr);
    }
    return rawResponseData_;
}

std::optional<std::string> ZRHTTPRequest::responseString() const {
    auto data = responseData();
    if (!data) return std::nullopt;
    return ns::stringWithBytes(data->view(), responseEncoding_);
}

void ZRHTTPRequest::parseStringEncodingFromHeaders() {
    ns::StringEncoding encoding = static_cast<ns::StringEncoding>(0);
    parseMimeType(nullptr, &encoding, responseHeader("Content-Type"));
    responseEncoding_ = encoding ? encoding : defaultResponseEncoding_;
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
    if (downloadComplete_ && needsRedirect_) {
        if (!willAskDelegateToConfirmRedirect()) performRedirect();
    } else if (downloadComplete_ && authenticationNeeded_) {
        attemptToApplyCredentialsAndResume();
    }
}

void ZRHTTPRequest::readResponseHeaders() {
    authenticationNeeded_ = 0;
    auto message = readStream_ ? readStream_->responseHeader() : nullptr;
    if (!message) return;
    responseHeaders_ = message->allHeaderFields();
    responseSetCookieLines_ = message->setCookieLines();
    responseStatusCode_ = message->responseStatusCode();
    responseStatusMessage_ = message->responseStatusLine();

    if (auto cache = downloadCache_.lock()) {
        if (cache->canUseCachedDataForRequest(*this)) {
            cache->updateExpiryForRequest(*this, secondsToCache_);
            useDataFromCache();
            return;
        }
    }
    if (responseStatusCode_ == 401) authenticationNeeded_ = 1;
    if (responseStatusCode_ == 407) authenticationNeeded_ = 2;
    parseStringEncodingFromHeaders();

    responseCookies_ = ns::HTTPCookie::cookiesWithSetCookieLines(responseSetCookieLines_, url_);
    if (useCookiePersistence_ && !responseCookies_.empty()) {
        ns::HTTPCookieStorage::sharedHTTPCookieStorage()->setCookies(responseCookies_, url_, nullptr);
        for (const auto& c : responseCookies_) addSessionCookie(c);
    }

    if (!willRedirect()) {
        auto mainRequest = mainRequest_.lock();
        ZRHTTPRequest* keeper = mainRequest ? mainRequest.get() : this;
        if (auto cl = responseHeader("Content-Length")) {
            if (auto length = parseContentLength(*cl)) keeper->contentLength_ = *length;
        }
    }

    if (shouldAttemptPersistentConnection_) {
        std::string connection = zrshared::lower(responseHeader("Connection").value_or(""));
        bool http10 = message->version() == cfnet::kHTTPVersion1_0;
        if ((!http10 || connection == "keep-alive") && connection != "close") {
            if (auto keepAlive = responseHeader("Keep-Alive")) {
                std::size_t at = 0;
                int timeout = integerAfter(*keepAlive, "timeout=", at);
                int max = integerAfter(*keepAlive, "max=", at);
                if (max > 5) {
                    connectionCanBeReused_ = true;
                    persistentConnectionTimeoutSeconds_ = timeout;
                }
            } else {
                connectionCanBeReused_ = true;
            }
        }
    }
    noteResponseLength();
    requestReceivedResponseHeaders(std::dynamic_pointer_cast<ns::Dictionary>(responseHeaders_->copy()));
}

bool ZRHTTPRequest::willRedirect() {
    auto location = responseHeader("Location");
    if (!shouldRedirect_ || !location) return false;
    int s = responseStatusCode_;
    if (s != 301 && s != 302 && s != 303 && s != 307) return false;
    auto target = ns::URL::withStringRelativeTo(*location, url_);
    auto absolute = target ? target->absoluteURL() : nullptr;
    if (!absolute) return false;  // a Location that does not parse is no redirect
    requestRedirected();

    bool crossOrigin = !isSameOriginRedirect(url_, absolute);
    if (s != 307 && (!shouldUseRFC2616RedirectBehaviour_ || s == 303)) {
        requestMethod_ = "GET";
        if (body_.didCreateTemporaryPostDataFile) {
            removeTemporaryUploadFile();
            removeTemporaryCompressedUploadFile();
        }
        body_.forgetBody();
        auto kept = ns::MutableDictionary::dictionary();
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
    if (crossOrigin) crossOriginRedirect_ = true;
    redirectURL_ = absolute;
    needsRedirect_ = true;
    requestCookies_.clear();
    return true;
}

bool ZRHTTPRequest::willAskDelegateToConfirmRedirect() {
    auto me = self();
    std::lock_guard<std::recursive_mutex> g(cancelledLock_);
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
    auto target = redirectURL_;
    url_ = target;
    request_.reset();
    redirectURL_.reset();
    complete_.store(true);
    needsRedirect_ = false;
    ++redirectCount_;
    if (rebuildCookieHeader_) {
        rebuildCookieHeader_ = false;
        applyCookieHeader();
    }
    if (redirectCount_ < 6) {
        main();
    } else {
        failWithError(zrshared::sharedError(ZRTooMuchRedirectionErrorType));
        complete_.store(true);
    }
}

void ZRHTTPRequest::handleBytesAvailable() {
    if (!responseHeaders_) {
        readResponseHeaders();
        if (complete_.load()) return;
    }
    if (!readStream_ || !readStream_->hasBytesAvailable()) return;
    thread_local std::vector<uint8_t> buffer(262144);
    std::size_t size = throttledReadLength(bufferSizeFor(contentLength_));
    long n = readStream_->read(buffer.data(), size);
    if (n > 0) incrementBandwidthUsedInLastSecond(static_cast<unsigned long>(n));
    if (n < 0) {
        handleStreamError();
        return;
    }
    if (n == 0) return;
    const uint8_t* bytes = buffer.data();
    auto count = static_cast<std::size_t>(n);
    ns::Ref<ns::Data> inflated;
    bool inflating = isResponseCompressed() && !shouldWaitToInflateCompressedResponses_;
    if (inflating) {
        if (!dataDecompressor_) dataDecompressor_ = ZRDataDecompressor::decompressor();
        ns::Ref<ns::Error> e;
        inflated = dataDecompressor_->uncompressBytes(bytes, count, &e);
        if (e) {
            failWithError(e);
            return;
        }
        if (!inflated) inflated = ns::Data::make({});
    }
    totalBytesRead_ += count;
    lastActivityTime_ = ns::Clock::now();
    if (needsRedirect_ && shouldRedirect_ && allowResumeForFileDownloads_) return;

    auto d = delegate_.lock();
    if ((d && !didReceiveDataSelector_.empty() && d->respondsToSelector(didReceiveDataSelector_)) ||
        dataReceivedBlock_) {
        auto piece = inflating ? inflated : ns::Data::withBytes(bytes, count);
        auto me = self();
        performOnMainThread([me, piece] { me->passOnReceivedData(piece); });
        return;
    }
    if (downloadDestinationPath_) {
        bool append = false;
        if (!fileDownloadOutputStream_) {
            if (!temporaryFileDownloadPath_) {
                temporaryFileDownloadPath_ = zrshared::temporaryPath();
            } else if (allowResumeForFileDownloads_ && zrshared::stringForKey(requestHeaders_, "Range")) {
                if (responseHeader("Content-Range")) {
                    append = true;
                } else {
                    // The server sent the whole body: start the file afresh.
                    partialDownloadSize_ = 0;
                }
            }
            fileDownloadOutputStream_ = ns::OutputStream::outputStreamToFileAtPath(*temporaryFileDownloadPath_, append);
            fileDownloadOutputStream_->open();
        }
        fileDownloadOutputStream_->write(bytes, count);
        if (inflating) {
            if (!inflatedFileDownloadOutputStream_) {
                if (!temporaryUncompressedDataDownloadPath_)
                    temporaryUncompressedDataDownloadPath_ = zrshared::temporaryPath() + ".decompress";
                inflatedFileDownloadOutputStream_ =
                    ns::OutputStream::outputStreamToFileAtPath(*temporaryUncompressedDataDownloadPath_, append);
                inflatedFileDownloadOutputStream_->open();
            }
            if (inflated->length()) inflatedFileDownloadOutputStream_->write(inflated->bytes(), inflated->length());
        }
        return;
    }
    if (!rawResponseData_) rawResponseData_ = ns::MutableData::make();
    if (inflating) {
        rawResponseData_->appendData(*inflated);
    } else {
        rawResponseData_->appendBytes(bytes, count);
    }
}

void ZRHTTPRequest::handleStreamComplete() {
    setStatusTimer(nullptr);
    downloadComplete_ = true;
    if (!responseHeaders_) {
        readResponseHeaders();
        if (complete_.load()) return;
    }
    ns::Ref<ns::Error> fileError;
    {
        std::lock_guard<std::recursive_mutex> g(state().progressLock);
        lastBytesSent_ = totalBytesSent_;
        if (readStream_) totalBytesSent_ = readStream_->requestBytesWritten();
        complete_.store(true);
        if (!contentLength_) contentLength_ = totalBytesRead_;
        if (postBodyReadStream_) {
            postBodyReadStream_->close();
            postBodyReadStream_.reset();
        }
        // A body that stopped before the end of its gzip stream is truncated, not complete.
        if (dataDecompressor_ && !needsRedirect_ && !authenticationNeeded_) fileError = dataDecompressor_->finish();
        dataDecompressor_.reset();
    }
    updateProgressIndicators();
    if (body_.didCreateTemporaryPostDataFile && !authenticationNeeded_) {
        removeTemporaryUploadFile();
        removeTemporaryCompressedUploadFile();
    }
    if (temporaryFileDownloadPath_) {
        if (fileDownloadOutputStream_) fileDownloadOutputStream_->close();
        if (inflatedFileDownloadOutputStream_) inflatedFileDownloadOutputStream_->close();
        fileDownloadOutputStream_.reset();
        inflatedFileDownloadOutputStream_.reset();
        auto fm = ns::FileManager::defaultManager();
        if (!(needsRedirect_ && shouldRedirect_ && allowResumeForFileDownloads_) && !fileError) {
            std::string destination = *downloadDestinationPath_;
            if (isResponseCompressed() && shouldWaitToInflateCompressedResponses_) {
                ns::Ref<ns::Error> e;
                if (!ZRDataDecompressor::uncompressDataFromFile(*temporaryFileDownloadPath_, destination, &e))
                    fileError = e;
                removeTemporaryDownloadFile();
            } else if (isResponseCompressed()) {
                ns::Ref<ns::Error> e;
                removeFileAtPath(destination, nullptr);
                if (!fm->moveItemAtPath(*temporaryUncompressedDataDownloadPath_, destination, &e)) {
                    fileError =
                        zrshared::fileError("Failed to move file from '" + *temporaryUncompressedDataDownloadPath_ +
                                                "' to '" + destination + "'",
                                            e);
                }
                temporaryUncompressedDataDownloadPath_.reset();
                removeTemporaryDownloadFile();
            } else {
                ns::Ref<ns::Error> e;
                if (!removeFileAtPath(destination, &e)) {
                    fileError = e;
                } else if (!fm->moveItemAtPath(*temporaryFileDownloadPath_, destination, &e)) {
                    fileError = zrshared::fileError(
                        "Failed to move file from '" + *temporaryFileDownloadPath_ + "' to '" + destination + "'", e);
                }
                temporaryFileDownloadPath_.reset();
            }
        } else if (fileError) {
            removeTemporaryDownloadFile();
            removeTemporaryUncompressedDownloadFile();
        }
    }
    if (auto cache = downloadCache_.lock(); cache && !didUseCachedResponse_ && !fileError) {
        cache->storeResponseForRequest(*this, secondsToCache_);
    }
    {
        std::lock_guard<std::recursive_mutex> g(state().poolLock);
        if (!connectionCanBeReused_) unscheduleReadStream();
        if (connectionInfo_) {
            connectionInfo_->request.reset();
            connectionInfo_->expires = zrshared::wallNow() + persistentConnectionTimeoutSeconds_;
        }
    }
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
            pool.erase(std::remove(pool.begin(), pool.end(), connectionInfo_), pool.end());
        }
        connectionInfo_.reset();
    }
    ++retryCount_;
    startRequest();
    return true;
}

void ZRHTTPRequest::useDataFromCache() {
    auto me = self();
    auto mainRequest = mainRequest_.lock();
    ZRHTTPRequest* taker = mainRequest ? mainRequest.get() : this;
    auto cache = downloadCache_.lock();
    if (!cache) return;
    auto headers = cache->cachedResponseHeadersForURL(url_);
    auto dataPath = cache->pathToCachedResponseDataForURL(url_);
    if (headers && dataPath) {
        // Stored as a number; older entries may hold text.
        responseStatusCode_ = ns::intValue(headers->objectForStringKey("X-ZRHTTPRequest-Response-Status-Code"));
        didUseCachedResponse_ = true;
        taker->responseHeaders_ = headers;
        if (taker->downloadDestinationPath_) {
            taker->downloadDestinationPath_ = dataPath;
        } else if (auto data = cache->cachedResponseDataForURL(url_)) {
            taker->rawResponseData_ = ns::MutableData::make(data->vector());
        }
        if (auto cl = responseHeader("Content-Length")) {
            if (auto length = parseContentLength(*cl)) taker->contentLength_ = *length;
        }
        taker->totalBytesRead_ = contentLength_;
        taker->parseStringEncodingFromHeaders();
        taker->responseCookies_ = ns::HTTPCookie::cookiesWithResponseHeaderFields(headers, url_);
        if (willRedirect()) {
            if (!willAskDelegateToConfirmRedirect()) performRedirect();
            return;
        }
    }
    complete_.store(true);
    downloadComplete_ = true;
    if (redirectCount_ == 0) originalURL_ = url_;
    if (readStream_) {
        // Answered from the cache while the network answer was arriving: that stream is done with.
        {
            std::lock_guard<std::recursive_mutex> g(state().poolLock);
            if (connectionInfo_) {
                connectionInfo_->request.reset();
                connectionInfo_->expires = zrshared::wallNow() + persistentConnectionTimeoutSeconds_;
            }
        }
        setStatusTimer(nullptr);
        destroyReadStream();
    }
    taker->requestFinished();
    taker->markAsFinished();
    if (mainRequest) markAsFinished();
}

// ----- Files -----

bool ZRHTTPRequest::removeFileAtPath(const std::string& path, ns::Ref<ns::Error>* error) {
    auto fm = ns::FileManager::defaultManager();
    if (!fm->fileExistsAtPath(path)) return true;
    ns::Ref<ns::Error> e;
    if (fm->removeItemAtPath(path, &e)) return true;
    if (error) *error = zrshared::fileError("Failed to delete file at path '" + path + "'", e);
    return false;
}

namespace {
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
    if (!ok) failWithError(e);
    return ok;
}

bool ZRHTTPRequest::removeTemporaryUncompressedDownloadFile() {
    ns::Ref<ns::Error> e;
    bool ok = removeAndClear(*this, temporaryUncompressedDataDownloadPath_, e);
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
