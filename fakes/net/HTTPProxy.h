// A plain forwarding HTTP proxy on the fake-server kit: takes absolute-form requests, forwards them
// to the origin and relays the answer, optionally demanding Basic or NTLM proxy credentials first. Its log
// proves which requests went through it.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "fakes/kit/FakeServer.h"
#include "fakes/net/NTLMResponder.h"

namespace fakes {

class HTTPProxy {
  public:
    HTTPProxy();
    int start() { return server_.start(); }
    void stop() { server_.stop(); }
    int port() const { return server_.port(); }
    /// Answers 407 unless "Proxy-Authorization" carries these Basic credentials.
    void requireBasic(std::string user, std::string password);
    /// Answers 407 until an NTLM handshake with this account completes on the connection.
    void requireNTLM(NTLMResponder::Account account);
    const NTLMResponder* ntlm() const { return ntlm_.get(); }
    /// The request targets (absolute addresses) as they arrived.
    std::vector<std::string> log() const;

  private:
    Response forward(const RecordedRequest& r);
    FakeServer server_;
    std::optional<std::pair<std::string, std::string>> credentials_;
    std::unique_ptr<NTLMResponder> ntlm_;
};

}  // namespace fakes
