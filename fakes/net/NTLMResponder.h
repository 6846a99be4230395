// The server's half of an NTLM handshake for the fakes: answers a negotiate message (type 1) with a
// challenge (type 2, with a target-info block) remembered per connection, and checks the NTLMv2
// response of the authenticate message (type 3) that must follow on the same connection. It can send
// hostile challenges (too short, or a target-info block that runs past the message's end).
#pragma once

#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace fakes {

class NTLMResponder {
  public:
    struct Account {
        std::string user = "alice", password = "s3cret", domain = "CORP";
    };
    enum class Fault { None, ShortChallenge, TargetInfoPastEnd };

    /// What one "Authorization: NTLM ..." (or proxy) header led to.
    struct Outcome {
        bool accepted = false;
        std::string challenge;  // the WWW-/Proxy-Authenticate value to send when not accepted
    };

    NTLMResponder() : NTLMResponder(Account()) {}
    explicit NTLMResponder(Account account) : account_(std::move(account)) {}
    void setFault(Fault f) { fault_ = f; }

    /// `header` is the whole credentials value ("NTLM <base64>"), empty when none came.
    Outcome answer(int connection, const std::string& header);

    /// The user and domain of each authenticate message, "DOMAIN\user", in order, and whether it passed.
    std::vector<std::pair<std::string, bool>> attempts() const;

  private:
    Account account_;
    Fault fault_ = Fault::None;
    mutable std::mutex m_;
    std::map<int, std::string> challenges_;  // connection -> the 8 bytes sent to it
    std::vector<std::pair<std::string, bool>> attempts_;
};

}  // namespace fakes
