/*
 * Acts as the Sina Weibo platform for login and posting. A login runs from authorize() through the
 * form to submit(), by way of a verification page if that step is on, and ends in
 * redirectWithCode(); accessToken() trades the code for a token, which statusPost() then demands.
 * The token and posting answers pass last through finish(), which can swap in a set answer or a
 * fault. mutex_ guards the apps, grants, tokens, posts and switches; appFor(), userNamed(),
 * loginPage() and redirectWithCode() don't lock it themselves and count on the caller holding it.
 */
#include "fakes/sina/SinaServer.h"

#include <png.h>

#include <cstdio>
#include <fstream>
#include <random>
#include <sstream>

#include "fakes/kit/Html.h"
#include "fakes/kit/PercentEscape.h"

namespace fakes {

using json = nlohmann::json;

namespace {

constexpr const char* kAuthorize = "/oauth2/authorize";
constexpr const char* kToken = "/oauth2/access_token";
constexpr const char* kUpdate = "/2/statuses/update.json";
constexpr const char* kUpload = "/2/statuses/upload.json";
// Counted on the steady clock from the moment redirectWithCode() issues the code.
constexpr auto kCodeLifetime = std::chrono::seconds(60);

// The search goes on behind the inserted text, so a replacement that contains the searched text is
// not replaced again. The searched text must not be empty, or the loop would not end.
void replaceAll(std::string& text, const std::string& from, const std::string& to) {
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
}

// A missing parameter and an empty one look the same to the callers.
std::string param(const RecordedRequest& r, const std::string& name) {
    auto it = r.params.find(name);
    return it == r.params.end() ? std::string() : it->second;
}

Response html(const std::string& body, int status = 200) {
    Response r = Response::text(body, status);
    r.contentType = "text/html; charset=utf-8";
    return r;
}

Response apiError(const std::string& path, int code, const std::string& error, int status = 400) {
    return Response::json(json{{"error", error}, {"error_code", code}, {"request", path}}.dump(), status);
}

// Counts the bytes that are not UTF-8 continuation bytes (10xxxxxx), so "微博", six bytes long,
// counts as 2.
std::size_t codePoints(const std::string& s) {
    std::size_t n = 0;
    for (unsigned char c : s) n += (c & 0xC0) != 0x80;
    return n;
}

// Decodes the pixels and not just the header, so a picture with a good header and broken data is
// refused. The sizes are set only on success.
bool decodePNG(const std::string& bytes, int* width, int* height) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size())) return false;
    // Must be set before PNG_IMAGE_SIZE, which works from the format: RGBA takes four bytes a
    // pixel, so 10 by 5 pixels need 200 bytes.
    image.format = PNG_FORMAT_RGBA;
    std::vector<png_byte> pixels(PNG_IMAGE_SIZE(image));
    bool ok = png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr);
    png_image_free(&image);
    if (!ok) return false;
    *width = int(image.width);
    *height = int(image.height);
    return true;
}

struct Part {
    std::string name;
    std::string filename;
    std::string contentType;
    std::string content;
};

// Finds only quoted values; a missing key or a missing closing quote gives an empty string.
std::string headerParam(const std::string& header, const std::string& key) {
    std::string needle = key + "=\"";
    std::size_t at = header.find(needle);
    if (at == std::string::npos) return {};
    at += needle.size();
    std::size_t end = header.find('"', at);
    return end == std::string::npos ? std::string() : header.substr(at, end - at);
}

