// Answering server (401) and proxy (407) challenges: the authentication object built from the
// answer, credentials looked for in a fixed order (session stores, the address, the main request,
// the request's properties, the credential storage, the delegate, the login dialog), applied to the
// message, and the same request restarted; the session stores and the credential storage.
// Proxy challenges are answered for requests sent through a plain HTTP proxy; the transport answers a
// tunnel's (CONNECT) 407 itself, which ends an https request through a proxy as a connection failure.
// The credential storage lives for the process.
#include <map>
#include <tuple>

#include "net/ZRHTTPRequest.h"
#include "net/ZRHTTPRequestShared.h"
#include "platform/ns/Number.h"
#include "platform/ns/String.h"

namespace {

struct AuthState {
    std::recursive_mutex sessionCredentialsLock;
    std::recursive_mutex delegateAuthenticationLock;
    std::vector<ns::Ref<ns::Dictionary>> sessionStore, proxySessionStore;
    // The credential storage: one default credential per protection space, for this process.
    using Space = std::tuple<std::string, int, std::string, std::string, bool>;  // host, port, protocol, realm, proxy
    std::mutex storageLock;
    std::map<Space, std::pair<std::string, std::string>> storage;
    std::mutex presenterLock;
    ZRHTTPRequest::DialogPresenter presenter;
};

AuthState& auth() {
    static AuthState* s = new AuthState;
    return *s;
}

ns::Ref<ns::Error> applyError(bool proxy) {
    return ns::Error::withDescription(
        kZRHTTPRequestErrorDomain, ZRInternalErrorWhileApplyingCredentialsType,
        proxy ? "Failed to apply proxy credentials to request" : "Failed to apply credentials to request");
}

const std::string* credential(const ns::Ref<ns::Dictionary>& d, const char* key) {
    return d ? ns::asString(d->objectForStringKey(key)) : nullptr;
}

ns::Ref<ns::MutableDictionary> credentialDictionary(const std::string& user, const std::string& password,
                                                    const std::optional<std::string>& domain) {
    auto d = ns::MutableDictionary::dictionary();
    d->setObject(ns::str(user), ns::str(cfnet::kHTTPAuthenticationUsername));
    d->setObject(ns::str(password), ns::str(cfnet::kHTTPAuthenticationPassword));
    if (domain) d->setObject(ns::str(*domain), ns::str(cfnet::kHTTPAuthenticationAccountDomain));
    return d;
}

// "DOMAIN\user" splits into its two parts; any other form gives nothing.
std::optional<std::pair<std::string, std::string>> splitDomainUser(const std::string& user) {
    auto first = user.find('\\');
    if (first == std::string::npos || user.find('\\', first + 1) != std::string::npos) return std::nullopt;
    return std::make_pair(user.substr(0, first), user.substr(first + 1));
}

bool sameObject(const ns::Id& a, const ns::Id& b) { return a && a == b; }

}  // namespace

// ----- Class-wide stores -----

std::vector<ns::Ref<ns::Dictionary>> ZRHTTPRequest::sessionCredentialsStore() {
    std::lock_guard<std::recursive_mutex> g(auth().sessionCredentialsLock);
    return auth().sessionStore;
}

std::vector<ns::Ref<ns::Dictionary>> ZRHTTPRequest::sessionProxyCredentialsStore() {
    std::lock_guard<std::recursive_mutex> g(auth().sessionCredentialsLock);
    return auth().proxySessionStore;
}

static void storeIn(std::vector<ns::Ref<ns::Dictionary>>& store, const ns::Ref<ns::Dictionary>& entry) {
    std::lock_guard<std::recursive_mutex> g(auth().sessionCredentialsLock);
    auto creds = entry->objectForStringKey("Credentials");
    for (auto it = store.begin(); it != store.end(); ++it) {
        if (sameObject((*it)->objectForStringKey("Credentials"), creds)) {
            store.erase(it);
            break;
        }
    }
    store.push_back(entry);
}

