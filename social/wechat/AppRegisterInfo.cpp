/*
 * Saves and restores an app's registration details through a keyed archive. Tables pair member
 * pointers with archive keys, and encodeWithCoder and the decoder in registerCoding loop over the
 * same tables, so a field added as a row is both written and read. appInfoVer is the exception and
 * is handled by hand in both places. The decoder is registered under the class name during static
 * initialisation, so archives can be read without an explicit setup call.
 */
#include "social/wechat/AppRegisterInfo.h"

#include "platform/ns/Format.h"
#include "social/wechat/CodingFields.h"

namespace {

// The text fields with their archive keys.
struct TextField {
    // A pointer to a member, applied to an object with .* or ->*, so one table serves every
    // instance.
    std::optional<std::string> AppRegisterInfo::*field;
    const char* key;
};
// The keys are the stored format and often differ from the member names, as with appInstallUrl
// under "appurl". Renaming a key would stop archives already written from giving that field back.
constexpr TextField kTextFields[] = {
    {&AppRegisterInfo::appID, "appID"},
    {&AppRegisterInfo::appIdentifier, "appIdentifier"},
    {&AppRegisterInfo::appName, "appName"},
    {&AppRegisterInfo::appName4ZhTw, "appName4ZhTw"},
    {&AppRegisterInfo::appName4EnUs, "appName4EnUs"},
    {&AppRegisterInfo::appDescription, "description"},
    {&AppRegisterInfo::appDescription4EnUs, "description4EnUs"},
    {&AppRegisterInfo::appDescription4ZhTw, "description4ZhTw"},
    {&AppRegisterInfo::appInstallUrl, "appurl"},
    {&AppRegisterInfo::appIconUrl, "appiconurl"},
    {&AppRegisterInfo::appWatermarkUrl, "appwatermarkurl"},
    {&AppRegisterInfo::appTypeList, "apptypelist"},
    {&AppRegisterInfo::appDevInfo, "appdevinfo"},
};

struct BoolField {
    bool AppRegisterInfo::*field;
    const char* key;
};
constexpr BoolField kBoolFields[] = {
    {&AppRegisterInfo::appAddedByUser, "added"},
    {&AppRegisterInfo::needUpdateInfo, "needUpdateInfo"},
    {&AppRegisterInfo::needUpdateIcon, "needUpdateIcon"},
    {&AppRegisterInfo::needUpdateWatermark, "needUpdateWaterMark"},
    {&AppRegisterInfo::appCanShowNew, "appcanshownew"},
    {&AppRegisterInfo::isNewApp, "isnewapp"},
};

// Full-width integers.
struct TimeField {
    // The type does not fix the archived width; the loop that uses the table does. kTimeFields go
    // through the 64-bit calls and kNarrowFields through the 32-bit ones, although the members are
    // all unsigned long.
    unsigned long AppRegisterInfo::*field;
    const char* key;
};
constexpr TimeField kTimeFields[] = {
    {&AppRegisterInfo::lastUpdateInfoTime, "lastUpdateInfoTime"},
    {&AppRegisterInfo::lastUpdateWatermarkTime, "lastUpdateWatermarkTime"},
    {&AppRegisterInfo::lastUpdateIconTime, "lastUpdateIconTime"},
};
// 32-bit integers.
constexpr TimeField kNarrowFields[] = {
    {&AppRegisterInfo::appInfoFlag, "appinfoflag"},
    {&AppRegisterInfo::appUpdateVersion, "appupdateversion"},
};

}  // namespace

std::string AppRegisterInfo::description() const { return ns::format("{ name:%@ appid:%@}", appName, appID); }

void AppRegisterInfo::encodeWithCoder(ns::KeyedArchiver& coder) const {
    for (const auto& f : kTextFields) wxcoding::encodeText(coder, this->*f.field, f.key);
    for (const auto& f : kBoolFields) coder.encodeBool(this->*f.field, f.key);
    // Widened to 64 bits here and cast back to unsigned by the decoder, so the full unsigned range
    // survives.
    coder.encodeInt64(appInfoVer, "appInfoVer");
    for (const auto& f : kTimeFields) coder.encodeInt64(static_cast<int64_t>(this->*f.field), f.key);
    for (const auto& f : kNarrowFields) wxcoding::encodeUInt32(coder, this->*f.field, f.key);
}

void AppRegisterInfo::registerCoding() {
    // The static's initialiser runs once however often this is called, so the class is registered
    // a single time.
    static const bool once = [] {
        ns::KeyedUnarchiver::registerClass("AppRegisterInfo", [](ns::KeyedUnarchiver& c) -> ns::Id {
            auto info = std::make_shared<AppRegisterInfo>();
            for (const auto& f : kTextFields) (*info).*f.field = wxcoding::decodeText(c, f.key);
            for (const auto& f : kBoolFields) (*info).*f.field = c.decodeBoolForKey(f.key);
            info->appInfoVer = static_cast<unsigned>(c.decodeInt64ForKey("appInfoVer"));
            // Reverses the cast made in encodeWithCoder; where unsigned long has 64 bits, a value
            // stored as a negative number comes back unchanged.
            for (const auto& f : kTimeFields) (*info).*f.field = static_cast<unsigned long>(c.decodeInt64ForKey(f.key));
            for (const auto& f : kNarrowFields) (*info).*f.field = wxcoding::decodeUInt32(c, f.key);
            return info;
        });
        return true;
    }();
    (void)once;
}

namespace {
// Exists for its side effect: initialising it calls registerCoding at program start. The field
// tables are constexpr, so they do not depend on initialisation order.
const bool registered = (AppRegisterInfo::registerCoding(), true);
}
