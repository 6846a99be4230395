/*
 * Keeps the app's settings in the user defaults and hands them out through one shared instance.
 * Creating that instance does the setup: it ensures a client id, copies the tenant values from the
 * configuration file over the stored ones, and writes the defaults out. The getters keep no copy
 * of their own and read the defaults on each call. The configuration path must therefore be set
 * before the first sharedSettingsManager(), since the copy happens only in the constructor.
 */
#include "core/SettingsManager.h"

#include <memory>
#include <mutex>
#include <vector>

#include "core/AppConfiguration.h"
#include "core/UIColorHelpers.h"
#include "platform/ns/Random.h"
#include "platform/ns/ResetHooks.h"
#include "platform/ns/String.h"
#include "platform/ns/Unicode.h"

// These strings are the keys under which values persist between runs; a changed key no longer
// finds what an earlier run stored.
const char* const kSettingTenantId = "SETTING_TENANT_ID";
const char* const kSettingServerURL = "SETTING_SERVER_URL";
const char* const kSettingUnpackId = "SETTING_UNPACK_ID";
const char* const kSettingProvinceList = "SETTING_PROVINCE_LIST";
const char* const kSettingDetailsBackground = "SETTING_DETAILS_PAGE_BACKGROUND_COLOR";
const char* const kSettingTrackId = "SETTING_TRACK_ID";
const char* const kSettingClientId = "SETTING_CLIENT_ID";
const char* const kSettingImei = "SETTING_IMEI";
const char* const kSettingViewState = "SETTING_VIEWSTATE";

namespace {

constexpr char kAlphabet[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
constexpr std::size_t kClientIdLength = 64;

std::mutex gMutex;
std::unique_ptr<SettingsManager> gInstance;
// Reset instances stay alive: a caller may still hold the reference it was given.
std::vector<std::unique_ptr<SettingsManager>> gRetired;

// The Configuration key and the user-defaults key it is copied to, in the order of the copy.
const std::pair<const char*, const char*> kCopiedKeys[] = {
    {"Tenant ID", kSettingTenantId},
    {"Server URL", kSettingServerURL},
    {"Unpack ID", kSettingUnpackId},
    {"Province List", kSettingProvinceList},
    {"Details Page Background Color", kSettingDetailsBackground},
    {"Track ID", kSettingTrackId},
};

}  // namespace

// The single place that constructs a SettingsManager; sharedSettingsManager() calls it with gMutex
// held.
struct SettingsManagerAccess {
    static std::unique_ptr<SettingsManager> make() { return std::unique_ptr<SettingsManager>(new SettingsManager()); }
};

// Picks each character independently from the 62 letters and digits.
std::string genRandomStringForLength(long length) {
    std::string s;
    // Zero and negative lengths give an empty string; this also keeps a negative value away from
    // the cast to size_t below.
    if (length < 1) return s;
    s.reserve(static_cast<std::size_t>(length));
    // sizeof counts the terminating zero of the alphabet, hence the - 1: the index runs from 0 to
    // 61 and never picks that zero.
    for (long i = 0; i < length; ++i) s.push_back(kAlphabet[ns::arc4random() % (sizeof kAlphabet - 1)]);
    return s;
}

SettingsManager& SettingsManager::sharedSettingsManager() {
    // Construction runs under the lock, so the defaults are set up once even when threads race
    // here. The constructor must not call sharedSettingsManager(), as the mutex is not recursive.
    std::lock_guard lock(gMutex);
    if (!gInstance) gInstance = SettingsManagerAccess::make();
    return *gInstance;
}

void SettingsManager::resetForTesting() {
    std::lock_guard lock(gMutex);
    // Moving the pointer out leaves gInstance null, so the next access builds a new instance and
    // copies the configuration again.
    if (gInstance) gRetired.push_back(std::move(gInstance));
}

SettingsManager::SettingsManager() : userDefaults_(ns::UserDefaults::standardUserDefaults()) {
    // The client id lives for the installation; only a missing or malformed one is remade.
    auto stored = ns::asString(userDefaults_->objectForKey(kSettingClientId));
    // Generated ids are plain ASCII, so their UTF-16 length equals the character count of 64.
    if (!stored || ns::utf16Length(*stored) != kClientIdLength)
        userDefaults_->setObject(ns::str(genRandomStringForLength(kClientIdLength)), kSettingClientId);
    userDefaults_->setObject(ns::str(""), kSettingImei);
    // Copied at every start so that a new build's values take effect at once; a key the file lacks
    // removes the stored value.
    auto configuration = readBundleConfiguration();
    // Without a readable configuration all six copied keys are set to null. The client id and the
    // view state are not in the table, so this loop leaves them alone.
    for (const auto& [plistKey, defaultsKey] : kCopiedKeys)
        userDefaults_->setObject(configuration ? configuration->objectForStringKey(plistKey) : nullptr, defaultsKey);
    userDefaults_->synchronize();
}

std::optional<std::string> SettingsManager::tenantId() const { return userDefaults_->stringForKey(kSettingTenantId); }
std::optional<std::string> SettingsManager::serverURL() const { return userDefaults_->stringForKey(kSettingServerURL); }
std::optional<std::string> SettingsManager::clientId() const { return userDefaults_->stringForKey(kSettingClientId); }
std::optional<std::string> SettingsManager::unpackId() const { return userDefaults_->stringForKey(kSettingUnpackId); }
std::optional<std::string> SettingsManager::imei() const { return userDefaults_->stringForKey(kSettingImei); }
ns::Ref<ns::Array> SettingsManager::provinceArray() const { return userDefaults_->arrayForKey(kSettingProvinceList); }
// Converted from the stored text on each call; no color object is cached here.
ns::Ref<ui::Color> SettingsManager::detailsPageBackgroundColor() const {
    return colorWithRGBAString(userDefaults_->stringForKey(kSettingDetailsBackground));
}
std::optional<std::string> SettingsManager::trackId() const { return userDefaults_->stringForKey(kSettingTrackId); }
bool SettingsManager::viewState() const { return userDefaults_->boolForKey(kSettingViewState); }

// Written out at once, so the new state does not wait for a later synchronize().
void SettingsManager::setViewState(bool state) {
    userDefaults_->setBool(state, kSettingViewState);
    userDefaults_->synchronize();
}

TD_RESET_HOOK("SettingsManager", &SettingsManager::resetForTesting);
