// One HTTP request: URL, method, headers and body going out; status, headers and body coming back;
// the callbacks that tell its owner how it went. An operation, so that it can wait in a queue. Its
// network work runs on the engine's one network thread (asynchronous runs) or on the caller's thread
// (synchronous runs), in a ZRHTTPTransfer made for each start; the request keeps the settings and the
// callbacks. Every callback to the owner arrives on the main thread. Each start ends in
// exactly one finish or failure callback unless the owner cleared its delegates first.
// See docs/request-lifecycle.md for the states, the locks and the threads.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "net/ZRAuthenticationHandler.h"
#include "net/ZRConnectionRecord.h"
#include "net/ZRDataDecompressor.h"
#include "net/ZRHTTPRequestError.h"
#include "net/ZRHTTPRequestProtocols.h"
#include "net/ZRHTTPTransfer.h"
#include "net/ZRPostBodyBuilder.h"
#include "net/ZRProxyChooser.h"
#include "net/ZRRequestSettings.h"
#include "net/ZRResponseReader.h"
#include "platform/cfnet/Authentication.h"
#include "platform/cfnet/HTTPMessage.h"
#include "platform/cfnet/ReadStream.h"
#include "platform/ns/Data.h"
#include "platform/ns/Dictionary.h"
#include "platform/ns/HTTPCookie.h"
#include "platform/ns/InputStream.h"
#include "platform/ns/Operation.h"
#include "platform/ns/OperationQueue.h"
#include "platform/ns/OutputStream.h"
#include "platform/ns/StringEncoding.h"
#include "platform/ns/Thread.h"
#include "platform/ns/Timer.h"
#include "platform/ns/URL.h"

inline constexpr const char* ZRHTTPRequestRunLoopMode = "ZRHTTPRequestRunLoopMode";

class ZRHTTPRequest : public ns::Operation, private ZRAuthenticationHandler::Host, private ZRProxyChooser::Host {
  public:
    using Block = std::function<void()>;
    using HeadersBlock = std::function<void(const ns::Ref<ns::Dictionary>&)>;
    using DataBlock = std::function<void(const ns::Ref<ns::Data>&)>;

    static ns::Ref<ZRHTTPRequest> requestWithURL(const ns::Ref<ns::URL>& url);
    static ns::Ref<ZRHTTPRequest> requestWithURL(const ns::Ref<ns::URL>& url,
                                                 const std::shared_ptr<ZRCacheDelegate>& cache, int cachePolicy = 0);
    explicit ZRHTTPRequest(ns::Ref<ns::URL> url);
    ~ZRHTTPRequest() override;

    // Starting and ending.
    void startAsynchronous();
    void startSynchronous();
    void start() override;
    void cancel() override;
    void clearDelegatesAndCancel();
    /// The owner's answer to a will-redirect callback: follow to `url` (nil cancels).
    void redirectToURL(const ns::Ref<ns::URL>& url);

    bool isConcurrent() const override { return true; }
    bool isExecuting() const override { return inProgress_.load(); }
    bool isFinished() const override { return finished_.load(); }
    bool isCancelled() const override;
    bool complete() const { return complete_.load(); }
    bool inProgress() const { return inProgress_.load(); }

    // Building (Part of sending).
    void addRequestHeader(const std::string& name, const std::string& value);
    void appendPostData(const ns::Ref<ns::Data>& data);
    void appendPostDataFromFile(const std::string& path);
    ns::Ref<ZRHTTPRequest> HEADRequest();
    int connectionID() const;

    // Results.
    // What the last run found; before a start, nothing (0, nil, empty).
    int responseStatusCode() const;
    std::optional<std::string> responseStatusMessage() const;
    ns::Ref<ns::Dictionary> responseHeaders() const;
    std::optional<std::string> responseHeader(const std::string& name) const;
    const std::vector<ns::Ref<ns::HTTPCookie>>& responseCookies() const;
    /// The body: inflated when it came compressed and inflation waited; nil when it does not inflate.
    ns::Ref<ns::Data> responseData() const;
    ns::Ref<ns::MutableData> rawResponseData() const;
    /// The body as text in responseEncoding; nil when there is no body or it does not decode.
    std::optional<std::string> responseString() const;
    bool isResponseCompressed() const;
    ns::Ref<ns::Error> error() const;
    bool didUseCachedResponse() const;
    uint64_t contentLength() const;
    uint64_t totalBytesRead() const;
    uint64_t totalBytesSent() const;
    uint64_t postLength() const { return body_.postLength; }
    uint64_t partialDownloadSize() const;
    ns::StringEncoding responseEncoding() const;
    bool connectionCanBeReused() const;
    double persistentConnectionTimeoutSeconds() const { return settings_.persistentConnectionTimeoutSeconds; }
    int redirectCount() const;
    int retryCount() const;
    int authenticationNeeded() const;
    std::optional<unsigned> requestID() const { return requestID_; }

