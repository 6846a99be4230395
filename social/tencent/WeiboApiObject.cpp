/*
 * Turns the client's state object into a keyed archive, reads it back and duplicates it. The
 * string fields go through one table of member pointers in all three operations, while the four
 * numeric fields are handled by hand in each. An archive can be decoded by class name once
 * registerCoding has run.
 */
#include "social/tencent/WeiboApiObject.h"

#include <mutex>

namespace {
struct StringKey {
    std::string WeiboApiObject::*field;
    const char* key;
};
// A string listed here is archived, restored and copied without further code. The key texts are
// the stored format: after a rename, older archives give an empty string for that field.
constexpr StringKey kStrings[] = {
    {&WeiboApiObject::appKey, "appkey"},           {&WeiboApiObject::appSecret, "appsecret"},
    {&WeiboApiObject::redirectUri, "redirecturi"}, {&WeiboApiObject::accessToken, "accesstoken"},
    {&WeiboApiObject::openid, "openid"},           {&WeiboApiObject::userName, "username"},
    {&WeiboApiObject::userNick, "usernick"},       {&WeiboApiObject::refreshToken, "refreshtoken"},
};
}  // namespace

void WeiboApiObject::encodeWithCoder(ns::KeyedArchiver& coder) const {
    for (const auto& s : kStrings) coder.encodeString(this->*s.field, s.key);
    coder.encodeDouble(expires, "expires");
    coder.encodeInt(realAuthMode, "realauthmode");
    coder.encodeInt(authMode, "authmode");
    coder.encodeInt(systemSSOUsable, "systemssousable");
}

ns::Id WeiboApiObject::initWithCoder(ns::KeyedUnarchiver& coder) {
    auto o = std::make_shared<WeiboApiObject>();
    // A key absent from the archive leaves an empty string instead of failing the decode.
    for (const auto& s : kStrings) o.get()->*s.field = coder.decodeStringForKey(s.key).value_or("");
    o->expires = coder.decodeDoubleForKey("expires");
    o->realAuthMode = coder.decodeIntForKey("realauthmode");
    o->authMode = coder.decodeIntForKey("authmode");
    o->systemSSOUsable = coder.decodeIntForKey("systemssousable");
    return o;
}

void WeiboApiObject::registerCoding() {
    static std::once_flag once;
    std::call_once(once, [] { ns::KeyedUnarchiver::registerClass("WeiboApiObject", &WeiboApiObject::initWithCoder); });
}

ns::Id WeiboApiObject::copy() const {
    auto o = std::make_shared<WeiboApiObject>();
    for (const auto& s : kStrings) o.get()->*s.field = this->*s.field;
    o->expires = expires;
    o->realAuthMode = realAuthMode;
    o->authMode = authMode;
    o->systemSSOUsable = systemSSOUsable;
    return o;
}
