// The request's services: class-wide defaults (time-out, User-Agent, session cookies, MIME types,
// Base64, dates, Content-Type parsing, the connection pool, bandwidth throttling), copying a request,
// building the message's headers and body, and the faces of the proxy chooser and the authentication
// handlers with what they ask of the request. Class-wide values are locked; the rest runs on the
// request's thread under cancelledLock.
#include <algorithm>
#include <cctype>
#include <map>

#include "net/ZRBandwidthThrottle.h"
#include "net/ZRHTTPRequest.h"
#include "net/ZRHTTPRequestShared.h"
#include "net/ZRInputStream.h"
#include "net/ZRMainThreadReference.h"
#include "platform/ns/Base64.h"
#include "platform/ns/Bundle.h"
#include "platform/ns/DateFormatter.h"
#include "platform/ns/FileManager.h"
#include "platform/ns/HTTPCookieStorage.h"
#include "platform/ns/Locale.h"
#include "platform/ns/ResetHooks.h"
#include "platform/ns/RunLoop.h"
#include "platform/ns/String.h"
#include "platform/ns/StringEncoding.h"
#include "platform/ui/system/Device.h"

using zrshared::state;

double ZRHTTPRequest::defaultTimeOutSeconds() { return state().defaultTimeOut; }
void ZRHTTPRequest::setDefaultTimeOutSeconds(double seconds) { state().defaultTimeOut = seconds; }

