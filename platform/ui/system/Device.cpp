/*
 * Keeps the one shared device object with its orientation, and the vendor identifier stored in the
 * user defaults. A single mutex guards both. A real change of orientation is announced by a
 * notification, and the reset hook turns the device back to portrait through the same setter.
 */
#include "platform/ui/system/Device.h"

#include <mutex>

#include "platform/ns/NotificationCenter.h"
#include "platform/ns/ResetHooks.h"
#include "platform/ns/String.h"
#include "platform/ns/UserDefaults.h"

namespace ui {

namespace {

// Our own defaults key; the value is the identifier's text.
constexpr const char* kIdentifierForVendorKey = "ui.identifierForVendor";

std::mutex& deviceMutex() {
    static std::mutex m;
    return m;
}

}  // namespace

ns::Ref<Device> Device::currentDevice() {
    static const ns::Ref<Device> device = std::make_shared<Device>();
    return device;
}

ns::Ref<ns::UUID> Device::identifierForVendor() const {
    std::lock_guard<std::mutex> lock(deviceMutex());
    auto defaults = ns::UserDefaults::standardUserDefaults();
    if (auto stored = defaults->stringForKey(kIdentifierForVendorKey)) {
        // Stored text that does not parse as an identifier falls through, and a new one overwrites
        // it.
        if (auto uuid = ns::UUID::withUUIDString(*stored)) return uuid;
    }
    auto uuid = ns::UUID::uuid();
    defaults->setObject(ns::str(uuid->UUIDString()), kIdentifierForVendorKey);
    defaults->synchronize();
    return uuid;
}

DeviceOrientation Device::orientation() const {
    std::lock_guard<std::mutex> lock(deviceMutex());
    return orientation_;
}

void Device::setOrientation(DeviceOrientation orientation) {
    {
        // The lock ends with this block, before the notification is posted: the mutex is not
        // recursive, so an observer reading orientation() during the post would otherwise
        // deadlock.
        std::lock_guard<std::mutex> lock(deviceMutex());
        if (orientation_ == orientation) return;
        orientation_ = orientation;
    }
    ns::NotificationCenter::defaultCenter()->postNotification(kDeviceOrientationDidChangeNotification, self());
}

}  // namespace ui

// Tests: the device held upright again, as a fresh process has it.
TD_RESET_HOOK("ui::Device", [] { ui::Device::currentDevice()->setOrientation(ui::DeviceOrientation::Portrait); });