    // Fields an owner sets before starting.
    ns::Ref<ns::URL> url() const;
    void setURL(const ns::Ref<ns::URL>& url);
    ns::Ref<ns::URL> originalURL() const { return originalURL_; }
    std::string requestMethod() const;
    void setRequestMethod(const std::string& method);
    std::shared_ptr<ZRHTTPRequestDelegate> delegate() const;
    void setDelegate(const std::shared_ptr<ZRHTTPRequestDelegate>& delegate);
    std::shared_ptr<ZRHTTPRequestDelegate> queue() const;
    void setQueue(const std::shared_ptr<ZRHTTPRequestDelegate>& queue);
    ns::Ref<ns::MutableDictionary> requestHeaders() const { return requestHeaders_; }
    void setRequestHeaders(const ns::Ref<ns::MutableDictionary>& h) { requestHeaders_ = h; }
    std::vector<ns::Ref<ns::HTTPCookie>>& requestCookies() { return requestCookies_; }
    ns::Ref<ns::MutableData> postBody() const { return body_.postBody; }
    void setPostBody(const ns::Ref<ns::MutableData>& body) { body_.postBody = body; }
    void setPostBodyFilePath(std::optional<std::string> p) { body_.postBodyFilePath = std::move(p); }
    std::optional<std::string> postBodyFilePath() const { return body_.postBodyFilePath; }
    void setShouldStreamPostDataFromDisk(bool b) { body_.shouldStreamPostDataFromDisk = b; }
    void setShouldCompressRequestBody(bool b) { body_.shouldCompressRequestBody = b; }
    void setAllowCompressedResponse(bool b) { settings_.allowCompressedResponse = b; }
    void setShouldWaitToInflateCompressedResponses(bool b);
    void setUseCookiePersistence(bool b) { settings_.useCookiePersistence = b; }
    void setUseSessionPersistence(bool b) { settings_.useSessionPersistence = b; }
    void setUseKeychainPersistence(bool b) { settings_.useKeychainPersistence = b; }
    void setDownloadDestinationPath(std::optional<std::string> p) { downloadDestinationPath_ = std::move(p); }
    std::optional<std::string> downloadDestinationPath() const { return downloadDestinationPath_; }
    void setTemporaryFileDownloadPath(std::optional<std::string> p) { temporaryFileDownloadPath_ = std::move(p); }
    std::optional<std::string> temporaryFileDownloadPath() const { return temporaryFileDownloadPath_; }
    void setAllowResumeForFileDownloads(bool b) { allowResumeForFileDownloads_ = b; }
    void setUsername(std::optional<std::string> s) { serverAuthentication_.username = std::move(s); }
    void setPassword(std::optional<std::string> s) { serverAuthentication_.password = std::move(s); }
    void setUserAgent(std::optional<std::string> s) { userAgent_ = std::move(s); }
    void setAuthenticationScheme(std::optional<std::string> s) { serverAuthentication_.scheme = std::move(s); }
    double timeOutSeconds() const { return settings_.timeOutSeconds; }
    void setTimeOutSeconds(double s) { settings_.timeOutSeconds = s; }
    void setNumberOfTimesToRetryOnTimeout(int n) { settings_.numberOfTimesToRetryOnTimeout = n; }
    void setShouldRedirect(bool b) { shouldRedirect_ = b; }
    void setShouldUseRFC2616RedirectBehaviour(bool b) { settings_.shouldUseRFC2616RedirectBehaviour = b; }
    void setUseHTTPVersionOne(bool b) { settings_.useHTTPVersionOne = b; }
    void setValidatesSecureCertificate(bool b) { settings_.validatesSecureCertificate = b; }
    void setClientCertificateIdentity(std::shared_ptr<cfnet::Identity> identity) {
        settings_.clientCertificateIdentity = std::move(identity);
    }
    const std::shared_ptr<cfnet::Identity>& clientCertificateIdentity() const {
        return settings_.clientCertificateIdentity;
    }
    void setClientCertificates(std::vector<std::shared_ptr<cfnet::Certificate>> certificates) {
        settings_.clientCertificates = std::move(certificates);
    }
    const std::vector<std::shared_ptr<cfnet::Certificate>>& clientCertificates() const {
        return settings_.clientCertificates;
    }
    void setShouldAttemptPersistentConnection(bool b) { settings_.shouldAttemptPersistentConnection = b; }
    bool shouldAttemptPersistentConnection() const { return settings_.shouldAttemptPersistentConnection; }
    void setPersistentConnectionTimeoutSeconds(double s) { settings_.persistentConnectionTimeoutSeconds = s; }
    void setProxyHost(std::optional<std::string> h) { settings_.proxyHost = std::move(h); }
    void setProxyPort(int p) { settings_.proxyPort = p; }
    void setProxyType(std::optional<std::string> t) { settings_.proxyType = std::move(t); }
    void setDefaultResponseEncoding(ns::StringEncoding e) { defaultResponseEncoding_ = e; }
    void setShouldContinueWhenAppEntersBackground(bool b) { shouldContinueWhenAppEntersBackground_ = b; }
    void setDownloadCache(const std::shared_ptr<ZRCacheDelegate>& c) { downloadCache_ = c; }
    std::shared_ptr<ZRCacheDelegate> downloadCache() const { return downloadCache_.lock(); }
    void setCachePolicy(int p) { cachePolicy_ = p; }
    int cachePolicy() const { return cachePolicy_; }
    void setCacheStoragePolicy(int p) { cacheStoragePolicy_ = p; }
    int cacheStoragePolicy() const { return cacheStoragePolicy_; }
    void setSecondsToCache(double s) { secondsToCache_ = s; }
    double secondsToCache() const { return secondsToCache_; }
    ns::Ref<ns::Dictionary> userInfo() const { return userInfo_; }
    void setUserInfo(const ns::Ref<ns::Dictionary>& d) { userInfo_ = d; }
    int tag() const { return tag_; }
    void setTag(int t) { tag_ = t; }
    bool isSynchronous() const { return isSynchronous_; }
    const std::string& runLoopMode() const { return runLoopMode_; }
    void setRunLoopMode(std::string mode) { runLoopMode_ = std::move(mode); }

