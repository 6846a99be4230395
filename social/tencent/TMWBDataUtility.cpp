/*
 * Gathers this app's identity from its bundle and interprets what the microblog app sends back. A
 * reply address goes through parametersFromQuery, which yields unescaped values by lower-case key;
 * decrypted reply text goes to handleReplyFields, which splits it by line, checks it and calls the
 * delegate with either an error or a filled token. Fields are found by position, so their order is
 * part of the format. No state is kept here; the caller supplies the secret.
 */
#include "social/tencent/TMWBDataUtility.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <ctime>

#include "platform/ns/Array.h"
#include "platform/ns/Bundle.h"
#include "platform/ns/Coercion.h"
#include "platform/ns/PercentEscapes.h"
#include "platform/ns/Random.h"
#include "platform/ns/String.h"
#include "platform/ui/graphics/Image.h"
#include "platform/ui/system/Screen.h"
#include "platform/ui/system/SystemFacts.h"
#include "social/tencent/ZHMAC_SHA1SignatureProvider.h"

namespace {
std::string infoString(const char* key) {
    return ns::stringValue(ns::Bundle::mainBundle()->objectForInfoDictionaryKey(key)).value_or("");
}

// Empty pieces are kept, so later fields hold their positions: "a,,b" split at "," gives "a", ""
// and "b". Empty text gives one empty piece.
std::vector<std::string> split(const std::string& text, char separator) {
    std::vector<std::string> out;
    std::size_t start = 0;
    while (true) {
        std::size_t end = text.find(separator, start);
        out.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return out;
}

/// An unsigned decimal as the reply carries it: digits only, else 0.
uint32_t unsignedValue(const std::string& text) {
    // Ten digits are enough for the largest 32-bit value, 4294967295, and keep the conversion from
    // overflowing. 9999999999 passes this test and is turned into 0 by the range check below.
    if (text.empty() || text.size() > 10 || !std::all_of(text.begin(), text.end(), ::isdigit)) return 0;
    unsigned long long v = std::strtoull(text.c_str(), nullptr, 10);
    return v > 0xFFFFFFFFull ? 0 : static_cast<uint32_t>(v);
}
}  // namespace

std::string TMWBDataUtility::appName() { return infoString("CFBundleDisplayName"); }
std::string TMWBDataUtility::bundleIdentifier() { return infoString("CFBundleIdentifier"); }

std::string TMWBDataUtility::iconName() {
    auto bundle = ns::Bundle::mainBundle();
    auto files = std::dynamic_pointer_cast<ns::Array>(bundle->objectForInfoDictionaryKey("CFBundleIconFiles"));
    if (!files || files->count() == 0) {
        auto single = ns::stringValue(bundle->objectForInfoDictionaryKey("CFBundleIconFile"));
        return single && !single->empty() ? *single : "Icon.png";
    }
    bool highResolution =
        ui::systemFacts().coreFoundationVersionNumber >= 550.32 && ui::Screen::mainScreen()->scale() == 2.0;
    double wanted = highResolution ? 114 : 57;
    // Remembers the latest entry that is a string, as the answer when no image has the wanted
    // height. It stays empty if the list holds no strings.
    std::string last;
    for (std::size_t i = 0; i < files->count(); ++i) {
        auto name = ns::stringValue(files->objectAtIndex(i));
        if (!name) continue;
        last = *name;
        auto image = ui::Image::imageNamed(*name);
        if (image && image->size().height == wanted) return *name;
    }
    return last;
}

int TMWBDataUtility::errCodeFromWeiboErr(int err) {
    switch (err) {
        case 2:
        case 3:
        case 4:
        case 5:
            return -4;
        case 201:
        case 205:
            return -3;
        case 202:
        case 203:
            return -5;
        case 204:
            return -2;
        default:
            return -1;
    }
}

ns::Ref<ns::Dictionary> TMWBDataUtility::parametersFromQuery(const std::string& query) {
    if (query.empty()) return nullptr;
    auto dict = ns::MutableDictionary::dictionary();
    for (const auto& piece : split(query, '&')) {
        std::size_t eq = piece.find('=');
        // Only the first "=" divides a piece, so "Data=ab=" gives the key "data" and the value
        // "ab=".
        if (eq == std::string::npos || eq == 0) continue;
        std::string key = piece.substr(0, eq);
        for (auto& c : key) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        // Unescaping comes after the splitting, so an escaped "&" or "=" inside a value stays part
        // of it. A value that cannot be decoded is skipped like an empty one.
        auto value = ns::stringByReplacingPercentEscapesUsingEncoding(piece.substr(eq + 1), ns::UTF8StringEncoding);
        if (!value || value->empty()) continue;
        dict->setObject(ns::String::make(*value), key);
    }
    return dict;
}

bool TMWBDataUtility::handleReplyFields(const std::string& text, const std::string& secret,
                                        const std::shared_ptr<WBApiDelegate>& delegate) {
    auto f = split(text, '\n');
    // Every reply needs the marker, an error number and a third field. A false result means the
    // delegate was not called.
    if (f.size() < 3 || f[0] != "wblogin") return false;
    int err = ns::intValue(f[1]);
    // For an error reply the third field is the message, and three fields are enough. True here
    // means the reply was handled, not that the login succeeded.
    if (err != 0) {
        if (delegate) delegate->onLoginFailed(errCodeFromWeiboErr(err), f[2]);
        return true;
    }
    if (f.size() < 10) return false;
    // In a success reply the third and fourth fields are joined without a separator and signed:
    // "12" and "34" are signed as "1234", and the result must equal the fifth field. An empty
    // secret is refused before any signature is computed.
    if (secret.empty() || ZHMAC_SHA1SignatureProvider::signClearText(f[2] + f[3], secret) != f[4]) return false;
    auto token = std::make_shared<WBToken>();
    token->openid = f[5];
    token->accessToken = f[6];
    // An expiry that is not a plain 32-bit decimal becomes 0 and does not reject the reply.
    token->expires = unsignedValue(f[7]);
    token->refreshToken = f[8];
    // These three fields are optional as a group: a reply of 10 to 12 fields leaves all of them at
    // the token's defaults.
    if (f.size() >= 13) {
        token->omasToken = f[10];
        token->omasKey = f[11];
        if (!f[12].empty()) token->reserver = f[12];
    }
    // The tenth field is not stored in the token but passed beside it.
    if (delegate) delegate->onLoginSuccessed(f[9], token);
    return true;
}

// Unsigned 32 bits hold the seconds until the year 2106.
uint32_t TMWBDataUtility::timestamp() { return static_cast<uint32_t>(std::time(nullptr)); }

uint32_t TMWBDataUtility::randomNumber() { return ns::arc4random(); }
