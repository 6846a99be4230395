// The microblog SDK's own data-valued store of generic passwords in the keychain (account, service,
// label = service). Failures come back as NO / nil, with an error only when the caller passes a
// pointer for one (domain "ZSKeychainUtilsErrorDomain": -2000 for missing arguments, -1999 for an item
// without data, else the keychain's status). Any thread.
#pragma once

#include <string>

#include "platform/ns/Data.h"
#include "platform/ns/Error.h"

inline constexpr const char* kZSKeychainUtilsErrorDomain = "ZSKeychainUtilsErrorDomain";

class ZSKeychainUtils {
  public:
    static ns::Ref<ns::Data> getPasswordForUsername(const std::string& username, const std::string& serviceName,
                                                    ns::Ref<ns::Error>* error = nullptr);
    static bool storeUsername(const std::string& username, const ns::Ref<ns::Data>& password,
                              const std::string& serviceName, bool updateExisting, ns::Ref<ns::Error>* error = nullptr);
    /// NO whenever the keychain fails, with or without an error pointer; a missing item answers YES without
    /// one and NO with the not-found status with one.
    static bool deleteItemForUsername(const std::string& username, const std::string& serviceName,
                                      ns::Ref<ns::Error>* error = nullptr);
};