// Takes the body apart at "\r\n--boundary"; nothing when it does not open with the boundary.
std::optional<std::vector<Part>> parseMultipart(const std::string& body, const std::string& boundary) {
    const std::string open = "--" + boundary + "\r\n";
    if (boundary.empty() || body.compare(0, open.size(), open) != 0) return std::nullopt;
    // The line break before a boundary belongs to the delimiter, so it doesn't end up in the
    // content of the part, which matters for the bytes of a picture.
    const std::string delimiter = "\r\n--" + boundary;
    std::vector<Part> parts;
    std::size_t at = open.size();
    while (at < body.size()) {
        std::size_t headEnd = body.find("\r\n\r\n", at);
        if (headEnd == std::string::npos) return std::nullopt;
        std::string head = body.substr(at, headEnd - at);
        std::size_t contentStart = headEnd + 4;
        std::size_t contentEnd = body.find(delimiter, contentStart);
        if (contentEnd == std::string::npos) return std::nullopt;
        Part p;
        p.name = headerParam(head, "name");
        p.filename = headerParam(head, "filename");
        std::size_t type = head.find("Content-Type: ");
        // 14 is the length of "Content-Type: ". When this is the last header, no line break
        // follows it in head; find() then gives npos, the count becomes huge and substr() stops at
        // the end of head.
        if (type != std::string::npos) p.contentType = head.substr(type + 14, head.find("\r\n", type) - type - 14);
        p.content = body.substr(contentStart, contentEnd - contentStart);
        parts.push_back(std::move(p));
        at = contentEnd + delimiter.size();
        // The closing boundary counts only with its line break. If more follows, such as another
        // opening boundary line, it becomes the start of the next head, where the header lookups
        // search past it.
        if (body.compare(at, 4, "--\r\n") == 0) {
            at += 4;  // a closing boundary; our client may start another part right after it
        } else if (body.compare(at, 2, "\r\n") == 0) {
            at += 2;
        } else {
            return std::nullopt;
        }
    }
    return parts;
}

}  // namespace

json SinaServer::demoData() {
    // A missing or malformed file makes json::parse throw.
    std::ifstream in(std::string(FAKES_SINA_DATA_DIR) + "/platform.json");
    return json::parse(in);
}

SinaServer::SinaServer(json data) : data_(std::move(data)) {
    // Redirects are stored as written, "{BASE}" included; fill() puts in the base address each
    // time an app is looked up.
    for (const auto& a : data_.value("apps", json::array()))
        apps_.push_back({a.value("key", ""), a.value("secret", ""), a.value("redirect", "")});
    tokenLifetime_ = data_.value("expires_in", 157679999L);
    routes();
}

// The handlers capture this object, so the server is stopped before the members they use go away.
SinaServer::~SinaServer() { stop(); }

int SinaServer::start() { return server_.start(); }
void SinaServer::stop() { server_.stop(); }

std::string SinaServer::fill(std::string text) const {
    replaceAll(text, "{BASE}", baseURL());
    return text;
}

SinaApp SinaServer::firstApp() const {
    std::lock_guard lock(mutex_);
    SinaApp app = apps_.empty() ? SinaApp{} : apps_.front();
    app.redirect = fill(app.redirect);
    return app;
}

// Lookup takes the first app with a key, so registering a key a second time doesn't replace the
// earlier entry.
void SinaServer::registerApp(const SinaApp& app) {
    std::lock_guard lock(mutex_);
    apps_.push_back(app);
}

// The handlers read this and the switches below under the same mutex, so a change counts from the
// next request that takes the lock.
void SinaServer::setApproveAtOnce(bool on) {
    std::lock_guard l(mutex_);
    approveAtOnce_ = on;
}
void SinaServer::setParamsAfterCode(bool on) {
    std::lock_guard l(mutex_);
    paramsAfterCode_ = on;
}
void SinaServer::setVerifyCodeStep(bool on) {
    std::lock_guard l(mutex_);
    verifyCodeStep_ = on;
}
void SinaServer::setPrefilledForm(bool on) {
    std::lock_guard l(mutex_);
    prefilled_ = on;
}
void SinaServer::setRedirectLoop(bool on) {
    std::lock_guard l(mutex_);
    redirectLoop_ = on;
}
// Applies to tokens issued from now on; those already issued keep their expiry.
void SinaServer::setTokenLifetime(long seconds) {
    std::lock_guard l(mutex_);
    tokenLifetime_ = seconds;
}

// The tokens stay in the map with an expiry just past, so a post with one is answered as expired
// (21327) and not as unknown (21332).
void SinaServer::expireTokens() {
    std::lock_guard lock(mutex_);
    for (auto& [_, t] : tokens_) t.expiry = std::chrono::system_clock::now() - std::chrono::seconds(1);
}

// Takes effect only for the paths answered through finish(), and stays until set again;
// Fault::None brings the normal answer back.
void SinaServer::setFault(const std::string& path, Fault fault) {
    std::lock_guard lock(mutex_);
    faults_[path] = fault;
}

void SinaServer::setAnswer(const std::string& path, const Response& response) {
    std::lock_guard lock(mutex_);
    answers_[path] = response;
}

