/*
 * Plays a script against each connection, for answers a proper HTTP server would not give. Each
 * accepted socket is wrapped in a Conn that forwards to the Acceptor, so a script's reads, sends
 * and pauses end when stop() is called. Once the script returns, the acceptor shuts the connection
 * down, which is how the ready-made scripts end an answer.
 */
#include "fakes/kit/RawServer.h"

#include "fakes/kit/Acceptor.h"

namespace fakes {

namespace {

class Conn final : public RawConnection {
  public:
    Conn(Acceptor& acceptor, int fd) : acceptor_(acceptor), fd_(fd) {}
    std::string readRequestHead() override {
        std::string head;
        // Stops at the blank line, at 1 MiB or when receive() fails, so the head may be
        // incomplete; body bytes that came along with it are included.
        while (head.find("\r\n\r\n") == std::string::npos && head.size() < (1 << 20) && acceptor_.receive(fd_, head)) {
        }
        return head;
    }
    bool send(const std::string& bytes) override { return acceptor_.sendAll(fd_, bytes); }
    bool pause(std::chrono::milliseconds d) override { return acceptor_.pause(d); }
    void hold() override { acceptor_.waitForStop(); }

  private:
    Acceptor& acceptor_;
    int fd_;
};

}  // namespace

// Sockets stay open until stop(): closing one whose request a script did not read whole would answer
// the peer with a reset.
struct RawServer::Impl {
    Script script;
    Acceptor acceptor{[this](int fd, int) {
                          Conn conn(acceptor, fd);
                          script(conn);
                      },
                      Acceptor::Close::atStop};
};

// Connection threads read script from Impl, so it is in place before start() can accept anything.
RawServer::RawServer(Script script) : impl_(std::make_unique<Impl>()) { impl_->script = std::move(script); }

RawServer::~RawServer() { stop(); }

int RawServer::start() {
    port_ = impl_->acceptor.start(64, "raw server");
    return port_;
}

void RawServer::stop() { impl_->acceptor.stop(); }

std::string RawServer::url(const std::string& pathAndQuery) const {
    return "http://127.0.0.1:" + std::to_string(port_) + pathAndQuery;
}

int RawServer::accepted() const { return impl_->acceptor.accepted(); }

RawServer::Script RawServer::garbageStatusLine() { return verbatim("SPDY/9 banana\r\nContent-Length: 2\r\n\r\nok"); }

RawServer::Script RawServer::endlessHeaders() {
    return [](RawConnection& c) {
        c.readRequestHead();
        if (!c.send("HTTP/1.1 200 OK\r\n")) return;
        // Runs until the peer goes or stop() comes, with a rest of 1 ms after every 100 lines.
        for (int i = 0; c.send("X-Filler-" + std::to_string(i) + ": " + std::string(100, 'x') + "\r\n"); ++i)
            if (i % 100 == 99 && !c.pause(std::chrono::milliseconds(1))) return;
    };
}

RawServer::Script RawServer::wrongContentLength(std::size_t announced, std::size_t sent, bool closeAfter) {
    return [=](RawConnection& c) {
        c.readRequestHead();
        std::string head =
            "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: " + std::to_string(announced) + "\r\n\r\n";
        if (!c.send(head + std::string(sent, 'b'))) return;
        // Returning would shut the connection down. Held open, a client promised 10 bytes and sent
        // 4 is left waiting for the other 6.
        if (!closeAfter) c.hold();
    };
}

RawServer::Script RawServer::neverAnswers() {
    return [](RawConnection& c) { c.hold(); };
}

RawServer::Script RawServer::verbatim(std::string bytes) {
    return [bytes](RawConnection& c) {
        c.readRequestHead();
        c.send(bytes);
    };
}

}  // namespace fakes
