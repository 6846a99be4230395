// An authenticating endpoint on a fake server: Basic, Digest (MD5, qop=auth), both offered at once,
// a Digest nonce that goes stale once, an NTLM handshake (account "CORP\alice") and a garbage
// challenge.
// Routes: /basic, /digest, /both, /stale, /ntlm, /garbage (each also with a suffix: "/basic/x").
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "fakes/kit/FakeServer.h"
#include "fakes/net/NTLMResponder.h"

namespace fakes {

class AuthEndpoint {
  public:
    struct Account {
        std::string user = "alice";
        std::string password = "s3cret";
        std::string realm = "fake realm";
    };

    AuthEndpoint() : AuthEndpoint(Account()) {}
    explicit AuthEndpoint(Account account);
    /// Adds the routes; call before the server starts.
    void install(FakeServer& server);

    /// The NTLM side (its attempts, its faults).
    NTLMResponder& ntlm() { return ntlm_; }
    /// The scheme of each accepted request ("Basic", "Digest" or "NTLM"), in order.
    std::vector<std::string> accepted() const;
    /// How many challenges (401) were sent.
    int challenges() const;

  private:
    Response handle(const RecordedRequest& r, const std::string& kind);
    bool checkBasic(const std::string& header) const;
    bool checkDigest(const RecordedRequest& r, const std::string& header, std::string* nonceUsed) const;

    Account account_;
    mutable std::mutex m_;
    std::vector<std::string> accepted_;
    int challenges_ = 0;
    bool staleSent_ = false;
    NTLMResponder ntlm_;
};

/// Base64 and MD5 hex of the fakes (their own, so that a fault of the system's cannot hide).
std::string base64Decode(const std::string& text);
std::string md5HexOf(const std::string& text);

}  // namespace fakes
