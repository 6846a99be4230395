/*
 * Reads, stores and deletes passwords in the platform keychain, each found by service name and
 * username. The public calls first check their optional arguments, then report failure through an
 * optional error pointer, under one domain that carries either this class's own codes or the
 * keychain's status. Storing builds on the other two: it reads first, deletes an entry that has no
 * data, then updates or adds.
 */
#include "core/ZSKeychainUtils_ZEP.h"

#include "platform/sec/Keychain.h"

const char* const ZSKeychainUtils_ZEP::kErrorDomain = "ZSKeychainUtils_ZEPErrorDomain";

namespace {

void fail(ns::Ref<ns::Error>* error, long code) {
    if (error) *error = ns::Error::make(ZSKeychainUtils_ZEP::kErrorDomain, code);
}

}  // namespace

// An empty result has two meanings: with *error null nothing is stored for this pair, with *error
// set the lookup failed. A caller that passes no error pointer cannot tell them apart.
std::optional<std::string> ZSKeychainUtils_ZEP::getPasswordForUsername(const std::optional<std::string>& username,
                                                                       const std::optional<std::string>& serviceName,
                                                                       ns::Ref<ns::Error>* error) {
    if (!username || !serviceName) {
        fail(error, kMissingArgument);
        return std::nullopt;
    }
    if (error) *error = nullptr;
    sec::KeychainQuery query{*serviceName, *username, std::nullopt};
    sec::KeychainItem item;
    int status = sec::Keychain::copyMatching(query, false, &item);
    if (status == sec::kErrSecItemNotFound) return std::nullopt;
    if (status != sec::kErrSecSuccess) {
        fail(error, status);
        return std::nullopt;
    }
    // The first lookup settles whether the item exists, so not-found at this point, or success
    // without data, becomes kItemWithoutData instead of a plain absence. storeUsername relies on
    // that code.
    status = sec::Keychain::copyMatching(query, true, &item);
    if (status == sec::kErrSecItemNotFound || (status == sec::kErrSecSuccess && !item.data)) {
        fail(error, kItemWithoutData);
        return std::nullopt;
    }
    if (status != sec::kErrSecSuccess) {
        fail(error, status);
        return std::nullopt;
    }
    return std::string(item.data->begin(), item.data->end());
}

bool ZSKeychainUtils_ZEP::storeUsername(const std::optional<std::string>& username,
                                        const std::optional<std::string>& password,
                                        const std::optional<std::string>& serviceName, bool updateExisting,
                                        ns::Ref<ns::Error>* error) {
    if (!username || !password || !serviceName) {
        fail(error, kMissingArgument);
        return false;
    }
    // A local error keeps the read's outcome visible even when the caller passed a null pointer.
    ns::Ref<ns::Error> readError;
    auto existing = getPasswordForUsername(username, serviceName, &readError);
    if (readError && readError->code() == kItemWithoutData) {
        // An item without data cannot be updated into shape: it is replaced.
        ns::Ref<ns::Error> deleteError;
        deleteItemForUsername(username, serviceName, &deleteError);
        // A successful delete leaves deleteError null, so the check below passes and, with
        // existing empty, the add branch runs. A failed delete ends the call with its own error.
        readError = deleteError;
    }
    if (readError) {
        if (error) *error = readError;
        return false;
    }
    if (error) *error = nullptr;
    int status;
    if (existing) {
        // With updateExisting false, a different stored password is kept and the result is still
        // true.
        if (*existing == *password || !updateExisting) return true;
        status = sec::Keychain::update(sec::KeychainQuery{*serviceName, *username, *serviceName},
                                       sec::Bytes(password->begin(), password->end()));
    } else {
        status = sec::Keychain::add(
            sec::KeychainItem{*serviceName, *username, *serviceName, sec::Bytes(password->begin(), password->end())});
    }
    if (status != sec::kErrSecSuccess) {
        fail(error, status);
        return false;
    }
    return true;
}

bool ZSKeychainUtils_ZEP::deleteItemForUsername(const std::optional<std::string>& username,
                                                const std::optional<std::string>& serviceName,
                                                ns::Ref<ns::Error>* error) {
    if (!username || !serviceName) {
        fail(error, kMissingArgument);
        return false;
    }
    if (error) *error = nullptr;
    // Not-found has no special case here, unlike in the read: every status but success gives false
    // and that code.
    int status = sec::Keychain::remove(sec::KeychainQuery{*serviceName, *username, std::nullopt});
    if (status != sec::kErrSecSuccess) {
        fail(error, status);
        return false;
    }
    return true;
}
