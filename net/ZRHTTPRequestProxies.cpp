// Choosing the proxy before a request connects: the caller's explicit proxy, the system settings
// (or, when none are configured, the environment), and proxy auto-configuration scripts read from
// a file or fetched by a second request and run with a budget. Whatever happens to a script, the
// request goes on, directly unless a proxy was found.
#include "net/ZRHTTPRequest.h"
#include "net/ZRHTTPRequestShared.h"
#include "platform/cfnet/EnvironmentProxy.h"
#include "platform/cfnet/ProxyAutoConfiguration.h"
#include "platform/cfnet/ProxySettings.h"
#include "platform/ns/Number.h"
#include "platform/ns/RunLoop.h"
#include "platform/ns/String.h"
#include "platform/ns/StringEncoding.h"

using zrshared::state;

namespace {

// Turns a stream delegate into a closure, so events can be handed to a request through a weak
// reference. fn is called without a test and has to be set before the stream opens.
struct StreamEvents final : ns::StreamDelegate {
    std::function<void(ns::StreamEvent)> fn;
    void streamHandleEvent(ns::Stream&, ns::StreamEvent e) override { fn(e); }
};

void changeQueueWidth(int by) {
    std::lock_guard<std::recursive_mutex> g(state().poolLock);
    auto q = ZRHTTPRequest::sharedQueue();
    q->setMaxConcurrentOperationCount(q->maxConcurrentOperationCount() + by);
}

}  // namespace

// True tells the caller to go on and connect. False means the request is being carried on
// elsewhere: fetchPACFile leads to startRequest itself, or a failure has been reported.
bool ZRHTTPRequest::configureProxies() {
    // A request that fetches a script must not look for a script of its own, or the lookup would
    // recurse. A host or a port alone already counts as the caller's choice.
    if (isPACFileRequest_ || proxyHost_ || proxyPort_) return true;
    if (PACurl_) {
        fetchPACFile();
        return false;
    }
    auto settings = cfnet::copySystemProxySettings();
    // An empty dictionary falls back to the environment; a null one is passed on as it is.
    if (settings && settings->count() == 0) settings = cfnet::copyEnvironmentProxySettings(url_);
    auto proxies = cfnet::copyProxiesForURL(url_, settings);
    if (!proxies) {
        destroyReadStream();
        failWithError(ns::Error::withDescription(kZRHTTPRequestErrorDomain, ZRInternalErrorWhileBuildingRequestType,
                                                 "Unable to obtain information on proxy servers needed for request"));
        return false;
    }
    auto first = std::dynamic_pointer_cast<ns::Dictionary>(proxies->firstObject());
    if (first) {
        // A script address that does not parse is passed over, and the host, port and type of the
        // same entry are used instead.
        if (auto pac = zrshared::stringForKey(first, cfnet::kProxyAutoConfigurationURLKey)) {
            PACurl_ = ns::URL::withString(*pac);
            if (PACurl_) {
                fetchPACFile();
                return false;
            }
        }
        proxyHost_ = zrshared::stringForKey(first, cfnet::kProxyHostNameKey);
        auto* port = ns::as<ns::Number>(first->objectForStringKey(cfnet::kProxyPortNumberKey));
        proxyPort_ = port ? port->intValue() : 0;
        proxyType_ = zrshared::stringForKey(first, cfnet::kProxyTypeKey);
    }
    return true;
}

void ZRHTTPRequest::fetchPACFile() {
    auto me = self();
    std::string scheme = zrshared::lower(PACurl_->scheme().value_or(""));
    if (scheme == "file") {
        PACFileReadStream_ = ns::InputStream::inputStreamWithFileAtPath(PACurl_->path());
        std::weak_ptr<ZRHTTPRequest> weak = me;
        auto events = std::make_shared<StreamEvents>();
        events->fn = [weak](ns::StreamEvent e) {
            if (auto r = weak.lock()) r->handlePACFileEvent(e);
        };
        PACStreamDelegate_ = events;
        PACFileReadStream_->setDelegate(events);
        PACFileReadStream_->scheduleInRunLoop(ns::RunLoop::current(), runLoopMode_);
        PACFileReadStream_->open();
        // The time-out is delivered as an error event, so it takes the same way out as a failed
        // read. It is registered under this, which lets handlePACFileEvent cancel it.
        ns::RunLoop::current()->performAfterDelay(
            [weak] {
                if (auto r = weak.lock()) r->handlePACFileEvent(ns::kStreamEventErrorOccurred);
            },
            timeOutSeconds_, {runLoopMode_}, this);
        return;
    }
    if (scheme != "http" && scheme != "https") {
        startRequest();
        return;
    }
    auto script = requestWithURL(PACurl_);
    script->setIsPACFileRequest(true);
    script->setTimeOutSeconds(timeOutSeconds_);
    if (isSynchronous_) {
        script->startSynchronous();
        // A failed fetch leaves the proxy fields alone and the request starts all the same, before
        // configureProxies returns its false.
        if (!script->error()) runPACScript(script->responseString());
        startRequest();
        return;
    }
    // Recorded before the start, because finishedDownloadingPACFile accepts just the script held
    // here.
    PACFileRequest_ = script;
    script->setQueuePriority(4);
    // The width is given back exactly once, by whichever ending comes, even when this request was
    // cancelled or is gone by then.
    auto widened = std::make_shared<std::atomic<bool>>(true);
    std::weak_ptr<ZRHTTPRequest> weak = me;
    std::weak_ptr<ZRHTTPRequest> weakScript = script;
    // Serves both endings. The script is held weakly since it owns this closure, and a strong
    // reference would keep the two alive in a ring.
    auto done = [weak, weakScript, widened] {
        if (widened->exchange(false)) changeQueueWidth(-1);
        auto r = weak.lock();
        auto s = weakScript.lock();
        if (!r || !s) return;
        ns::performOnThread(threadForRequest(r), [r, s] { r->finishedDownloadingPACFile(s); }, false,
                            {ns::kDefaultRunLoopMode});
    };
    script->setCompletionBlock(done);
    script->setFailedBlock(done);
    // Widened before the start, so that a quick ending cannot narrow the queue first.
    changeQueueWidth(+1);
    script->startAsynchronous();
}