std::optional<std::string> ZRHTTPRequest::defaultUserAgentString() {
    auto& s = state();
    {
        std::lock_guard<std::mutex> g(s.classLock);
        if (s.defaultUserAgent) return s.defaultUserAgent;
    }
    auto bundle = ns::Bundle::mainBundle();
    auto info = bundle ? bundle->localizedInfoDictionary() : nullptr;
    auto plain = bundle ? bundle->infoDictionary() : nullptr;
    auto value = [&](const char* key) -> std::optional<std::string> {
        if (auto v = zrshared::stringForKey(info, key)) return v;
        return zrshared::stringForKey(plain, key);
    };
    auto name = value("CFBundleDisplayName");
    if (!name) name = value("CFBundleName");
    if (!name) return std::nullopt;  // nothing is cached: a name may come later
    // The name's UTF-8 bytes read back as Latin-1: every non-ASCII character becomes several.
    std::string latin;
    for (unsigned char c : *name) {
        if (c < 0x80) {
            latin += static_cast<char>(c);
        } else {
            latin += static_cast<char>(0xC0 | (c >> 6));
            latin += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    auto shortVersion = value("CFBundleShortVersionString");
    auto bundleVersion = value("CFBundleVersion");
    std::string version;
    if (shortVersion && bundleVersion && *shortVersion != *bundleVersion) {
        version = *shortVersion + " rv:" + *bundleVersion;
    } else if (shortVersion) {
        version = *shortVersion;
    } else if (bundleVersion) {
        version = *bundleVersion;
    }
    auto device = ui::Device::currentDevice();
    std::string agent = latin + " " + version + " (" + device->model() + "; " + device->systemName() + " " +
                        device->systemVersion() + "; " + ns::Locale::currentLocale()->description() + ")";
    setDefaultUserAgentString(agent);
    return agent;
}

void ZRHTTPRequest::setDefaultUserAgentString(std::optional<std::string> agent) {
    std::lock_guard<std::mutex> g(state().classLock);
    state().defaultUserAgent = std::move(agent);
}

std::vector<ns::Ref<ns::HTTPCookie>> ZRHTTPRequest::sessionCookies() {
    auto& s = state();
    std::lock_guard<std::recursive_mutex> g(s.sessionCookiesLock);
    if (!s.sessionCookies) s.sessionCookies.emplace();
    return *s.sessionCookies;
}

void ZRHTTPRequest::setSessionCookies(std::optional<std::vector<ns::Ref<ns::HTTPCookie>>> cookies) {
    auto& s = state();
    std::lock_guard<std::recursive_mutex> g(s.sessionCookiesLock);
    if (s.sessionCookies) {
        auto jar = ns::HTTPCookieStorage::sharedHTTPCookieStorage();
        for (const auto& c : *s.sessionCookies) jar->deleteCookie(c);
    }
    s.sessionCookies = std::move(cookies);
}

void ZRHTTPRequest::addSessionCookie(const ns::Ref<ns::HTTPCookie>& cookie) {
    if (!cookie) return;
    auto& s = state();
    std::lock_guard<std::recursive_mutex> g(s.sessionCookiesLock);
    if (!s.sessionCookies) s.sessionCookies.emplace();
    auto& list = *s.sessionCookies;
    auto it = std::find_if(list.begin(), list.end(), [&](const auto& c) {
        return c->domain() == cookie->domain() && c->path() == cookie->path() && c->name() == cookie->name();
    });
    if (it != list.end()) list.erase(it);
    list.push_back(cookie);
}

void ZRHTTPRequest::clearSession() {
    // The server credentials of the session go; the proxy ones stay for the process.
    clearServerSessionCredentials();
    setSessionCookies(std::nullopt);
    if (auto cache = defaultCache()) cache->clearCachedResponsesForStoragePolicy(0);
}

std::optional<std::string> ZRHTTPRequest::mimeTypeForFileAtPath(const std::string& path) {
    if (!ns::FileManager::defaultManager()->fileExistsAtPath(path)) return std::nullopt;
    static const std::map<std::string, std::string> types = {
        {"html", "text/html"},
        {"htm", "text/html"},
        {"txt", "text/plain"},
        {"css", "text/css"},
        {"js", "application/javascript"},
        {"json", "application/json"},
        {"xml", "application/xml"},
        {"plist", "application/x-plist"},
        {"png", "image/png"},
        {"jpg", "image/jpeg"},
        {"jpeg", "image/jpeg"},
        {"gif", "image/gif"},
        {"bmp", "image/bmp"},
        {"tif", "image/tiff"},
        {"tiff", "image/tiff"},
        {"ico", "image/vnd.microsoft.icon"},
        {"svg", "image/svg+xml"},
        {"pdf", "application/pdf"},
        {"zip", "application/zip"},
        {"gz", "application/x-gzip"},
        {"tar", "application/x-tar"},
        {"mp3", "audio/mpeg"},
        {"m4a", "audio/mp4"},
        {"wav", "audio/x-wav"},
        {"caf", "audio/x-caf"},
        {"aif", "audio/aiff"},
        {"aiff", "audio/aiff"},
        {"mp4", "video/mp4"},
        {"mov", "video/quicktime"},
        {"m4v", "video/x-m4v"},
        {"3gp", "video/3gpp"},
        {"csv", "text/csv"},
        {"rtf", "text/rtf"},
        {"doc", "application/msword"},
        {"xls", "application/vnd.ms-excel"},
    };
    auto slash = path.rfind('/');
    auto dot = path.rfind('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return "application/octet-stream";
    auto it = types.find(zrshared::lower(path.substr(dot + 1)));
    return it == types.end() ? "application/octet-stream" : it->second;
}

std::string ZRHTTPRequest::base64forData(const ns::Ref<ns::Data>& data) {
    return data ? ns::base64Encode(data->bytes(), data->length()) : std::string();
}

ns::Ref<ns::Date> ZRHTTPRequest::expiryDateForRequest(const ZRHTTPRequest& request, double maxAge) {
    if (maxAge == 0) {
        std::string cc = zrshared::lower(request.responseHeader("Cache-Control").value_or(""));
        auto p = cc.find("max-age");
        if (p != std::string::npos) {
            p += 7;
            if (p < cc.size() && cc[p] == '=') ++p;
            maxAge = std::atof(cc.c_str() + p);
        }
    }
    if (maxAge == 0) {
        auto expires = request.responseHeader("Expires");
        return expires ? dateFromRFC1123String(*expires) : nullptr;
    }
    return ns::Date::dateWithTimeIntervalSinceNow(maxAge);
}

ns::Ref<ns::Date> ZRHTTPRequest::dateFromRFC1123String(const std::string& text) {
    auto formatter = ns::DateFormatter::make();
    formatter->setLocale(ns::Locale::localeWithLocaleIdentifier("en_US_POSIX"));
    bool comma = text.find(',') != std::string::npos;
    bool seconds = std::count(text.begin(), text.end(), ':') == 2;
    formatter->setDateFormat(std::string(comma ? "EEE, " : "") + "dd MMM yyyy HH:mm" + (seconds ? ":ss" : "") + " z");
    return formatter->dateFromString(text);
}

void ZRHTTPRequest::parseMimeType(std::optional<std::string>* mimeType, ns::StringEncoding* encoding,
                                  const std::optional<std::string>& contentType) {
    zrshared::parseContentType(mimeType, encoding, contentType);
}

ns::Ref<ZRHTTPRequest> ZRHTTPRequest::copy() {
    auto r = requestWithURL(url());
    copyFieldsTo(*r);
    return r;
}

// Copying reads the request and changes nothing; the typed copy is the one subclasses extend.
ns::Id ZRHTTPRequest::copy() const { return const_cast<ZRHTTPRequest*>(this)->copy(); }

// What a request made from this one (a copy, the HEAD request) carries.
void ZRHTTPRequest::copySettingsTo(ZRHTTPRequest& r) const {
    r.settings_ = settings_;
    if (requestHeaders_)
        r.requestHeaders_ = std::dynamic_pointer_cast<ns::MutableDictionary>(requestHeaders_->mutableCopy());
    r.cacheValidatorsAdded_ = cacheValidatorsAdded_;
    r.requestCookies_ = requestCookies_;
    serverAuthentication_.copyAccountTo(r.serverAuthentication_);
    proxyAuthentication_.copyAccountTo(r.proxyAuthentication_);
    r.proxyChooser_.PACurl = proxyChooser_.PACurl;
}

// A copy to send again also takes the owner, the body, the destination and what the owner set.
void ZRHTTPRequest::copyFieldsTo(ZRHTTPRequest& r, bool withBody) const {
    copySettingsTo(r);
    r.delegate_ = delegate_;
    r.requestMethod_ = requestMethod_;
    if (withBody) {
        body_.copyBodyTo(r.body_);
    } else {
        r.body_.shouldCompressRequestBody = body_.shouldCompressRequestBody;
    }
    r.downloadDestinationPath_ = downloadDestinationPath_;
    r.temporaryFileDownloadPath_ = temporaryFileDownloadPath_;
    r.allowResumeForFileDownloads_ = allowResumeForFileDownloads_;
    r.didStartSelector_ = didStartSelector_;
    r.didFinishSelector_ = didFinishSelector_;
    r.didFailSelector_ = didFailSelector_;
    r.defaultResponseEncoding_ = defaultResponseEncoding_;
    if (userInfo_) r.userInfo_ = std::dynamic_pointer_cast<ns::Dictionary>(userInfo_->copy());
    r.tag_ = tag_;
    r.shouldRedirect_ = shouldRedirect_;
    r.uploadProgressDelegate_ = uploadProgressDelegate_;
    r.downloadProgressDelegate_ = downloadProgressDelegate_;
    r.shouldResetUploadProgress_ = shouldResetUploadProgress_;
    r.shouldResetDownloadProgress_ = shouldResetDownloadProgress_;
    r.showAccurateProgress_ = showAccurateProgress_;
    r.serverAuthentication_.scheme = serverAuthentication_.scheme;
}

// ----- Building the message -----

namespace {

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

void ZRHTTPRequest::addCacheValidator(const std::string& name, const std::optional<std::string>& value) {
    if (!value) return;
    addRequestHeader(name, *value);
    cacheValidatorsAdded_.emplace_back(name, *value);
}

// A header the owner has set since to another value is the owner's and stays.
void ZRHTTPRequest::takeBackCacheValidators() {
    for (const auto& [name, value] : cacheValidatorsAdded_) {
        if (zrshared::stringForKey(requestHeaders_, name) == value) requestHeaders_->removeObjectForKey(ns::str(name));
    }
    cacheValidatorsAdded_.clear();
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
        if (requestMethod_ == "GET" || requestMethod_ == "DELETE" || requestMethod_ == "HEAD") setRequestMethod("POST");
        addRequestHeader("Content-Length", std::to_string(body_.postLength));
    }
    body_.haveBuiltPostBody = true;
}

void ZRHTTPRequest::buildRequestHeaders() {
    if (haveBuiltRequestHeaders_) return;
    haveBuiltRequestHeaders_ = true;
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
    run().updatePartialDownloadSize();
    if (run().partialDownloadSize_)
        addRequestHeader("Range", "bytes=" + std::to_string(run().partialDownloadSize_) + "-");
}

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
    if (!settings_.shouldPresentCredentialsBeforeChallenge || run().crossOriginRedirect_) return;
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
                    if (authentication->applyCredentialDictionary(request_, creds)) {
                        serverAuthentication_.scheme = zrshared::stringForKey(entry, "AuthenticationScheme");
                    } else {
                        removeAuthenticationCredentialsFromSessionStore(creds);
                    }
                } else if (creds) {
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

// ----- The connection pool -----

void ZRHTTPRequest::expirePersistentConnections() {
    std::vector<ns::Ref<cfnet::ReadStream>> toClose;
    {
        std::lock_guard<std::recursive_mutex> g(state().poolLock);
        auto& pool = state().pool;
        double now = zrshared::wallNow();
        for (auto it = pool.begin(); it != pool.end();) {
            auto& r = **it;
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

std::vector<ZRConnectionRecord> ZRHTTPRequest::connectionPoolSnapshot() {
    std::lock_guard<std::recursive_mutex> g(state().poolLock);
    std::vector<ZRConnectionRecord> out;
    for (const auto& r : state().pool) out.push_back(*r);
    return out;
}

// ----- Proxies: the chooser's public face and what it asks of the request -----

bool ZRHTTPRequest::configureProxies() { return proxyChooser_.configureProxies(); }
void ZRHTTPRequest::runPACScript(const std::optional<std::string>& script) { proxyChooser_.runPACScript(script); }

void ZRHTTPRequest::failBeforeConnecting(const ns::Ref<ns::Error>& error) {
    run().destroyReadStream();
    failWithError(error);
}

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
    std::lock_guard<std::recursive_mutex> g(state().poolLock);
    auto q = ZRHTTPRequest::sharedQueue();
    q->setMaxConcurrentOperationCount(q->maxConcurrentOperationCount() + by);
}
}  // namespace

ns::Ref<ns::Operation> ZRHTTPRequest::fetchScriptLater(const ns::Ref<ns::URL>& url, ScriptDone done) {
    auto script = scriptRequest(url);
    script->setQueuePriority(4);
    // The width is given back exactly once, by whichever ending comes, even when this request was
    // cancelled or is gone by then.
    auto widened = std::make_shared<std::atomic<bool>>(true);
    std::weak_ptr<ZRHTTPRequest> weak = self();
    std::weak_ptr<ZRHTTPRequest> weakScript = script;
    auto ended = [weak, weakScript, widened, done = std::move(done)] {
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
    ns::RunLoop::main()->cancelDelayedPerforms(ns::PerformTarget(static_cast<const void*>(&state())));
    std::lock_guard<std::recursive_mutex> g(state().poolLock);
    state().indicatorHidePending = false;
});

// ----- Authentication: each call goes to the handler of its side, or to the class-wide stores -----

using Side = ZRAuthenticationHandler::Side;

// ----- Class-wide stores -----

std::vector<ns::Ref<ns::Dictionary>> ZRHTTPRequest::sessionCredentialsStore() {
    return ZRAuthenticationHandler::sessionStore(Side::Server);
}
std::vector<ns::Ref<ns::Dictionary>> ZRHTTPRequest::sessionProxyCredentialsStore() {
    return ZRAuthenticationHandler::sessionStore(Side::Proxy);
}
void ZRHTTPRequest::storeAuthenticationCredentialsInSessionStore(const ns::Ref<ns::Dictionary>& entry) {
    ZRAuthenticationHandler::storeInSession(Side::Server, entry);
}
void ZRHTTPRequest::storeProxyAuthenticationCredentialsInSessionStore(const ns::Ref<ns::Dictionary>& entry) {
    ZRAuthenticationHandler::storeInSession(Side::Proxy, entry);
}
void ZRHTTPRequest::removeAuthenticationCredentialsFromSessionStore(const ns::Ref<ns::Dictionary>& c) {
    ZRAuthenticationHandler::removeFromSession(Side::Server, c);
}
void ZRHTTPRequest::removeProxyAuthenticationCredentialsFromSessionStore(const ns::Ref<ns::Dictionary>& c) {
    ZRAuthenticationHandler::removeFromSession(Side::Proxy, c);
}
void ZRHTTPRequest::clearServerSessionCredentials() { ZRAuthenticationHandler::clearSessionStore(Side::Server); }

void ZRHTTPRequest::clearSessionCredentialsStores() {
    ZRAuthenticationHandler::clearSessionStore(Side::Server);
    ZRAuthenticationHandler::clearSessionStore(Side::Proxy);
    ZRAuthenticationHandler::clearCredentialStorage();
}

void ZRHTTPRequest::saveCredentials(const std::string& user, const std::string& password, const std::string& host,
                                    int port, const std::string& protocol, const std::optional<std::string>& realm) {
    ZRAuthenticationHandler::saveToStorage(Side::Server, user, password, host, port, protocol, realm);
}
void ZRHTTPRequest::saveProxyCredentials(const std::string& user, const std::string& password, const std::string& host,
                                         int port, const std::optional<std::string>& realm) {
    ZRAuthenticationHandler::saveToStorage(Side::Proxy, user, password, host, port, "", realm);
}
std::optional<std::pair<std::string, std::string>> ZRHTTPRequest::savedCredentials(
    const std::string& host, int port, const std::string& protocol, const std::optional<std::string>& realm) {
    return ZRAuthenticationHandler::savedInStorage(Side::Server, host, port, protocol, realm);
}
std::optional<std::pair<std::string, std::string>> ZRHTTPRequest::savedProxyCredentials(
    const std::string& host, int port, const std::optional<std::string>& realm) {
    return ZRAuthenticationHandler::savedInStorage(Side::Proxy, host, port, "", realm);
}
void ZRHTTPRequest::removeCredentials(const std::string& host, int port, const std::string& protocol,
                                      const std::optional<std::string>& realm) {
    ZRAuthenticationHandler::removeFromStorage(Side::Server, host, port, protocol, realm);
}
void ZRHTTPRequest::removeProxyCredentials(const std::string& host, int port, const std::optional<std::string>& realm) {
    ZRAuthenticationHandler::removeFromStorage(Side::Proxy, host, port, "", realm);
}
namespace {

struct Presenter {
    std::mutex lock;
    ZRHTTPRequest::DialogPresenter presenter;
};

// Lives for the process, like the stores: a dialog may be asked for while it exits.
Presenter& presenter() {
    static Presenter* p = new Presenter;
    return *p;
}

}  // namespace

void ZRHTTPRequest::setAuthenticationDialogPresenter(DialogPresenter p) {
    std::lock_guard<std::mutex> g(presenter().lock);
    presenter().presenter = std::move(p);
}

// ----- One request's sides -----

void ZRHTTPRequest::saveCredentialsToKeychain(const ns::Ref<ns::Dictionary>& c) {
    serverAuthentication_.saveCredentialsToKeychain(c);
}
void ZRHTTPRequest::saveProxyCredentialsToKeychain(const ns::Ref<ns::Dictionary>& c) {
    proxyAuthentication_.saveCredentialsToKeychain(c);
}
ns::Ref<ns::Dictionary> ZRHTTPRequest::findSessionAuthenticationCredentials() {
    return serverAuthentication_.findSessionCredentials();
}
ns::Ref<ns::Dictionary> ZRHTTPRequest::findSessionProxyAuthenticationCredentials() {
    return proxyAuthentication_.findSessionCredentials();
}
ns::Ref<ns::MutableDictionary> ZRHTTPRequest::findCredentials() { return serverAuthentication_.findCredentials(); }
ns::Ref<ns::MutableDictionary> ZRHTTPRequest::findProxyCredentials() { return proxyAuthentication_.findCredentials(); }
bool ZRHTTPRequest::applyCredentials(const ns::Ref<ns::MutableDictionary>& c) {
    return serverAuthentication_.applyCredentials(c);
}
bool ZRHTTPRequest::applyProxyCredentials(const ns::Ref<ns::MutableDictionary>& c) {
    return proxyAuthentication_.applyCredentials(c);
}
bool ZRHTTPRequest::willAskDelegateForCredentials() { return serverAuthentication_.willAskDelegateForCredentials(); }
bool ZRHTTPRequest::willAskDelegateForProxyCredentials() {
    return proxyAuthentication_.willAskDelegateForCredentials();
}
bool ZRHTTPRequest::showAuthenticationDialog() { return serverAuthentication_.showAuthenticationDialog(); }
bool ZRHTTPRequest::showProxyAuthenticationDialog() { return proxyAuthentication_.showAuthenticationDialog(); }

void ZRHTTPRequest::addBasicAuthenticationHeaderWithUsername(const std::string& user, const std::string& password) {
    addRequestHeader("Authorization", "Basic " + base64forData(ns::Data::withString(user + ":" + password)));
    serverAuthentication_.scheme = cfnet::kHTTPAuthenticationSchemeBasic;
}

void ZRHTTPRequest::attemptToApplyCredentialsAndResume() {
    auto me = self();
    std::lock_guard<std::recursive_mutex> g(cancelledLock_);
    if (error_ || cancelled_.load()) return;
    // A 407 is answered by the proxy's handler, a 401 by the server's.
    authenticationHandler(run().authenticationNeeded_ == 2 ? Side::Proxy : Side::Server)
        .attemptToApplyCredentialsAndResume();
}

void ZRHTTPRequest::attemptToApplyProxyCredentialsAndResume() {
    auto me = self();
    proxyAuthentication_.attemptToApplyCredentialsAndResume();
}

void ZRHTTPRequest::retryUsingSuppliedCredentials() {
    auto me = self();
    ns::performOnThread(threadForRequest(me),
                        [me] {
                            // Only an answer the request waits for resumes it: a second one (a doubled
                            // tap, a late answer) found it under way or ended and sent it again, and
                            // an ended request then reported its end a second time.
                            std::lock_guard<std::recursive_mutex> g(me->cancelledLock_);
                            if (!me->run().awaitingOwnersAnswer_) return;
                            if (me->request_) {
                                me->attemptToApplyCredentialsAndResume();
                            } else {
                                me->main();
                            }
                        },
                        false, {ns::kDefaultRunLoopMode});
}

void ZRHTTPRequest::cancelAuthentication() {
    auto me = self();
    ns::performOnThread(threadForRequest(me), [me] { me->failAuthentication(); }, false, {ns::kDefaultRunLoopMode});
}

void ZRHTTPRequest::failAuthentication() {
    std::lock_guard<std::recursive_mutex> g(cancelledLock_);
    // Only while the request waits for an answer: a refusal after the end reported a failure after the finish.
    if (error_ || cancelled_.load() || !run().awaitingOwnersAnswer_) return;
    cancelLoad();
    failWithError(zrshared::sharedError(ZRAuthenticationErrorType));
}

// ----- What the handlers ask of the request -----

ns::Ref<cfnet::HTTPMessage> ZRHTTPRequest::challengeHead() const {
    auto run = lastRun();
    return run && run->readStream_ ? run->readStream_->responseHeader() : nullptr;
}

std::shared_ptr<const ZRAuthenticationHandler> ZRHTTPRequest::mainRequestHandler(Side side) const {
    auto mainRequest = mainRequest_.lock();
    if (!mainRequest) return nullptr;
    return {mainRequest, &mainRequest->authenticationHandler(side)};  // keeps the main request alive
}

// Asked on the request's thread: the delegate is held only for the question and let go of on the
// main thread, where it lives.
bool ZRHTTPRequest::ownerAnswers(const char* selector) const {
    auto target = ZRMainThreadReference<ZRHTTPRequestDelegate>::lock(delegate_);
    if (!target) target = ZRMainThreadReference<ZRHTTPRequestDelegate>(queue_);
    return target && target->respondsToSelector(selector);
}

bool ZRHTTPRequest::callOwner(const char* selector) {
    std::shared_ptr<ZRHTTPRequestDelegate> target;
    {
        std::lock_guard<std::recursive_mutex> g(cancelledLock_);
        target = delegate_.lock();
        if (!target) target = queue_;
    }
    if (!target || !target->respondsToSelector(selector)) return false;
    target->performSelector(selector, self(), nullptr);
    return true;
}

void ZRHTTPRequest::onMainThread(std::function<void()> fn, bool wait) {
    auto me = self();
    ns::performOnMainThread([me, fn = std::move(fn)] { fn(); }, wait);
}

bool ZRHTTPRequest::presentAuthenticationDialog(bool proxy) {
    DialogPresenter present;
    {
        std::lock_guard<std::mutex> g(presenter().lock);
        present = presenter().presenter;
    }
    if (!present) return false;
    auto request = self();
    ns::performOnMainThread([present, request, proxy] { present(request, proxy); }, ns::Thread::isMainThread());
    return true;
}

// ----- Bandwidth throttling: the class-wide budget lives in ZRBandwidthThrottle -----

bool ZRHTTPRequest::isBandwidthThrottled() { return ZRBandwidthThrottle::isThrottled(); }
unsigned long ZRHTTPRequest::maxBandwidthPerSecond() { return ZRBandwidthThrottle::budgetPerSecond(); }
void ZRHTTPRequest::setMaxBandwidthPerSecond(unsigned long bytes) { ZRBandwidthThrottle::setBudgetPerSecond(bytes); }
void ZRHTTPRequest::incrementBandwidthUsedInLastSecond(unsigned long bytes) { ZRBandwidthThrottle::recordBytes(bytes); }
unsigned long ZRHTTPRequest::averageBandwidthUsedPerSecond() { return ZRBandwidthThrottle::averagePerSecond(); }
void ZRHTTPRequest::measureBandwidthUsage() { ZRBandwidthThrottle::measure(); }
unsigned long ZRHTTPRequest::maxUploadReadLength() { return ZRBandwidthThrottle::uploadReadLength(); }
std::size_t ZRHTTPRequest::throttledReadLength(std::size_t wanted) { return ZRBandwidthThrottle::readLength(wanted); }
void ZRHTTPRequest::setShouldThrottleBandwidthForWWAN(bool throttle) {
    ZRBandwidthThrottle::setThrottlesWWAN(throttle);
}
void ZRHTTPRequest::throttleBandwidthForWWANUsingLimit(unsigned long bytes) {
    ZRBandwidthThrottle::throttleWWANWithBudget(bytes);
}
bool ZRHTTPRequest::isNetworkReachableViaWWAN() { return ZRBandwidthThrottle::isOnWWAN(); }
void ZRHTTPRequest::setReachableViaWWANProvider(std::function<bool()> provider) {
    ZRBandwidthThrottle::setWWANProvider(std::move(provider));
}
void ZRHTTPRequest::reachabilityChanged() { ZRBandwidthThrottle::networkChanged(); }
void ZRHTTPRequest::resetBandwidthForTesting() { ZRBandwidthThrottle::resetForTesting(); }
std::vector<unsigned long> ZRHTTPRequest::bandwidthUsageHistoryForTesting() {
    return ZRBandwidthThrottle::usageHistory();
}
std::optional<double> ZRHTTPRequest::throttleWakeUpTimeForTesting() { return ZRBandwidthThrottle::wakeUpTime(); }