    // Selectors sent to the delegate.
    void setDidStartSelector(ns::Selector s) { didStartSelector_ = std::move(s); }
    void setDidReceiveResponseHeadersSelector(ns::Selector s) { didReceiveResponseHeadersSelector_ = std::move(s); }
    void setWillRedirectSelector(ns::Selector s) { willRedirectSelector_ = std::move(s); }
    void setDidFinishSelector(ns::Selector s) { didFinishSelector_ = std::move(s); }
    void setDidFailSelector(ns::Selector s) { didFailSelector_ = std::move(s); }
    void setDidReceiveDataSelector(ns::Selector s);

    // Blocks, called on the main thread after the delegate's selector.
    void setStartedBlock(Block b) { startedBlock_ = std::move(b); }
    void setHeadersReceivedBlock(HeadersBlock b) { headersReceivedBlock_ = std::move(b); }
    void setCompletionBlock(Block b) { completionBlock_ = std::move(b); }
    void setFailedBlock(Block b) { failureBlock_ = std::move(b); }
    void setDataReceivedBlock(DataBlock b) { dataReceivedBlock_ = std::move(b); }
    void setRequestRedirectedBlock(Block b) { requestRedirectedBlock_ = std::move(b); }

    // Class-wide services.
    static ns::Ref<ns::OperationQueue> sharedQueue();
    static ns::Ref<ns::Thread> threadForRequest(const ns::Ref<ZRHTTPRequest>& request = nullptr);
    static double defaultTimeOutSeconds();
    static void setDefaultTimeOutSeconds(double seconds);
    static std::optional<std::string> defaultUserAgentString();
    static void setDefaultUserAgentString(std::optional<std::string> agent);
    static std::vector<ns::Ref<ns::HTTPCookie>> sessionCookies();
    static void setSessionCookies(std::optional<std::vector<ns::Ref<ns::HTTPCookie>>> cookies);
    static void addSessionCookie(const ns::Ref<ns::HTTPCookie>& cookie);
    static void clearSession();
    static std::optional<std::string> mimeTypeForFileAtPath(const std::string& path);
    static std::string base64forData(const ns::Ref<ns::Data>& data);
    static ns::Ref<ns::Date> expiryDateForRequest(const ZRHTTPRequest& request, double maxAge);
    static ns::Ref<ns::Date> dateFromRFC1123String(const std::string& text);
    static void parseMimeType(std::optional<std::string>* mimeType, ns::StringEncoding* encoding,
                              const std::optional<std::string>& contentType);
    /// A copy to send again; subclasses add their own fields through copyFieldsTo.
    virtual ns::Ref<ZRHTTPRequest> copy();
    /// The same copy when the request is copied as an object (a collection's copy, say), not the request itself.
    ns::Id copy() const override;
    static bool isNetworkInUse();
    static void setShouldUpdateNetworkActivityIndicator(bool update);
    static bool isMultitaskingSupported();
    static void setDefaultCache(const std::shared_ptr<ZRCacheDelegate>& cache);
    static std::shared_ptr<ZRCacheDelegate> defaultCache();
    static void expirePersistentConnections();
    /// The records of the connection pool (tests).
    static std::vector<ZRConnectionRecord> connectionPoolSnapshot();
    static bool removeFileAtPath(const std::string& path, ns::Ref<ns::Error>* error);

