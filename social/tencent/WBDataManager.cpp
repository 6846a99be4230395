/*
 * Exchanges a login request and its reply with the microblog app through two strings on a shared
 * pasteboard. The first string starts with the app's version and decides whether this route is
 * usable; the second carries the encrypted request out and the encrypted reply back. loginApp
 * remembers the secret, writes the request and opens the app; handleOpenURL later decrypts the
 * reply and passes it on with that secret, so a login has to come before its reply is handled.
 */
#include "social/tencent/WBDataManager.h"

#include <mutex>

#include "platform/ns/Array.h"
#include "platform/ns/Coercion.h"
#include "platform/ns/Format.h"
#include "platform/ns/ResetHooks.h"
#include "platform/ns/String.h"
#include "platform/ui/Pasteboard.h"
#include "platform/ui/graphics/Image.h"
#include "platform/ui/system/Application.h"
#include "social/tencent/TMEncryption.h"
#include "social/tencent/TMWBDataUtility.h"
#include "social/tencent/TMWBKeys.h"
#include "social/tencent/ZHMAC_SHA1SignatureProvider.h"

namespace {
std::mutex gMutex;
std::string gAppKey, gSecret;  // of the last request

// Yields at least one number, because the piece after the last dot is added before the loop ends:
// "3.9.5" gives 3, 9, 5.
std::vector<long> components(const std::string& version) {
    std::vector<long> out;
    std::size_t start = 0;
    while (true) {
        std::size_t dot = version.find('.', start);
        out.push_back(
            ns::integerValue(version.substr(start, dot == std::string::npos ? std::string::npos : dot - start)));
        if (dot == std::string::npos) break;
        start = dot + 1;
    }
    return out;
}
}  // namespace

std::string WBDataManager::pasteboardName() {
    return ns::format("%@%d%c%d%d%@", "tcwb_sdk.", 0, 120, 86474, 330, ".string_image");
}

// Compares part by part as numbers, so "3.10" is later than "3.9.5". Where one version is longer,
// its extra parts count against zero: "3.9.0" equals "3.9", while "3.9.5" is later.
int WBDataManager::compareVersion(const std::string& a, const std::string& b) {
    auto x = components(a), y = components(b);
    std::size_t common = std::min(x.size(), y.size());
    for (std::size_t i = 0; i < common; ++i) {
        if (x[i] != y[i]) return x[i] > y[i] ? 1 : -1;
    }
    for (std::size_t i = common; i < x.size(); ++i) {
        if (x[i] > 0) return 1;
    }
    for (std::size_t i = common; i < y.size(); ++i) {
        if (y[i] > 0) return -1;
    }
    return 0;
}

bool WBDataManager::isWeiboAppSupport() {
    auto board = ui::Pasteboard::pasteboardWithName(pasteboardName(), false);
    if (!board || board->strings().empty()) return false;
    std::string text = board->strings().front();
    std::string version = text.substr(0, text.find('\n'));
    if (compareVersion(version, "3.9.5") < 0) return false;
    return ui::Application::sharedApplication()->canOpenURL(kURL);
}

bool WBDataManager::loginApp(const std::string& appKey, const std::string& secret, const std::string& reserver) {
    if (!isWeiboAppSupport()) return false;
    {
        // Kept before the app opens, because the reply comes back in a separate call that needs
        // the secret.
        std::lock_guard lock(gMutex);
        gAppKey = appKey;
        gSecret = secret;
    }
    uint32_t t = TMWBDataUtility::timestamp();
    uint32_t r = TMWBDataUtility::randomNumber();
    // Signs the key, time, random number and 1 run together; the payload repeats the same values,
    // which lets the receiver recompute the signature.
    std::string signature = ZHMAC_SHA1SignatureProvider::signClearText(ns::format("%@%u%u%d", appKey, t, r, 1), secret);
    auto icon = ui::Image::imageNamed(TMWBDataUtility::iconName());
    auto png = ui::imagePNGRepresentation(icon);
    std::string payload = ns::format("%@\n%@\n%d\n%u\n%d\n%@\n%@\n%@\n%@\n%@", "sdklogin", appKey, t, r, 1, signature,
                                     TMWBDataUtility::bundleIdentifier(), TMEncryption::NSData_MD5(png),
                                     TMWBDataUtility::appName(), reserver);
    auto encrypted = TMEncryption::stringEncryption(payload, TMWBRequestKey());
    if (!encrypted) return false;

    auto board = ui::Pasteboard::pasteboardWithName(pasteboardName(), false);
    if (!board) return false;
    auto strings = board->strings();
    // setItems replaces the whole board, so the version string is put back as the first item;
    // isWeiboAppSupport would otherwise fail on the next call.
    auto first = ns::MutableDictionary::dictionary();
    if (!strings.empty()) first->setObject(ns::String::make(strings.front()), ui::kPasteboardTypeUTF8PlainText);
    if (png) first->setObject(png, ui::kPasteboardTypePNG);
    auto second = ns::MutableDictionary::dictionary();
    second->setObject(ns::String::make(*encrypted), ui::kPasteboardTypeUTF8PlainText);
    auto items = ns::MutableArray::array();
    items->addObject(first);
    items->addObject(second);
    board->setItems(items);
    return ui::Application::sharedApplication()->openURL(kURL);
}

bool WBDataManager::handleOpenURL(const std::string&, const std::shared_ptr<WBApiDelegate>& delegate) {
    if (!isWeiboAppSupport()) return false;
    auto board = ui::Pasteboard::pasteboardWithName(pasteboardName(), false);
    if (!board) return false;
    auto strings = board->strings();
    if (strings.size() < 2) return false;
    auto reply = TMEncryption::stringDecryption(strings[1], TMWBReplyKey());
    if (!reply) return false;
    std::string secret;
    {
        // Copies the secret out so that the lock is free while the reply is handled and a delegate
        // may start another login.
        std::lock_guard lock(gMutex);
        secret = gSecret;
    }
    return TMWBDataUtility::handleReplyFields(*reply, secret, delegate);
}

void WBDataManager::resetForTesting() {
    std::lock_guard lock(gMutex);
    gAppKey.clear();
    gSecret.clear();
}

TD_RESET_HOOK("WBDataManager", &WBDataManager::resetForTesting);