std::vector<RecordedRequest> SinaServer::requestsTo(const std::string& path) const {
    std::vector<RecordedRequest> out;
    for (auto& r : server_.requests())
        if (r.path == path) out.push_back(r);
    return out;
}

std::vector<SinaPost> SinaServer::posts() const {
    std::lock_guard lock(mutex_);
    return posts_;
}

std::vector<std::string> SinaServer::issuedCodes() const {
    std::lock_guard lock(mutex_);
    return codes_;
}

// Needs mutex_ held. The copy it returns has its redirect filled in, ready to compare with the
// full address a client sends.
std::optional<SinaApp> SinaServer::appFor(const std::string& key) const {
    for (const auto& a : apps_)
        if (a.key == key) return SinaApp{a.key, a.secret, fill(a.redirect)};
    return std::nullopt;
}

// Needs mutex_ held. The pointer leads into data_, so it holds only while data_ is unchanged, and
// data_ must have a "users" entry because a const lookup can't add one.
const json* SinaServer::userNamed(const std::string& name, const std::string& password) const {
    for (const auto& u : data_["users"])
        if (u.value("name", "") == name && u.value("password", "") == password) return &u;
    return nullptr;
}

void SinaServer::routes() {
    server_.get(kAuthorize, [this](const RecordedRequest& r) { return authorize(r); });
    server_.post(kAuthorize, [this](const RecordedRequest& r) { return submit(r); });
    server_.get("/oauth2/authorize/cancel", [this](const RecordedRequest& r) {
        std::lock_guard lock(mutex_);
        // The redirect comes from the registered app; the redirect_uri in the cancel link isn't
        // read.
        auto app = appFor(param(r, "client_id"));
        if (!app) return apiError(kAuthorize, 21323, "invalid_client");
        // The platform puts error_code last.
        return Response::redirect(302, app->redirect +
                                           "?error_uri=%2Foauth2%2Fauthorize&error=access_denied"
                                           "&error_description=user%20denied%20your%20request.&error_code=21330");
    });
    // Only hands the ticket on in its link; whether the ticket is valid is decided by the continue
    // route.
    server_.get("/oauth2/authorize/verify", [](const RecordedRequest& r) {
        return html("<p>已验证（" + fakes::escapeHTML(param(r, "verifycode")) +
                    "）</p><p><a href='/oauth2/authorize/continue?ticket=" + percentEscape(param(r, "ticket")) +
                    "&amp;client_id=" + percentEscape(param(r, "client_id")) + "'>继续</a></p>");
    });
    server_.get("/oauth2/authorize/continue", [this](const RecordedRequest& r) {
        std::lock_guard lock(mutex_);
        auto ticket = verifyTickets_.find(param(r, "ticket"));
        auto app = appFor(param(r, "client_id"));
        if (ticket == verifyTickets_.end() || !app) return html("<p>验证已失效</p>", 400);
        // Copied first, since erasing the ticket ends the iterator. The erase makes the ticket
        // good for one use.
        std::string uid = ticket->second;
        verifyTickets_.erase(ticket);
        return redirectWithCode(*app, uid);
    });
    server_.get(kRedirectPath, [](const RecordedRequest&) {
        return html("<html><body style='font-family:sans-serif'><p>正在返回应用……</p></body></html>");
    });
    // The handler runs in full before finish() is called, so a token or post is stored even when a
    // fault or a set answer then replaces the reply.
    server_.post(kToken, [this](const RecordedRequest& r) { return finish(kToken, r, accessToken(r)); });
    server_.post(kUpdate, [this](const RecordedRequest& r) { return finish(kUpdate, r, statusPost(r, false)); });
    server_.post(kUpload, [this](const RecordedRequest& r) { return finish(kUpload, r, statusPost(r, true)); });
}