    // Hooks of the authentication, proxy and progress work; they keep every request ending.
    bool configureProxies();
    void attemptToApplyCredentialsAndResume();

    // ----- Authentication, proxies and throttling (handed to their collaborators) and progress -----
    using AuthenticationBlock = std::function<void()>;
    /// `amount` is negative when progress is taken back (a body sent again).
    using BytesBlock = std::function<void(int64_t amount, uint64_t total)>;
    using SizeBlock = std::function<void(int64_t amount)>;
    /// Shows the login dialog for a request (server or proxy); installed above the engine. Without
    /// one, no dialog is shown.
    using DialogPresenter = std::function<void(const ns::Ref<ZRHTTPRequest>& request, bool proxy)>;

    void attemptToApplyProxyCredentialsAndResume();
    ns::Ref<ns::MutableDictionary> findCredentials();
    ns::Ref<ns::MutableDictionary> findProxyCredentials();
    bool applyCredentials(const ns::Ref<ns::MutableDictionary>& credentials);
    bool applyProxyCredentials(const ns::Ref<ns::MutableDictionary>& credentials);
    ns::Ref<ns::Dictionary> findSessionAuthenticationCredentials();
    ns::Ref<ns::Dictionary> findSessionProxyAuthenticationCredentials();
    void saveCredentialsToKeychain(const ns::Ref<ns::Dictionary>& credentials);
    void saveProxyCredentialsToKeychain(const ns::Ref<ns::Dictionary>& credentials);
    bool willAskDelegateForCredentials();
    bool willAskDelegateForProxyCredentials();
    bool showAuthenticationDialog();
    bool showProxyAuthenticationDialog();
    void retryUsingSuppliedCredentials();
    void cancelAuthentication();
    void addBasicAuthenticationHeaderWithUsername(const std::string& user, const std::string& password);
    static std::vector<ns::Ref<ns::Dictionary>> sessionCredentialsStore();
    static std::vector<ns::Ref<ns::Dictionary>> sessionProxyCredentialsStore();
    static void storeAuthenticationCredentialsInSessionStore(const ns::Ref<ns::Dictionary>& entry);
    static void storeProxyAuthenticationCredentialsInSessionStore(const ns::Ref<ns::Dictionary>& entry);
    static void removeAuthenticationCredentialsFromSessionStore(const ns::Ref<ns::Dictionary>& credentials);
    static void removeProxyAuthenticationCredentialsFromSessionStore(const ns::Ref<ns::Dictionary>& credentials);
    /// Empties the server session store (clearSession).
    static void clearServerSessionCredentials();
    /// Tests: both session stores and the credential storage.
    static void clearSessionCredentialsStores();
    static void saveCredentials(const std::string& user, const std::string& password, const std::string& host, int port,
                                const std::string& protocol, const std::optional<std::string>& realm);
    static void saveProxyCredentials(const std::string& user, const std::string& password, const std::string& host,
                                     int port, const std::optional<std::string>& realm);
    /// (user, password) of the stored default credential, if any.
    static std::optional<std::pair<std::string, std::string>> savedCredentials(const std::string& host, int port,
                                                                               const std::string& protocol,
                                                                               const std::optional<std::string>& realm);
    static std::optional<std::pair<std::string, std::string>> savedProxyCredentials(
        const std::string& host, int port, const std::optional<std::string>& realm);
    static void removeCredentials(const std::string& host, int port, const std::string& protocol,
                                  const std::optional<std::string>& realm);
    static void removeProxyCredentials(const std::string& host, int port, const std::optional<std::string>& realm);
    static void setAuthenticationDialogPresenter(DialogPresenter presenter);

