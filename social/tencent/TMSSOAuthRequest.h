// The second generation's request and response objects: the request archives this app's name, icon
// and identifier onto the general pasteboard and carries the signed login data in the address; the
// response reads the microblog app's reply. Main thread.
#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "platform/ns/KeyedArchiver.h"
#include "platform/ui/graphics/Image.h"
#include "social/tencent/WBToken.h"

class TMSSOBaseRequest : public ns::Object, public ns::Coding {
  public:
    std::string className() const override { return "TMSSOBaseRequest"; }
    std::string codingClassName() const override { return "TMSSOBaseRequest"; }
    void encodeWithCoder(ns::KeyedArchiver&) const override {}
    virtual std::optional<std::string> getDataString() const { return std::nullopt; }
    virtual void setPasteboardData() {}
};

class TMSSOAuthRequest : public TMSSOBaseRequest {
  public:
    std::string className() const override { return "TMSSOAuthRequest"; }
    std::string codingClassName() const override { return "TMSSOAuthRequest"; }
    void encodeWithCoder(ns::KeyedArchiver& coder) const override;
    static ns::Id initWithCoder(ns::KeyedUnarchiver& coder);
    static void registerCoding();

    /// The request key's encryption of "TMSSOAuthRequest\nTMSSOAuthRequest_Paste".
    static std::optional<std::string> getTypeString();
    static constexpr const char* getPasteName() { return "TMSSOAuthRequest_Paste"; }
    /// appid, time, random number, 1 and the signature, encrypted with the request key.
    std::optional<std::string> getDataString() const override;
    /// Fills the app's name, icon, icon digest and identifier, then archives the request.
    ns::Ref<ns::Data> getPasteData();
    void setPasteboardData() override;

    // Atomic in the original sense: each field is read and written under the object's lock.
    std::string appid() const { return get(appid_); }
    void setAppid(const std::string& v) { set(appid_, v); }
    std::string secret() const { return get(secret_); }
    void setSecret(const std::string& v) { set(secret_, v); }
    std::string appName() const { return get(appName_); }
    std::string bundleIdentifier() const { return get(bundleIdentifier_); }
    std::string iconMD5() const { return get(iconMD5_); }
    ns::Ref<ui::Image> appIcon() const {
        std::lock_guard lock(mutex_);
        return appIcon_;
    }
    void setAppIcon(const ns::Ref<ui::Image>& icon) {
        std::lock_guard lock(mutex_);
        appIcon_ = icon;
    }

  private:
    std::string get(const std::string& field) const {
        std::lock_guard lock(mutex_);
        return field;
    }
    void set(std::string& field, const std::string& v) {
        std::lock_guard lock(mutex_);
        field = v;
    }
    mutable std::mutex mutex_;
    std::string appid_, secret_, appName_, bundleIdentifier_, iconMD5_;
    ns::Ref<ui::Image> appIcon_;
};

/// What every reply object understands: it reads its address data and archives nothing.
class TMSSOBaseResponse : public ns::Object, public ns::Coding {
  public:
    std::string className() const override { return "TMSSOBaseResponse"; }
    std::string codingClassName() const override { return "TMSSOBaseResponse"; }
    void encodeWithCoder(ns::KeyedArchiver&) const override {}
    static ns::Id initWithCoder(ns::KeyedUnarchiver&) { return std::make_shared<TMSSOBaseResponse>(); }
    virtual bool parseUrlData(const ns::Ref<ns::Data>&) { return true; }
};

class TMSSOAuthResponse : public TMSSOBaseResponse {
  public:
    std::string className() const override { return "TMSSOAuthResponse"; }
    std::string codingClassName() const override { return "TMSSOAuthResponse"; }
    static ns::Id initWithCoder(ns::KeyedUnarchiver&) { return std::make_shared<TMSSOAuthResponse>(); }
    /// Both reply classes, for unarchiving.
    static void registerCoding();
    static std::string getBackTypeStr() { return "TMSSOAuthResponse\nTMSSOAuthResponse_paste"; }
    /// A login reply carries nothing back to the app.
    std::optional<std::string> getBackDataStr(const ns::Id&) const { return std::nullopt; }
    /// The decrypted reply fields, handed to the delegate under the last second-generation secret.
    static bool handleData(const std::string& data, const std::shared_ptr<WBApiDelegate>& delegate);
};
