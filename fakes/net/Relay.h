// A raw relay on 127.0.0.1 that serves both HTTP CONNECT tunnels and SOCKS5 (no authentication):
// it reads the handshake, connects to the named target and pipes bytes both ways. It can be told to
// close in the middle of the handshake, demand Basic or NTLM credentials for a CONNECT (answering 407 on the
// same connection until they come), close a tunnel once it is set up, or answer a CONNECT with a head
// that never ends. Every handshake is logged ("CONNECT host:port", "SOCKS host:port"); a refused
// CONNECT is logged with " 407" after it.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "fakes/net/NTLMResponder.h"

namespace fakes {

class Relay {
  public:
    Relay();
    ~Relay();
    Relay(const Relay&) = delete;
    Relay& operator=(const Relay&) = delete;

    int start();
    void stop();
    int port() const { return port_; }
    /// Closes each connection after reading the first part of its handshake.
    void setCloseMidHandshake(bool b) { closeMidHandshake_ = b; }
    /// Each CONNECT must carry these Basic credentials in "Proxy-Authorization".
    void requireBasic(std::string user, std::string password);
    /// Each CONNECT must complete an NTLM handshake with this account on its connection.
    void requireNTLM(NTLMResponder::Account account);
    const NTLMResponder* ntlm() const { return ntlm_.get(); }
    /// Closes each tunnel right after answering 200 to its CONNECT.
    void setCloseTunnel(bool b) { closeTunnel_ = b; }
    /// Answers a CONNECT with a status line and no blank line, then holds the connection.
    void setUnendedConnectAnswer(bool b) { unendedAnswer_ = b; }
    std::vector<std::string> log() const;

  private:
    void serve(int fd);
    void pipe(int a, int b);
    void note(std::string line);
    // Reads CONNECT heads and answers them; the target's descriptor once a tunnel stands, else -1.
    int connectTunnel(int fd, std::string head);

    int listenFd_ = -1, port_ = 0;
    std::atomic<bool> stopping_{false}, closeMidHandshake_{false}, closeTunnel_{false}, unendedAnswer_{false};
    std::string basicCredentials_;  // "user:password"; empty: none needed
    std::unique_ptr<NTLMResponder> ntlm_;
    std::thread acceptor_;
    mutable std::mutex m_;
    std::vector<std::thread> workers_;
    std::vector<int> open_;
    std::vector<std::string> log_;
};

}  // namespace fakes