    std::optional<std::string> username() const { return serverAuthentication_.username; }
    std::optional<std::string> password() const { return serverAuthentication_.password; }
    std::optional<std::string> domain() const { return serverAuthentication_.domain; }
    void setDomain(std::optional<std::string> s) { serverAuthentication_.domain = std::move(s); }
    std::optional<std::string> proxyUsername() const { return proxyAuthentication_.username; }
    void setProxyUsername(std::optional<std::string> s) { proxyAuthentication_.username = std::move(s); }
    std::optional<std::string> proxyPassword() const { return proxyAuthentication_.password; }
    void setProxyPassword(std::optional<std::string> s) { proxyAuthentication_.password = std::move(s); }
    std::optional<std::string> proxyDomain() const { return proxyAuthentication_.domain; }
    void setProxyDomain(std::optional<std::string> s) { proxyAuthentication_.domain = std::move(s); }
    std::optional<std::string> authenticationScheme() const { return serverAuthentication_.scheme; }
    std::optional<std::string> proxyAuthenticationScheme() const { return proxyAuthentication_.scheme; }
    std::optional<std::string> authenticationRealm() const { return serverAuthentication_.realm; }
    std::optional<std::string> proxyAuthenticationRealm() const { return proxyAuthentication_.realm; }
    ns::Ref<ns::MutableDictionary> requestCredentials() const { return serverAuthentication_.credentials; }
    ns::Ref<ns::MutableDictionary> proxyCredentials() const { return proxyAuthentication_.credentials; }
    int authenticationRetryCount() const { return serverAuthentication_.retryCount; }
    int proxyAuthenticationRetryCount() const { return proxyAuthentication_.retryCount; }
    bool shouldPresentAuthenticationDialog() const { return serverAuthentication_.shouldPresentDialog; }
    bool shouldPresentProxyAuthenticationDialog() const { return proxyAuthentication_.shouldPresentDialog; }
    void setShouldPresentAuthenticationDialog(bool b) { serverAuthentication_.shouldPresentDialog = b; }
    void setShouldPresentProxyAuthenticationDialog(bool b) { proxyAuthentication_.shouldPresentDialog = b; }
    void setShouldPresentCredentialsBeforeChallenge(bool b) { settings_.shouldPresentCredentialsBeforeChallenge = b; }
    void setAuthenticationNeededBlock(AuthenticationBlock b) { serverAuthentication_.neededBlock = std::move(b); }
    void setProxyAuthenticationNeededBlock(AuthenticationBlock b) { proxyAuthentication_.neededBlock = std::move(b); }
    void setMainRequest(const ns::Ref<ZRHTTPRequest>& r) {
        mainRequest_ = r;
        hasMainRequest_ = static_cast<bool>(r);
    }

    std::optional<std::string> proxyHost() const { return settings_.proxyHost; }
    int proxyPort() const { return settings_.proxyPort; }
    std::optional<std::string> proxyType() const { return settings_.proxyType; }
    ns::Ref<ns::URL> PACurl() const { return proxyChooser_.PACurl; }
    void setPACurl(const ns::Ref<ns::URL>& u) { proxyChooser_.PACurl = u; }
    bool isPACFileRequest() const { return proxyChooser_.isPACFileRequest; }
    void setIsPACFileRequest(bool b) { proxyChooser_.isPACFileRequest = b; }
    void runPACScript(const std::optional<std::string>& script);

    static bool isBandwidthThrottled();
    static unsigned long maxBandwidthPerSecond();
    static void setMaxBandwidthPerSecond(unsigned long bytes);
    static void incrementBandwidthUsedInLastSecond(unsigned long bytes);
    static unsigned long averageBandwidthUsedPerSecond();
    static void measureBandwidthUsage();
    static unsigned long maxUploadReadLength();
    static void setShouldThrottleBandwidthForWWAN(bool throttle);
    static void throttleBandwidthForWWANUsingLimit(unsigned long bytes);
    static bool isNetworkReachableViaWWAN();
    /// Where WWAN status comes from (the reachability monitor installs it); without one, never WWAN.
    static void setReachableViaWWANProvider(std::function<bool()> provider);
    /// What a body or response read may take now while throttled (at least 1 byte); `wanted` otherwise.
    static std::size_t throttledReadLength(std::size_t wanted);
    static void reachabilityChanged();
    /// Tests: back to no budget, no history, no WWAN throttling.
    static void resetBandwidthForTesting();
    /// Tests: the usage history, oldest first, and the wake-up time (ns::Clock seconds).
    static std::vector<unsigned long> bandwidthUsageHistoryForTesting();
    static std::optional<double> throttleWakeUpTimeForTesting();
    void performThrottling();

