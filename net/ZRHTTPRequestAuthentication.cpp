// The request's public face for authentication: each call goes to the handler of its side (server or
// proxy), or to the class-wide stores those handlers keep. Runs where the caller is; the steps run on
// the request's thread.
#include "net/ZRHTTPRequest.h"
#include "net/ZRHTTPRequestShared.h"

using Side = ZRAuthenticationHandler::Side;

// ----- Class-wide stores -----

std::vector<ns::Ref<ns::Dictionary>> ZRHTTPRequest::sessionCredentialsStore() {
    // The list is returned by value, so adding to or erasing from the result leaves the store
    // alone. Its entries are references, though, so the dictionaries themselves are still shared.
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
// Proxy session entries and the credential storage stay as they are; clearSessionCredentialsStores
// empties those too.
void ZRHTTPRequest::clearServerSessionCredentials() { ZRAuthenticationHandler::clearSessionStore(Side::Server); }

// Wider than the session: besides both sides' session stores this also clears the credential
// storage, which is where saveCredentials and saveProxyCredentials put their entries.
void ZRHTTPRequest::clearSessionCredentialsStores() {
    ZRAuthenticationHandler::clearSessionStore(Side::Server);
    ZRAuthenticationHandler::clearSessionStore(Side::Proxy);
    ZRAuthenticationHandler::clearCredentialStorage();
}

// Host, port, protocol and realm together pick out the entry, so savedCredentials and
// removeCredentials must be given the same four to reach what was saved here.
void ZRHTTPRequest::saveCredentials(const std::string& user, const std::string& password, const std::string& host,
                                    int port, const std::string& protocol, const std::optional<std::string>& realm) {
    ZRAuthenticationHandler::saveToStorage(Side::Server, user, password, host, port, protocol, realm);
}
void ZRHTTPRequest::saveProxyCredentials(const std::string& user, const std::string& password, const std::string& host,
                                         int port, const std::optional<std::string>& realm) {
    // Callers give no protocol for a proxy. Saving, looking up and removing fill that argument in
    // the same way; change one and the other two must follow.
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

// `lock` guards `presenter`, which can be set on one thread while a request reads it on another.
struct Presenter {
    std::mutex lock;
    ZRHTTPRequest::DialogPresenter presenter;
};

// Lives for the process, like the stores: a dialog may be asked for while it exits.
Presenter& presenter() {
    // The object is never deleted, so no destructor runs at exit. Initialisation of a local static
    // happens once even when several threads get here together.
    static Presenter* p = new Presenter;
    return *p;
}

}  // namespace

// An empty function turns the dialog off: presentAuthenticationDialog then returns false. A
// presentation that has already taken its copy still uses the former presenter.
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
    // The credentials go out with the request without waiting for a challenge. User "a" with
    // password "b" gives "a:b", sent as "Basic YTpi". The user name must hold no colon, since the
    // receiver splits at the first one.
    addRequestHeader("Authorization", "Basic " + base64forData(ns::Data::withString(user + ":" + password)));
    serverAuthentication_.scheme = cfnet::kHTTPAuthenticationSchemeBasic;
}

// The side is chosen by authenticationNeeded_: 2 goes to the proxy's handler and every other value
// to the server's. The lock is held for the whole attempt, so other threads that want
// cancelledLock_ wait until the handler returns.
void ZRHTTPRequest::attemptToApplyCredentialsAndResume() {
    auto me = self();
    std::lock_guard<std::recursive_mutex> g(cancelledLock_);
    if (error_ || cancelled_.load()) return;
    // A 407 is answered by the proxy's handler, a 401 by the server's.
    authenticationHandler(authenticationNeeded_ == 2 ? Side::Proxy : Side::Server).attemptToApplyCredentialsAndResume();
}

// Goes straight to the proxy's handler, whatever authenticationNeeded_ says. The handler is a
// member of the request, so `me` keeps both alive until the call returns.
void ZRHTTPRequest::attemptToApplyProxyCredentialsAndResume() {
    auto me = self();
    proxyAuthentication_.attemptToApplyCredentialsAndResume();
}

void ZRHTTPRequest::retryUsingSuppliedCredentials() {
    auto me = self();
    ns::performOnThread(threadForRequest(me),
                        [me] {
                            // Tested on the request's thread when the block runs, not when the
                            // caller asked. With a message in place the challenge is resumed;
                            // without one the request starts again from main().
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

// Does nothing once the request has failed or been cancelled, so a late cancel can't replace the
// earlier outcome. Otherwise the load is stopped first and the failure reported after.
void ZRHTTPRequest::failAuthentication() {
    std::lock_guard<std::recursive_mutex> g(cancelledLock_);
    if (error_ || cancelled_.load()) return;
    cancelLoad();
    failWithError(zrshared::sharedError(ZRAuthenticationErrorType));
}

// ----- What the handlers ask of the request -----

ns::Ref<cfnet::HTTPMessage> ZRHTTPRequest::challengeHead() const {
    // Null until there is a read stream, so the result must be tested before use.
    return readStream_ ? readStream_->responseHeader() : nullptr;
}

// Null when there is no main request or it is already gone. The pointer returned aims at the
// handler inside the main request but shares the main request's reference count, so nothing is
// deleted separately.
std::shared_ptr<const ZRAuthenticationHandler> ZRHTTPRequest::mainRequestHandler(Side side) const {
    auto mainRequest = mainRequest_.lock();
    if (!mainRequest) return nullptr;
    return {mainRequest, &mainRequest->authenticationHandler(side)};  // keeps the main request alive
}

// The queue is asked only when no delegate is alive. A live delegate that lacks the selector gives
// false, with no second try at the queue.
bool ZRHTTPRequest::ownerAnswers(const char* selector) const {
    std::shared_ptr<ZRHTTPRequestDelegate> target = delegate_.lock();
    if (!target) target = queue_;
    return target && target->respondsToSelector(selector);
}

bool ZRHTTPRequest::callOwner(const char* selector) {
    std::shared_ptr<ZRHTTPRequestDelegate> target;
    {
        // Held only while the target is chosen, so the owner's code runs without this lock. The
        // callback runs on the calling thread; the hop to the main thread is the caller's job.
        std::lock_guard<std::recursive_mutex> g(cancelledLock_);
        target = delegate_.lock();
        if (!target) target = queue_;
    }
    if (!target || !target->respondsToSelector(selector)) return false;
    target->performSelector(selector, self(), nullptr);
    return true;
}

void ZRHTTPRequest::onMainThread(std::function<void()> fn, bool wait) {
    // Captured though `fn` never sees it: the request lives until `fn` has run, so `fn` may use a
    // bare `this`.
    auto me = self();
    ns::performOnMainThread([me, fn = std::move(fn)] { fn(); }, wait);
}

bool ZRHTTPRequest::presentAuthenticationDialog(bool proxy) {
    DialogPresenter present;
    {
        // The presenter is copied and called outside the lock, which isn't recursive: a presenter
        // that set a new one from inside its call would otherwise deadlock.
        std::lock_guard<std::mutex> g(presenter().lock);
        present = presenter().presenter;
    }
    if (!present) return false;
    auto request = self();
    // Waits only if already on the main thread. From another thread, true means the dialog was
    // handed over, not that it was shown or answered.
    ns::performOnMainThread([present, request, proxy] { present(request, proxy); }, ns::Thread::isMainThread());
    return true;
}