Response SinaServer::loginPage(const RecordedRequest& r, const std::string& message) const {
    const std::string key = param(r, "client_id"), redirect = param(r, "redirect_uri");
    std::string hidden;
    // The form carries these on in hidden fields because submit() checks the client and the
    // redirect again, and a failed login builds the next page from them.
    for (const char* name : {"client_id", "redirect_uri", "response_type", "display"})
        hidden +=
            "<input type='hidden' name='" + std::string(name) + "' value='" + fakes::escapeHTML(param(r, name)) + "'>";
    std::string user, password, userHint, passwordHint;
    if (!data_["users"].empty()) {
        // The empty form names the demo account in grey, so that whoever tries the demo knows what to type.
        const std::string name = fakes::escapeHTML(data_["users"][0].value("name", ""));
        const std::string secret = fakes::escapeHTML(data_["users"][0].value("password", ""));
        userHint = "演示帐号 " + name;
        passwordHint = "演示密码 " + secret;
        // Puts the account into the fields themselves, so the form can be sent as it is; otherwise
        // it shows only as the placeholder.
        if (prefilled_) user = name, password = secret;
    }
    // The values are escaped for the address here, and the whole link is escaped for HTML where it
    // goes into the page.
    const std::string cancel =
        "/oauth2/authorize/cancel?client_id=" + percentEscape(key) + "&redirect_uri=" + percentEscape(redirect);
    return html(
        "<html><head><meta charset='utf-8'><title>微博登录</title></head>"
        "<body style='margin:0;font-family:sans-serif;background:#f2f2f2'>"
        "<div style='background:#fa7d3c;color:#fff;padding:10px 12px;font-size:18px'>微博 · 授权登录</div>"
        "<div style='padding:12px;font-size:14px;color:#333'>"
        "<p style='margin:0 0 10px 0'>授权后应用将可以发布微博。</p>" +
        (message.empty() ? std::string() : "<p style='color:#c00;margin:0 0 10px 0'>" + message + "</p>") +
        "<form method='post' action='/oauth2/authorize'>" + hidden +
        "<p style='margin:0 0 8px 0'>帐号<br><input name='userId' style='width:280px' placeholder='" + userHint +
        "' value='" + user +
        "'></p>"
        "<p style='margin:0 0 8px 0'>密码<br><input type='password' name='passwd' style='width:280px' placeholder='" +
        passwordHint + "' value='" + password +
        "'></p>"
        "<p style='margin:0 0 12px 0'><input type='submit' value='登录'></p>"
        "</form><p><a href='" +
        fakes::escapeHTML(cancel) + "'>取消</a></p></div></body></html>");
}

// Needs mutex_ held, since it changes counter_, grants_ and codes_. counter_ is shared with the
// verification tickets and the tokens.
Response SinaServer::redirectWithCode(const SinaApp& app, const std::string& uid) {
    std::ostringstream code;
    code << std::hex << std::random_device{}() << std::random_device{}() << ++counter_;
    // Keeps the app and the filled-in redirect with the code, so that accessToken() can demand the
    // same pair again.
    grants_[code.str()] = {app.key, app.redirect, uid, std::chrono::steady_clock::now() + kCodeLifetime, false};
    codes_.push_back(code.str());
    // A redirect ending in "/cb" gets "?code=..." added, and one ending in "/cb?a=1" gets
    // "&code=...".
    std::string location =
        app.redirect + (app.redirect.find('?') == std::string::npos ? "?" : "&") + "code=" + code.str();
    // With this on, the code is not the last thing in the address, so a client has to end it at
    // the '&'.
    if (paramsAfterCode_) location += "&state=app&lang=zh";
    return Response::redirect(302, location);
}

Response SinaServer::authorize(const RecordedRequest& r) {
    std::lock_guard lock(mutex_);
    // Sends the browser back to the very address it asked for, for as long as the switch is on.
    if (redirectLoop_) return Response::redirect(302, r.target);
    // The app is looked up first because the redirect is checked against it, and that match must
    // be exact. Failed checks are answered with JSON directly and not sent to the redirect.
    auto app = appFor(param(r, "client_id"));
    if (!app) return apiError(kAuthorize, 21323, "invalid_client");
    if (param(r, "response_type") != "code") return apiError(kAuthorize, 21322, "unsupported_response_type");
    if (param(r, "redirect_uri") != app->redirect) return apiError(kAuthorize, 21322, "redirect_uri_mismatch");
    if (param(r, "display") != "mobile") return apiError(kAuthorize, 21322, "unsupported_display");
    // Skips the form and logs in the first user of the data.
    if (approveAtOnce_) return redirectWithCode(*app, data_["users"][0].value("uid", ""));
    return loginPage(r, "");
}