    std::shared_ptr<ZRProgressDelegate> uploadProgressDelegate() const { return uploadProgressDelegate_.lock(); }
    void setUploadProgressDelegate(const std::shared_ptr<ZRProgressDelegate>& d);
    std::shared_ptr<ZRProgressDelegate> downloadProgressDelegate() const { return downloadProgressDelegate_.lock(); }
    void setDownloadProgressDelegate(const std::shared_ptr<ZRProgressDelegate>& d);
    bool showAccurateProgress() const { return showAccurateProgress_; }
    void setShowAccurateProgress(bool b) { showAccurateProgress_ = b; }
    bool shouldResetUploadProgress() const { return shouldResetUploadProgress_; }
    void setShouldResetUploadProgress(bool b) { shouldResetUploadProgress_ = b; }
    bool shouldResetDownloadProgress() const { return shouldResetDownloadProgress_; }
    void setShouldResetDownloadProgress(bool b) { shouldResetDownloadProgress_ = b; }
    void setBytesReceivedBlock(BytesBlock b) { bytesReceivedBlock_ = std::move(b); }
    void setBytesSentBlock(BytesBlock b) { bytesSentBlock_ = std::move(b); }
    void setDownloadSizeIncrementedBlock(SizeBlock b) { downloadSizeIncrementedBlock_ = std::move(b); }
    void setUploadSizeIncrementedBlock(SizeBlock b) { uploadSizeIncrementedBlock_ = std::move(b); }
    uint64_t uploadBufferSize() const;
    void updateProgressIndicators();
    void incrementDownloadSizeBy(int64_t amount);
    void incrementUploadSizeBy(int64_t amount);
    void removeUploadProgressSoFar();
    /// Sets `indicator`'s progress to progress / total (1.0 for a zero total), clamped to [0, 1], on the main thread.
    static void updateProgressIndicator(const std::shared_ptr<ZRProgressDelegate>& indicator, uint64_t progress,
                                        uint64_t total);
    /// The request's body, built now (the request queue needs its length before the start).
    void buildPostBodyNow() { buildPostBody(); }

  protected:
    ns::Ref<ZRHTTPRequest> self() { return std::static_pointer_cast<ZRHTTPRequest>(shared_from_this()); }

    // For subclasses that build their own bodies (form requests).
    virtual void buildPostBody();
    void buildPlainPostBody();
    void failWithError(const ns::Ref<ns::Error>& error);
    void copySettingsTo(ZRHTTPRequest& r) const;
    /// What a copy to send again takes; without `withBody` only how the body is sent (compressed or
    /// not), for a copy that builds its body anew.
    void copyFieldsTo(ZRHTTPRequest& r, bool withBody = true) const;
    bool haveBuiltPostBody() const { return body_.haveBuiltPostBody; }
    bool shouldStreamPostDataFromDisk() const { return body_.shouldStreamPostDataFromDisk; }

  private:
    // Life cycle.
    void main() override;
    void cancelOnRequestThread();
    void cancelLoad();
    void requestFinished();
    void reportFinished();
    void reportFailure();
    /// One event to the owner: what `read` picks under the lock (the delegate's selector, the block,
    /// the queue's selector or nil) is called with `argument`. tellOwner runs on the main thread;
    /// postToOwner queues it there.
    struct OwnerEvent {
        ns::Selector delegateSelector;
        Block block;
        const char* queueSelector = nullptr;
    };
    /// Whether anyone was told (a delegate answering the selector, the block, the queue).
    bool tellOwner(const std::function<OwnerEvent(ZRHTTPRequest&)>& read, const ns::Id& argument = nullptr);
    void postToOwner(std::function<OwnerEvent(ZRHTTPRequest&)> read, const ns::Id& argument = nullptr);
    void requestStarted();
    bool hasListener(bool hasBlock) const;
    void requestRedirected();
    /// Tells the owner, when anyone listens, with a copy of the response's headers.
    void requestReceivedResponseHeaders();
    void markAsFinished();
    void releaseBlocksOnMainThread();
    void performOnMainThread(std::function<void()> fn);
    void endBackgroundTask();

