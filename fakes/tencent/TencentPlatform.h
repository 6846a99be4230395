// A stand-in for the microblog open platform, on the fake-server kit: the authorise page (a login
// form that redirects to the app's callback with the token in the fragment), the token refresh (query
// string answers), "/api/user/info" and "/api/t/add_pic" (multipart, taken apart here). It also
// speaks OAuth 1.0: request token, authorise page, access token, the home timeline and the three post
// endpoints, each signature checked with its own encoder and HMAC, a stale timestamp or a reused
// nonce refused unless a test turns those checks off. It knows one registered app, issues tokens
// (also for the system's accounts), records every request and serves faults on request. Handlers run
// on the server's threads; everything here is safe from any thread.
#pragma once

#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "fakes/kit/FakeServer.h"

namespace fakes {

class TencentPlatform {
  public:
    struct App {
        std::string key;
        std::string secret;
        std::string callback;
    };
    struct Token {
        std::string accessToken, openid, refreshToken, name, nick;
        long expiresIn = 604800;
    };
    /// Faults applied to every answer of the token, user-info and upload endpoints (and the
    /// approval redirect for NoHash) until cleared.
    enum class Fault {
        None,
        NoHash,               // the approval redirect carries the pairs in the query
        Empty,                // an empty body
        Html,                 // an HTML page instead of the answer
        PiecesWithoutEquals,  // "access_token&expires_in" without values
        RetNonZero,           // "ret" 3 whatever the token
        WrongJsonTypes,       // "ret" as a string, "data" as a number
        NotFound,             // 404
        Huge,                 // a 10 MiB body
        Slow,                 // the answer after two seconds
        Dropped,              // the connection closed before any byte of the body
    };
    struct Part {
        std::string name, filename, contentType, body;
    };
    struct Upload {
        std::map<std::string, std::string> fields;
        std::vector<Part> files;
    };

    explicit TencentPlatform(App app);
    /// The app the demo tenant registers ("tentkey", "tentsecert", "tentcallback" of its fixture, the
    /// callback's "{BASE}" filled with `tenantBaseURL`); empty fields when the file cannot be read.
    static App appFromTenantFixture(const std::string& tenantJsonPath, const std::string& tenantBaseURL);
    ~TencentPlatform();

    int start();
    void stop();
    std::string baseURL() const { return server_.baseURL(); }
    const App& app() const { return app_; }

    void setFault(Fault fault);
    /// A fresh valid token (what the platform gives a system account or the peer app).
    Token issueToken(const std::string& name = "tester", const std::string& nick = "Tester");
    bool isValid(const std::string& accessToken, const std::string& openid) const;
    /// Revokes every token (a later check answers "ret" 3).
    void revokeAll();

    /// An OAuth 1.0 access token the platform accepts (what the login would leave).
    struct OAuth1Token {
        std::string key, secret;
    };
    OAuth1Token issueOAuth1AccessToken();
    /// Approves a request token as the authorise page's button does: its verifier, empty for an
    /// unknown token.
    std::string approveRequestToken(const std::string& requestToken);
    /// Timestamps more than five minutes off and reused nonces are refused (default on).
    void setReplayChecks(bool on);
    /// Why each refused OAuth 1.0 call was refused ("signature", "consumer", "token", "stale", "nonce",
    /// "verifier").
    std::vector<std::string> oauth1Refusals() const;

    std::vector<RecordedRequest> requests() const { return server_.requests(); }
    /// How often the authorise page was served.
    int authorizePageLoads() const;
    std::vector<Upload> uploads() const;
    FakeServer& server() { return server_; }

    /// A multipart body taken apart by its boundary; nullopt when it is not well formed.
    static std::optional<Upload> parseMultipart(const std::string& body, const std::string& boundary);

  private:
    Response faulted(Response normal) const;
    Response authorizePage(const RecordedRequest& r);
    Response approve(const RecordedRequest& r);
    Response refresh(const RecordedRequest& r);
    Response userInfo(const RecordedRequest& r);
    Response addPic(const RecordedRequest& r);
    bool credentialsValid(const std::map<std::string, std::string>& params) const;
    // OAuth 1.0 (TencentPlatformOAuth1.cpp).
    void addOAuth1Routes();
    /// Nothing when the call is signed right; else why not (also recorded).
    std::optional<std::string> oauth1Refusal(const RecordedRequest& r, std::map<std::string, std::string> params,
                                             const std::string& tokenSecret, bool expectVerifier);
    Response oauth1RequestToken(const RecordedRequest& r);
    Response oauth1AuthorizePage(const RecordedRequest& r);
    Response oauth1Approve(const RecordedRequest& r);
    Response oauth1AccessToken(const RecordedRequest& r);
    Response oauth1Timeline(const RecordedRequest& r);
    Response oauth1Post(const RecordedRequest& r, const Upload& upload, std::map<std::string, std::string> params);
    struct RequestToken {
        std::string secret, callback, verifier;
    };

    App app_;
    FakeServer server_;
    mutable std::mutex mutex_;
    Fault fault_ = Fault::None;
    std::map<std::string, Token> tokens_;           // by access token
    std::map<std::string, std::string> refreshes_;  // refresh token -> access token
    int serial_ = 0;
    int pageLoads_ = 0;
    std::vector<Upload> uploads_;
    std::map<std::string, RequestToken> requestTokens_;  // by token key
    std::map<std::string, std::string> accessTokens1_;   // key -> secret
    std::map<std::string, bool> nonces_;
    bool replayChecks_ = true;
    std::vector<std::string> refusals_;
};

}  // namespace fakes
