// Choosing the proxy before a request connects: the caller's explicit proxy, the system settings
// (or, when none are configured, the environment), and proxy auto-configuration scripts read from
// a file or fetched by a second request and run with a budget. Whatever happens to a script, the
// request goes on, directly unless a proxy was found.
#include "net/ZRProxyChooser.h"

#include "net/ZRHTTPRequestError.h"
#include "net/ZRRequestHelpers.h"
#include "platform/cfnet/EnvironmentProxy.h"
#include "platform/cfnet/ProxyAutoConfiguration.h"
#include "platform/cfnet/ProxySettings.h"
#include "platform/ns/Number.h"
#include "platform/ns/RunLoop.h"
#include "platform/ns/String.h"
#include "platform/ns/StringEncoding.h"

namespace {

struct StreamEvents final : ns::StreamDelegate {
    std::function<void(ns::StreamEvent)> fn;
    void streamHandleEvent(ns::Stream&, ns::StreamEvent e) override { fn(e); }
};

// Scheme, host and port: what a proxy choice depends on.
std::string addressKey(const ns::Ref<ns::URL>& url) {
    if (!url) return {};
    return zrshared::lower(url->scheme().value_or("")) + "://" + zrshared::lower(url->host().value_or("")) + ":" +
           std::to_string(url->port().value_or(0));
}

}  // namespace

bool ZRProxyChooser::configureProxies() {
    auto& r = host_;
    auto& settings = r.requestSettings();
    if (isPACFileRequest) return true;
    // A proxy the engine chose (settings, script, environment) holds for the address it was chosen
    // for. Kept after a redirect to another host, it carried the request where the script or the
    // settings' exceptions say to go direct (or to another proxy): the choice is made again.
    if (chosenFor_ && *chosenFor_ != addressKey(r.requestURL())) {
        settings.proxyHost.reset();
        settings.proxyPort = 0;
        settings.proxyType.reset();
        chosenFor_.reset();
    }
    if (settings.proxyHost || settings.proxyPort) return true;
    if (PACurl) {
        fetchPACFile();
        return false;
    }
    auto systemSettings = cfnet::copySystemProxySettings();
    if (systemSettings && systemSettings->count() == 0) {
        takeEnvironmentProxy();
        return true;
    }
    auto proxies = cfnet::copyProxiesForURL(r.requestURL(), systemSettings);
    if (!proxies) {
        r.failBeforeConnecting(
            ns::Error::withDescription(kZRHTTPRequestErrorDomain, ZRInternalErrorWhileBuildingRequestType,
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
    auto& r = host_;
    std::string scheme = zrshared::lower(PACurl->scheme().value_or(""));
    if (scheme == "file") {
        PACFileReadStream_ = ns::InputStream::inputStreamWithFileAtPath(PACurl->path());
        auto life = r.lifetime();
        auto events = std::make_shared<StreamEvents>();
        events->fn = [this, life](ns::StreamEvent e) {
            if (auto alive = life.lock()) handlePACFileEvent(e);
        };
        PACStreamDelegate_ = events;
        PACFileReadStream_->setDelegate(events);
        PACFileReadStream_->scheduleInRunLoop(ns::RunLoop::current(), r.requestRunLoopMode());
        PACFileReadStream_->open();
        // A time-out of 0 or less is no time-out: scheduled after 0 seconds, the read was abandoned at
        // once and the request went direct, past the proxy the script names.
        if (r.requestSettings().timeOutSeconds <= 0) return;
        ns::RunLoop::current()->performAfterDelay(
            [this, life] {
                if (auto alive = life.lock()) handlePACFileEvent(ns::kStreamEventErrorOccurred);
            },
            r.requestSettings().timeOutSeconds, {r.requestRunLoopMode()}, this);
        return;
    }
    if (scheme != "http" && scheme != "https") {
        r.restart();
        return;
    }
    if (r.runsSynchronously()) {
        runPACScript(r.fetchScriptNow(PACurl));
        r.restart();
        return;
    }
    PACFileRequest_ =
        r.fetchScriptLater(PACurl, [this](const ns::Ref<ns::Operation>& fetch, std::optional<std::string> script) {
            finishedDownloadingPACFile(fetch, script);
        });
}

void ZRProxyChooser::finishedDownloadingPACFile(const ns::Ref<ns::Operation>& scriptRequest,
                                                const std::optional<std::string>& script) {
    auto& r = host_;
    std::lock_guard<std::recursive_mutex> g(r.requestLock());
    if (scriptRequest != PACFileRequest_) return;
    if (!r.hasEnded()) runPACScript(script);
    PACFileRequest_.reset();
    if (r.hasEnded()) return;
    r.restart();
}

void ZRProxyChooser::handlePACFileEvent(ns::StreamEvent event) {
    auto& r = host_;
    std::lock_guard<std::recursive_mutex> g(r.requestLock());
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
    PACFileReadStream_->removeFromRunLoop(ns::RunLoop::current(), r.requestRunLoopMode());
    PACFileReadStream_.reset();
    PACStreamDelegate_.reset();
    if (event == ns::kStreamEventEndEncountered && PACFileData_ && !r.hasEnded()) {
        auto text = ns::stringWithBytes(PACFileData_->view(), ns::UTF8StringEncoding);
        if (!text) text = ns::stringWithBytes(PACFileData_->view(), ns::ISOLatin1StringEncoding);
        runPACScript(text);
    }
    PACFileData_.reset();
    if (r.hasEnded()) return;
    r.restart();
}

void ZRProxyChooser::stopFetching() {
    if (PACFileReadStream_) {
        // Called on the request's thread, where the file is read and its time-out waits.
        ns::RunLoop::current()->cancelDelayedPerforms(this);
        PACFileReadStream_->setDelegate(nullptr);
        PACFileReadStream_->close();
        PACFileReadStream_->removeFromRunLoop(ns::RunLoop::current(), host_.requestRunLoopMode());
        PACFileReadStream_.reset();
        PACStreamDelegate_.reset();
        PACFileData_.reset();
    } else if (auto fetch = std::move(PACFileRequest_)) {
        // Its ending still gives the queue's width back; the script it brings is not for anyone.
        fetch->cancel();
    }
}

void ZRProxyChooser::runPACScript(const std::optional<std::string>& script) {
    auto url = host_.requestURL();
    if (!script || !url) return;
    // Scripts get the request's time-out as their budget when that is shorter than the usual one.
    double budget = cfnet::kPACScriptBudgetSeconds;
    double timeOut = host_.requestSettings().timeOutSeconds;
    if (timeOut > 0 && timeOut < budget) budget = timeOut;
    ns::Ref<ns::Error> error;
    auto list = cfnet::copyProxiesForAutoConfigurationScript(*script, url, &error, budget);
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
    auto& settings = host_.requestSettings();
    chosenFor_ = addressKey(host_.requestURL());
    settings.proxyHost = choice.host;
    settings.proxyPort = choice.port;
    settings.proxyType = choice.type;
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
    auto url = host_.requestURL();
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