    // Building the message (the run sends it).
    void buildRequestHeaders();
    void applyCookieHeader();
    void applyAuthorizationHeader();

    void passOnReceivedData(const ns::Ref<ns::Data>& data);
    bool removeTemporaryDownloadFile();
    bool removeTemporaryUncompressedDownloadFile();
    bool removeTemporaryUploadFile();
    bool removeTemporaryCompressedUploadFile();
    void setError(const ns::Ref<ns::Error>& e);
    static bool isSameOriginRedirect(const ns::Ref<ns::URL>& from, const ns::Ref<ns::URL>& to);

    mutable std::recursive_mutex cancelledLock_;

    friend class ZRHTTPTransfer;
    /// The current run, made when the request starts. The request's thread uses run(); other threads
    /// read the last run through lastRun(). transferLock_ guards only the pointer.
    ZRHTTPTransfer& run();
    std::shared_ptr<const ZRHTTPTransfer> lastRun() const;
    /// At a start: a new run unless the current one has not ended yet (a redirect goes on in it).
    void beginRun();
    mutable std::mutex transferLock_;
    std::shared_ptr<ZRHTTPTransfer> transfer_;

    ns::Ref<ns::URL> url_, originalURL_;
    std::weak_ptr<ZRHTTPRequestDelegate> delegate_;
    /// Changes with the delegate and the data selector: an answer the run kept is asked again.
    unsigned delegateGeneration_ = 0;
    std::shared_ptr<ZRHTTPRequestDelegate> queue_;
    std::string requestMethod_ = "GET";
    ZRPostBodyBuilder body_;
    ns::Ref<ns::MutableDictionary> requestHeaders_;
    bool haveBuiltRequestHeaders_ = false;
    /// The conditional headers the cache step added for the entry of the address asked then (name and
    /// value); each start takes them back before it asks the cache for its own address.
    std::vector<std::pair<std::string, std::string>> cacheValidatorsAdded_;
    void takeBackCacheValidators();
    void addCacheValidator(const std::string& name, const std::optional<std::string>& value);
    bool shouldWaitToInflateCompressedResponses_ = true;
    std::vector<ns::Ref<ns::HTTPCookie>> requestCookies_;
    ZRRequestSettings settings_;
    std::optional<std::string> downloadDestinationPath_, temporaryFileDownloadPath_;
    std::atomic<bool> complete_{false}, finished_{false}, cancelled_{false}, inProgress_{false};
    /// Where the failure report stands. One that ran before any listener was set (a form's missing file
    /// is reported as it is added, on the main thread at once) is told again when the request starts;
    /// one still on its way to the main thread is left to arrive.
    enum class FailureReport { None, Pending, Heard, Unheard };
    std::atomic<FailureReport> failureReport_{FailureReport::None};
    ns::Ref<ns::Error> error_;
    std::optional<std::string> userAgent_;
    ns::Ref<cfnet::HTTPMessage> request_;
    ns::Selector didStartSelector_ = "requestStarted:";
    ns::Selector didReceiveResponseHeadersSelector_ = "request:didReceiveResponseHeaders:";
    ns::Selector willRedirectSelector_ = "request:willRedirectToURL:";
    ns::Selector didFinishSelector_ = "requestFinished:";
    ns::Selector didFailSelector_ = "requestFailed:";
    ns::Selector didReceiveDataSelector_ = "request:didReceiveData:";
    std::weak_ptr<ZRHTTPRequest> mainRequest_;
    bool hasMainRequest_ = false;
    ns::StringEncoding defaultResponseEncoding_ = ns::ISOLatin1StringEncoding;
    bool allowResumeForFileDownloads_ = false;
    ns::Ref<ns::Dictionary> userInfo_;
    int tag_ = 0;
    bool shouldRedirect_ = true;
    std::optional<unsigned> requestID_;
    std::string runLoopMode_ = ns::kDefaultRunLoopMode;
    std::weak_ptr<ZRCacheDelegate> downloadCache_;
    int cachePolicy_ = 0;
    int cacheStoragePolicy_ = 0;
    double secondsToCache_ = 0;
    bool shouldContinueWhenAppEntersBackground_ = false;
    unsigned long backgroundTask_ = 0;
    bool isSynchronous_ = false;
    Block startedBlock_, completionBlock_, failureBlock_, requestRedirectedBlock_;
    HeadersBlock headersReceivedBlock_;
    DataBlock dataReceivedBlock_;

