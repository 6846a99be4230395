// The request's side of the response: its results handed out from the reader, stream events
// dispatched to it, redirects followed, stream errors with their one retry on a fresh connection,
// and the temporary files. Runs on the request's thread under cancelledLock.
#include <algorithm>

#include "net/ZRHTTPRequest.h"
#include "net/ZRHTTPRequestShared.h"
#include "platform/cfnet/StreamErrors.h"
#include "platform/ns/FileManager.h"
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

std::optional<std::string> ZRHTTPRequest::responseString() const {
    auto data = responseData();
    if (!data) return std::nullopt;
    return ns::stringWithBytes(data->view(), response_.responseEncoding);
}

// ----- Events -----

void ZRHTTPRequest::handleNetworkEvent(cfnet::StreamEventType type) {
    auto me = self();
    {
        std::lock_guard<std::recursive_mutex> g(cancelledLock_);
        if (complete_.load() || cancelled_.load()) return;
        switch (type) {
            case cfnet::kStreamEventHasBytesAvailable:
                response_.handleBytesAvailable();
                break;
            case cfnet::kStreamEventEndEncountered:
                response_.handleStreamComplete();
                break;
            case cfnet::kStreamEventErrorOccurred:
                handleStreamError();
                break;
            default:
                break;
        }
        performThrottling();
    }
    if (response_.downloadComplete && needsRedirect_) {
        if (!willAskDelegateToConfirmRedirect()) performRedirect();
    } else if (response_.downloadComplete && authenticationNeeded_) {
        attemptToApplyCredentialsAndResume();
    }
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
    bool ok = removeAndClear(*this, response_.temporaryUncompressedDataDownloadPath, e);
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