Response SinaServer::submit(const RecordedRequest& r) {
    std::lock_guard lock(mutex_);
    auto app = appFor(param(r, "client_id"));
    // The post is a request of its own, so it is checked again and doesn't rely on the earlier
    // authorize() call.
    if (!app || param(r, "redirect_uri") != app->redirect) return apiError(kAuthorize, 21323, "invalid_client");
    const json* user = userNamed(param(r, "userId"), param(r, "passwd"));
    if (!user) return loginPage(r, "帐号或密码错误");
    const std::string uid = user->value("uid", "");
    if (verifyCodeStep_) {
        std::string ticket = std::to_string(++counter_);
        // The user is kept here under the ticket, so the pages in between carry only the ticket
        // number.
        verifyTickets_[ticket] = uid;
        // This address contains "code=" inside "verifycode=" but holds no authorization code; that
        // comes only after the continue link.
        return Response::redirect(
            302, "/oauth2/authorize/verify?verifycode=4096&ticket=" + ticket + "&client_id=" + percentEscape(app->key));
    }
    return redirectWithCode(*app, uid);
}

Response SinaServer::accessToken(const RecordedRequest& r) {
    std::lock_guard lock(mutex_);
    auto app = appFor(param(r, "client_id"));
    if (!app || app->secret != param(r, "client_secret")) return apiError(kToken, 21324, "invalid_client");
    std::string uid;
    const std::string grant = param(r, "grant_type");
    if (grant == "authorization_code") {
        auto g = grants_.find(param(r, "code"));
        // An unknown, used, foreign or expired code gets the same error, so the client can't tell
        // which it was.
        if (g == grants_.end() || g->second.used || g->second.appKey != app->key ||
            std::chrono::steady_clock::now() > g->second.expiry)
            return apiError(kToken, 21325, "invalid_grant");
        // Checked before the code is marked as used, so a wrong redirect doesn't use the code up.
        if (param(r, "redirect_uri") != g->second.redirect) return apiError(kToken, 21322, "redirect_uri_mismatch");
        // The grant stays in the map, marked, and a second exchange of the same code fails.
        g->second.used = true;
        uid = g->second.uid;
    } else if (grant == "password") {
        const json* user = userNamed(param(r, "username"), param(r, "password"));
        if (!user) return apiError(kToken, 21302, "username or password error");
        uid = user->value("uid", "");
    } else {
        return apiError(kToken, 21328, "unsupported_grant_type");
    }
    std::ostringstream token;
    token << "2.00" << std::hex << std::random_device{}() << std::random_device{}() << ++counter_;
    // Token expiry is on the system clock, unlike that of the codes, and statusPost() compares it
    // with the same clock.
    tokens_[token.str()] = {uid, std::chrono::system_clock::now() + std::chrono::seconds(tokenLifetime_)};
    // The lifetime goes out twice in different types: with 10 seconds set, remind_in is the string
    // "10" and expires_in the number 10.
    return Response::json(json{
        {"access_token", token.str()},
        {"remind_in", std::to_string(tokenLifetime_)},
        {"expires_in", tokenLifetime_},
        {"uid", uid}}.dump());
}