    // ----- Authentication, proxies, throttling and progress -----
    void failAuthentication();
    ZRAuthenticationHandler& authenticationHandler(ZRAuthenticationHandler::Side side) {
        return side == ZRAuthenticationHandler::Side::Proxy ? proxyAuthentication_ : serverAuthentication_;
    }
    enum class ProgressTarget { Queue, Upload, Download };
    void sendProgress(ProgressTarget target, const char* selector, int64_t amount);
    /// Calls the block in `field` with `args` on the main thread. The field is read when the call
    /// runs: a block released meanwhile (clearDelegatesAndCancel) is not called.
    template <typename BlockType, typename... Args>
    void callBlockOnMainThread(BlockType ZRHTTPRequest::*field, Args... args) {
        {
            std::lock_guard<std::recursive_mutex> g(cancelledLock_);
            if (!(this->*field)) return;  // nobody to tell: no hop to the main thread
        }
        auto me = self();
        ns::performOnMainThread(
            [me, field, args...] {
                BlockType block;
                {
                    std::lock_guard<std::recursive_mutex> g(me->cancelledLock_);
                    block = (*me).*field;
                }
                if (block) block(args...);  // outside the lock: the block may call the request
            },
            ns::Thread::isMainThread());
    }
    void setIndicator(ProgressTarget target, uint64_t progress, uint64_t total);

    ZRAuthenticationHandler serverAuthentication_{static_cast<ZRAuthenticationHandler::Host&>(*this),
                                                  ZRAuthenticationHandler::Side::Server};
    ZRAuthenticationHandler proxyAuthentication_{static_cast<ZRAuthenticationHandler::Host&>(*this),
                                                 ZRAuthenticationHandler::Side::Proxy};
    ZRProxyChooser proxyChooser_{static_cast<ZRProxyChooser::Host&>(*this)};

    // What the authentication handlers and the proxy chooser may ask of the request (their hosts).
    std::recursive_mutex& requestLock() override { return cancelledLock_; }
    const ZRRequestSettings& requestSettings() const override { return settings_; }
    ZRRequestSettings& requestSettings() override { return settings_; }
    ns::Ref<ns::URL> requestURL() const override { return url_; }
    ns::Ref<cfnet::HTTPMessage> requestMessage() const override { return request_; }
    ns::Ref<cfnet::HTTPMessage> challengeHead() const override;
    const std::string& requestRunLoopMode() const override { return runLoopMode_; }
    bool hasEnded() const override { return error_ || cancelled_.load(); }
    bool runsSynchronously() const override { return isSynchronous_; }
    void stopLoading() override { cancelLoad(); }
    void fail(const ns::Ref<ns::Error>& error) override { failWithError(error); }
    void restart() override { run().startRequest(); }
    void pauseTimeOut() override { run().lastActivityTime_.reset(); }
    void awaitAnswer() override { run().awaitingOwnersAnswer_ = true; }
    void nobodyAnswers() override { cancelAuthentication(); }
    void failBeforeConnecting(const ns::Ref<ns::Error>& error) override;
    std::shared_ptr<const ZRAuthenticationHandler> mainRequestHandler(
        ZRAuthenticationHandler::Side side) const override;
    const ZRAuthenticationHandler& serverHandler() const override { return serverAuthentication_; }
    bool ownerAnswers(const char* selector) const override;
    bool callOwner(const char* selector) override;
    void onMainThread(std::function<void()> fn, bool wait) override;
    bool presentAuthenticationDialog(bool proxy) override;
    std::weak_ptr<void> lifetime() override { return self(); }
    std::optional<std::string> fetchScriptNow(const ns::Ref<ns::URL>& url) override;
    ns::Ref<ns::Operation> fetchScriptLater(const ns::Ref<ns::URL>& url, ScriptDone done) override;
    /// The request that fetches a proxy script for this one.
    ns::Ref<ZRHTTPRequest> scriptRequest(const ns::Ref<ns::URL>& url) const;
    std::weak_ptr<ZRProgressDelegate> uploadProgressDelegate_, downloadProgressDelegate_;
    bool showAccurateProgress_ = true;
    bool shouldResetUploadProgress_ = true, shouldResetDownloadProgress_ = true;
    BytesBlock bytesReceivedBlock_, bytesSentBlock_;
    SizeBlock downloadSizeIncrementedBlock_, uploadSizeIncrementedBlock_;
};
