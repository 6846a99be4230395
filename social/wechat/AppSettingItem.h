// An app's settings as the chat app keeps them: an archivable record that nothing in this app makes.
// "flag" is archived as a 32-bit integer. Main thread.
#pragma once

#include <optional>
#include <string>

#include "platform/ns/KeyedArchiver.h"
#include "platform/ns/Object.h"

class AppSettingItem final : public ns::Object, public ns::Coding {
  public:
    std::string className() const override { return "AppSettingItem"; }
    std::string codingClassName() const override { return "AppSettingItem"; }
    void encodeWithCoder(ns::KeyedArchiver& coder) const override;
    /// Makes the class known to the unarchiver (done once, also when the class is first used).
    static void registerCoding();

    std::optional<std::string> appID;
    std::optional<std::string> openID;
    unsigned long flag = 0;
    bool appAddedByUser = false;
};