Response SinaServer::statusPost(const RecordedRequest& r, bool upload) {
    const std::string path = upload ? kUpload : kUpdate;
    SinaPost post;
    post.path = path;
    if (upload) {
        const std::string type = r.header("Content-Type");
        // The header must start with exactly this text, and all that follows is taken as the
        // boundary, so a quoted boundary would keep its quotes.
        const std::string marker = "multipart/form-data; boundary=";
        if (type.compare(0, marker.size(), marker) != 0) return apiError(path, 10008, "param error, see doc");
        auto parts = parseMultipart(r.body, type.substr(marker.size()));
        if (!parts) return apiError(path, 10008, "param error, see doc");
        bool havePic = false;
        // The fields of an upload are read from the parts of the body, not from the request's
        // parameters. If a name comes twice, the later part wins.
        for (const auto& p : *parts) {
            if (p.name == "status") post.status = p.content;
            if (p.name == "access_token") post.accessToken = p.content;
            if (p.name == "pic") {
                havePic = true;
                post.picFilename = p.filename;
                post.picContentType = p.contentType;
                // Pictures are checked before the token, so a bad picture sent with a bad token is
                // answered with 20005.
                if (!decodePNG(p.content, &post.picWidth, &post.picHeight))
                    return apiError(path, 20005, "unsupported image type, only suport JPG, GIF, PNG!");
            }
        }
        if (!havePic) return apiError(path, 10008, "param error, see doc");
    } else {
        post.status = param(r, "status");
        post.accessToken = param(r, "access_token");
    }
    // Taken only now, so parsing the body and decoding the picture don't hold up other requests.
    std::lock_guard lock(mutex_);
    auto token = tokens_.find(post.accessToken);
    if (token == tokens_.end()) return apiError(path, 21332, "invalid_access_token", 401);
    if (std::chrono::system_clock::now() > token->second.expiry) return apiError(path, 21327, "expired_token", 401);
    if (post.status.empty()) return apiError(path, 10008, "param error, see doc");
    // The limit counts characters, not bytes: 140 Chinese characters, 420 bytes in UTF-8, pass,
    // and 141 don't.
    if (codePoints(post.status) > 140)
        return apiError(path, 20012, "Text too long, please input text less than 140 characters!");
    post.uid = token->second.uid;
    posts_.push_back(post);
    // Worked out after the post is stored, so the first post gets 3700000000000001.
    const auto id = 3700000000000000ULL + posts_.size();
    // The user's id goes out as a number and as a string; a uid that isn't empty must therefore
    // start with digits, or std::stoll throws. An empty one gives 0.
    json status = {{"created_at", "Sat Dec 12 20:00:00 +0800 2026"},
                   {"id", id},
                   {"idstr", std::to_string(id)},
                   {"text", post.status},
                   {"source", "<a href=\"http://app.example\">商贸通</a>"},
                   {"user", {{"id", std::stoll(post.uid.empty() ? "0" : post.uid)}, {"idstr", post.uid}}}};
    if (upload) status["original_pic"] = baseURL() + "/pic/" + std::to_string(id) + ".png";
    return Response::json(status.dump());
}

Response SinaServer::finish(const std::string& path, const RecordedRequest&, Response normal) {
    Fault fault = Fault::None;
    {
        std::lock_guard lock(mutex_);
        // A set answer comes before any fault on the same path.
        if (auto a = answers_.find(path); a != answers_.end()) return a->second;
        if (auto f = faults_.find(path); f != faults_.end()) fault = f->second;
    }
    if (fault == Fault::None) return normal;
    // Parses without exceptions: a body that isn't JSON gives a discarded value, for which
    // is_object() is false. Error answers are objects too, so the faults below also change those.
    json body = json::parse(normal.body, nullptr, false);
    switch (fault) {
        case Fault::None:
            break;
        case Fault::ErrorCode200:
            // Adds the field to a successful answer and overwrites the code of a failed one.
            if (body.is_object()) body["error_code"] = 200;
            return Response::json(body.dump());
        case Fault::TokenWithoutUid:
            if (body.is_object()) body.erase("uid");
            return Response::json(body.dump());
        case Fault::TokenWithoutToken:
            if (body.is_object()) body.erase("access_token");
            return Response::json(body.dump());
        case Fault::WrongTypes:
            // An access_token marks a token answer; other objects are handled as a status answer
            // and get wrong types in its fields.
            if (body.is_object() && body.contains("access_token")) {
                body["access_token"] = 12345;
                body["uid"] = json::array({1, 2});
                body["expires_in"] = "soon";
            } else if (body.is_object()) {
                body["id"] = "not a number";
                body["user"] = "nobody";
            }
            return Response::json(body.dump());
        case Fault::NotJSON:
            return Response::text("ok, posted");
        case Fault::HTML502:
            return html("<html><head><title>502 Bad Gateway</title></head><body><h1>502 Bad Gateway</h1></body></html>",
                        502);
        case Fault::Huge: {
            Response r = Response::json("");
            // 10 shifted left by 20 bits is 10,485,760 bytes; only the size is set here, and the
            // body string stays empty.
            r.generatedBodySize = std::size_t(10) << 20;
            return r;
        }
        case Fault::Slow:
            // The answer itself stays whole and comes two seconds late, so a client with a longer
            // timeout still succeeds.
            normal.delayBeforeHeaders = std::chrono::milliseconds(2000);
            return normal;
        case Fault::Drop:
            normal.dropAfterBytes = 0;
            return normal;
    }
    return normal;
}

}  // namespace fakes
