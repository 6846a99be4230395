// Answering server (401) and proxy (407) challenges: the authentication object built from the
// answer, credentials looked for in a fixed order (session stores, the address, the main request,
// the request's properties, the credential storage, the delegate, the login dialog), applied to the
// message, and the same request restarted; the session stores and the credential storage.
// Proxy challenges are answered for requests sent through a plain HTTP proxy; the transport answers a
// tunnel's (CONNECT) 407 itself, which ends an https request through a proxy as a connection failure.
#include "net/ZRAuthenticationHandler.h"

#include <map>
#include <tuple>

#include "net/ZRHTTPRequest.h"
#include "net/ZRHTTPRequestShared.h"
#include "platform/ns/Number.h"
#include "platform/ns/CredentialStorage.h"
#include "platform/ns/String.h"

namespace {

using Side = ZRAuthenticationHandler::Side;

struct AuthState {
    std::recursive_mutex sessionCredentialsLock;
    std::recursive_mutex delegateAuthenticationLock;
    std::vector<ns::Ref<ns::Dictionary>> sessionStore, proxySessionStore;
    std::mutex presenterLock;
    ZRHTTPRequest::DialogPresenter presenter;

    std::vector<ns::Ref<ns::Dictionary>>& store(Side side) {
        return side == Side::Proxy ? proxySessionStore : sessionStore;
    }
};

AuthState& auth() {
    static AuthState* s = new AuthState;
    return *s;
}

// The platform's credential storage keeps one default credential per protection space; a proxy's
// space has a protocol of its own, so that it never answers for a server on the same host and port.
ns::URLProtectionSpace storageSpace(Side side, const std::string& host, int port, const std::string& protocol,
                                    const std::optional<std::string>& realm) {
    bool proxy = side == Side::Proxy;
    return {host, port, proxy ? "http-proxy" : protocol, realm.value_or("")};
}

ns::Ref<ns::Error> applyError(bool proxy) {
    return ns::Error::withDescription(
        kZRHTTPRequestErrorDomain, ZRInternalErrorWhileApplyingCredentialsType,
        proxy ? "Failed to apply proxy credentials to request" : "Failed to apply credentials to request");
}

const std::string* credential(const ns::Ref<ns::Dictionary>& d, const char* key) {
    return d ? ns::asString(d->objectForStringKey(key)) : nullptr;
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

std::vector<ns::Ref<ns::Dictionary>> ZRAuthenticationHandler::sessionStore(Side side) {
    std::lock_guard<std::recursive_mutex> g(auth().sessionCredentialsLock);
    return auth().store(side);
}

void ZRAuthenticationHandler::storeInSession(Side side, const ns::Ref<ns::Dictionary>& entry) {
    std::lock_guard<std::recursive_mutex> g(auth().sessionCredentialsLock);
    auto& store = auth().store(side);
    auto creds = entry->objectForStringKey("Credentials");
    for (auto it = store.begin(); it != store.end(); ++it) {
        if (sameObject((*it)->objectForStringKey("Credentials"), creds)) {
            store.erase(it);
            break;
        }
    }
    store.push_back(entry);
}

void ZRAuthenticationHandler::removeFromSession(Side side, const ns::Ref<ns::Dictionary>& credentials) {
    if (!credentials) return;
    std::lock_guard<std::recursive_mutex> g(auth().sessionCredentialsLock);
    auto& store = auth().store(side);
    for (auto it = store.begin(); it != store.end(); ++it) {
        if (sameObject((*it)->objectForStringKey("Credentials"), credentials)) {
            store.erase(it);
            return;
        }
    }
}

void ZRAuthenticationHandler::clearSessionStore(Side side) {
    std::lock_guard<std::recursive_mutex> g(auth().sessionCredentialsLock);
    auth().store(side).clear();
}

void ZRAuthenticationHandler::clearCredentialStorage() {
    ns::CredentialStorage::sharedCredentialStorage()->removeAllCredentials();
}

void ZRAuthenticationHandler::saveToStorage(Side side, const std::string& user, const std::string& password,
                                            const std::string& host, int port, const std::string& protocol,
                                            const std::optional<std::string>& realm) {
    ns::CredentialStorage::sharedCredentialStorage()->setDefaultCredential(
        {user, password, ns::URLCredentialPersistence::Permanent}, storageSpace(side, host, port, protocol, realm));
}

std::optional<std::pair<std::string, std::string>> ZRAuthenticationHandler::savedInStorage(
    Side side, const std::string& host, int port, const std::string& protocol,
    const std::optional<std::string>& realm) {
    auto c = ns::CredentialStorage::sharedCredentialStorage()->defaultCredentialForProtectionSpace(
        storageSpace(side, host, port, protocol, realm));
    if (!c) return std::nullopt;
    return std::make_pair(c->user, c->password);
}

void ZRAuthenticationHandler::removeFromStorage(Side side, const std::string& host, int port,
                                                const std::string& protocol, const std::optional<std::string>& realm) {
    auto storage = ns::CredentialStorage::sharedCredentialStorage();
    auto space = storageSpace(side, host, port, protocol, realm);
    if (auto c = storage->defaultCredentialForProtectionSpace(space)) storage->removeCredential(*c, space);
}

void ZRAuthenticationHandler::setDialogPresenter(
    std::function<void(const std::shared_ptr<ZRHTTPRequest>&, bool proxy)> presenter) {
    std::lock_guard<std::mutex> g(auth().presenterLock);
    auth().presenter = std::move(presenter);
}

// ----- Where this side's credentials live -----

std::optional<ZRAuthenticationHandler::Space> ZRAuthenticationHandler::protectionSpace() const {
    if (isProxy()) {
        if (!owner_.settings_.proxyHost) return std::nullopt;
        return Space{*owner_.settings_.proxyHost, owner_.settings_.proxyPort, ""};
    }
    const auto& url = owner_.url_;
    if (!url) return std::nullopt;
    return Space{url->host().value_or(""), url->port().value_or(0), url->scheme().value_or("")};
}

void ZRAuthenticationHandler::saveCredentialsToKeychain(const ns::Ref<ns::Dictionary>& c) {
    const std::string* user = credential(c, cfnet::kHTTPAuthenticationUsername);
    const std::string* pass = credential(c, cfnet::kHTTPAuthenticationPassword);
    auto space = protectionSpace();
    if (!user || !pass || !space) return;
    saveToStorage(side_, *user, *pass, space->host, space->port, space->protocol, realm);
}

// ----- Finding credentials -----

ns::Ref<ns::Dictionary> ZRAuthenticationHandler::findSessionCredentials() const {
    std::lock_guard<std::recursive_mutex> g(auth().sessionCredentialsLock);
    if (isProxy()) {
        const auto& host = owner_.settings_.proxyHost;
        for (const auto& entry : auth().proxySessionStore) {
            auto entryHost = zrshared::stringForKey(entry, "Host");
            auto* port = ns::as<ns::Number>(entry->objectForStringKey("Port"));
            if (entryHost && host && *entryHost == *host && port && port->intValue() == owner_.settings_.proxyPort)
                return entry;
        }
        return nullptr;
    }
    const auto& url = owner_.url_;
    if (!url) return nullptr;
    ns::Ref<ns::Dictionary> closeMatch;
    for (const auto& entry : auth().sessionStore) {
        auto* entryURL = ns::as<ns::URL>(entry->objectForStringKey("URL"));
        bool exact = entryURL && entryURL->absoluteString() == url->absoluteString();
        if (!exact) {
            if (closeMatch || !entryURL) continue;
            bool hostEqual = entryURL->host() == url->host();
            bool portEqual = (!entryURL->port() && !url->port()) ||
                             (url->port() && entryURL->port() && *url->port() == *entryURL->port());
            bool schemeEqual = entryURL->scheme() == url->scheme();
            if (!hostEqual || !portEqual || !schemeEqual) continue;
        }
        auto entryRealm = zrshared::stringForKey(entry, "AuthenticationRealm");
        if (realm && entryRealm && *realm != *entryRealm) continue;
        if (username && password) {
            auto creds = std::dynamic_pointer_cast<ns::Dictionary>(entry->objectForStringKey("Credentials"));
            const std::string* u = credential(creds, cfnet::kHTTPAuthenticationUsername);
            const std::string* p = credential(creds, cfnet::kHTTPAuthenticationPassword);
            if (!u || !p || *u != *username || *p != *password) continue;
        }
        if (exact) return entry;
        closeMatch = entry;
    }
    return closeMatch;
}

ns::Ref<ns::MutableDictionary> ZRAuthenticationHandler::findCredentials() {
    std::optional<std::string> user, pass;
    if (!isProxy() && owner_.url_) {
        user = owner_.url_->user();
        pass = owner_.url_->password();
    }
    if (!user || !pass) {
        auto mainRequest = owner_.mainRequest_.lock();
        const ZRAuthenticationHandler* main = mainRequest ? &mainRequest->authenticationHandler(side_) : nullptr;
        if (main && main->username && main->password) {
            user = main->username;
            pass = main->password;
        } else if (username && password) {
            user = username;
            pass = password;
        }
    }
    // A proxy speaking NTLM is offered the server's account.
    if ((!user || !pass) && isProxy() && scheme == std::string(cfnet::kHTTPAuthenticationSchemeNTLM)) {
        user = owner_.serverAuthentication_.username;
        pass = owner_.serverAuthentication_.password;
    }
    if ((!user || !pass) && (isProxy() || owner_.settings_.useKeychainPersistence)) {
        if (auto space = protectionSpace()) {
            if (auto saved = savedInStorage(side_, space->host, space->port, space->protocol, realm)) {
                user = saved->first;
                pass = saved->second;
            }
        }
    }
    if (!user || !pass) return nullptr;
    return credentialsWithDomain(*user, *pass);
}

// The account domain, when the scheme wants one: the one set, else the "DOMAIN\user" form, else
// (for a proxy) the server's domain.
ns::Ref<ns::MutableDictionary> ZRAuthenticationHandler::credentialsWithDomain(std::string user,
                                                                              const std::string& pass) const {
    std::optional<std::string> accountDomain;
    if (authentication && authentication->requiresAccountDomain()) {
        accountDomain = domain;
        if (!accountDomain || accountDomain->empty()) {
            if (auto split = splitDomainUser(user)) {
                accountDomain = split->first;
                user = split->second;
            } else {
                accountDomain = isProxy() ? owner_.serverAuthentication_.domain.value_or("") : "";
            }
        }
    }
    auto d = ns::MutableDictionary::dictionary();
    d->setObject(ns::str(user), ns::str(cfnet::kHTTPAuthenticationUsername));
    d->setObject(ns::str(pass), ns::str(cfnet::kHTTPAuthenticationPassword));
    if (accountDomain) d->setObject(ns::str(*accountDomain), ns::str(cfnet::kHTTPAuthenticationAccountDomain));
    return d;
}

// ----- Applying -----

bool ZRAuthenticationHandler::applyCredentials(const ns::Ref<ns::MutableDictionary>& found) {
    ++retryCount;
    if (!found || !authentication || !owner_.request_) return false;
    if (!authentication->applyCredentialDictionary(owner_.request_, found)) {
        removeFromSession(side_, found);
        return false;
    }
    if (owner_.settings_.useKeychainPersistence) saveCredentialsToKeychain(found);
    if (owner_.settings_.useSessionPersistence) {
        auto entry = ns::MutableDictionary::dictionary();
        entry->setObject(authentication, ns::str("Authentication"));
        entry->setObject(found, ns::str("Credentials"));
        if (isProxy()) {
            entry->setObject(ns::str(owner_.settings_.proxyHost.value_or("")), ns::str("Host"));
            entry->setObject(ns::num(owner_.settings_.proxyPort), ns::str("Port"));
        } else {
            entry->setObject(owner_.url_, ns::str("URL"));
        }
        entry->setObject(ns::str(scheme.value_or("")), ns::str("AuthenticationScheme"));
        if (!isProxy() && realm) entry->setObject(ns::str(*realm), ns::str("AuthenticationRealm"));
        storeInSession(side_, entry);
    }
    credentials = found;
    return true;
}

// Applies the stored entry's credentials; true when the request may start again.
bool ZRAuthenticationHandler::applySessionCredentials() {
    if (!owner_.settings_.useSessionPersistence) return false;
    auto entry = findSessionCredentials();
    if (!entry) return false;
    auto creds = std::dynamic_pointer_cast<ns::MutableDictionary>(entry->objectForStringKey("Credentials"));
    return creds && applyCredentials(creds);
}

// ----- Asking -----

const char* ZRAuthenticationHandler::neededSelector() const {
    return isProxy() ? "proxyAuthenticationNeededForRequest:" : "authenticationNeededForRequest:";
}

bool ZRAuthenticationHandler::willAskDelegateForCredentials() {
    if (owner_.isSynchronous_) return false;
    std::shared_ptr<ZRHTTPRequestDelegate> target = owner_.delegate_.lock();
    if (!target) target = owner_.queue_;
    if ((target && target->respondsToSelector(neededSelector())) || neededBlock) {
        auto me = owner_.self();
        Side side = side_;
        ns::performOnMainThread([me, side] { me->authenticationHandler(side).askDelegateForCredentials(); }, false);
        return true;
    }
    return false;
}

// The delegate (or, without one, the queue) when it answers the selector; otherwise the block.
void ZRAuthenticationHandler::askDelegateForCredentials() {
    std::shared_ptr<ZRHTTPRequestDelegate> target;
    std::function<void()> block;
    {
        std::lock_guard<std::recursive_mutex> g(owner_.cancelledLock_);
        target = owner_.delegate_.lock();
        if (!target) target = owner_.queue_;
        block = neededBlock;
    }
    if (target && target->respondsToSelector(neededSelector())) {
        target->performSelector(neededSelector(), owner_.self(), nullptr);
    } else if (block) {
        block();
    }
}

bool ZRAuthenticationHandler::showAuthenticationDialog() {
    if (owner_.isSynchronous_ || !shouldPresentDialog) return false;
    ZRHTTPRequest::DialogPresenter presenter;
    {
        std::lock_guard<std::mutex> g(auth().presenterLock);
        presenter = auth().presenter;
    }
    if (!presenter) return false;
    auto request = owner_.self();
    bool proxy = isProxy();
    ns::performOnMainThread([presenter, request, proxy] { presenter(request, proxy); }, ns::Thread::isMainThread());
    return true;
}

// ----- The step -----

void ZRAuthenticationHandler::attemptToApplyCredentialsAndResume() {
    auto& r = owner_;
    auto me = r.self();
    std::lock_guard<std::recursive_mutex> g(r.cancelledLock_);
    if (r.error_ || r.cancelled_.load()) return;
    auto response = r.readStream_ ? r.readStream_->responseHeader() : nullptr;
    if (!authentication) {
        authentication = cfnet::HTTPAuthentication::createFromResponse(response);
        if (authentication) scheme = authentication->method();
    } else {
        authentication->updateWithResponse(response);
    }
    if (!authentication) {
        r.cancelLoad();
        r.failWithError(ns::Error::withDescription(kZRHTTPRequestErrorDomain,
                                                   ZRInternalErrorWhileApplyingCredentialsType,
                                                   "Failed to get authentication object from response headers"));
        return;
    }
    realm.reset();
    if (!authentication->requiresAccountDomain()) realm = authentication->realm();

    ns::Ref<ns::Error> validity;
    if (!authentication->isValid(&validity)) {
        authentication.reset();
        bool rejected = validity && validity->domain() == cfnet::kStreamErrorDomainHTTP &&
                        (validity->code() == cfnet::kHTTPAuthenticationBadUserName ||
                         validity->code() == cfnet::kHTTPAuthenticationBadPassword);
        r.cancelLoad();
        if (!rejected) {
            r.failWithError(zrshared::sharedError(ZRAuthenticationErrorType));
            return;
        }
        std::unique_lock<std::recursive_mutex> asking(auth().delegateAuthenticationLock);
        removeFromSession(side_, credentials);
        credentials.reset();
        if (r.error_ || r.cancelled_.load()) return;
        // A fresh object for the new challenge: the credentials found next are applied to it.
        authentication = cfnet::HTTPAuthentication::createFromResponse(response);
        if (authentication && applySessionCredentials()) {
            asking.unlock();
            r.startRequest();
            return;
        }
        r.lastActivityTime_.reset();  // no time-out while a person types
        // The question is handed over once and the step returns: the answer comes back through
        // retryUsingSuppliedCredentials, so the delegate is asked once.
        if (!authentication || (!willAskDelegateForCredentials() && !showAuthenticationDialog())) {
            asking.unlock();
            r.failWithError(zrshared::sharedError(ZRAuthenticationErrorType));
        }
        return;
    }

    r.cancelLoad();
    bool ntlm = scheme == std::string(cfnet::kHTTPAuthenticationSchemeNTLM);
    if (credentials) {
        if ((!ntlm || retryCount < 2) && applyCredentials(credentials)) {
            r.startRequest();
        } else if (ntlm && retryCount == 2) {
            r.failWithError(zrshared::sharedError(ZRAuthenticationErrorType));
        } else {
            r.failWithError(applyError(isProxy()));
        }
        return;
    }
    if (!authentication->requiresUserNameAndPassword()) {
        // Nothing can be sent that would change the answer: tell the owner instead of waiting for ever.
        r.failWithError(zrshared::sharedError(ZRAuthenticationErrorType));
        return;
    }
    std::unique_lock<std::recursive_mutex> asking(auth().delegateAuthenticationLock);
    if (r.error_ || r.cancelled_.load()) return;
    if (applySessionCredentials()) {
        asking.unlock();
        r.startRequest();
        return;
    }
    if (auto found = findCredentials()) {
        bool ok = applyCredentials(found);
        asking.unlock();
        if (ok) {
            r.startRequest();
        } else {
            r.failWithError(applyError(isProxy()));
        }
        return;
    }
    r.lastActivityTime_.reset();
    if (willAskDelegateForCredentials() || showAuthenticationDialog()) return;
    asking.unlock();
    r.failWithError(zrshared::sharedError(ZRAuthenticationErrorType));
}
