// A raw relay on 127.0.0.1 that serves both HTTP CONNECT tunnels and SOCKS5 (no authentication):
// it reads the handshake, connects to the named target and pipes bytes both ways. It can be told to
// close in the middle of the handshake. Every handshake is logged ("CONNECT host:port",
// "SOCKS host:port").
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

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
    std::vector<std::string> log() const;

  private:
    void serve(int fd);
    void pipe(int a, int b);
    void note(std::string line);

    int listenFd_ = -1, port_ = 0;
    std::atomic<bool> stopping_{false}, closeMidHandshake_{false};
    std::thread acceptor_;
    mutable std::mutex m_;
    std::vector<std::thread> workers_;
    std::vector<int> open_;
    std::vector<std::string> log_;
};

}  // namespace fakes
