/*
 * Prepares both halves of an app-to-app login request and reads the reply. One half is an archive
 * of this app's name, icon and identifier for the general pasteboard; the other is the encrypted
 * type and data strings for the address. The app id and secret must be set before getDataString,
 * which reads both for the signature. The request's fields share one mutex, which is not
 * recursive, so no method may call a getter or the archiver while holding it. registerCoding ties
 * the class names to their decoders and has to run before such archives are read.
 */
#include "social/tencent/TMSSOAuthRequest.h"

#include "platform/ns/Format.h"
#include "platform/ui/Pasteboard.h"
#include "social/tencent/TMEncryption.h"
#include "social/tencent/TMWBDataUtility.h"
#include "social/tencent/TMWBKeys.h"
#include "social/tencent/WBDataManagerV2.h"
#include "social/tencent/ZHMAC_SHA1SignatureProvider.h"

void TMSSOAuthRequest::encodeWithCoder(ns::KeyedArchiver& coder) const {
    // The app id and secret are left out of the archive on purpose of the field list here, so a
    // decoded request has both empty.
    std::lock_guard lock(mutex_);
    coder.encodeString(appName_, "appName");
    coder.encodeString(iconMD5_, "iconMD5");
    coder.encodeString(bundleIdentifier_, "bundleID");
    // The picture travels as PNG data, under both keys the peer may read; decoding rebuilds the icon.
    if (auto png = ui::imagePNGRepresentation(appIcon_)) {
        coder.encodeData(png, "appIcon");
        coder.encodeData(png, "appIconData");
    }
}

ns::Id TMSSOAuthRequest::initWithCoder(ns::KeyedUnarchiver& coder) {
    auto r = std::make_shared<TMSSOAuthRequest>();
    r->appName_ = coder.decodeStringForKey("appName").value_or("");
    r->iconMD5_ = coder.decodeStringForKey("iconMD5").value_or("");
    r->bundleIdentifier_ = coder.decodeStringForKey("bundleID").value_or("");
    // Either key is enough to rebuild the icon; "appIconData" is tried first. With neither, the
    // icon stays null.
    auto png = coder.decodeDataForKey("appIconData");
    if (!png) png = coder.decodeDataForKey("appIcon");
    if (png) r->appIcon_ = ui::Image::imageWithData(png);
    return r;
}

void TMSSOAuthRequest::registerCoding() {
    // The flag makes repeated calls harmless: the registration runs once per process.
    static std::once_flag once;
    std::call_once(once,
                   [] { ns::KeyedUnarchiver::registerClass("TMSSOAuthRequest", &TMSSOAuthRequest::initWithCoder); });
}

std::optional<std::string> TMSSOAuthRequest::getTypeString() {
    return TMEncryption::stringEncryption(ns::format("%@\n%@", "TMSSOAuthRequest", getPasteName()), TMWBRequestKey());
}

std::optional<std::string> TMSSOAuthRequest::getDataString() const {
    std::string id = appid();
    uint32_t t = TMWBDataUtility::timestamp();
    uint32_t r = TMWBDataUtility::randomNumber();
    // The signature covers the values joined without separators, while the sent text puts each on
    // its own line. With id "100", time 5 and random number 7 it signs "100571" and sends "100",
    // "5", "7", "1" and the signature. Time and random number are taken once above because both
    // texts must carry the same values.
    std::string signature = ZHMAC_SHA1SignatureProvider::signClearText(ns::format("%@%u%u%d", id, t, r, 1), secret());
    return TMEncryption::stringEncryption(ns::format("%@\n%d\n%u\n%d\n%@", id, t, r, 1, signature), TMWBRequestKey());
}

ns::Ref<ns::Data> TMSSOAuthRequest::getPasteData() {
    auto icon = ui::Image::imageNamed(TMWBDataUtility::iconName());
    {
        // The lock must end with this block: archiving calls encodeWithCoder, which takes the same
        // mutex and would otherwise deadlock.
        std::lock_guard lock(mutex_);
        appName_ = TMWBDataUtility::appName();
        appIcon_ = icon;
        iconMD5_ = TMEncryption::NSData_MD5(ui::imagePNGRepresentation(icon));
        bundleIdentifier_ = TMWBDataUtility::bundleIdentifier();
    }
    return ns::KeyedArchiver::archivedDataWithRootObject(shared_from_this());
}

void TMSSOAuthRequest::setPasteboardData() {
    ui::Pasteboard::generalPasteboard()->setData(getPasteData(), getPasteName());
}

bool TMSSOAuthResponse::handleData(const std::string& data, const std::shared_ptr<WBApiDelegate>& delegate) {
    return TMWBDataUtility::handleReplyFields(data, WBDataManagerV2::getSecret(), delegate);
}

void TMSSOAuthResponse::registerCoding() {
    static std::once_flag once;
    std::call_once(once, [] {
        // The registered names have to match what codingClassName returns, as that is the name an
        // archive carries.
        ns::KeyedUnarchiver::registerClass("TMSSOBaseResponse", &TMSSOBaseResponse::initWithCoder);
        ns::KeyedUnarchiver::registerClass("TMSSOAuthResponse", &TMSSOAuthResponse::initWithCoder);
    });
}