static void removeFrom(std::vector<ns::Ref<ns::Dictionary>>& store, const ns::Ref<ns::Dictionary>& credentials) {
    if (!credentials) return;
    std::lock_guard<std::recursive_mutex> g(auth().sessionCredentialsLock);
    for (auto it = store.begin(); it != store.end(); ++it) {
        if (sameObject((*it)->objectForStringKey("Credentials"), credentials)) {
            store.erase(it);
            return;
        }
    }
}

void ZRHTTPRequest::storeAuthenticationCredentialsInSessionStore(const ns::Ref<ns::Dictionary>& entry) {
    storeIn(auth().sessionStore, entry);
}
void ZRHTTPRequest::storeProxyAuthenticationCredentialsInSessionStore(const ns::Ref<ns::Dictionary>& entry) {
    storeIn(auth().proxySessionStore, entry);
}
void ZRHTTPRequest::removeAuthenticationCredentialsFromSessionStore(const ns::Ref<ns::Dictionary>& c) {
    removeFrom(auth().sessionStore, c);
}
void ZRHTTPRequest::removeProxyAuthenticationCredentialsFromSessionStore(const ns::Ref<ns::Dictionary>& c) {
    removeFrom(auth().proxySessionStore, c);
}

void ZRHTTPRequest::clearServerSessionCredentials() {
    std::lock_guard<std::recursive_mutex> g(auth().sessionCredentialsLock);
    auth().sessionStore.clear();
}

void ZRHTTPRequest::clearSessionCredentialsStores() {
    std::lock_guard<std::recursive_mutex> g(auth().sessionCredentialsLock);
    auth().sessionStore.clear();
    auth().proxySessionStore.clear();
    std::lock_guard<std::mutex> s(auth().storageLock);
    auth().storage.clear();
}

void ZRHTTPRequest::saveCredentials(const std::string& user, const std::string& password, const std::string& host,
                                    int port, const std::string& protocol, const std::optional<std::string>& realm) {
    std::lock_guard<std::mutex> g(auth().storageLock);
    auth().storage[{host, port, protocol, realm.value_or(""), false}] = {user, password};
}

void ZRHTTPRequest::saveProxyCredentials(const std::string& user, const std::string& password, const std::string& host,
                                         int port, const std::optional<std::string>& realm) {
    std::lock_guard<std::mutex> g(auth().storageLock);
    auth().storage[{host, port, "", realm.value_or(""), true}] = {user, password};
}

std::optional<std::pair<std::string, std::string>> ZRHTTPRequest::savedCredentials(
    const std::string& host, int port, const std::string& protocol, const std::optional<std::string>& realm) {
    std::lock_guard<std::mutex> g(auth().storageLock);
    auto it = auth().storage.find({host, port, protocol, realm.value_or(""), false});
    if (it == auth().storage.end()) return std::nullopt;
    return it->second;
}

std::optional<std::pair<std::string, std::string>> ZRHTTPRequest::savedProxyCredentials(
    const std::string& host, int port, const std::optional<std::string>& realm) {
    std::lock_guard<std::mutex> g(auth().storageLock);
    auto it = auth().storage.find({host, port, "", realm.value_or(""), true});
    if (it == auth().storage.end()) return std::nullopt;
    return it->second;
}

void ZRHTTPRequest::removeCredentials(const std::string& host, int port, const std::string& protocol,
                                      const std::optional<std::string>& realm) {
    std::lock_guard<std::mutex> g(auth().storageLock);
    auth().storage.erase({host, port, protocol, realm.value_or(""), false});
}

void ZRHTTPRequest::removeProxyCredentials(const std::string& host, int port, const std::optional<std::string>& realm) {
    std::lock_guard<std::mutex> g(auth().storageLock);
    auth().storage.erase({host, port, "", realm.value_or(""), true});
}

void ZRHTTPRequest::setAuthenticationDialogPresenter(DialogPresenter presenter) {
    std::lock_guard<std::mutex> g(auth().presenterLock);
    auth().presenter = std::move(presenter);
}

