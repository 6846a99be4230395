// The request engine's small helpers: shared errors, text, dictionaries, time and files.
#include "net/ZRRequestHelpers.h"

#include <algorithm>
#include <cctype>
#include <map>

#include "net/ZRHTTPRequestError.h"
#include "platform/ns/AppHome.h"
#include "platform/ns/Date.h"
#include "platform/ns/FileManager.h"
#include "platform/ns/Number.h"
#include "platform/ns/ProcessInfo.h"
#include "platform/ns/String.h"
#include "platform/ns/StringEncoding.h"

namespace zrshared {

// Gives the engine answers that need only the values passed in. The error table is all that is
// kept between calls, and it fills itself on first use, so the calls need no order. File work
// reports failure by its return value plus an optional error, and removeFile passes the platform's
// error through fileError first. parseContentType builds on lower and writes only through the
// pointers it is given.
ns::Ref<ns::Error> sharedError(long code) {
    // Built once on the first call, even when threads race for it, and never freed, so the errors
    // stay usable while the program shuts down.
    static const std::map<long, ns::Ref<ns::Error>>* errors = [] {
        auto* m = new std::map<long, ns::Ref<ns::Error>>;
        auto make = [](long c, const char* text) {
            return ns::Error::withDescription(kZRHTTPRequestErrorDomain, c, text);
        };
        (*m)[ZRRequestTimedOutErrorType] = make(ZRRequestTimedOutErrorType, "The request timed out");
        (*m)[ZRAuthenticationErrorType] = make(ZRAuthenticationErrorType, "Authentication needed");
        (*m)[ZRRequestCancelledErrorType] = make(ZRRequestCancelledErrorType, "The request was cancelled");
        (*m)[ZRUnableToCreateRequestErrorType] =
            make(ZRUnableToCreateRequestErrorType, "Unable to create request (bad url?)");
        (*m)[ZRTooMuchRedirectionErrorType] =
            make(ZRTooMuchRedirectionErrorType, "The request failed because it redirected too many times");
        return m;
    }();
    // A code without an entry above throws std::out_of_range: a new shared code needs its entry
    // first.
    return errors->at(code);
}

std::string lower(std::string s) {
    // Taking unsigned char keeps bytes above 127 from reaching std::tolower as negative values,
    // which is undefined.
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
    return s;
}

std::optional<std::string> stringForKey(const ns::Ref<ns::Dictionary>& d, const std::string& key) {
    return d ? d->optionalStringForKey(key) : std::nullopt;
}

double wallNow() { return ns::Date::now(); }

std::string temporaryPath() {
    std::string dir = ns::temporaryDirectory();
    // "/tmp" and "/tmp/" both give "/tmp/" plus the unique name; no file is created.
    if (!dir.empty() && dir.back() != '/') dir += '/';
    return dir + ns::ProcessInfo::processInfo()->globallyUniqueString();
}

std::optional<uint64_t> fileSize(const std::string& path, ns::Ref<ns::Error>* error) {
    auto attrs = ns::FileManager::defaultManager()->attributesOfItemAtPath(path, error);
    if (!attrs) return std::nullopt;
    auto* n = ns::as<ns::Number>(attrs->objectForStringKey(ns::kFileSize));
    // Attributes without a size count as 0 bytes; nil means the attributes could not be read.
    return n ? static_cast<uint64_t>(n->longLongValue()) : 0;
}

ns::Ref<ns::Error> fileError(const std::string& text, const ns::Ref<ns::Error>& underlying) {
    auto info = ns::MutableDictionary::dictionary();
    info->setObject(ns::str(text), ns::str(ns::kLocalizedDescriptionKey));
    if (underlying) info->setObject(underlying, ns::str(ns::kUnderlyingErrorKey));
    return ns::Error::make(kZRHTTPRequestErrorDomain, ZRFileManagementError, info);
}

bool removeFile(const std::string& path, ns::Ref<ns::Error>* error) {
    auto fm = ns::FileManager::defaultManager();
    // A file already gone counts as deleted, and `error` stays untouched.
    if (!fm->fileExistsAtPath(path)) return true;
    ns::Ref<ns::Error> e;
    if (fm->removeItemAtPath(path, &e)) return true;
    if (error) *error = fileError("Failed to delete file at path '" + path + "'", e);
    return false;
}

void parseContentType(std::optional<std::string>* mimeType, ns::StringEncoding* encoding,
                      const std::optional<std::string>& contentType) {
    if (!contentType) return;
    auto trim = [](std::string s) {
        auto b = s.find_first_not_of(" \t\r\n");
        auto e = s.find_last_not_of(" \t\r\n");
        return b == std::string::npos ? std::string() : s.substr(b, e - b + 1);
    };
    const std::string& ct = *contentType;
    auto semi = ct.find(';');
    if (semi == std::string::npos || semi == 0) {
        if (mimeType) *mimeType = trim(ct);
        return;
    }
    if (mimeType) *mimeType = trim(ct.substr(0, semi));
    // Lowering keeps the length, so a position found in the copy also fits `ct`.
    auto at = lower(ct).find("charset=", semi);  // parameter names ignore case
    if (at == std::string::npos) return;
    // Skips "charset=": in `text/html; charset="UTF-8"` the match is at 11, the name starts at 19,
    // and the quotes come off below.
    at += 8;
    std::string name =
        trim(ct.substr(at, ct.find(';', at) == std::string::npos ? std::string::npos : ct.find(';', at) - at));
    if (name.size() >= 2 && name.front() == '"' && name.back() == '"') name = name.substr(1, name.size() - 2);
    if (name.empty()) return;
    // A name the platform does not know leaves the encoding as it was.
    if (auto known = ns::encodingForIANACharsetName(name); known && encoding) *encoding = *known;
}

}  // namespace zrshared
