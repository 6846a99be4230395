// Credentials by protection space (host, port, protocol, realm, method), kept for the session or,
// when permanent, in a file of the sandbox (owner-only, written through a rename). Any thread.
#pragma once

#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <tuple>

#include "platform/ns/Object.h"

namespace ns {

enum class URLCredentialPersistence { None = 0, ForSession = 1, Permanent = 2 };

struct URLCredential {
    std::string user, password;
    URLCredentialPersistence persistence = URLCredentialPersistence::ForSession;
    bool operator==(const URLCredential&) const = default;
};

struct URLProtectionSpace {
    std::string host;
    int port = 0;
    std::string protocol = "http";
    std::string realm;
    std::string authenticationMethod = "NSURLAuthenticationMethodDefault";
    auto tie() const { return std::tie(host, port, protocol, realm, authenticationMethod); }
    bool operator<(const URLProtectionSpace& o) const { return tie() < o.tie(); }
    bool operator==(const URLProtectionSpace& o) const { return tie() == o.tie(); }
};

class CredentialStorage : public Object {
  public:
    static Ref<CredentialStorage> sharedCredentialStorage();
    /// Forgets the shared storage's memory (the next use reads the file again).
    static void resetForTesting();
    /// Reads the permanent credentials from `path`; a file that does not parse is set aside as empty.
    explicit CredentialStorage(std::string path);

    /// user -> credential
    std::map<std::string, URLCredential> credentialsForProtectionSpace(const URLProtectionSpace& space) const;
    std::optional<URLCredential> defaultCredentialForProtectionSpace(const URLProtectionSpace& space) const;
    /// Credentials of persistence None are not kept.
    void setCredential(const URLCredential& credential, const URLProtectionSpace& space);
    void setDefaultCredential(const URLCredential& credential, const URLProtectionSpace& space);
    void removeCredential(const URLCredential& credential, const URLProtectionSpace& space);
    /// Forgets every credential, the permanent ones in the file too.
    void removeAllCredentials();
    /// The default credential (or the only one) for a host and port, whatever the realm.
    std::optional<URLCredential> credentialForHost(const std::string& host, int port) const;

    std::string className() const override { return "NSURLCredentialStorage"; }

  private:
    struct Entry {
        std::map<std::string, URLCredential> byUser;
        std::optional<std::string> defaultUser;
    };
    void save() const;

    mutable std::mutex mutex_;
    std::string path_;
    std::map<URLProtectionSpace, Entry> spaces_;
};

}  // namespace ns
