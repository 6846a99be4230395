/*
 * Builds the request addresses of the app's server calls and sends them. A call gathers its values
 * in a Params, normally started by withTenant, and getUrlStringWithParam joins them to an endpoint
 * path. The result then goes one of three ways: to get with the caller's two callbacks, back to
 * the caller as a string, or to getDetached with no callbacks at all. The helpers above the
 * methods collect what the launch request reports about the device, its network and the app's
 * name.
 */
#include "app/core/CommonModel.h"

#include <sys/utsname.h>

#include <cstdio>
#include <map>

#include "app/core/AppConfiguration.h"
#include "app/core/DeviceHelpers.h"
#include "app/core/MySingleton.h"
#include "app/core/SettingsManager.h"
#include "net/Reachability.h"
#include "platform/ns/Bundle.h"
#include "platform/ns/Number.h"
#include "platform/ns/PercentEscapes.h"
#include "platform/ns/String.h"
#include "platform/ui/system/Device.h"
#include "platform/ui/system/Screen.h"

namespace {

// Every pair is sent, in order: a missing value goes out as the empty string rather than cutting the
// pairs after it.
class Params {
  public:
    // Returns the object itself so that calls chain.
    Params& text(const char* key, const std::optional<std::string>& value) {
        d_->setObject(ns::str(value.value_or("")), key);
        return *this;
    }
    // Zero and negative numbers are put in like any other, so a caller cannot leave a parameter
    // out by passing 0.
    Params& number(const char* key, long value) {
        d_->setObject(ns::num(value), key);
        return *this;
    }
    // Hands out the dictionary itself, not a copy: a pair added afterwards would also show in what
    // was handed out.
    ns::Ref<ns::Dictionary> get() const { return d_; }

  private:
    // A reference, so a copied Params fills the same dictionary as the one it was copied from.
    ns::Ref<ns::MutableDictionary> d_ = ns::MutableDictionary::dictionary();
};

// The start of each parameter set here, which puts tenantid ahead of the call's own pairs. Without
// a tenant id the key still goes out, with an empty value.
Params withTenant() {
    Params p;
    p.text("tenantid", SettingsManager::sharedSettingsManager().tenantId());
    return p;
}

// Supply offers and purchase requests are listed with the same parameters, in the same order.
Params tradeListParams(const std::optional<std::string>& title, long categoryID, long provinceID, long type, long page,
                       long pageSize) {
    Params p = withTenant();
    p.text("title", title)
        .number("categoryid", categoryID)
        .number("provinceid", provinceID)
        .number("type", type)
        .number("pageNo", page)
        .number("pageSize", pageSize);
    return p;
}

// A merchant's own offers or requests.
Params ownTradeListParams(const std::optional<std::string>& title, long categoryID, long type, long page, long pageSize,
                          long mid, long provinceID) {
    // The province comes last in both the arguments and the pairs, while tradeListParams has it
    // right after the category. The arguments are plain longs, so a mixed-up order compiles
    // without a warning.
    Params p = withTenant();
    p.text("title", title)
        .number("categoryid", categoryID)
        .number("type", type)
        .number("pageNo", page)
        .number("pageSize", pageSize)
        .number("mid", mid)
        .number("provinceid", provinceID);
    return p;
}

// Asked anew for each request; no copy of the address is kept here.
std::string tenantBase() { return MySingleton::getInstance().severURLString(); }

// A null dictionary and a value that is not a string both give nullopt, which Params::text later
// sends as an empty string.
std::optional<std::string> infoText(const ns::Ref<ns::Dictionary>& d, const char* key) {
    if (!d) return std::nullopt;
    if (auto s = ns::asString(d->objectForStringKey(key))) return *s;
    return std::nullopt;
}

// Cellular is reported as "3G" whatever its real generation, and any status other than the two
// named ones as "NO".
std::string networking() {
    switch (Reachability::reachabilityForInternetConnection()->currentReachabilityStatus()) {
        case ReachableViaWiFi:
            return "WIFI";
        case ReachableViaWWAN:
            return "3G";
        default:
            return "NO";
    }
}

std::optional<std::string> appName() {
    auto bundle = ns::Bundle::mainBundle();
    auto info = bundle->infoDictionary();
    auto flag = info ? ns::as<ns::Number>(info->objectForStringKey("LSHasLocalizedDisplayName")) : nullptr;
    // With the flag at 1 only the localized dictionary is asked, with no second try in the plain
    // one. A missing flag, or any other number, takes the plain name.
    if (flag && flag->integerValue() == 1) return infoText(bundle->localizedInfoDictionary(), "CFBundleDisplayName");
    return infoText(info, "CFBundleDisplayName");
}

}  // namespace

