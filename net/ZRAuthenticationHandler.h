// Answers the authentication challenges of one side of a request: the server's (401) or the proxy's
// (407). One handler per side per request, held by the request and reaching it only through Host;
// it runs on the request's thread (the network thread, or the caller's for a synchronous run) under
// the request's cancelledLock, and asks the owner on the main thread. The session stores and the
// credential storage are class-wide and locked.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "net/ZRRequestSettings.h"
#include "platform/cfnet/Authentication.h"
#include "platform/cfnet/HTTPMessage.h"
#include "platform/ns/Dictionary.h"
#include "platform/ns/Error.h"
#include "platform/ns/URL.h"

class ZRAuthenticationHandler {
  public:
    enum class Side { Server, Proxy };

    /// What a handler needs of its request; the request implements it. Called on the request's
    /// thread under its lock, except where said.
    class Host {
      public:
        /// The request's cancelledLock.
        virtual std::recursive_mutex& requestLock() = 0;
        virtual const ZRRequestSettings& requestSettings() const = 0;
        virtual ns::Ref<ns::URL> requestURL() const = 0;
        /// The message the credentials are applied to; nil before it is built.
        virtual ns::Ref<cfnet::HTTPMessage> requestMessage() const = 0;
        /// The head of the answer that challenged; nil without one.
        virtual ns::Ref<cfnet::HTTPMessage> challengeHead() const = 0;
        /// Failed or cancelled: nothing more is done for it.
        virtual bool hasEnded() const = 0;
        virtual bool runsSynchronously() const = 0;
        virtual void stopLoading() = 0;
        virtual void fail(const ns::Ref<ns::Error>& error) = 0;
        /// Sends the request again, with the credentials now applied.
        virtual void restart() = 0;
        /// No time-out while a person is asked.
        virtual void pauseTimeOut() = 0;
        /// The owner (or a person) was asked: the request waits for the answer, and a cancel still ends it.
        virtual void awaitAnswer() = 0;
        /// Main thread: the question reached nobody; the request fails as refused, on its own thread.
        virtual void nobodyAnswers() = 0;
        /// The handler of `side` of the main request this one works for; nil without one.
        virtual std::shared_ptr<const ZRAuthenticationHandler> mainRequestHandler(Side side) const = 0;
        virtual const ZRAuthenticationHandler& serverHandler() const = 0;
        /// Whether the owner (the delegate, else the queue) answers `selector`.
        virtual bool ownerAnswers(const char* selector) const = 0;
        /// Main thread: sends `selector` with the request to the owner that answers it; false when none does.
        virtual bool callOwner(const char* selector) = 0;
        /// Runs `fn` on the main thread (now when `wait` and this is it), the request kept alive till then.
        virtual void onMainThread(std::function<void()> fn, bool wait) = 0;
        /// Shows the login dialog for this side; false when no presenter is installed.
        virtual bool presentAuthenticationDialog(bool proxy) = 0;

      protected:
        ~Host() = default;
    };

    // The server's login sheet is asked for by the request; the proxy's is allowed unless refused.
    ZRAuthenticationHandler(Host& host, Side side)
        : shouldPresentDialog(side == Side::Proxy), host_(host), side_(side) {}
    ZRAuthenticationHandler(const ZRAuthenticationHandler&) = delete;
    ZRAuthenticationHandler& operator=(const ZRAuthenticationHandler&) = delete;

    // What the owner sets before the start and reads afterwards (through ZRHTTPRequest's accessors).
    std::optional<std::string> username, password, domain;
    std::optional<std::string> scheme, realm;
    ns::Ref<ns::MutableDictionary> credentials;  // the credentials last applied
    int retryCount = 0;
    bool shouldPresentDialog;
    std::function<void()> neededBlock;
    ns::Ref<cfnet::HTTPAuthentication> authentication;

    /// A request made from this one presents the same account, and may ask a person as this one may.
    void copyAccountTo(ZRAuthenticationHandler& other) const {
        other.username = username;
        other.password = password;
        other.domain = domain;
        other.shouldPresentDialog = shouldPresentDialog;
    }

    /// The step after a challenge: build or update the authentication object from the answer, find
    /// credentials (session store, the address, the main request, the properties, the storage), apply
    /// them and start again; otherwise ask the owner or fail with code 3.
    void attemptToApplyCredentialsAndResume();
    /// Credentials from the address, the main request, the properties or the storage; nil if none.
    ns::Ref<ns::MutableDictionary> findCredentials();
    /// Applies `found` to the message and remembers it (storage, session store); counts as one try.
    bool applyCredentials(const ns::Ref<ns::MutableDictionary>& found);
    /// The session store's entry for this request's server (address, realm) or proxy (host, port).
    ns::Ref<ns::Dictionary> findSessionCredentials() const;
    void saveCredentialsToKeychain(const ns::Ref<ns::Dictionary>& found);
    /// Queues the question to the delegate, the queue or the block on the main thread; false when
    /// nobody would answer (and always for synchronous requests).
    bool willAskDelegateForCredentials();
    bool showAuthenticationDialog();

    // Class-wide stores, one per side; the credential storage lives for the process.
    static std::vector<ns::Ref<ns::Dictionary>> sessionStore(Side side);
    static void storeInSession(Side side, const ns::Ref<ns::Dictionary>& entry);
    static void removeFromSession(Side side, const ns::Ref<ns::Dictionary>& credentials);
    static void clearSessionStore(Side side);
    static void clearCredentialStorage();
    /// `protocol` is ignored for the proxy side.
    static void saveToStorage(Side side, const std::string& user, const std::string& password, const std::string& host,
                              int port, const std::string& protocol, const std::optional<std::string>& realm);
    static std::optional<std::pair<std::string, std::string>> savedInStorage(Side side, const std::string& host,
                                                                             int port, const std::string& protocol,
                                                                             const std::optional<std::string>& realm);
    static void removeFromStorage(Side side, const std::string& host, int port, const std::string& protocol,
                                  const std::optional<std::string>& realm);

  private:
    struct Space {
        std::string host;
        int port = 0;
        std::string protocol;
    };
    bool isProxy() const { return side_ == Side::Proxy; }
    /// Where this side's credentials are stored: the request's address or the proxy; none without one.
    std::optional<Space> protectionSpace() const;
    bool applySessionCredentials();
    void askDelegateForCredentials();
    const char* neededSelector() const;
    ns::Ref<ns::MutableDictionary> credentialsWithDomain(std::string user, const std::string& pass) const;

    Host& host_;
    const Side side_;
};
