// Choosing the proxy before a request connects: the caller's explicit proxy, the system settings
// (or, when none are configured, the environment), and proxy auto-configuration scripts read from
// a file or fetched by a second request and run with a budget. Whatever happens to a script, the
// request goes on, directly unless a proxy was found.
#include "net/ZRProxyChooser.h"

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

bool ZRProxyChooser::configureProxies() {
    auto& r = owner_;
    if (isPACFileRequest || r.settings_.proxyHost || r.settings_.proxyPort) return true;
    if (PACurl) {
        fetchPACFile();
        return false;
    }
    auto settings = cfnet::copySystemProxySettings();
    if (settings && settings->count() == 0) {
        takeEnvironmentProxy();
        return true;
    }
    auto proxies = cfnet::copyProxiesForURL(r.url_, settings);
    if (!proxies) {
        r.destroyReadStream();
        r.failWithError(ns::Error::withDescription(kZRHTTPRequestErrorDomain, ZRInternalErrorWhileBuildingRequestType,
                                                   "Unable to obtain information on proxy servers needed for request"));
        return false;
    }
    auto first = std::dynamic_pointer_cast<ns::Dictionary>(proxies->firstObject());
    if (first) {
        if (auto pac = zrshared::stringForKey(first, cfnet::kProxyAutoConfigurationURLKey)) {
            PACurl = ns::URL::withString(*pac);
            if (PACurl) {
                fetchPACFile();
                return false;
            }
        }
        takeProxy(first);
    }
    return true;
}

void ZRProxyChooser::fetchPACFile() {
    auto& r = owner_;
    auto me = r.self();
    std::string scheme = zrshared::lower(PACurl->scheme().value_or(""));
    if (scheme == "file") {
        PACFileReadStream_ = ns::InputStream::inputStreamWithFileAtPath(PACurl->path());
        std::weak_ptr<ZRHTTPRequest> weak = me;
        auto events = std::make_shared<StreamEvents>();
        events->fn = [weak](ns::StreamEvent e) {
            if (auto request = weak.lock()) request->proxyChooser_.handlePACFileEvent(e);
        };
        PACStreamDelegate_ = events;
        PACFileReadStream_->setDelegate(events);
        PACFileReadStream_->scheduleInRunLoop(ns::RunLoop::current(), r.runLoopMode_);
        PACFileReadStream_->open();
        ns::RunLoop::current()->performAfterDelay(
            [weak] {
                if (auto request = weak.lock())
                    request->proxyChooser_.handlePACFileEvent(ns::kStreamEventErrorOccurred);
            },
            r.settings_.timeOutSeconds, {r.runLoopMode_}, this);
        return;
    }
    if (scheme != "http" && scheme != "https") {
        r.startRequest();
        return;
    }
    auto script = ZRHTTPRequest::requestWithURL(PACurl);
    script->setIsPACFileRequest(true);
    script->setTimeOutSeconds(r.settings_.timeOutSeconds);
    if (r.isSynchronous_) {
        script->startSynchronous();
        if (!script->error()) runPACScript(script->responseString());
        r.startRequest();
        return;
    }
    PACFileRequest_ = script;
    script->setQueuePriority(4);
    // The width is given back exactly once, by whichever ending comes, even when this request was
    // cancelled or is gone by then.
    auto widened = std::make_shared<std::atomic<bool>>(true);
    std::weak_ptr<ZRHTTPRequest> weak = me;
    std::weak_ptr<ZRHTTPRequest> weakScript = script;
    auto done = [weak, weakScript, widened] {
        if (widened->exchange(false)) changeQueueWidth(-1);
        auto request = weak.lock();
        auto s = weakScript.lock();
        if (!request || !s) return;
        ns::performOnThread(ZRHTTPRequest::threadForRequest(request),
                            [request, s] { request->proxyChooser_.finishedDownloadingPACFile(s); }, false,
                            {ns::kDefaultRunLoopMode});
    };
    script->setCompletionBlock(done);
    script->setFailedBlock(done);
    changeQueueWidth(+1);
    script->startAsynchronous();
}

void ZRProxyChooser::finishedDownloadingPACFile(const ns::Ref<ZRHTTPRequest>& scriptRequest) {
    auto& r = owner_;
    std::lock_guard<std::recursive_mutex> g(r.cancelledLock_);
    if (scriptRequest != PACFileRequest_) return;
    if (!scriptRequest->error() && !r.cancelled_.load() && !r.error_) runPACScript(scriptRequest->responseString());
    PACFileRequest_.reset();
    if (r.cancelled_.load() || r.error_) return;
    r.startRequest();
}