void ZRHTTPRequest::saveCredentialsToKeychain(const ns::Ref<ns::Dictionary>& c) {
    const std::string* user = credential(c, cfnet::kHTTPAuthenticationUsername);
    const std::string* pass = credential(c, cfnet::kHTTPAuthenticationPassword);
    if (!user || !pass || !url_) return;
    saveCredentials(*user, *pass, url_->host().value_or(""), url_->port().value_or(0), url_->scheme().value_or(""),
                    authenticationRealm_);
}

void ZRHTTPRequest::saveProxyCredentialsToKeychain(const ns::Ref<ns::Dictionary>& c) {
    const std::string* user = credential(c, cfnet::kHTTPAuthenticationUsername);
    const std::string* pass = credential(c, cfnet::kHTTPAuthenticationPassword);
    if (!user || !pass || !proxyHost_) return;
    saveProxyCredentials(*user, *pass, *proxyHost_, proxyPort_, proxyAuthenticationRealm_);
}

// ----- Finding credentials -----

ns::Ref<ns::Dictionary> ZRHTTPRequest::findSessionAuthenticationCredentials() {
    std::lock_guard<std::recursive_mutex> g(auth().sessionCredentialsLock);
    if (!url_) return nullptr;
    ns::Ref<ns::Dictionary> closeMatch;
    for (const auto& entry : auth().sessionStore) {
        auto* entryURL = ns::as<ns::URL>(entry->objectForStringKey("URL"));
        bool exact = entryURL && entryURL->absoluteString() == url_->absoluteString();
        if (!exact) {
            if (closeMatch || !entryURL) continue;
            bool hostEqual = entryURL->host() == url_->host();
            bool portEqual = (!entryURL->port() && !url_->port()) ||
                             (url_->port() && entryURL->port() && *url_->port() == *entryURL->port());
            bool schemeEqual = entryURL->scheme() == url_->scheme();
            if (!hostEqual || !portEqual || !schemeEqual) continue;
        }
        auto entryRealm = zrshared::stringForKey(entry, "AuthenticationRealm");
        if (authenticationRealm_ && entryRealm && *authenticationRealm_ != *entryRealm) continue;
        if (username_ && password_) {
            auto creds = std::dynamic_pointer_cast<ns::Dictionary>(entry->objectForStringKey("Credentials"));
            const std::string* u = credential(creds, cfnet::kHTTPAuthenticationUsername);
            const std::string* p = credential(creds, cfnet::kHTTPAuthenticationPassword);
            if (!u || !p || *u != *username_ || *p != *password_) continue;
        }
        if (exact) return entry;
        closeMatch = entry;
    }
    return closeMatch;
}

ns::Ref<ns::Dictionary> ZRHTTPRequest::findSessionProxyAuthenticationCredentials() {
    std::lock_guard<std::recursive_mutex> g(auth().sessionCredentialsLock);
    for (const auto& entry : auth().proxySessionStore) {
        auto host = zrshared::stringForKey(entry, "Host");
        auto* port = ns::as<ns::Number>(entry->objectForStringKey("Port"));
        if (host && proxyHost_ && *host == *proxyHost_ && port && port->intValue() == proxyPort_) return entry;
    }
    return nullptr;
}

ns::Ref<ns::MutableDictionary> ZRHTTPRequest::findCredentials() {
    std::optional<std::string> user = url_ ? url_->user() : std::nullopt;
    std::optional<std::string> pass = url_ ? url_->password() : std::nullopt;
    auto mainRequest = mainRequest_.lock();
    if (!user || !pass) {
        if (mainRequest && mainRequest->username_ && mainRequest->password_) {
            user = mainRequest->username_;
            pass = mainRequest->password_;
        } else if (username_ && password_) {
            user = username_;
            pass = password_;
        }
    }
    if ((!user || !pass) && useKeychainPersistence_ && url_) {
        if (auto saved = savedCredentials(url_->host().value_or(""), url_->port().value_or(0),
                                          url_->scheme().value_or(""), authenticationRealm_)) {
            user = saved->first;
            pass = saved->second;
        }
    }
    if (!user || !pass) return nullptr;
    std::optional<std::string> domain;
    if (requestAuthentication_ && requestAuthentication_->requiresAccountDomain()) {
        domain = domain_;
        if (!domain || domain->empty()) {
            if (auto split = splitDomainUser(*user)) {
                domain = split->first;
                user = split->second;
            } else {
                domain = "";
            }
        }
    }
    return credentialDictionary(*user, *pass, domain);
}

