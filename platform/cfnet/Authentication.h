// HTTP authentication objects: built from a 401 or 407 answer, they pick the strongest challenge
// this system answers (Digest, then NTLM, then Basic; other schemes give no object), say what the
// scheme needs, and apply a credential dictionary to the next request: as its Authorization (or
// Proxy-Authorization) header, or for NTLM as credentials the transport uses for its handshake on
// one connection. A Basic or Digest object turns invalid when the answer to a message it was applied
// to challenges again (a Digest challenge marked stale excepted: it only renews the nonce); an NTLM
// object stays valid, and its user decides how often to try. One thread at a time.
#pragma once

#include <map>
#include <optional>
#include <string>

#include "platform/cfnet/HTTPMessage.h"
#include "platform/ns/Dictionary.h"
#include "platform/ns/Error.h"

namespace cfnet {

inline constexpr const char* kHTTPAuthenticationSchemeBasic = "Basic";
inline constexpr const char* kHTTPAuthenticationSchemeDigest = "Digest";
inline constexpr const char* kHTTPAuthenticationSchemeNTLM = "NTLM";

inline constexpr const char* kHTTPAuthenticationUsername = "kCFHTTPAuthenticationUsername";
inline constexpr const char* kHTTPAuthenticationPassword = "kCFHTTPAuthenticationPassword";
inline constexpr const char* kHTTPAuthenticationAccountDomain = "kCFHTTPAuthenticationAccountDomain";

/// Domain and codes of an object's validity error.
inline constexpr const char* kStreamErrorDomainHTTP = "kCFStreamErrorDomainHTTP";
inline constexpr long kHTTPAuthenticationBadUserName = -1001;
inline constexpr long kHTTPAuthenticationBadPassword = -1002;

/// One challenge of an answer: the scheme as written and its parameters (names in lower case).
struct AuthenticationChallenge {
    std::string scheme;
    std::map<std::string, std::string> params;
};

class HTTPAuthentication final : public ns::Object {
  public:
    /// Nil when the answer is not a 401/407, names no supported scheme, or its challenge is garbage.
    static ns::Ref<HTTPAuthentication> createFromResponse(const ns::Ref<HTTPMessage>& response);
    /// Every challenge of a header value (several may share one value, joined by commas).
    static std::vector<AuthenticationChallenge> parseChallenges(const std::string& headerValue);

    /// A later answer to a request this object was applied to: a new challenge invalidates it.
    void updateWithResponse(const ns::Ref<HTTPMessage>& response);
    bool isValid(ns::Ref<ns::Error>* error = nullptr) const;

    /// kHTTPAuthenticationSchemeBasic, kHTTPAuthenticationSchemeDigest or kHTTPAuthenticationSchemeNTLM.
    const char* method() const { return method_; }
    /// Nil for NTLM, which has no realm.
    std::optional<std::string> realm() const { return requiresAccountDomain() ? std::nullopt : realm_; }
    bool requiresUserNameAndPassword() const { return true; }
    bool requiresAccountDomain() const;
    bool isProxy() const { return proxy_; }

    /// Sets the header on `request`; false (with an error) when a user name or password is missing or
    /// unusable (a Basic user name with ":", line breaks anywhere).
    bool applyCredentialDictionary(const ns::Ref<HTTPMessage>& request, const ns::Ref<ns::Dictionary>& credentials,
                                   ns::Ref<ns::Error>* error = nullptr);

    std::string description() const override;

  private:
    const char* method_ = kHTTPAuthenticationSchemeBasic;
    bool proxy_ = false;
    std::optional<std::string> realm_;
    std::map<std::string, std::string> params_;
    unsigned nonceCount_ = 0;
    bool applied_ = false;
    std::string lastUser_;
    ns::Ref<ns::Error> invalid_;
};

}  // namespace cfnet