void ZRProxyChooser::handlePACFileEvent(ns::StreamEvent event) {
    auto& r = owner_;
    std::lock_guard<std::recursive_mutex> g(r.cancelledLock_);
    if (!PACFileReadStream_) return;
    if (event == ns::kStreamEventHasBytesAvailable) {
        if (!PACFileData_) PACFileData_ = ns::MutableData::make();
        uint8_t buffer[16384];
        long n = PACFileReadStream_->read(buffer, sizeof buffer);
        if (n > 0) PACFileData_->appendBytes(buffer, static_cast<std::size_t>(n));
        // A script larger than any real one is cut off here and left unrun.
        if (PACFileData_->length() > cfnet::kPACScriptMaxLength)
            event = ns::kStreamEventErrorOccurred;
        else
            return;
    }
    if (event != ns::kStreamEventErrorOccurred && event != ns::kStreamEventEndEncountered) return;
    ns::RunLoop::current()->cancelDelayedPerforms(this);
    PACFileReadStream_->close();
    PACFileReadStream_->removeFromRunLoop(ns::RunLoop::current(), r.runLoopMode_);
    PACFileReadStream_.reset();
    PACStreamDelegate_.reset();
    if (event == ns::kStreamEventEndEncountered && PACFileData_ && !r.cancelled_.load() && !r.error_) {
        auto text = ns::stringWithBytes(PACFileData_->view(), ns::UTF8StringEncoding);
        if (!text) text = ns::stringWithBytes(PACFileData_->view(), ns::ISOLatin1StringEncoding);
        runPACScript(text);
    }
    PACFileData_.reset();
    if (r.cancelled_.load() || r.error_) return;
    r.startRequest();
}

void ZRProxyChooser::runPACScript(const std::optional<std::string>& script) {
    auto& r = owner_;
    if (!script || !r.url_) return;
    // Scripts get the request's time-out as their budget when that is shorter than the usual one.
    double budget = cfnet::kPACScriptBudgetSeconds;
    if (r.settings_.timeOutSeconds > 0 && r.settings_.timeOutSeconds < budget) budget = r.settings_.timeOutSeconds;
    ns::Ref<ns::Error> error;
    auto list = cfnet::copyProxiesForAutoConfigurationScript(*script, r.url_, &error, budget);
    if (error || !list || list->count() == 0) return;
    auto first = std::dynamic_pointer_cast<ns::Dictionary>(list->firstObject());
    if (!first) return;
    takeProxy(first);
}

ZRProxyChooser::Choice ZRProxyChooser::choiceFrom(const ns::Ref<ns::Dictionary>& proxy) {
    Choice c;
    c.host = zrshared::stringForKey(proxy, cfnet::kProxyHostNameKey);
    auto* port = ns::as<ns::Number>(proxy->objectForStringKey(cfnet::kProxyPortNumberKey));
    c.port = port ? port->intValue() : 0;
    c.type = zrshared::stringForKey(proxy, cfnet::kProxyTypeKey);
    return c;
}

void ZRProxyChooser::takeProxy(const ns::Ref<ns::Dictionary>& proxy) { take(choiceFrom(proxy)); }

void ZRProxyChooser::take(const Choice& choice) {
    owner_.settings_.proxyHost = choice.host;
    owner_.settings_.proxyPort = choice.port;
    owner_.settings_.proxyType = choice.type;
}

void ZRProxyChooser::takeEnvironmentProxy() {
    // With no system settings the environment decides, and it seldom changes: the choice made for one
    // set of variables and one scheme and authority is kept (per thread) until any of them differs.
    struct Kept {
        bool valid = false;
        cfnet::EnvironmentProxyVariables variables;
        std::optional<std::string> scheme, authority;  // the host is read from the authority
        std::optional<Choice> choice;
    };
    thread_local Kept kept;
    const auto& url = owner_.url_;
    auto variables = cfnet::readEnvironmentProxyVariables();
    static const std::optional<std::string> none;
    const auto& scheme = url ? url->scheme() : none;
    const auto& authority = url ? url->resolvedComponents().authority : none;
    if (!kept.valid || !(kept.variables == variables) || kept.scheme != scheme || kept.authority != authority) {
        auto settings = cfnet::copyEnvironmentProxySettings(url, variables.reader());
        auto proxies = cfnet::copyProxiesForURL(url, settings);  // never nil for settings that exist
        auto first = proxies ? std::dynamic_pointer_cast<ns::Dictionary>(proxies->firstObject()) : nullptr;
        kept = Kept{true, std::move(variables), scheme, authority,
                    first ? std::optional<Choice>(choiceFrom(first)) : std::nullopt};
    }
    if (kept.choice) take(*kept.choice);
}

// ----- The request's public face -----

bool ZRHTTPRequest::configureProxies() { return proxyChooser_.configureProxies(); }
void ZRHTTPRequest::runPACScript(const std::optional<std::string>& script) { proxyChooser_.runPACScript(script); }