ns::Ref<ns::MutableDictionary> ZRHTTPRequest::findProxyCredentials() {
    std::optional<std::string> user, pass;
    auto mainRequest = mainRequest_.lock();
    if (mainRequest && mainRequest->proxyUsername_ && mainRequest->proxyPassword_) {
        user = mainRequest->proxyUsername_;
        pass = mainRequest->proxyPassword_;
    } else if (proxyUsername_ && proxyPassword_) {
        user = proxyUsername_;
        pass = proxyPassword_;
    }
    if ((!user || !pass) && proxyAuthenticationScheme_ == std::string(cfnet::kHTTPAuthenticationSchemeNTLM)) {
        user = username_;
        pass = password_;
    }
    if ((!user || !pass) && proxyHost_) {
        if (auto saved = savedProxyCredentials(*proxyHost_, proxyPort_, proxyAuthenticationRealm_)) {
            user = saved->first;
            pass = saved->second;
        }
    }
    if (!user || !pass) return nullptr;
    std::optional<std::string> domain;
    if (proxyAuthentication_ && proxyAuthentication_->requiresAccountDomain()) {
        domain = proxyDomain_;
        if (!domain || domain->empty()) {
            if (auto split = splitDomainUser(*user)) {
                domain = split->first;
                user = split->second;
            } else {
                domain = domain_.value_or("");
            }
        }
    }
    return credentialDictionary(*user, *pass, domain);
}

// ----- Applying -----

bool ZRHTTPRequest::applyCredentials(const ns::Ref<ns::MutableDictionary>& credentials) {
    ++authenticationRetryCount_;
    if (!credentials || !requestAuthentication_ || !request_) return false;
    if (!requestAuthentication_->applyCredentialDictionary(request_, credentials)) {
        removeAuthenticationCredentialsFromSessionStore(credentials);
        return false;
    }
    if (useKeychainPersistence_) saveCredentialsToKeychain(credentials);
    if (useSessionPersistence_) {
        auto entry = ns::MutableDictionary::dictionary();
        entry->setObject(requestAuthentication_, ns::str("Authentication"));
        entry->setObject(credentials, ns::str("Credentials"));
        entry->setObject(url_, ns::str("URL"));
        entry->setObject(ns::str(authenticationScheme_.value_or("")), ns::str("AuthenticationScheme"));
        if (authenticationRealm_) entry->setObject(ns::str(*authenticationRealm_), ns::str("AuthenticationRealm"));
        storeAuthenticationCredentialsInSessionStore(entry);
    }
    requestCredentials_ = credentials;
    return true;
}

bool ZRHTTPRequest::applyProxyCredentials(const ns::Ref<ns::MutableDictionary>& credentials) {
    ++proxyAuthenticationRetryCount_;
    if (!credentials || !proxyAuthentication_ || !request_) return false;
    if (!proxyAuthentication_->applyCredentialDictionary(request_, credentials)) {
        removeProxyAuthenticationCredentialsFromSessionStore(credentials);
        return false;
    }
    if (useKeychainPersistence_) saveProxyCredentialsToKeychain(credentials);
    if (useSessionPersistence_) {
        auto entry = ns::MutableDictionary::dictionary();
        entry->setObject(proxyAuthentication_, ns::str("Authentication"));
        entry->setObject(credentials, ns::str("Credentials"));
        entry->setObject(ns::str(proxyHost_.value_or("")), ns::str("Host"));
        entry->setObject(ns::num(proxyPort_), ns::str("Port"));
        entry->setObject(ns::str(proxyAuthenticationScheme_.value_or("")), ns::str("AuthenticationScheme"));
        storeProxyAuthenticationCredentialsInSessionStore(entry);
    }
    proxyCredentials_ = credentials;
    return true;
}

