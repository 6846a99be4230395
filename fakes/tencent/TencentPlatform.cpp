/*
 * Answers the login, refresh, user-info and posting calls from tables in memory. The approval form
 * and refresh() both mint tokens through issueToken(), and credentialsValid() looks them up again
 * for userInfo() and addPic(). A post is taken apart by parseMultipart() and, when it carries a
 * signature, handed on to the OAuth 1.0 check. Token, user-info and upload answers pass through
 * faulted() last, so a handler's effects stay even when a fault replaces its answer. One
 * non-recursive mutex guards the shared state, so a helper that locks it must be called with it
 * free.
 */
#include "fakes/tencent/TencentPlatform.h"

#include <strings.h>

#include <cctype>
#include <fstream>
#include <nlohmann/json.hpp>

#include "fakes/kit/Html.h"
#include "fakes/kit/PercentEscape.h"

namespace fakes {

namespace {

std::string param(const RecordedRequest& r, const std::string& key) {
    auto it = r.params.find(key);
    return it == r.params.end() ? "" : it->second;
}

// "multipart/form-data; boundary=X1; charset=utf-8" gives "X1"; with no semicolon after it, the
// rest of the line is taken. An empty result makes parseMultipart() refuse the body.
std::string boundaryOf(const std::string& contentType) {
    auto at = contentType.find("boundary=");
    if (at == std::string::npos) return {};
    std::string b = contentType.substr(at + 9);
    auto end = b.find(';');
    return b.substr(0, end);
}

// Walks the CRLF-separated lines and returns the first whose name matches in any letter case,
// without its leading spaces; empty when there is none.
std::string headerValue(const std::string& headers, const std::string& name) {
    std::size_t start = 0;
    while (start < headers.size()) {
        std::size_t end = headers.find("\r\n", start);
        if (end == std::string::npos) end = headers.size();
        std::string line = headers.substr(start, end - start);
        // The length test comes first so that the colon can be looked up right after the name
        // without reading past the line.
        if (line.size() > name.size() && strncasecmp(line.c_str(), name.c_str(), name.size()) == 0 &&
            line[name.size()] == ':') {
            std::string v = line.substr(name.size() + 1);
            while (!v.empty() && v.front() == ' ') v.erase(0, 1);
            return v;
        }
        // After the last line this lies beyond the end, which stops the loop.
        start = end + 2;
    }
    return {};
}

// The key includes the opening quote, so only quoted values are found; one without a closing quote
// counts as absent.
std::string attribute(const std::string& disposition, const std::string& name) {
    std::string key = name + "=\"";
    auto at = disposition.find(key);
    if (at == std::string::npos) return {};
    at += key.size();
    auto end = disposition.find('"', at);
    return end == std::string::npos ? std::string() : disposition.substr(at, end - at);
}

}  // namespace

TencentPlatform::App TencentPlatform::appFromTenantFixture(const std::string& tenantJsonPath,
                                                           const std::string& tenantBaseURL) {
    App app;
    std::ifstream in(tenantJsonPath);
    // With exceptions turned off, an unreadable or malformed file yields a discarded value, and
    // the caller gets an App with empty fields.
    auto json = nlohmann::json::parse(in, nullptr, false);
    if (json.is_discarded() || !json.contains("init") || !json["init"].is_object()) return app;
    const auto& init = json["init"];
    // A missing key or a value that is not a string reads as empty instead of throwing.
    auto text = [&](const char* key) {
        return init.contains(key) && init[key].is_string() ? init[key].get<std::string>() : "";
    };
    app.key = text("tentkey");
    app.secret = text("tentsecert");
    app.callback = text("tentcallback");
    // 6 is the length of "{BASE}"; a callback without it stays as it is.
    if (auto at = app.callback.find("{BASE}"); at != std::string::npos) app.callback.replace(at, 6, tenantBaseURL);
    return app;
}

// The routes capture this, so the object must stay at its address while the server runs.
TencentPlatform::TencentPlatform(App app) : app_(std::move(app)) {
    server_.get("/cgi-bin/oauth2/authorize/ios", [this](const RecordedRequest& r) { return authorizePage(r); });
    server_.post("/cgi-bin/oauth2/authorize/ios/approve", [this](const RecordedRequest& r) { return approve(r); });
    server_.get("/cgi-bin/oauth2/access_token", [this](const RecordedRequest& r) { return refresh(r); });
    server_.get("/api/user/info", [this](const RecordedRequest& r) { return userInfo(r); });
    server_.post("/api/user/info", [this](const RecordedRequest& r) { return userInfo(r); });
    server_.post("/api/t/add_pic", [this](const RecordedRequest& r) { return addPic(r); });
    server_.post("/api/t/add", [this](const RecordedRequest& r) { return addPic(r); });
    server_.post("/api/t/add_pic_url", [this](const RecordedRequest& r) { return addPic(r); });
    addOAuth1Routes();
}

// Members are destroyed in reverse order, so the mutex and the tables go before server_; stopping
// first keeps handlers from running on them.
TencentPlatform::~TencentPlatform() { stop(); }

int TencentPlatform::start() { return server_.start(); }
void TencentPlatform::stop() { server_.stop(); }

void TencentPlatform::setFault(Fault fault) {
    std::lock_guard lock(mutex_);
    fault_ = fault;
}

TencentPlatform::Token TencentPlatform::issueToken(const std::string& name, const std::string& nick) {
    std::lock_guard lock(mutex_);
    // The serial keeps tokens distinct: the first is "at1x7Qe" with openid "oid1F2" and refresh
    // token "rt1k9", the second starts "at2".
    ++serial_;
    Token t;
    t.accessToken = "at" + std::to_string(serial_) + "x7Qe";
    t.openid = "oid" + std::to_string(serial_) + "F2";
    t.refreshToken = "rt" + std::to_string(serial_) + "k9";
    t.name = name;
    t.nick = nick;
    tokens_[t.accessToken] = t;
    refreshes_[t.refreshToken] = t.accessToken;
    return t;
}

// The openid must be the one issued with this very token; a pair mixed from two tokens fails.
bool TencentPlatform::isValid(const std::string& accessToken, const std::string& openid) const {
    std::lock_guard lock(mutex_);
    auto it = tokens_.find(accessToken);
    return it != tokens_.end() && it->second.openid == openid;
}

void TencentPlatform::revokeAll() {
    std::lock_guard lock(mutex_);
    // Refresh tokens stay, so a client can still trade one for a new access token afterwards.
    tokens_.clear();
}

int TencentPlatform::authorizePageLoads() const {
    std::lock_guard lock(mutex_);
    return pageLoads_;
}

std::vector<TencentPlatform::Upload> TencentPlatform::uploads() const {
    std::lock_guard lock(mutex_);
    return uploads_;
}

Response TencentPlatform::faulted(Response normal) const {
    Fault f;
    {
        // Copies the fault and lets go of the mutex, so the answer is built without holding it.
        std::lock_guard lock(mutex_);
        f = fault_;
    }
    switch (f) {
        case Fault::Empty:
            return Response::text("");
        case Fault::Html:
            return Response::text("<html><body><h1>Service busy</h1></body></html>");
        case Fault::PiecesWithoutEquals:
            return Response::text("access_token&expires_in&openid");
        case Fault::RetNonZero:
            return Response::json(R"({"ret":3,"errcode":36,"msg":"token revoked"})");
        case Fault::WrongJsonTypes:
            return Response::json(R"({"ret":"0","data":17,"msg":["x"]})");
        case Fault::NotFound:
            return Response::text("not found", 404);
        case Fault::Huge: {
            Response r = Response::text("");
            r.generatedBodySize = 10 * 1024 * 1024;
            return r;
        }
        case Fault::Slow:
            // Slow and Dropped keep the normal answer and change only how it is sent; the faults
            // above replace it.
            normal.delayBeforeHeaders = std::chrono::milliseconds(2000);
            return normal;
        case Fault::Dropped:
            normal.dropAfterBytes = 0;
            return normal;
        case Fault::None:
        // NoHash leaves these answers alone, since approve() applies it to the redirect itself.
        case Fault::NoHash:
            break;
    }
    return normal;
}

Response TencentPlatform::authorizePage(const RecordedRequest& r) {
    {
        std::lock_guard lock(mutex_);
        // Counted before the check, so a load refused with 400 counts too.
        ++pageLoads_;
    }
    if (param(r, "client_id") != app_.key || param(r, "response_type") != "token") {
        return Response::text("<html><head><meta charset=\"utf-8\"></head><body><p>未知的应用。</p></body></html>",
                              400);
    }
    // The client id and callback travel on as hidden fields, because approve() sees only what the
    // form posts. The callback comes from the request, hence the HTML escaping.
    std::string page =
        "<html><head><meta charset=\"utf-8\"><title>授权</title></head>"
        "<body style=\"margin:72px 12px 12px 12px\">"
        "<h2>授权应用访问你的微博</h2>"
        "<form action=\"/cgi-bin/oauth2/authorize/ios/approve\" method=\"post\">"
        "<input type=\"hidden\" name=\"client_id\" value=\"" +
        fakes::escapeHTML(app_.key) + "\"><input type=\"hidden\" name=\"redirect_uri\" value=\"" +
        fakes::escapeHTML(param(r, "redirect_uri")) +
        "\"><p>帐号 <input type=\"text\" name=\"u\" value=\"demo\"></p><p>密码 <input type=\"password\" "
        "name=\"p\"></p>"
        "<p><input type=\"submit\" value=\"授权\"></p></form></body></html>";
    Response out = Response::text(page);
    out.contentType = "text/html; charset=utf-8";
    return out;
}

Response TencentPlatform::approve(const RecordedRequest& r) {
    // Any non-empty account name is let in; the password is not looked at.
    if (param(r, "client_id") != app_.key || param(r, "u").empty()) {
        Response out = Response::text(
            "<html><head><meta charset=\"utf-8\"></head><body><p>帐号或密码错误。</p></body></html>", 401);
        out.contentType = "text/html; charset=utf-8";
        return out;
    }
    Token t = issueToken(param(r, "u"), param(r, "u") + ".nick");
    // The account name is typed by the user, so it is escaped: an "&" or "=" in it would otherwise
    // split the pairs.
    std::string pairs = "access_token=" + t.accessToken + "&expires_in=" + std::to_string(t.expiresIn) +
                        "&openid=" + t.openid + "&refresh_token=" + t.refreshToken + "&name=" + percentEscape(t.name) +
                        "&nick=" + percentEscape(t.nick);
    bool noHash;
    {
        std::lock_guard lock(mutex_);
        noHash = fault_ == Fault::NoHash;
    }
    // The callback sent with the form wins; the registered one is used when that is empty.
    std::string callback = param(r, "redirect_uri").empty() ? app_.callback : param(r, "redirect_uri");
    return Response::redirect(302, callback + (noHash ? "?" : "#") + pairs);
}

Response TencentPlatform::refresh(const RecordedRequest& r) {
    std::string refreshToken = param(r, "refresh_token");
    std::optional<Token> fresh;
    {
        // Lookup, checks and removal share one lock, so two calls at once cannot both redeem the
        // same refresh token. A call with the wrong client id or grant type leaves it redeemable.
        std::lock_guard lock(mutex_);
        auto it = refreshes_.find(refreshToken);
        if (it != refreshes_.end() && param(r, "client_id") == app_.key && param(r, "grant_type") == "refresh_token") {
            refreshes_.erase(it);
        } else {
            // An empty string marks the refusal for the test after the lock.
            refreshToken.clear();
        }
    }
    if (refreshToken.empty()) return faulted(Response::text("errorCode=14&errorMsg=bad refresh token"));
    // issueToken() takes the mutex itself, so this must stay outside the block above. It uses the
    // default names, which need no escaping in the answer.
    fresh = issueToken();
    return faulted(Response::text("access_token=" + fresh->accessToken + "&expires_in=" +
                                  std::to_string(fresh->expiresIn) + "&refresh_token=" + fresh->refreshToken +
                                  "&openid=" + fresh->openid + "&name=" + fresh->name + "&nick=" + fresh->nick));
}

// A missing parameter reads as empty, and no issued access token is empty, so leaving it out fails
// the check.
bool TencentPlatform::credentialsValid(const std::map<std::string, std::string>& params) const {
    auto get = [&](const char* k) {
        auto it = params.find(k);
        return it == params.end() ? std::string() : it->second;
    };
    return get("oauth_consumer_key") == app_.key && isValid(get("access_token"), get("openid"));
}

Response TencentPlatform::userInfo(const RecordedRequest& r) {
    if (!credentialsValid(r.params)) {
        return faulted(Response::json(R"({"ret":3,"errcode":36,"msg":"check sign error","data":null})"));
    }
    nlohmann::json answer = {
        {"ret", 0}, {"errcode", 0}, {"msg", "ok"}, {"data", {{"openid", param(r, "openid")}, {"name", "tester"}}}};
    return faulted(Response::json(answer.dump()));
}

Response TencentPlatform::addPic(const RecordedRequest& r) {
    // Starts from the request's parameters; fields in a multipart body are laid over them and win
    // where names clash.
    std::map<std::string, std::string> fields = r.params;
    Upload upload;
    if (auto parsed = parseMultipart(r.body, boundaryOf(r.header("Content-Type")))) {
        upload = *parsed;
        for (const auto& [k, v] : upload.fields) fields[k] = v;
    } else {
        // Without a well-formed multipart body the post has no files, and its parameters are
        // recorded as the fields.
        upload.fields = r.params;
    }
    {
        std::lock_guard lock(mutex_);
        // Recorded before the credentials are checked, so uploads() also lists refused posts.
        uploads_.push_back(upload);
    }
    // The signature's presence alone picks the OAuth 1.0 path; other posts need an access token
    // and openid.
    if (fields.count("oauth_signature")) return oauth1Post(r, upload, fields);
    if (!credentialsValid(fields)) return faulted(Response::json(R"({"ret":3,"errcode":36,"msg":"bad token"})"));
    return faulted(Response::json(R"({"ret":0,"errcode":0,"msg":"ok","data":{"id":"9001","time":1}})"));
}

std::optional<TencentPlatform::Upload> TencentPlatform::parseMultipart(const std::string& body,
                                                                       const std::string& boundary) {
    if (boundary.empty()) return std::nullopt;
    const std::string delimiter = "--" + boundary;
    Upload out;
    // A preamble of one line break before the first delimiter is allowed.
    std::size_t at = body.compare(0, 2, "\r\n") == 0 ? 2 : 0;
    if (body.compare(at, delimiter.size(), delimiter) != 0) return std::nullopt;
    bool closed = false;
    // At the top of each round, at stands on a delimiter. With boundary "B", "--B", CRLF, a
    // one-character header, a blank line, "hi", CRLF and "--B--" give content from 10 to 12 and
    // the next delimiter at 14.
    while (true) {
        at += delimiter.size();
        // Two dashes after the delimiter end the body; whatever follows is ignored.
        if (body.compare(at, 2, "--") == 0) {
            closed = true;
            break;
        }
        if (body.compare(at, 2, "\r\n") != 0) return std::nullopt;
        at += 2;
        std::size_t headersEnd = body.find("\r\n\r\n", at);
        if (headersEnd == std::string::npos) return std::nullopt;
        std::string headers = body.substr(at, headersEnd - at);
        std::size_t contentStart = headersEnd + 4;
        // The line break before a delimiter belongs to the delimiter, so it is not part of the
        // content, while line breaks inside the content are kept.
        std::size_t next = body.find("\r\n" + delimiter, contentStart);
        if (next == std::string::npos) return std::nullopt;
        std::string content = body.substr(contentStart, next - contentStart);
        std::string disposition = headerValue(headers, "Content-Disposition");
        std::string name = attribute(disposition, "name");
        // A filename, even an empty one, makes the part a file. Files are all kept in order,
        // whereas a repeated field name keeps its last value.
        if (disposition.find("filename=\"") != std::string::npos) {
            out.files.push_back(
                {name, attribute(disposition, "filename"), headerValue(headers, "Content-Type"), content});
        } else {
            out.fields[name] = content;
        }
        // Skips the CRLF so that at stands on the dashes again.
        at = next + 2;
    }
    if (!closed) return std::nullopt;
    return out;
}

}  // namespace fakes
