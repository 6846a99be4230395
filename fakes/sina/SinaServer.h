// The microblog open platform on a loopback port: the OAuth 2.0 authorise page (a small login
// form), the token exchange with both grants, and the two status endpoints, answering as the real
// platform does, with its error answers. Registered apps and users come from data/ (or a test).
// It records every request raw (through the kit) and parsed (codes, tokens, uploads), and serves
// the switches and faults tests choose. Handlers run on the server's threads; setters and readers
// are safe to call while it runs.
#pragma once

#include <chrono>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "fakes/kit/FakeServer.h"

namespace fakes {

struct SinaApp {
    std::string key;
    std::string secret;
    std::string redirect;  // "{BASE}" stands for this server's address
};

/// One status post as the platform understood it.
struct SinaPost {
    std::string path;
    std::string accessToken;
    std::string status;
    std::string uid;
    // Uploads only: the picture part as sent and what it decoded to.
    std::string picFilename;
    std::string picContentType;
    int picWidth = 0;
    int picHeight = 0;
};

class SinaServer {
  public:
    enum class Fault {
        None,
        ErrorCode200,       // the answer carries "error_code": 200
        TokenWithoutUid,    // token answers lack "uid"
        TokenWithoutToken,  // token answers lack "access_token"
        WrongTypes,         // token: "access_token" a number, "uid" an array, "expires_in" text; status: "id" text
        NotJSON,
        HTML502,
        Huge,  // a 10 MiB body
        Slow,  // two seconds before the head
        Drop,  // the connection closes before the body
    };

    static nlohmann::json demoData();
    static constexpr const char* kRedirectPath = "/oauth2/default.html";

    explicit SinaServer(nlohmann::json data = demoData());
    ~SinaServer();

    int start();
    void stop();
    std::string baseURL() const { return server_.baseURL(); }
    /// The first registered app with "{BASE}" filled in.
    SinaApp firstApp() const;
    void registerApp(const SinaApp& app);

    /// The authorise page redirects with a code at once, without its form.
    void setApproveAtOnce(bool on);
    /// Redirects with the code carry more parameters after it.
    void setParamsAfterCode(bool on);
    /// After the form, a verification page whose address carries "verifycode=" comes first.
    void setVerifyCodeStep(bool on);
    /// The form comes filled with the first user's name and password (otherwise it comes empty, naming
    /// them in its fields' grey hints).
    void setPrefilledForm(bool on);
    /// The authorise page redirects to itself for ever.
    void setRedirectLoop(bool on);
    /// "expires_in" of new tokens (negative: already expired).
    void setTokenLifetime(long seconds);
    /// Makes every token issued so far expired.
    void expireTokens();
    void setFault(const std::string& path, Fault fault);
    /// Replaces every answer of the path by this one.
    void setAnswer(const std::string& path, const Response& response);

    std::vector<RecordedRequest> requests() const { return server_.requests(); }
    /// Keeps only the n most recent requests (0: every one); see FakeServer.
    void keepRecentRequests(std::size_t n) { server_.keepRecentRequests(n); }
    bool waitForRequests(std::size_t n, std::chrono::milliseconds timeout) const {
        return server_.waitForRequests(n, timeout);
    }
    std::vector<RecordedRequest> requestsTo(const std::string& path) const;
    std::vector<SinaPost> posts() const;
    /// Codes handed out by the authorise page, in order.
    std::vector<std::string> issuedCodes() const;

  private:
    struct Grant {
        std::string appKey;
        std::string redirect;
        std::string uid;
        std::chrono::steady_clock::time_point expiry;
        bool used = false;
    };
    struct Token {
        std::string uid;
        std::chrono::system_clock::time_point expiry;
    };

    void routes();
    std::optional<SinaApp> appFor(const std::string& key) const;
    const nlohmann::json* userNamed(const std::string& name, const std::string& password) const;
    std::string fill(std::string text) const;
    Response loginPage(const RecordedRequest& r, const std::string& message) const;
    Response redirectWithCode(const SinaApp& app, const std::string& uid);
    Response authorize(const RecordedRequest& r);
    Response submit(const RecordedRequest& r);
    Response accessToken(const RecordedRequest& r);
    Response statusPost(const RecordedRequest& r, bool upload);
    Response finish(const std::string& path, const RecordedRequest& r, Response normal);

    FakeServer server_;
    mutable std::mutex mutex_;
    nlohmann::json data_;
    std::vector<SinaApp> apps_;
    std::map<std::string, Grant> grants_;
    std::vector<std::string> codes_;
    std::map<std::string, std::string> verifyTickets_;  // ticket -> uid
    std::map<std::string, Token> tokens_;
    std::vector<SinaPost> posts_;
    std::map<std::string, Fault> faults_;
    std::map<std::string, Response> answers_;
    bool approveAtOnce_ = false, paramsAfterCode_ = false, verifyCodeStep_ = false, redirectLoop_ = false,
         prefilled_ = false;
    long tokenLifetime_ = 157679999;
    unsigned long long counter_ = 0;
};

}  // namespace fakes
