// The accept loop of the raw-socket fakes: listens on 127.0.0.1 at a port the system picks and runs
// each accepted connection's handler on a thread of its own (a thread whose handler returned is joined
// when the next connection comes). It also owns the stop flag those handlers watch: stop() raises it,
// wakes every pause and wait, joins the handlers and closes the sockets.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>

namespace fakes {

class Acceptor {
  public:
    /// fd: the connection's socket, shut down by the acceptor once the handler returns; connection: 1, 2, ...
    /// in the order of acceptance. Runs on the connection's own thread.
    using Handler = std::function<void(int fd, int connection)>;
    /// When a connection's socket is closed: once its handler returns, or only at stop() (closing a socket
    /// whose request was not read whole answers the peer with a reset).
    enum class Close { afterHandler, atStop };

    Acceptor(Handler handler, Close close);
    /// Stops.
    ~Acceptor();
    Acceptor(const Acceptor&) = delete;
    Acceptor& operator=(const Acceptor&) = delete;

    /// Starts accepting; returns the port. Throws std::runtime_error naming `who` when it cannot listen.
    int start(int backlog, const char* who);
    /// Idempotent; returns once every handler has returned.
    void stop();

    bool stopping() const;
    /// Waits unless stop() comes first; false when it did.
    bool pause(std::chrono::milliseconds d);
    /// Returns once stop() is called.
    void waitForStop();
    /// Appends what the peer sent next to buf, waiting for it; false once the peer is gone or stop() was called.
    bool receive(int fd, std::string& buf) const;
    /// Sends every byte unless stop() comes first; false once the peer is gone or stop() was called.
    bool sendAll(int fd, const std::string& bytes) const;
    /// Connections accepted so far.
    int accepted() const;

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace fakes