std::string CommonModel::deviceStringForMachine(const std::string& machine) {
    static const std::map<std::string, std::string> models = {
        {"iPhone1,1", "iPhone 1"},      {"iPhone1,2", "iPhone 3G"},     {"iPhone2,1", "iPhone 3GS"},
        {"iPhone3,1", "iPhone 4"},      {"iPhone4,1", "iPhone 4S"},     {"iPhone5,1,2", "iPhone 5"},
        {"iPhone5,1", "iPhone 5"},      {"iPhone5,2", "iPhone 5"},      {"iPhone6,1", "iPhone 5s"},
        {"iPhone7,2", "iPhone 6"},      {"iPod1,1", "iPod Touch 1"},    {"iPod2,1", "iPod Touch 2"},
        {"iPod3,1", "iPod Touch 3"},    {"iPod4,1", "iPod Touch 4"},    {"iPad1,1", "iPad Wifi"},
        {"iPad1,2", "iPad 3G"},         {"iPad2,1", "iPad2 Wifi"},      {"iPad2,2", "iPad2 GSM"},
        {"iPad2,3", "iPad2 CDMA"},      {"iPad3,1", "TheNewPad  Wifi"}, {"iPad3,2", "TheNewPad  GSM"},
        {"iPad3,3", "TheNewPad  CDMA"}, {"i386", "iPhone Simulator"},   {"x86_64", "iPhone Simulator"},
    };
    // The match is exact and an unknown model keeps its raw identifier: "iPhone7,2" becomes
    // "iPhone 6", while "iPhone8,1" is not in the table and comes back unchanged.
    auto it = models.find(machine);
    return it == models.end() ? machine : it->second;
}

std::string CommonModel::deviceString() {
    utsname u{};
    // A failed uname gives an empty string, so the launch request still goes out, with an empty
    // device. On a 64-bit Intel machine uname says "x86_64", which the table turns into "iPhone
    // Simulator".
    if (::uname(&u) != 0) return "";
    return deviceStringForMachine(u.machine);
}

// The launch request. Its base address comes straight from the settings, not through tenantBase();
// with no server address set, only the path is left in front of the parameters.
void CommonModel::requestInitialization(Callback success, Callback failure) {
    auto& settings = SettingsManager::sharedSettingsManager();
    auto device = ui::Device::currentDevice();
    auto screen = ui::Screen::mainScreen();
    auto bounds = screen->bounds();
    char resolution[64];
    // Bounds are in points, so each side is multiplied by the scale to give pixels, printed
    // without decimals: 320 by 568 points at scale 2 gives "640*1136".
    std::snprintf(resolution, sizeof resolution, "%.0f*%.0f", bounds.size.width * screen->scale(),
                  bounds.size.height * screen->scale());
    Params p = withTenant();
    // A fact the device cannot supply goes out as an empty value, as imsi and cpuid do on every
    // launch, so the set of keys stays the same.
    p.text("clientid", settings.clientId())
        .text("unpackid", settings.unpackId())
        .text("imei", settings.imei())
        .text("imsi", "")
        .text("systype", "ios")
        .text("sysversion", device->systemVersion())
        .text("apkversion", "100")
        .text("appversion", infoText(ns::Bundle::mainBundle()->infoDictionary(), "CFBundleShortVersionString"))
        .text("device", deviceString())
        .text("manufacturer", device->localizedModel())
        .text("operators", AppConfiguration::shared().carrier)
        .text("resolution", std::string(resolution))
        .text("networking", networking())
        .text("cpuid", "")
        .text("appname", appName())
        .text("mac", macAddress(":"));
    get(getUrlStringWithParam(settings.serverURL().value_or("") + "/app/init.do", p.get()), std::move(success),
        std::move(failure));
}

// The one request here without tenant parameters: the track id is appended directly to the store's
// lookup address. With no track id the bare address is requested, and if escaping yields nothing
// the unescaped address is used.
void CommonModel::CheckVersion(Callback success, Callback failure) {
    std::string address =
        AppConfiguration::shared().storeLookupURL + SettingsManager::sharedSettingsManager().trackId().value_or("");
    get(ns::stringByAddingPercentEscapesUsingEncoding(address, ns::UTF8StringEncoding).value_or(address),
        std::move(success), std::move(failure));
}

void CommonModel::getBussinessSortList(Callback success, Callback failure) {
    get(getUrlStringWithParam(tenantBase() + "/app/merchantTypeList.do", withTenant().get()), std::move(success),
        std::move(failure));
}

// The province is the last number here, after the page size, whereas getBuyingList and
// getSupplyList take it before the type.
void CommonModel::getBussinessList(const std::optional<std::string>& title, long categoryID, long type, long pageNo,
                                   long pageSize, long provinceid, Callback success, Callback failure) {
    Params p = withTenant();
    p.text("title", title)
        .number("categoryid", categoryID)
        .number("type", type)
        .number("pageNo", pageNo)
        .number("pageSize", pageSize)
        .number("provinceid", provinceid);
    get(getUrlStringWithParam(tenantBase() + "/app/merchantList.do", p.get()), std::move(success), std::move(failure));
}

