// The platform's OAuth 1.0 side: tokens handed out as query strings, every call's signature checked.
#include <cstdlib>
#include <ctime>

#include "fakes/tencent/OAuth1Signature.h"
#include "fakes/tencent/TencentPlatform.h"

namespace fakes {

namespace {

// A missing key and an empty value both come back as "", so callers test for emptiness and make no
// separate presence check.
std::string get(const std::map<std::string, std::string>& params, const std::string& key) {
    auto it = params.find(key);
    return it == params.end() ? "" : it->second;
}

// The reason becomes a form-style body: refused("nonce") answers "oauth_problem=nonce" with status
// 401.
Response refused(const std::string& why) { return Response::text("oauth_problem=" + why, 401); }

// The pages carry Chinese text, so UTF-8 is declared both in the markup and in the content type,
// which replaces the one Response::text set.
Response html(const std::string& body, int status = 200) {
    Response out = Response::text(
        "<html><head><meta charset=\"utf-8\"></head><body style=\"margin:24px 12px\">" + body + "</body></html>",
        status);
    out.contentType = "text/html; charset=utf-8";
    return out;
}

}  // namespace

// The first four routes follow the order of the handshake: request token, consent page, approval,
// access token. The timeline then needs the pair issued by the last step. The handlers capture
// this, so the object must stay in place for as long as the server can call them.
void TencentPlatform::addOAuth1Routes() {
    server_.get("/cgi-bin/request_token", [this](const RecordedRequest& r) { return oauth1RequestToken(r); });
    server_.get("/cgi-bin/authorize", [this](const RecordedRequest& r) { return oauth1AuthorizePage(r); });
    server_.post("/cgi-bin/authorize/approve", [this](const RecordedRequest& r) { return oauth1Approve(r); });
    server_.get("/cgi-bin/access_token", [this](const RecordedRequest& r) { return oauth1AccessToken(r); });
    server_.get("/api/statuses/home_timeline", [this](const RecordedRequest& r) { return oauth1Timeline(r); });
}

// serial_ also numbers request tokens and verifiers, so a number is not used twice among the
// three. When serial_ goes from 6 to 7 the pair is "ak7Qw" and "as7/z+Y"; the secret holds
// characters that percent-encoding changes. It locks mutex_ itself, so oauth1AccessToken calls it
// outside its own locked blocks.
TencentPlatform::OAuth1Token TencentPlatform::issueOAuth1AccessToken() {
    std::lock_guard lock(mutex_);
    ++serial_;
    OAuth1Token t{"ak" + std::to_string(serial_) + "Qw", "as" + std::to_string(serial_) + "/z+Y"};
    accessTokens1_[t.key] = t.secret;
    return t;
}

// While this is off, timestamps and nonces are neither tested nor recorded, so a nonce used in
// that time still counts as new once the checks are on.
void TencentPlatform::setReplayChecks(bool on) {
    std::lock_guard lock(mutex_);
    replayChecks_ = on;
}

// Returns a copy made under the lock, in the order the refusals happened, so a test can read it
// while requests are still being served.
std::vector<std::string> TencentPlatform::oauth1Refusals() const {
    std::lock_guard lock(mutex_);
    return refusals_;
}

// Reports the first check that fails, or nullopt when the request passes: consumer key, then
// method, version and signature, then verifier, then timestamp and nonce. The caller looks up
// tokenSecret beforehand and must have released mutex_, because it is locked here for the last
// part.
std::optional<std::string> TencentPlatform::oauth1Refusal(const RecordedRequest& r,
                                                          std::map<std::string, std::string> params,
                                                          const std::string& tokenSecret, bool expectVerifier) {
    const std::string given = get(params, "oauth_signature");
    // A signature cannot cover itself, so it leaves this private copy of the parameters before the
    // expected value is computed over the rest.
    params.erase("oauth_signature");
    std::optional<std::string> why;
    if (get(params, "oauth_consumer_key") != app_.key) {
        why = "consumer";
    } else if (get(params, "oauth_signature_method") != "HMAC-SHA1" || get(params, "oauth_version") != "1.0" ||
               given != oauth1::signature(r.method, baseURL() + r.path, params, app_.secret, tokenSecret)) {
        why = "signature";
    } else if (expectVerifier && get(params, "oauth_verifier").empty()) {
        // Presence is the whole test here; oauth1AccessToken compares the value with the one that
        // was issued.
        why = "verifier";
    }
    std::lock_guard lock(mutex_);
    if (!why && replayChecks_) {
        // A missing or non-numeric timestamp parses as 0 and so ends up stale. A difference of 300
        // seconds either way still passes, 301 does not.
        const long stamp = std::strtol(get(params, "oauth_timestamp").c_str(), nullptr, 10);
        // A nonce is stored once the other checks have passed, so a refused request does not use
        // it up. The store is keyed by nonce alone, not by token or endpoint.
        const std::string nonce = get(params, "oauth_nonce");
        if (std::labs(long(std::time(nullptr)) - stamp) > 300)
            why = "stale";
        else if (nonce.empty() || nonces_.count(nonce))
            why = "nonce";
        else
            nonces_[nonce] = true;
    }
    if (why) refusals_.push_back(*why);
    return why;
}

Response TencentPlatform::oauth1RequestToken(const RecordedRequest& r) {
    // No token exists at this step, so the signature is checked with an empty token secret.
    if (auto why = oauth1Refusal(r, r.params, "", false)) return faulted(refused(*why));
    RequestToken t;
    std::string key;
    {
        std::lock_guard lock(mutex_);
        ++serial_;
        key = "rq" + std::to_string(serial_) + "Tk";
        t.secret = "rs" + std::to_string(serial_) + "Sc";
        // This may stay empty; oauth1Approve then sends the user to app_.callback.
        t.callback = get(r.params, "oauth_callback");
        requestTokens_[key] = t;
    }
    return faulted(
        Response::text("oauth_token=" + key + "&oauth_token_secret=" + t.secret + "&oauth_callback_confirmed=true"));
}

Response TencentPlatform::oauth1AuthorizePage(const RecordedRequest& r) {
    const std::string token = get(r.params, "oauth_token");
    bool known;
    {
        std::lock_guard lock(mutex_);
        // Loads with an unknown token are counted too, since this comes before the lookup result
        // is used.
        ++pageLoads_;
        known = requestTokens_.count(token) > 0;
    }
    if (!known) return html("<h3>授权失败</h3><p>无效的请求令牌。</p>", 400);
    // The hidden field carries the token to the approve handler, which has no other way to know
    // it. The account and password are not looked at there.
    return html(
        "<h2>授权应用访问你的微博</h2><form action=\"/cgi-bin/authorize/approve\" method=\"post\">"
        "<input type=\"hidden\" name=\"oauth_token\" value=\"" +
        token +
        "\">"
        "<p>帐号 <input type=\"text\" name=\"u\" value=\"demo\"></p>"
        "<p>密码 <input type=\"password\" name=\"p\"></p>"
        "<p><input type=\"submit\" value=\"授权\"></p></form>");
}

// Gives the token a fresh verifier, so approving twice makes the first one useless. An unknown
// token yields an empty string, which a real verifier cannot be because it starts with "v".
std::string TencentPlatform::approveRequestToken(const std::string& requestToken) {
    std::lock_guard lock(mutex_);
    auto it = requestTokens_.find(requestToken);
    if (it == requestTokens_.end()) return {};
    ++serial_;
    it->second.verifier = "v" + std::to_string(serial_) + "9";
    return it->second.verifier;
}

Response TencentPlatform::oauth1Approve(const RecordedRequest& r) {
    const std::string token = get(r.params, "oauth_token");
    const std::string verifier = approveRequestToken(token);
    if (verifier.empty()) return html("<p>无效的请求令牌。</p>", 400);
    std::string callback;
    {
        std::lock_guard lock(mutex_);
        // The callback named in the token request wins over the registered one.
        const std::string& asked = requestTokens_[token].callback;
        callback = asked.empty() ? app_.callback : asked;
    }
    return Response::redirect(302, callback + (callback.find('?') == std::string::npos ? "?" : "&") +
                                       "oauth_token=" + token + "&oauth_verifier=" + verifier);
}

Response TencentPlatform::oauth1AccessToken(const RecordedRequest& r) {
    const std::string token = get(r.params, "oauth_token");
    // Copied out under the lock because oauth1Refusal takes the same lock. For an unknown token
    // the copy stays blank and its empty verifier fails the test further down.
    RequestToken request;
    {
        std::lock_guard lock(mutex_);
        auto it = requestTokens_.find(token);
        if (it != requestTokens_.end()) request = it->second;
    }
    if (auto why = oauth1Refusal(r, r.params, request.secret, true)) return faulted(refused(*why));
    // An empty stored verifier means the user has not approved yet. This refusal is found outside
    // oauth1Refusal, so it has to be added to refusals_ by hand.
    if (request.verifier.empty() || request.verifier != get(r.params, "oauth_verifier")) {
        {
            std::lock_guard lock(mutex_);
            refusals_.push_back("verifier");
        }
        return faulted(refused("verifier"));
    }
    auto issued = issueOAuth1AccessToken();
    {
        std::lock_guard lock(mutex_);
        // The request token is good for one exchange. A refused attempt returns earlier and leaves
        // it usable.
        requestTokens_.erase(token);
    }
    return faulted(
        Response::text("oauth_token=" + issued.key + "&oauth_token_secret=" + issued.secret + "&name=tester"));
}

Response TencentPlatform::oauth1Timeline(const RecordedRequest& r) {
    std::string secret;
    {
        std::lock_guard lock(mutex_);
        auto it = accessTokens1_.find(get(r.params, "oauth_token"));
        if (it != accessTokens1_.end()) secret = it->second;
    }
    if (auto why = oauth1Refusal(r, r.params, secret, false)) return faulted(refused(*why));
    if (get(r.params, "format") == "xml") {
        Response out = Response::text(
            "<?xml version=\"1.0\" encoding=\"utf-8\"?><root><ret>0</ret><msg>ok</msg><data><info>"
            "<text>first</text></info></data></root>");
        out.contentType = "text/xml; charset=utf-8";
        return faulted(out);
    }
    return faulted(Response::json(R"({"ret":0,"msg":"ok","data":{"info":[{"text":"first"}]}})"));
}

// The parameters come in separately from r and the signature is checked over them, while the
// upload itself is ignored. Errors are reported as codes in a JSON body instead of the
// oauth_problem text used by the other endpoints.
Response TencentPlatform::oauth1Post(const RecordedRequest& r, const Upload&,
                                     std::map<std::string, std::string> params) {
    std::string secret;
    {
        std::lock_guard lock(mutex_);
        auto it = accessTokens1_.find(get(params, "oauth_token"));
        if (it != accessTokens1_.end()) secret = it->second;
    }
    // An unknown token is told apart before the signature is looked at: errcode 37 here, 36 for a
    // failed check below.
    if (secret.empty()) {
        {
            std::lock_guard lock(mutex_);
            refusals_.push_back("token");
        }
        return faulted(Response::json(R"({"ret":3,"errcode":37,"msg":"unknown token"})"));
    }
    if (auto why = oauth1Refusal(r, std::move(params), secret, false))
        return faulted(Response::json(R"({"ret":3,"errcode":36,"msg":"check sign error: )" + *why + "\"}"));
    return faulted(Response::json(R"({"ret":0,"errcode":0,"msg":"ok","data":{"id":"9101","time":1}})"));
}

}  // namespace fakes
