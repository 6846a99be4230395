/*
 * Keeps one secret for each pair of service and account in the keychain. Storing reads the item
 * first to decide whether to add it, update it or leave it alone, and removes an item that has no
 * data before adding a new one. Errors leave through an optional pointer that is cleared on entry:
 * -2000 for a missing argument, -1999 for an item without data, otherwise the keychain's own
 * status.
 */
#include "social/tencent/ZSKeychainUtils.h"

#include "platform/sec/Keychain.h"

namespace {

bool fail(ns::Ref<ns::Error>* error, long code) {
    if (error) *error = ns::Error::make(kZSKeychainUtilsErrorDomain, code);
    return false;
}

sec::KeychainQuery queryFor(const std::string& username, const std::string& serviceName) {
    sec::KeychainQuery q;
    q.service = serviceName;
    q.account = username;
    return q;
}

}  // namespace

ns::Ref<ns::Data> ZSKeychainUtils::getPasswordForUsername(const std::string& username, const std::string& serviceName,
                                                          ns::Ref<ns::Error>* error) {
    if (error) *error = nullptr;
    if (username.empty() || serviceName.empty()) {
        fail(error, -2000);
        return nullptr;
    }
    sec::KeychainItem item;
    // Looks for the item before asking for its data, so that an item that was never stored gives
    // null without an error, distinct from one whose data is missing.
    int status = sec::Keychain::copyMatching(queryFor(username, serviceName), false, &item);
    if (status == sec::kErrSecItemNotFound) return nullptr;
    if (status != sec::kErrSecSuccess) {
        fail(error, status);
        return nullptr;
    }
    status = sec::Keychain::copyMatching(queryFor(username, serviceName), true, &item);
    // The item was found just before, so its absence now is reported in the same way as missing
    // data.
    if (status == sec::kErrSecItemNotFound || (status == sec::kErrSecSuccess && !item.data)) {
        fail(error, -1999);
        return nullptr;
    }
    if (status != sec::kErrSecSuccess) {
        fail(error, status);
        return nullptr;
    }
    return ns::Data::make(*item.data);
}

bool ZSKeychainUtils::storeUsername(const std::string& username, const ns::Ref<ns::Data>& password,
                                    const std::string& serviceName, bool updateExisting, ns::Ref<ns::Error>* error) {
    if (error) *error = nullptr;
    if (username.empty() || !password || serviceName.empty()) return fail(error, -2000);
    // A local error, so that a failed read is noticed even when the caller passed no pointer.
    ns::Ref<ns::Error> readError;
    auto existing = getPasswordForUsername(username, serviceName, &readError);
    if (readError && readError->code() == -1999) {
        // An item without data is in the way: remove it and store afresh.
        if (!deleteItemForUsername(username, serviceName, &readError) &&
            readError->code() != sec::kErrSecItemNotFound) {
            if (error) *error = readError;
            return false;
        }
        // Lets the code go on to the add below: `existing` is null here, and a delete that found
        // nothing has left its own error behind.
        readError = nullptr;
    }
    if (readError) {
        if (error) *error = readError;
        return false;
    }
    int status;
    if (existing) {
        // With updateExisting false, a different stored value is kept and the answer is still
        // true.
        if (existing->isEqual(*password) || !updateExisting) return true;
        sec::KeychainQuery q = queryFor(username, serviceName);
        q.label = serviceName;
        status = sec::Keychain::update(q, password->vector());
    } else {
        status = sec::Keychain::add({serviceName, username, serviceName, password->vector()});
    }
    if (status != sec::kErrSecSuccess) return fail(error, status);
    return true;
}

bool ZSKeychainUtils::deleteItemForUsername(const std::string& username, const std::string& serviceName,
                                            ns::Ref<ns::Error>* error) {
    if (error) *error = nullptr;
    if (username.empty() || serviceName.empty()) return fail(error, -2000);
    int status = sec::Keychain::remove(queryFor(username, serviceName));
    if (status == sec::kErrSecSuccess) return true;
    // A caller who asks for no error only wants the item gone, and a missing item is gone. A real failure
    // still answers NO for that caller: reporting it as done would leave a token behind unnoticed.
    if (status == sec::kErrSecItemNotFound && !error) return true;
    // A caller that passed a pointer also gets the not-found status here, which storeUsername
    // checks for and tolerates.
    return fail(error, status);
}
