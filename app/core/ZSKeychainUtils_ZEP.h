// Short secrets (login tokens, user ids, expiry times) kept as generic-password keychain items, one
// per service and account, the secret stored as UTF-8. Failures are nil or false with an optional
// error in "ZSKeychainUtils_ZEPErrorDomain". No state of its own: any thread may call.
#pragma once

#include <optional>
#include <string>

#include "platform/ns/Error.h"

class ZSKeychainUtils_ZEP {
  public:
    static constexpr long kMissingArgument = -2000;
    static constexpr long kItemWithoutData = -1999;
    static const char* const kErrorDomain;

    /// nil with no error when there is no such item. error may be null.
    static std::optional<std::string> getPasswordForUsername(const std::optional<std::string>& username,
                                                             const std::optional<std::string>& serviceName,
                                                             ns::Ref<ns::Error>* error);
    static bool storeUsername(const std::optional<std::string>& username, const std::optional<std::string>& password,
                              const std::optional<std::string>& serviceName, bool updateExisting,
                              ns::Ref<ns::Error>* error);
    static bool deleteItemForUsername(const std::optional<std::string>& username,
                                      const std::optional<std::string>& serviceName, ns::Ref<ns::Error>* error);
};
