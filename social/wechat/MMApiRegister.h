// Announces this app to the chat app: an entry under the app id (icon, bundle identifier, name,
// first and last launch times, an optional description) in the dictionary that the
// "wechat_register" pasteboard holds as a binary property list. Other apps' entries stay. Class
// methods only; main thread.
#pragma once

#include <optional>
#include <string>

#include "platform/ns/Dictionary.h"
#include "platform/ui/Pasteboard.h"

class MMApiRegister {
  public:
    static std::string getRegisterPasteboardName() { return "wechat_register"; }
    /// The pasteboard's property-list dictionary; nil when it has none or holds something else.
    static ns::Ref<ns::Dictionary> getRegisterDictionary(const ns::Ref<ui::Pasteboard>& pasteboard);
    /// The path of the app's icon file from the main bundle's info dictionary; nil without one.
    static std::optional<std::string> getIconString();
    /// This app's entry, keeping "firstLaunchTime" from the old one.
    static ns::Ref<ns::MutableDictionary> buildAppDictionary(const std::string& appID,
                                                             const ns::Ref<ns::Dictionary>& oldAppDictionary);
    static bool registerApp(const std::optional<std::string>& appID);
    /// The description goes into the entry only with 1 to 1,024 characters.
    static bool registerApp(const std::optional<std::string>& appID, const std::optional<std::string>& description);
};
