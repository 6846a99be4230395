// Class-wide services: default time-out and User-Agent, session cookies, MIME types, Base64, expiry
// dates, RFC 1123 dates, Content-Type parsing and copying a request. Callable from any thread; the
// shared values are locked.
#include <algorithm>
#include <cctype>
#include <map>

#include "net/ZRHTTPRequest.h"
#include "net/ZRHTTPRequestShared.h"
#include "platform/ns/Base64.h"
#include "platform/ns/Bundle.h"
#include "platform/ns/DateFormatter.h"
#include "platform/ns/FileManager.h"
#include "platform/ns/HTTPCookieStorage.h"
#include "platform/ns/Locale.h"
#include "platform/ns/String.h"
#include "platform/ns/StringEncoding.h"
#include "platform/ui/system/Device.h"

using zrshared::state;

double ZRHTTPRequest::defaultTimeOutSeconds() { return state().defaultTimeOut; }
void ZRHTTPRequest::setDefaultTimeOutSeconds(double seconds) { state().defaultTimeOut = seconds; }

std::optional<std::string> ZRHTTPRequest::defaultUserAgentString() {
    auto& s = state();
    {
        std::lock_guard<std::mutex> g(s.classLock);
        if (s.defaultUserAgent) return s.defaultUserAgent;
    }
    auto bundle = ns::Bundle::mainBundle();
    auto info = bundle ? bundle->localizedInfoDictionary() : nullptr;
    auto plain = bundle ? bundle->infoDictionary() : nullptr;
    auto value = [&](const char* key) -> std::optional<std::string> {
        if (auto v = zrshared::stringForKey(info, key)) return v;
        return zrshared::stringForKey(plain, key);
    };
    auto name = value("CFBundleDisplayName");
    if (!name) name = value("CFBundleName");
    if (!name) return std::nullopt;  // nothing is cached: a name may come later
    // The name's UTF-8 bytes read back as Latin-1: every non-ASCII character becomes several.
    std::string latin;
    for (unsigned char c : *name) {
        if (c < 0x80) {
            latin += static_cast<char>(c);
        } else {
            latin += static_cast<char>(0xC0 | (c >> 6));
            latin += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    auto shortVersion = value("CFBundleShortVersionString");
    auto bundleVersion = value("CFBundleVersion");
    std::string version;
    if (shortVersion && bundleVersion && *shortVersion != *bundleVersion) {
        version = *shortVersion + " rv:" + *bundleVersion;
    } else if (shortVersion) {
        version = *shortVersion;
    } else if (bundleVersion) {
        version = *bundleVersion;
    }
    auto device = ui::Device::currentDevice();
    std::string agent = latin + " " + version + " (" + device->model() + "; " + device->systemName() + " " +
                        device->systemVersion() + "; " + ns::Locale::currentLocale()->description() + ")";
    setDefaultUserAgentString(agent);
    return agent;
}

void ZRHTTPRequest::setDefaultUserAgentString(std::optional<std::string> agent) {
    std::lock_guard<std::mutex> g(state().classLock);
    state().defaultUserAgent = std::move(agent);
}

std::vector<ns::Ref<ns::HTTPCookie>> ZRHTTPRequest::sessionCookies() {
    auto& s = state();
    std::lock_guard<std::recursive_mutex> g(s.sessionCookiesLock);
    if (!s.sessionCookies) s.sessionCookies.emplace();
    return *s.sessionCookies;
}

void ZRHTTPRequest::setSessionCookies(std::optional<std::vector<ns::Ref<ns::HTTPCookie>>> cookies) {
    auto& s = state();
    std::lock_guard<std::recursive_mutex> g(s.sessionCookiesLock);
    if (s.sessionCookies) {
        auto jar = ns::HTTPCookieStorage::sharedHTTPCookieStorage();
        for (const auto& c : *s.sessionCookies) jar->deleteCookie(c);
    }
    s.sessionCookies = std::move(cookies);
}

void ZRHTTPRequest::addSessionCookie(const ns::Ref<ns::HTTPCookie>& cookie) {
    if (!cookie) return;
    auto& s = state();
    std::lock_guard<std::recursive_mutex> g(s.sessionCookiesLock);
    if (!s.sessionCookies) s.sessionCookies.emplace();
    auto& list = *s.sessionCookies;
    auto it = std::find_if(list.begin(), list.end(), [&](const auto& c) {
        return c->domain() == cookie->domain() && c->path() == cookie->path() && c->name() == cookie->name();
    });
    if (it != list.end()) list.erase(it);
    list.push_back(cookie);
}

void ZRHTTPRequest::clearSession() {
    // The server credentials of the session go; the proxy ones stay for the process.
    clearServerSessionCredentials();
    setSessionCookies(std::nullopt);
    if (auto cache = defaultCache()) cache->clearCachedResponsesForStoragePolicy(0);
}

std::optional<std::string> ZRHTTPRequest::mimeTypeForFileAtPath(const std::string& path) {
    if (!ns::FileManager::defaultManager()->fileExistsAtPath(path)) return std::nullopt;
    static const std::map<std::string, std::string> types = {
        {"html", "text/html"},
        {"htm", "text/html"},
        {"txt", "text/plain"},
        {"css", "text/css"},
        {"js", "application/javascript"},
        {"json", "application/json"},
        {"xml", "application/xml"},
        {"plist", "application/x-plist"},
        {"png", "image/png"},
        {"jpg", "image/jpeg"},
        {"jpeg", "image/jpeg"},
        {"gif", "image/gif"},
        {"bmp", "image/bmp"},
        {"tif", "image/tiff"},
        {"tiff", "image/tiff"},
        {"ico", "image/vnd.microsoft.icon"},
        {"svg", "image/svg+xml"},
        {"pdf", "application/pdf"},
        {"zip", "application/zip"},
        {"gz", "application/x-gzip"},
        {"tar", "application/x-tar"},
        {"mp3", "audio/mpeg"},
        {"m4a", "audio/mp4"},
        {"wav", "audio/x-wav"},
        {"caf", "audio/x-caf"},
        {"aif", "audio/aiff"},
        {"aiff", "audio/aiff"},
        {"mp4", "video/mp4"},
        {"mov", "video/quicktime"},
        {"m4v", "video/x-m4v"},
        {"3gp", "video/3gpp"},
        {"csv", "text/csv"},
        {"rtf", "text/rtf"},
        {"doc", "application/msword"},
        {"xls", "application/vnd.ms-excel"},
    };
    auto slash = path.rfind('/');
    auto dot = path.rfind('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return "application/octet-stream";
    auto it = types.find(zrshared::lower(path.substr(dot + 1)));
    return it == types.end() ? "application/octet-stream" : it->second;
}

std::string ZRHTTPRequest::base64forData(const ns::Ref<ns::Data>& data) {
    return data ? ns::base64Encode(data->bytes(), data->length()) : std::string();
}

ns::Ref<ns::Date> ZRHTTPRequest::expiryDateForRequest(const ZRHTTPRequest& request, double maxAge) {
    if (maxAge == 0) {
        std::string cc = zrshared::lower(request.responseHeader("Cache-Control").value_or(""));
        auto p = cc.find("max-age");
        if (p != std::string::npos) {
            p += 7;
            if (p < cc.size() && cc[p] == '=') ++p;
            maxAge = std::atof(cc.c_str() + p);
        }
    }
    if (maxAge == 0) {
        auto expires = request.responseHeader("Expires");
        return expires ? dateFromRFC1123String(*expires) : nullptr;
    }
    return ns::Date::dateWithTimeIntervalSinceNow(maxAge);
}

ns::Ref<ns::Date> ZRHTTPRequest::dateFromRFC1123String(const std::string& text) {
    auto formatter = ns::DateFormatter::make();
    formatter->setLocale(ns::Locale::localeWithLocaleIdentifier("en_US_POSIX"));
    bool comma = text.find(',') != std::string::npos;
    bool seconds = std::count(text.begin(), text.end(), ':') == 2;
    formatter->setDateFormat(std::string(comma ? "EEE, " : "") + "dd MMM yyyy HH:mm" + (seconds ? ":ss" : "") + " z");
    return formatter->dateFromString(text);
}

void ZRHTTPRequest::parseMimeType(std::optional<std::string>* mimeType, ns::StringEncoding* encoding,
                                  const std::optional<std::string>& contentType) {
    zrshared::parseContentType(mimeType, encoding, contentType);
}

ns::Ref<ZRHTTPRequest> ZRHTTPRequest::copy() {
    auto r = requestWithURL(url());
    copyFieldsTo(*r);
    return r;
}

// What a request made from this one (a copy, the HEAD request) carries.
void ZRHTTPRequest::copySettingsTo(ZRHTTPRequest& r) const {
    r.settings_ = settings_;
    if (requestHeaders_)
        r.requestHeaders_ = std::dynamic_pointer_cast<ns::MutableDictionary>(requestHeaders_->mutableCopy());
    r.requestCookies_ = requestCookies_;
    serverAuthentication_.copyAccountTo(r.serverAuthentication_);
    proxyAuthentication_.copyAccountTo(r.proxyAuthentication_);
    r.proxyChooser_.PACurl = proxyChooser_.PACurl;
}

// A copy to send again also takes the owner, the body, the destination and what the owner set.
void ZRHTTPRequest::copyFieldsTo(ZRHTTPRequest& r) const {
    copySettingsTo(r);
    r.delegate_ = delegate_;
    r.requestMethod_ = requestMethod_;
    body_.copyBodyTo(r.body_);
    r.downloadDestinationPath_ = downloadDestinationPath_;
    r.temporaryFileDownloadPath_ = temporaryFileDownloadPath_;
    r.allowResumeForFileDownloads_ = allowResumeForFileDownloads_;
    r.didStartSelector_ = didStartSelector_;
    r.didFinishSelector_ = didFinishSelector_;
    r.didFailSelector_ = didFailSelector_;
    r.defaultResponseEncoding_ = defaultResponseEncoding_;
    if (userInfo_) r.userInfo_ = std::dynamic_pointer_cast<ns::Dictionary>(userInfo_->copy());
    r.tag_ = tag_;
    r.shouldRedirect_ = shouldRedirect_;
    r.uploadProgressDelegate_ = uploadProgressDelegate_;
    r.downloadProgressDelegate_ = downloadProgressDelegate_;
    r.shouldResetUploadProgress_ = shouldResetUploadProgress_;
    r.shouldResetDownloadProgress_ = shouldResetDownloadProgress_;
    r.showAccurateProgress_ = showAccurateProgress_;
    r.serverAuthentication_.scheme = serverAuthentication_.scheme;
}