void ZRHTTPRequest::addBasicAuthenticationHeaderWithUsername(const std::string& user, const std::string& password) {
    addRequestHeader("Authorization", "Basic " + base64forData(ns::Data::withString(user + ":" + password)));
    authenticationScheme_ = cfnet::kHTTPAuthenticationSchemeBasic;
}

// Applies the stored entry's credentials; true when the request may start again.
bool ZRHTTPRequest::applySessionCredentials(bool proxy) {
    if (!useSessionPersistence_) return false;
    auto entry = proxy ? findSessionProxyAuthenticationCredentials() : findSessionAuthenticationCredentials();
    if (!entry) return false;
    auto creds = std::dynamic_pointer_cast<ns::MutableDictionary>(entry->objectForStringKey("Credentials"));
    return creds && (proxy ? applyProxyCredentials(creds) : applyCredentials(creds));
}

// ----- Asking -----

bool ZRHTTPRequest::willAskDelegateForCredentials() {
    if (isSynchronous_) return false;
    std::shared_ptr<ZRHTTPRequestDelegate> target = delegate_.lock();
    if (!target) target = queue_;
    if ((target && target->respondsToSelector("authenticationNeededForRequest:")) || authenticationNeededBlock_) {
        auto me = self();
        ns::performOnMainThread([me] { me->askDelegateForCredentials(); }, false);
        return true;
    }
    return false;
}

bool ZRHTTPRequest::willAskDelegateForProxyCredentials() {
    if (isSynchronous_) return false;
    std::shared_ptr<ZRHTTPRequestDelegate> target = delegate_.lock();
    if (!target) target = queue_;
    if ((target && target->respondsToSelector("proxyAuthenticationNeededForRequest:")) ||
        proxyAuthenticationNeededBlock_) {
        auto me = self();
        ns::performOnMainThread([me] { me->askDelegateForProxyCredentials(); }, false);
        return true;
    }
    return false;
}

void ZRHTTPRequest::askDelegateForCredentials() {
    std::shared_ptr<ZRHTTPRequestDelegate> target;
    AuthenticationBlock block;
    {
        std::lock_guard<std::recursive_mutex> g(cancelledLock_);
        target = delegate_.lock();
        if (!target) target = queue_;
        block = authenticationNeededBlock_;
    }
    if (target && target->respondsToSelector("authenticationNeededForRequest:")) {
        target->performSelector("authenticationNeededForRequest:", self(), nullptr);
    } else if (block) {
        block();
    }
}

void ZRHTTPRequest::askDelegateForProxyCredentials() {
    std::shared_ptr<ZRHTTPRequestDelegate> target;
    AuthenticationBlock block;
    {
        std::lock_guard<std::recursive_mutex> g(cancelledLock_);
        target = delegate_.lock();
        if (!target) target = queue_;
        block = proxyAuthenticationNeededBlock_;
    }
    if (target && target->respondsToSelector("proxyAuthenticationNeededForRequest:")) {
        target->performSelector("proxyAuthenticationNeededForRequest:", self(), nullptr);
    } else if (block) {
        block();
    }
}

static bool presentDialog(const ns::Ref<ZRHTTPRequest>& request, bool proxy) {
    ZRHTTPRequest::DialogPresenter presenter;
    {
        std::lock_guard<std::mutex> g(auth().presenterLock);
        presenter = auth().presenter;
    }
    if (!presenter) return false;
    ns::performOnMainThread([presenter, request, proxy] { presenter(request, proxy); }, ns::Thread::isMainThread());
    return true;
}

bool ZRHTTPRequest::showAuthenticationDialog() {
    if (isSynchronous_ || !shouldPresentAuthenticationDialog_) return false;
    return presentDialog(self(), false);
}

bool ZRHTTPRequest::showProxyAuthenticationDialog() {
    if (isSynchronous_ || !shouldPresentProxyAuthenticationDialog_) return false;
    return presentDialog(self(), true);
}

