// The keychain: generic-password items (service, account, label, optional secret data) kept in one
// file in the app home's Library/Keychains, owner-only (0600) and replaced atomically on every change.
// Any thread may call; every read-modify-write of the file runs under one process-wide lock. Results
// are the platform's status codes (0 success, -25300 not found, ...), never exceptions.
#pragma once

#include <optional>
#include <string>

#include "platform/sec/Digest.h"

namespace sec {

constexpr int kErrSecSuccess = 0;
constexpr int kErrSecParam = -50;
constexpr int kErrSecIO = -36;
constexpr int kErrSecDuplicateItem = -25299;
constexpr int kErrSecItemNotFound = -25300;

struct KeychainItem {
    std::string service;
    std::string account;
    std::string label;
    /// An item may exist without data.
    std::optional<Bytes> data;
};

/// Which items a call applies to: every given attribute must be equal.
struct KeychainQuery {
    std::optional<std::string> service;
    std::optional<std::string> account;
    std::optional<std::string> label;
};

class Keychain {
  public:
    /// The first matching item into *item (attributes, and its data when returnData).
    static int copyMatching(const KeychainQuery& query, bool returnData, KeychainItem* item);
    /// -25299 when an item with the same service and account exists.
    static int add(const KeychainItem& item);
    /// Sets the data of every matching item; -25300 when none matches.
    static int update(const KeychainQuery& query, const std::optional<Bytes>& data);
    /// Deletes every matching item; -25300 when none matches.
    static int remove(const KeychainQuery& query);

    /// The store's file under the current app home.
    static std::string storePath();
};

}  // namespace sec
