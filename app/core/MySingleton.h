// The app's run-time state: what the initialisation answer configures (server address, share
// credentials, logo, list styles), the store link of a newer version, and the routing state of
// pushed messages. Not persisted. Mostly used on the main thread, but the token upload reads it from
// a background thread, so the text fields are guarded and their getters return copies.
#pragma once

#include <atomic>
#include <mutex>
#include <string>

class MySingleton {
  public:
    static MySingleton& getInstance();
    /// A fresh state for the next getInstance (tests relaunching in one process).
    static void resetForTesting();

    MySingleton() = default;
    MySingleton(const MySingleton&) = delete;
    MySingleton& operator=(const MySingleton&) = delete;

#define MY_SINGLETON_STRING(getter, setter) \
    std::string getter() const {            \
        std::lock_guard lock(mutex_);       \
        return getter##_;                   \
    }                                       \
    void setter(std::string value) {        \
        std::lock_guard lock(mutex_);       \
        getter##_ = std::move(value);       \
    }
    MY_SINGLETON_STRING(severURLString, setSeverURLString)
    MY_SINGLETON_STRING(sinaKeyString, setSinaKeyString)
    MY_SINGLETON_STRING(sinaSecertString, setSinaSecertString)
    MY_SINGLETON_STRING(sinaCallbackString, setSinaCallbackString)
    MY_SINGLETON_STRING(tencentKeyString, setTencentKeyString)
    MY_SINGLETON_STRING(tencentSecertString, setTencentSecertString)
    MY_SINGLETON_STRING(tencentCallbackString, setTencentCallbackString)
    MY_SINGLETON_STRING(weChatID, setWeChatID)
    MY_SINGLETON_STRING(applogoURLString, setApplogoURLString)
    MY_SINGLETON_STRING(updateLinks, setUpdateLinks)
#undef MY_SINGLETON_STRING

    std::atomic<int> informationTableViewStyle{0};
    std::atomic<int> supplyTableViewStyle{0};
    std::atomic<int> buyingTableViewStyle{0};
    std::atomic<int> businessTableViewStyle{0};
    std::atomic<int> chooseProvinceFromPage{0};
    std::atomic<int> pushNotification{0};
    std::atomic<int> pushTypeView{0};
    std::atomic<bool> hideShareBtn{false};
    std::atomic<bool> ifHasCheckNet{false};

  private:
    mutable std::mutex mutex_;
    std::string severURLString_;
    std::string sinaKeyString_;
    std::string sinaSecertString_;
    std::string sinaCallbackString_;
    std::string tencentKeyString_;
    std::string tencentSecertString_;
    std::string tencentCallbackString_;
    std::string weChatID_;
    std::string applogoURLString_;
    std::string updateLinks_;
};
