// Answering server (401) and proxy (407) challenges: the authentication object built from the
// answer, credentials looked for in a fixed order (session stores, the address, the main request,
// the request's properties, the credential storage, the delegate, the login dialog), applied to the
// message, and the same request restarted; the session stores and the credential storage.
// Proxy challenges are answered for requests sent through a plain HTTP proxy; the transport answers a
// tunnel's (CONNECT) 407 itself, which ends an https request through a proxy as a connection failure.
#include "net/ZRAuthenticationHandler.h"

#include <map>
#include <tuple>

#include "net/ZRHTTPRequestError.h"
#include "net/ZRRequestHelpers.h"
#include "platform/ns/CredentialStorage.h"
#include "platform/ns/Number.h"
#include "platform/ns/String.h"

namespace {

using Side = ZRAuthenticationHandler::Side;

// State shared by all requests. sessionCredentialsLock guards the two vectors;
// delegateAuthenticationLock lets one request at a time search for credentials and put its
// question. The challenge step takes the request's lock first, then delegateAuthenticationLock,
// then sessionCredentialsLock, and new code must keep that order to avoid a deadlock.
struct AuthState {
    std::recursive_mutex sessionCredentialsLock;
    std::recursive_mutex delegateAuthenticationLock;
    std::vector<ns::Ref<ns::Dictionary>> sessionStore, proxySessionStore;

