// A raw-socket responder on 127.0.0.1 for answers an HTTP server library will not send: a garbage
// status line, headers without end, a wrong Content-Length, a server that accepts and never
// answers. Each accepted connection runs the script on its own thread; stop() ends every script.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>

namespace fakes {

class RawConnection {
  public:
    virtual ~RawConnection() = default;
    /// Reads until the blank line that ends a request head (or the peer closes, or the server stops).
    virtual std::string readRequestHead() = 0;
    /// False once the peer is gone or the server stops.
    virtual bool send(const std::string& bytes) = 0;
    /// Waits unless the server stops first; false when it stopped.
    virtual bool pause(std::chrono::milliseconds d) = 0;
    /// Holds the connection open, reading nothing, until the server stops.
    virtual void hold() = 0;
};

class RawServer {
  public:
    using Script = std::function<void(RawConnection&)>;

    explicit RawServer(Script script);
    ~RawServer();
    RawServer(const RawServer&) = delete;
    RawServer& operator=(const RawServer&) = delete;

    int start();
    void stop();
    int port() const { return port_; }
    std::string url(const std::string& pathAndQuery) const;
    /// Connections accepted so far.
    int accepted() const;

    // Scripts for the usual hostile answers.
    static Script garbageStatusLine();
    static Script endlessHeaders();
    /// Announces one length, sends another number of body bytes, then keeps or closes the connection.
    static Script wrongContentLength(std::size_t announced, std::size_t sent, bool closeAfter);
    static Script neverAnswers();
    /// Sends exactly these bytes after reading the request head, then closes.
    static Script verbatim(std::string bytes);

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
    int port_ = 0;
};

}  // namespace fakes
