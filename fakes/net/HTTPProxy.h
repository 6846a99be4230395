// A plain forwarding HTTP proxy on the fake-server kit: takes absolute-form requests, forwards them
// to the origin and relays the answer, optionally demanding Basic proxy credentials first. Its log
// proves which requests went through it.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "fakes/kit/FakeServer.h"

namespace fakes {

class HTTPProxy {
  public:
    HTTPProxy();
    int start() { return server_.start(); }
    void stop() { server_.stop(); }
    int port() const { return server_.port(); }
    /// Answers 407 unless "Proxy-Authorization" carries these Basic credentials.
    void requireBasic(std::string user, std::string password);
    /// The request targets (absolute addresses) as they arrived.
    std::vector<std::string> log() const;

  private:
    Response forward(const RecordedRequest& r);
    FakeServer server_;
    std::optional<std::pair<std::string, std::string>> credentials_;
};

}  // namespace fakes