    std::vector<ns::Ref<ns::Dictionary>>& store(Side side) {
        return side == Side::Proxy ? proxySessionStore : sessionStore;
    }
};

AuthState& auth() {
    // Created on first use and not destroyed, so threads still running at process exit can go on
    // using the locks.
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

// "DOMAIN\user" splits into its two parts; any other form gives nothing.
std::optional<std::pair<std::string, std::string>> splitDomainUser(const std::string& user) {
    // "CORP\ann" gives "CORP" and "ann"; "ann" and "a\b\c" give nothing, since exactly one
    // backslash is required.
    auto first = user.find('\\');
    if (first == std::string::npos || user.find('\\', first + 1) != std::string::npos) return std::nullopt;
    return std::make_pair(user.substr(0, first), user.substr(first + 1));
}

// Compares identity, not content: two dictionaries with the same user and password are different,
// and null matches nothing.
bool sameObject(const ns::Id& a, const ns::Id& b) { return a && a == b; }

}  // namespace

// ----- Class-wide stores -----

std::vector<ns::Ref<ns::Dictionary>> ZRAuthenticationHandler::sessionStore(Side side) {
    std::lock_guard<std::recursive_mutex> g(auth().sessionCredentialsLock);
    // Returns a copy of the list made under the lock; the entries themselves are still shared with
    // the store.
    return auth().store(side);
}

void ZRAuthenticationHandler::storeInSession(Side side, const ns::Ref<ns::Dictionary>& entry) {
    std::lock_guard<std::recursive_mutex> g(auth().sessionCredentialsLock);
    auto& store = auth().store(side);
    // One credentials object has at most one entry. Applying it for another URL therefore replaces
    // the earlier entry, and the renewed one moves to the end.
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
    // Removal needs the credential itself, so it is looked up first; an empty space is left as it
    // is.
    if (auto c = storage->defaultCredentialForProtectionSpace(space)) storage->removeCredential(*c, space);
}

// ----- Where this side's credentials live -----

std::optional<ZRAuthenticationHandler::Space> ZRAuthenticationHandler::protectionSpace() const {
    const auto& settings = host_.requestSettings();
    if (isProxy()) {
        if (!settings.proxyHost) return std::nullopt;
        return Space{*settings.proxyHost, settings.proxyPort, ""};
    }
    auto url = host_.requestURL();
    if (!url) return std::nullopt;
    // A URL that reports no port is filed under port 0. Saving and looking up both come through
    // here, so they agree on the space.
    return Space{url->host().value_or(""), url->port().value_or(0), url->scheme().value_or("")};
}

void ZRAuthenticationHandler::saveCredentialsToKeychain(const ns::Ref<ns::Dictionary>& c) {
    auto user = zrshared::stringForKey(c, cfnet::kHTTPAuthenticationUsername);
    auto pass = zrshared::stringForKey(c, cfnet::kHTTPAuthenticationPassword);
    auto space = protectionSpace();
    // Saving is skipped quietly when a part is missing. The account domain is not stored, only
    // user and password.
    if (!user || !pass || !space) return;
    saveToStorage(side_, *user, *pass, space->host, space->port, space->protocol, realm);
}

// ----- Finding credentials -----

ns::Ref<ns::Dictionary> ZRAuthenticationHandler::findSessionCredentials() const {
    std::lock_guard<std::recursive_mutex> g(auth().sessionCredentialsLock);
    if (isProxy()) {
        const auto& settings = host_.requestSettings();
        const auto& host = settings.proxyHost;
        for (const auto& entry : auth().proxySessionStore) {
            auto entryHost = zrshared::stringForKey(entry, "Host");
            auto* port = ns::as<ns::Number>(entry->objectForStringKey("Port"));
            // A proxy entry must match both host and port; realm and URL play no part.
            if (entryHost && host && *entryHost == *host && port && port->intValue() == settings.proxyPort)
                return entry;
        }
        return nullptr;
    }
    auto url = host_.requestURL();
    if (!url) return nullptr;
    ns::Ref<ns::Dictionary> closeMatch;
    for (const auto& entry : auth().sessionStore) {
        auto* entryURL = ns::as<ns::URL>(entry->objectForStringKey("URL"));
        bool exact = entryURL && entryURL->absoluteString() == url->absoluteString();
        if (!exact) {
            // With a close match in hand only an exact one can improve on it.
            if (closeMatch || !entryURL) continue;
            bool hostEqual = entryURL->host() == url->host();
            bool portEqual = (!entryURL->port() && !url->port()) ||
                             (url->port() && entryURL->port() && *url->port() == *entryURL->port());
            bool schemeEqual = entryURL->scheme() == url->scheme();
            if (!hostEqual || !portEqual || !schemeEqual) continue;
        }
        auto entryRealm = zrshared::stringForKey(entry, "AuthenticationRealm");
        // Realms rule an entry out only when both are known and differ.
        if (realm && entryRealm && *realm != *entryRealm) continue;
        // A request with its own account accepts only an entry holding that same user and
        // password, so it does not go out under somebody else's.
        if (username && password) {
            auto creds = std::dynamic_pointer_cast<ns::Dictionary>(entry->objectForStringKey("Credentials"));
            auto u = zrshared::stringForKey(creds, cfnet::kHTTPAuthenticationUsername);
            auto p = zrshared::stringForKey(creds, cfnet::kHTTPAuthenticationPassword);
            if (!u || !p || *u != *username || *p != *password) continue;
        }
        if (exact) return entry;
        closeMatch = entry;
    }
    return closeMatch;
}

ns::Ref<ns::MutableDictionary> ZRAuthenticationHandler::findCredentials() {
    std::optional<std::string> user, pass;
    // User information in the URL belongs to the server, so a proxy skips it. From here on a
    // source counts only when both user and password are present: a URL with just "ann" gives way
    // to a full pair from the main request or the properties.
    if (auto url = host_.requestURL(); !isProxy() && url) {
        user = url->user();
        pass = url->password();
    }
    if (!user || !pass) {
        // The main request's account comes before this request's own properties.
        auto main = host_.mainRequestHandler(side_);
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
        user = host_.serverHandler().username;
        pass = host_.serverHandler().password;
    }
    // The proxy side consults the storage regardless of useKeychainPersistence; the server side
    // only when it is on.
    if ((!user || !pass) && (isProxy() || host_.requestSettings().useKeychainPersistence)) {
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
    // Stays unset when the scheme wants no domain, and a user such as "CORP\ann" is then sent
    // whole. When one is wanted and the domain property is "SALES", the user also stays whole;
    // without that property it becomes domain "CORP" and user "ann".
    std::optional<std::string> accountDomain;
    if (authentication && authentication->requiresAccountDomain()) {
        accountDomain = domain;
        if (!accountDomain || accountDomain->empty()) {
            if (auto split = splitDomainUser(user)) {
                accountDomain = split->first;
                user = split->second;
            } else {
                accountDomain = isProxy() ? host_.serverHandler().domain.value_or("") : "";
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
    // Counted before any check, so a failed attempt counts too; the NTLM limit in
    // attemptToApplyCredentialsAndResume depends on this.
    ++retryCount;
    auto message = host_.requestMessage();
    if (!found || !authentication || !message) return false;
    if (!authentication->applyCredentialDictionary(message, found)) {
        // Credentials that cannot be applied leave the session store, or the next search would
        // find them again.
        removeFromSession(side_, found);
        return false;
    }
    const auto& settings = host_.requestSettings();
    // Both stores are filled as soon as the credentials are on the message, before the server or
    // proxy has judged them. A later rejection takes them out of the session store.
    if (settings.useKeychainPersistence) saveCredentialsToKeychain(found);
    if (settings.useSessionPersistence) {
        auto entry = ns::MutableDictionary::dictionary();
        entry->setObject(authentication, ns::str("Authentication"));
        entry->setObject(found, ns::str("Credentials"));
        if (isProxy()) {
            entry->setObject(ns::str(settings.proxyHost.value_or("")), ns::str("Host"));
            entry->setObject(ns::num(settings.proxyPort), ns::str("Port"));
        } else {
            entry->setObject(host_.requestURL(), ns::str("URL"));
        }
        entry->setObject(ns::str(scheme.value_or("")), ns::str("AuthenticationScheme"));
        if (!isProxy() && realm) entry->setObject(ns::str(*realm), ns::str("AuthenticationRealm"));
        storeInSession(side_, entry);
    }
    // Set only after success. The next challenge uses it to continue with the same credentials or,
    // on rejection, to know which session entry to remove.
    credentials = found;
    return true;
}

// Applies the stored entry's credentials; true when the request may start again.
bool ZRAuthenticationHandler::applySessionCredentials() {
    if (!host_.requestSettings().useSessionPersistence) return false;
    auto entry = findSessionCredentials();
    if (!entry) return false;
    // The stored dictionary itself is applied, not a copy, so requests that share it can remove
    // its entry by identity once it is rejected.
    auto creds = std::dynamic_pointer_cast<ns::MutableDictionary>(entry->objectForStringKey("Credentials"));
    return creds && applyCredentials(creds);
}

// ----- Asking -----

const char* ZRAuthenticationHandler::neededSelector() const {
    return isProxy() ? "proxyAuthenticationNeededForRequest:" : "authenticationNeededForRequest:";
}

bool ZRAuthenticationHandler::willAskDelegateForCredentials() {
    // A synchronous run does not wait for an answer from the owner, so the step goes on to fail
    // instead.
    if (host_.runsSynchronously()) return false;
    if (host_.ownerAnswers(neededSelector()) || neededBlock) {
        // Must not wait: the step holds the request's lock, which askDelegateForCredentials takes
        // on the main thread, so waiting would deadlock.
        host_.onMainThread([this] { askDelegateForCredentials(); }, false);
        return true;
    }
    return false;
}

// The delegate (or, without one, the queue) when it answers the selector; otherwise the block.
void ZRAuthenticationHandler::askDelegateForCredentials() {
    std::function<void()> block;
    {
        // The block is copied under the lock but called after its release, so the owner's code
        // does not run with the request locked.
        std::lock_guard<std::recursive_mutex> g(host_.requestLock());
        block = neededBlock;
    }
    if (host_.callOwner(neededSelector())) return;
    if (block) {
        block();
        return;
    }
    // The owner let go (or stopped answering) before the question arrived: nobody will answer, so the
    // request fails as refused instead of waiting for ever.
    host_.nobodyAnswers();
}

bool ZRAuthenticationHandler::showAuthenticationDialog() {
    if (host_.runsSynchronously() || !shouldPresentDialog) return false;
    return host_.presentAuthenticationDialog(isProxy());
}

// ----- The step -----

void ZRAuthenticationHandler::attemptToApplyCredentialsAndResume() {
    // Unless the request has already ended, each path through this step finishes in one of three
    // ways: restart with credentials applied, fail, or awaitAnswer after somebody was asked.
    auto& r = host_;
    std::lock_guard<std::recursive_mutex> g(r.requestLock());
    if (r.hasEnded()) return;
    auto response = r.challengeHead();
    if (!authentication) {
        // The object is kept between challenges because a scheme such as NTLM needs several
        // rounds, each building on the last; a later answer only updates it.
        authentication = cfnet::HTTPAuthentication::createFromResponse(response);
        if (authentication) scheme = authentication->method();
    } else {
        authentication->updateWithResponse(response);
    }
    if (!authentication) {
        r.stopLoading();
        r.fail(ns::Error::withDescription(kZRHTTPRequestErrorDomain, ZRInternalErrorWhileApplyingCredentialsType,
                                          "Failed to get authentication object from response headers"));
        return;
    }
    // Cleared first so that an earlier challenge's realm cannot filter the session store or name a
    // storage space for this one.
    realm.reset();
    if (!authentication->requiresAccountDomain()) realm = authentication->realm();

    ns::Ref<ns::Error> validity;
    if (!authentication->isValid(&validity)) {
        authentication.reset();
        // Only a bad user name or password leads to another search; any other invalid state ends
        // the request with an authentication error.
        bool rejected = validity && validity->domain() == cfnet::kStreamErrorDomainHTTP &&
                        (validity->code() == cfnet::kHTTPAuthenticationBadUserName ||
                         validity->code() == cfnet::kHTTPAuthenticationBadPassword);
        r.stopLoading();
        if (!rejected) {
            r.fail(zrshared::sharedError(ZRAuthenticationErrorType));
            return;
        }
        // Searching and asking are serialised, so a request that waited here can find what the one
        // before it has just stored. The wait may be long, hence the second hasEnded check.
        std::unique_lock<std::recursive_mutex> asking(auth().delegateAuthenticationLock);
        // The refused credentials must go before the search, or applySessionCredentials would pick
        // them again and the request would circle.
        removeFromSession(side_, credentials);
        credentials.reset();
        if (r.hasEnded()) return;
        // A fresh object for the new challenge: the credentials found next are applied to it.
        authentication = cfnet::HTTPAuthentication::createFromResponse(response);
        // Only the session store is tried after a rejection, not findCredentials, whose sources
        // could give the refused pair again.
        if (authentication && applySessionCredentials()) {
            // Released before restart or fail so that other requests do not wait on what those
            // calls do.
            asking.unlock();
            r.restart();
            return;
        }
        r.pauseTimeOut();  // no time-out while a person types
        // The question is handed over once and the step returns: the answer comes back through
        // retryUsingSuppliedCredentials, so the delegate is asked once.
        if (authentication && (willAskDelegateForCredentials() || showAuthenticationDialog())) {
            // Returning releases both locks; until then the queued question cannot get past the
            // request's lock.
            r.awaitAnswer();
            return;
        }
        asking.unlock();
        r.fail(zrshared::sharedError(ZRAuthenticationErrorType));
        return;
    }

    r.stopLoading();
    bool ntlm = scheme == std::string(cfnet::kHTTPAuthenticationSchemeNTLM);
    // Credentials already chosen are applied again for the next round, without a search or a
    // question.
    if (credentials) {
        // NTLM gets two applications. Starting from 0, the first raises retryCount to 1 and the
        // second to 2; a third challenge then skips the apply and fails as an authentication
        // error. Other schemes have no such limit and stop here only when applying fails.
        if ((!ntlm || retryCount < 2) && applyCredentials(credentials)) {
            r.restart();
        } else if (ntlm && retryCount == 2) {
            r.fail(zrshared::sharedError(ZRAuthenticationErrorType));
        } else {
            r.fail(applyError(isProxy()));
        }
        return;
    }
    if (!authentication->requiresUserNameAndPassword()) {
        // Nothing can be sent that would change the answer: tell the owner instead of waiting for ever.
        r.fail(zrshared::sharedError(ZRAuthenticationErrorType));
        return;
    }
    std::unique_lock<std::recursive_mutex> asking(auth().delegateAuthenticationLock);
    if (r.hasEnded()) return;
    // The session store comes first; if its entry is missing or cannot be applied, the search goes
    // on below.
    if (applySessionCredentials()) {
        asking.unlock();
        r.restart();
        return;
    }
    // Credentials found here but not applicable end the request with the apply error; nobody is
    // asked for others.
    if (auto found = findCredentials()) {
        bool ok = applyCredentials(found);
        asking.unlock();
        if (ok) {
            r.restart();
        } else {
            r.fail(applyError(isProxy()));
        }
        return;
    }
    // Reached only when the search gave nothing. The time-out is paused before the question goes
    // out, so it cannot run down while the answer is pending.
    r.pauseTimeOut();
    if (willAskDelegateForCredentials() || showAuthenticationDialog()) {
        r.awaitAnswer();
        return;
    }
    asking.unlock();
    r.fail(zrshared::sharedError(ZRAuthenticationErrorType));
}