void CommonModel::getBuyingCategory(Callback success, Callback failure) {
    get(getUrlStringWithParam(tenantBase() + "/app/askbuyTypeList.do", withTenant().get()), std::move(success),
        std::move(failure));
}

void CommonModel::getBuyingList(const std::optional<std::string>& title, long categoryID, long provinceID, long type,
                                long page, long pageSize, Callback success, Callback failure) {
    Params p = tradeListParams(title, categoryID, provinceID, type, page, pageSize);
    get(getUrlStringWithParam(tenantBase() + "/app/askbuyList.do", p.get()), std::move(success), std::move(failure));
}

// Sends nothing: the caller gets the address and makes the request itself. The endpoint is the one
// getBuyingList uses, with the merchant's mid added.
std::string CommonModel::getMyBuyingList(const std::optional<std::string>& title, long categoryID, long type, long page,
                                         long pageSize, long mid, long provinceID) {
    Params p = ownTradeListParams(title, categoryID, type, page, pageSize, mid, provinceID);
    return getUrlStringWithParam(tenantBase() + "/app/askbuyList.do", p.get());
}

void CommonModel::getBuyingDetails(long askbuyid, Callback success, Callback failure) {
    Params p = withTenant();
    p.number("askbuyid", askbuyid);
    get(getUrlStringWithParam(tenantBase() + "/app/askbuyDetails.do", p.get()), std::move(success), std::move(failure));
}

void CommonModel::getSupplyCategory(Callback success, Callback failure) {
    get(getUrlStringWithParam(tenantBase() + "/app/supplyTypeList.do", withTenant().get()), std::move(success),
        std::move(failure));
}

void CommonModel::getSupplyList(const std::optional<std::string>& title, long categoryID, long provinceID, long type,
                                long page, long pageSize, Callback success, Callback failure) {
    Params p = tradeListParams(title, categoryID, provinceID, type, page, pageSize);
    get(getUrlStringWithParam(tenantBase() + "/app/supplyList.do", p.get()), std::move(success), std::move(failure));
}

// Like getMyBuyingList, returns an address to be fetched by the caller, here on the supply
// endpoint.
std::string CommonModel::getMySupplyList(const std::optional<std::string>& title, long categoryID, long type, long page,
                                         long pageSize, long mid, long provinceID) {
    Params p = ownTradeListParams(title, categoryID, type, page, pageSize, mid, provinceID);
    return getUrlStringWithParam(tenantBase() + "/app/supplyList.do", p.get());
}

void CommonModel::getSupplyDetails(long supplyid, Callback success, Callback failure) {
    Params p = withTenant();
    p.number("supplyid", supplyid);
    get(getUrlStringWithParam(tenantBase() + "/app/supplyDetails.do", p.get()), std::move(success), std::move(failure));
}

void CommonModel::getBusinessDetail(long merchantid, Callback success, Callback failure) {
    Params p = withTenant();
    p.number("merchantid", merchantid);
    get(getUrlStringWithParam(tenantBase() + "/app/merchantDetails.do", p.get()), std::move(success),
        std::move(failure));
}

// Unlike the merchant and trade lists, this one sends no page number or page size.
void CommonModel::requestTitle(const std::optional<std::string>& title, long categoryid, long type, Callback success,
                               Callback failure) {
    Params p = withTenant();
    p.text("title", title).number("categoryid", categoryid).number("type", type);
    get(getUrlStringWithParam(tenantBase() + "/app/informationList.do", p.get()), std::move(success),
        std::move(failure));
}

// Returns an address under /web/ rather than /app/ and makes no request; the client id is part of
// it, so the address differs between installations.
std::string CommonModel::infoShareDetail() {
    Params p = withTenant();
    p.text("clientid", SettingsManager::sharedSettingsManager().clientId()).text("systype", "ios");
    return getUrlStringWithParam(tenantBase() + "/web/info_shareDetail.do", p.get());
}

// Goes to the statistics address instead of the tenant's server. There are no callbacks, so a
// caller cannot learn whether the event arrived. Missing arguments are sent as empty values, and
// mid is text here, while the merchant's own lists pass it as a number.
void CommonModel::statEvent(const std::optional<std::string>& eventid, const std::optional<std::string>& mid,
                            const std::optional<std::string>& pid, const std::optional<std::string>& memo,
                            const std::optional<std::string>& username, const std::optional<std::string>& userid) {
    auto& settings = SettingsManager::sharedSettingsManager();
    Params p = withTenant();
    p.text("industry", "hy")
        .text("eventid", eventid)
        .text("mid", mid)
        .text("pid", pid)
        .text("clientid", settings.clientId())
        .text("imei", settings.imei())
        .text("memo", memo)
        .text("username", username)
        .text("userid", userid);
    getDetached(getUrlStringWithParam(statisticsURL(), p.get()));
}