void ZRHTTPRequest::finishedDownloadingPACFile(const ns::Ref<ZRHTTPRequest>& scriptRequest) {
    std::lock_guard<std::recursive_mutex> g(cancelledLock_);
    // Drops the answer of a fetch that was replaced or already handled: PACFileRequest_ is cleared
    // below, so a second call does not start the request again.
    if (scriptRequest != PACFileRequest_) return;
    if (!scriptRequest->error() && !cancelled_.load() && !error_) runPACScript(scriptRequest->responseString());
    PACFileRequest_.reset();
    if (cancelled_.load() || error_) return;
    startRequest();
}

void ZRHTTPRequest::handlePACFileEvent(ns::StreamEvent event) {
    std::lock_guard<std::recursive_mutex> g(cancelledLock_);
    if (!PACFileReadStream_) return;
    if (event == ns::kStreamEventHasBytesAvailable) {
        if (!PACFileData_) PACFileData_ = ns::MutableData::make();
        uint8_t buffer[16384];
        // One event reads at most 16384 bytes, so a script of 40000 bytes needs three events or
        // more. The text is put together when the end event comes.
        long n = PACFileReadStream_->read(buffer, sizeof buffer);
        if (n > 0) PACFileData_->appendBytes(buffer, static_cast<std::size_t>(n));
        // A script larger than any real one is cut off here and left unrun.
        if (PACFileData_->length() > cfnet::kPACScriptMaxLength)
            event = ns::kStreamEventErrorOccurred;
        else
            return;
    }
    if (event != ns::kStreamEventErrorOccurred && event != ns::kStreamEventEndEncountered) return;
    // Takes back the pending time-out before the stream goes. One that still arrives finds
    // PACFileReadStream_ null and returns.
    ns::RunLoop::current()->cancelDelayedPerforms(this);
    PACFileReadStream_->close();
    PACFileReadStream_->removeFromRunLoop(ns::RunLoop::current(), runLoopMode_);
    PACFileReadStream_.reset();
    PACStreamDelegate_.reset();
    if (event == ns::kStreamEventEndEncountered && PACFileData_ && !cancelled_.load() && !error_) {
        auto text = ns::stringWithBytes(PACFileData_->view(), ns::UTF8StringEncoding);
        // Latin-1 gives every byte a character and so must come second. A lone 0xE9 is not valid
        // UTF-8 and is read here as é.
        if (!text) text = ns::stringWithBytes(PACFileData_->view(), ns::ISOLatin1StringEncoding);
        runPACScript(text);
    }
    PACFileData_.reset();
    if (cancelled_.load() || error_) return;
    startRequest();
}

void ZRHTTPRequest::runPACScript(const std::optional<std::string>& script) {
    if (!script || !url_) return;
    // Scripts get the request's time-out as their budget when that is shorter than the usual one.
    double budget = cfnet::kPACScriptBudgetSeconds;
    // A time-out of zero or less does not shorten the budget.
    if (timeOutSeconds_ > 0 && timeOutSeconds_ < budget) budget = timeOutSeconds_;
    ns::Ref<ns::Error> error;
    auto list = cfnet::copyProxiesForAutoConfigurationScript(*script, url_, &error, budget);
    // On failure or an empty result the proxy fields keep their values, and the request goes on
    // with what it had.
    if (error || !list || list->count() == 0) return;
    auto first = std::dynamic_pointer_cast<ns::Dictionary>(list->firstObject());
    if (!first) return;
    proxyHost_ = zrshared::stringForKey(first, cfnet::kProxyHostNameKey);
    auto* port = ns::as<ns::Number>(first->objectForStringKey(cfnet::kProxyPortNumberKey));
    proxyPort_ = port ? port->intValue() : 0;
    proxyType_ = zrshared::stringForKey(first, cfnet::kProxyTypeKey);
}
