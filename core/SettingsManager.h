// The tenant settings: mirrors the bundle's "Configuration" into the user defaults at every start,
// makes the installation's client id once, and keeps the unread-push marker. One instance per
// process. Getters read the user defaults at every call; tenantId and clientId are also read from
// the token upload's background thread, which the user defaults allow.
#pragma once

#include <optional>
#include <string>

#include "platform/ns/Array.h"
#include "platform/ns/UserDefaults.h"
#include "platform/ui/graphics/Color.h"

class SettingsManager {
  public:
    static SettingsManager& sharedSettingsManager();
    /// Drops the instance so that the next sharedSettingsManager runs the start-up copy again.
    static void resetForTesting();

    SettingsManager(const SettingsManager&) = delete;
    SettingsManager& operator=(const SettingsManager&) = delete;

    std::optional<std::string> tenantId() const;
    std::optional<std::string> serverURL() const;
    std::optional<std::string> clientId() const;
    std::optional<std::string> unpackId() const;
    std::optional<std::string> imei() const;
    ns::Ref<ns::Array> provinceArray() const;
    ns::Ref<ui::Color> detailsPageBackgroundColor() const;
    std::optional<std::string> trackId() const;
    bool viewState() const;
    /// Writes the marker and saves the user defaults at once.
    void setViewState(bool state);

    const ns::Ref<ns::UserDefaults>& userDefaults() const { return userDefaults_; }

  private:
    SettingsManager();
    friend struct SettingsManagerAccess;

    ns::Ref<ns::UserDefaults> userDefaults_;
};

/// NSString(randomGenerator): length characters drawn from letters and digits; "" below 1.
std::string genRandomStringForLength(long length);

extern const char* const kSettingTenantId;           // "SETTING_TENANT_ID"
extern const char* const kSettingServerURL;          // "SETTING_SERVER_URL"
extern const char* const kSettingUnpackId;           // "SETTING_UNPACK_ID"
extern const char* const kSettingProvinceList;       // "SETTING_PROVINCE_LIST"
extern const char* const kSettingDetailsBackground;  // "SETTING_DETAILS_PAGE_BACKGROUND_COLOR"
extern const char* const kSettingTrackId;            // "SETTING_TRACK_ID"
extern const char* const kSettingClientId;           // "SETTING_CLIENT_ID"
extern const char* const kSettingImei;               // "SETTING_IMEI"
extern const char* const kSettingViewState;          // "SETTING_VIEWSTATE"