void ZRHTTPRequest::retryUsingSuppliedCredentials() {
    auto me = self();
    ns::performOnThread(threadForRequest(me),
                        [me] {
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
    if (error_ || cancelled_.load()) return;
    cancelLoad();
    failWithError(zrshared::sharedError(ZRAuthenticationErrorType));
}

// ----- The steps -----

void ZRHTTPRequest::attemptToApplyCredentialsAndResume() {
    auto me = self();
    std::lock_guard<std::recursive_mutex> g(cancelledLock_);
    if (error_ || cancelled_.load()) return;
    if (authenticationNeeded_ == 2) {
        attemptToApplyProxyCredentialsAndResume();
        return;
    }
    auto response = readStream_ ? readStream_->responseHeader() : nullptr;
    if (!requestAuthentication_) {
        requestAuthentication_ = cfnet::HTTPAuthentication::createFromResponse(response);
        if (requestAuthentication_) authenticationScheme_ = requestAuthentication_->method();
    } else {
        requestAuthentication_->updateWithResponse(response);
    }
    if (!requestAuthentication_) {
        cancelLoad();
        failWithError(ns::Error::withDescription(kZRHTTPRequestErrorDomain, ZRInternalErrorWhileApplyingCredentialsType,
                                                 "Failed to get authentication object from response headers"));
        return;
    }
    authenticationRealm_.reset();
    if (!requestAuthentication_->requiresAccountDomain()) authenticationRealm_ = requestAuthentication_->realm();

    ns::Ref<ns::Error> validity;
    if (!requestAuthentication_->isValid(&validity)) {
        requestAuthentication_.reset();
        bool rejected = validity && validity->domain() == cfnet::kStreamErrorDomainHTTP &&
                        (validity->code() == cfnet::kHTTPAuthenticationBadUserName ||
                         validity->code() == cfnet::kHTTPAuthenticationBadPassword);
        cancelLoad();
        if (!rejected) {
            failWithError(zrshared::sharedError(ZRAuthenticationErrorType));
            return;
        }
        std::unique_lock<std::recursive_mutex> asking(auth().delegateAuthenticationLock);
        removeAuthenticationCredentialsFromSessionStore(requestCredentials_);
        requestCredentials_.reset();
        if (error_ || cancelled_.load()) return;
        // A fresh object for the new challenge: the credentials found next are applied to it.
        requestAuthentication_ = cfnet::HTTPAuthentication::createFromResponse(response);
        if (requestAuthentication_ && applySessionCredentials(false)) {
            asking.unlock();
            startRequest();
            return;
        }
        lastActivityTime_.reset();  // no time-out while a person types
        if (!requestAuthentication_ || (!willAskDelegateForCredentials() && !showAuthenticationDialog())) {
            asking.unlock();
            failWithError(zrshared::sharedError(ZRAuthenticationErrorType));
        }
        return;
    }

    cancelLoad();
    bool ntlm = authenticationScheme_ == std::string(cfnet::kHTTPAuthenticationSchemeNTLM);
    if (requestCredentials_) {
        if ((!ntlm || authenticationRetryCount_ < 2) && applyCredentials(requestCredentials_)) {
            startRequest();
        } else if (ntlm && authenticationRetryCount_ == 2) {
            failWithError(zrshared::sharedError(ZRAuthenticationErrorType));
        } else {
            failWithError(applyError(false));
        }
        return;
    }
    if (!requestAuthentication_->requiresUserNameAndPassword()) {
        // Nothing can be sent that would change the answer: tell the owner instead of waiting for ever.
        failWithError(zrshared::sharedError(ZRAuthenticationErrorType));
        return;
    }
    std::unique_lock<std::recursive_mutex> asking(auth().delegateAuthenticationLock);
    if (error_ || cancelled_.load()) return;
    if (applySessionCredentials(false)) {
        asking.unlock();
        startRequest();
        return;
    }
    if (auto found = findCredentials()) {
        bool ok = applyCredentials(found);
        asking.unlock();
        if (ok) {
            startRequest();
        } else {
            failWithError(applyError(false));
        }
        return;
    }
    lastActivityTime_.reset();
    if (willAskDelegateForCredentials() || showAuthenticationDialog()) return;
    asking.unlock();
    failWithError(zrshared::sharedError(ZRAuthenticationErrorType));
}

void ZRHTTPRequest::attemptToApplyProxyCredentialsAndResume() {
    auto me = self();
    std::lock_guard<std::recursive_mutex> g(cancelledLock_);
    if (error_ || cancelled_.load()) return;
    auto response = readStream_ ? readStream_->responseHeader() : nullptr;
    if (!proxyAuthentication_) {
        proxyAuthentication_ = cfnet::HTTPAuthentication::createFromResponse(response);
        if (proxyAuthentication_) proxyAuthenticationScheme_ = proxyAuthentication_->method();
    } else {
        proxyAuthentication_->updateWithResponse(response);
    }
    if (!proxyAuthentication_) {
        cancelLoad();
        failWithError(ns::Error::withDescription(kZRHTTPRequestErrorDomain, ZRInternalErrorWhileApplyingCredentialsType,
                                                 "Failed to get authentication object from response headers"));
        return;
    }
    proxyAuthenticationRealm_.reset();
    if (!proxyAuthentication_->requiresAccountDomain()) proxyAuthenticationRealm_ = proxyAuthentication_->realm();

    ns::Ref<ns::Error> validity;
    if (!proxyAuthentication_->isValid(&validity)) {
        proxyAuthentication_.reset();
        bool rejected = validity && validity->domain() == cfnet::kStreamErrorDomainHTTP &&
                        (validity->code() == cfnet::kHTTPAuthenticationBadUserName ||
                         validity->code() == cfnet::kHTTPAuthenticationBadPassword);
        cancelLoad();
        if (!rejected) {
            failWithError(zrshared::sharedError(ZRAuthenticationErrorType));
            return;
        }
        std::unique_lock<std::recursive_mutex> asking(auth().delegateAuthenticationLock);
        removeProxyAuthenticationCredentialsFromSessionStore(proxyCredentials_);
        proxyCredentials_.reset();
        if (error_ || cancelled_.load()) return;
        proxyAuthentication_ = cfnet::HTTPAuthentication::createFromResponse(response);
        if (proxyAuthentication_ && applySessionCredentials(true)) {
            asking.unlock();
            startRequest();
            return;
        }
        lastActivityTime_.reset();
        // The question is handed over once and the step returns, as the server step does: the
        // answer comes back through retryUsingSuppliedCredentials, so the delegate is asked once.
        if (!proxyAuthentication_ || (!willAskDelegateForProxyCredentials() && !showProxyAuthenticationDialog())) {
            asking.unlock();
            failWithError(zrshared::sharedError(ZRAuthenticationErrorType));
        }
        return;
    }

    cancelLoad();
    bool ntlm = proxyAuthenticationScheme_ == std::string(cfnet::kHTTPAuthenticationSchemeNTLM);
    if (proxyCredentials_) {
        if ((!ntlm || proxyAuthenticationRetryCount_ < 2) && applyProxyCredentials(proxyCredentials_)) {
            startRequest();
        } else if (ntlm && proxyAuthenticationRetryCount_ == 2) {
            failWithError(zrshared::sharedError(ZRAuthenticationErrorType));
        } else {
            failWithError(applyError(true));
        }
        return;
    }
    if (!proxyAuthentication_->requiresUserNameAndPassword()) {
        failWithError(zrshared::sharedError(ZRAuthenticationErrorType));
        return;
    }
    std::unique_lock<std::recursive_mutex> asking(auth().delegateAuthenticationLock);
    if (error_ || cancelled_.load()) return;
    if (applySessionCredentials(true)) {
        asking.unlock();
        startRequest();
        return;
    }
    if (auto found = findProxyCredentials()) {
        bool ok = applyProxyCredentials(found);
        asking.unlock();
        if (ok) {
            startRequest();
        } else {
            failWithError(applyError(true));
        }
        return;
    }
    lastActivityTime_.reset();
    if (willAskDelegateForProxyCredentials() || showProxyAuthenticationDialog()) return;
    asking.unlock();
    failWithError(zrshared::sharedError(ZRAuthenticationErrorType));
}
