// A stand-in for the microblog app on the same device, on fakes::PeerApp: absent, the first generation
// (a named pasteboard holding its version line; request and reply on that pasteboard) or the second
// (the request archived on the general pasteboard and signed data in the address; the reply in an
// address of the app's own scheme). It checks every request with its own code (libcrypto, its own
// Base64, libplist for the archive), records the fields, and answers as the test asks. Runs on the
// thread that opens it.
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "fakes/peer/PeerApp.h"

namespace fakes {

class TencentWeiboPeer {
  public:
    enum class Generation { V1, V2 };
    enum class Reply {
        Success10,        // ten fields
        Success13,        // thirteen fields (omas token and key, reserver)
        ErrorNumber,      // field 1 carries errorNumber
        BadSignature,     // field 4 does not match
        TooFewFields,     // "wblogin", 0 and two more fields
        WrongFirstField,  // "wbshare" instead of "wblogin"
        Garbage,          // not decryptable
        None,             // opens nothing
    };
    struct Token {
        std::string openid, accessToken, refreshToken;
        unsigned expires = 7200;
        std::string nick = "peer nick";
    };
    /// What the peer saw in a request.
    struct Seen {
        bool valid = false;  // decrypted, signed with the app's secret, well formed
        std::vector<std::string> fields;
        std::map<std::string, std::string> archive;  // v2: string fields of the archived request
        std::string why;                             // the first check that failed
    };

    /// `version` is the first generation's version line ("3.9.5"). `pasteboardDirectory` is the
    /// sandbox folder of the pasteboard files; `appScheme` the scheme the reply opens.
    TencentWeiboPeer(Generation generation, std::string version, std::string pasteboardDirectory,
                     std::string appScheme);

    /// The scheme the system must route to open(): "tencentweibo" or "tencentweiboSdkv2".
    std::string scheme() const;
    /// The first generation's exchange pasteboard with its version line (the app "installed").
    void install();
    PeerApp& app() { return peer_; }

    void setSecret(const std::string& appKey, const std::string& secret) { secrets_[appKey] = secret; }
    void setReply(Reply reply, int errorNumber = 0) {
        reply_ = reply;
        errorNumber_ = errorNumber;
    }
    /// Where successful replies get their token (the platform's issued one).
    void setTokenSource(std::function<Token()> source) { tokenSource_ = std::move(source); }

    std::vector<Seen> seen() const { return seen_; }

    // The peer's own copies of the exchange's constants and cipher.
    static std::string requestKey();
    static std::string replyKey();
    static std::string pasteboardName();
    static std::optional<std::string> decrypt(const std::string& webSafe, const std::string& key);
    static std::string encrypt(const std::string& text, const std::string& key);
    static std::string sign(const std::string& text, const std::string& secret);
    static std::string base64(const std::string& bytes, bool webSafe, bool padded);
    static std::optional<std::string> unbase64(const std::string& text, bool webSafe);

  private:
    bool onOpen(const std::string& url);
    Seen check(const std::vector<std::string>& fields, std::size_t keyIndex, std::size_t timeIndex) const;
    std::string replyText(const std::string& appKey);

    Generation generation_;
    std::string version_;
    std::string appScheme_;
    PeerApp peer_;
    std::map<std::string, std::string> secrets_;
    Reply reply_ = Reply::Success10;
    int errorNumber_ = 0;
    std::function<Token()> tokenSource_;
    std::vector<Seen> seen_;
};

}  // namespace fakes
