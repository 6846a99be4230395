#include "fakes/kit/RawServer.h"

#include "fakes/kit/Loopback.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

namespace fakes {

struct RawServer::Impl {
    Script script;
    int listenFd = -1;
    std::thread acceptor;
    std::vector<std::thread> workers;
    std::vector<int> fds;
    std::mutex m;
    std::condition_variable cv;
    std::atomic<bool> stopping{false};
    std::atomic<int> accepted{0};

    bool pause(std::chrono::milliseconds d) {
        std::unique_lock<std::mutex> l(m);
        return !cv.wait_for(l, d, [&] { return stopping.load(); });
    }

    struct Conn final : RawConnection {
        Impl* s;
        int fd;
        Conn(Impl* s, int fd) : s(s), fd(fd) {}
        std::string readRequestHead() override {
            std::string head;
            char buf[1024];
            while (!s->stopping && head.find("\r\n\r\n") == std::string::npos && head.size() < (1 << 20)) {
                pollfd p{fd, POLLIN, 0};
                if (::poll(&p, 1, 50) <= 0) continue;
                ssize_t n = ::recv(fd, buf, sizeof buf, 0);
                if (n <= 0) break;
                head.append(buf, static_cast<std::size_t>(n));
            }
            return head;
        }
        bool send(const std::string& bytes) override {
            std::size_t off = 0;
            while (off < bytes.size() && !s->stopping) {
                ssize_t n = ::send(fd, bytes.data() + off, bytes.size() - off, MSG_NOSIGNAL);
                if (n <= 0) return false;
                off += static_cast<std::size_t>(n);
            }
            return !s->stopping;
        }
        bool pause(std::chrono::milliseconds d) override { return s->pause(d); }
        void hold() override {
            std::unique_lock<std::mutex> l(s->m);
            s->cv.wait(l, [&] { return s->stopping.load(); });
        }
    };
};

RawServer::RawServer(Script script) : impl_(std::make_unique<Impl>()) { impl_->script = std::move(script); }

RawServer::~RawServer() { stop(); }

int RawServer::start() {
    auto listener = listenOnLoopback(64, "raw server");
    port_ = listener.port;
    impl_->listenFd = listener.fd;
    impl_->acceptor = std::thread([this] {
        Impl* s = impl_.get();
        while (!s->stopping) {
            pollfd p{s->listenFd, POLLIN, 0};
            if (::poll(&p, 1, 50) <= 0) continue;
            int c = ::accept4(s->listenFd, nullptr, nullptr, SOCK_CLOEXEC);
            if (c < 0) continue;
            ++s->accepted;
            std::lock_guard<std::mutex> l(s->m);
            s->fds.push_back(c);
            s->workers.emplace_back([s, c] {
                Impl::Conn conn(s, c);
                s->script(conn);
                ::shutdown(c, SHUT_RDWR);
            });
        }
    });
    return port_;
}

void RawServer::stop() {
    if (!impl_->acceptor.joinable()) return;
    {
        std::lock_guard<std::mutex> l(impl_->m);
        impl_->stopping = true;
    }
    impl_->cv.notify_all();
    impl_->acceptor.join();
    for (auto& w : impl_->workers) w.join();
    for (int fd : impl_->fds) ::close(fd);
    ::close(impl_->listenFd);
}

std::string RawServer::url(const std::string& pathAndQuery) const {
    return "http://127.0.0.1:" + std::to_string(port_) + pathAndQuery;
}

int RawServer::accepted() const { return impl_->accepted; }

RawServer::Script RawServer::garbageStatusLine() {
    return verbatim("SPDY/9 banana\r\nContent-Length: 2\r\n\r\nok");
}

RawServer::Script RawServer::endlessHeaders() {
    return [](RawConnection& c) {
        c.readRequestHead();
        if (!c.send("HTTP/1.1 200 OK\r\n")) return;
        for (int i = 0; c.send("X-Filler-" + std::to_string(i) + ": " + std::string(100, 'x') + "\r\n"); ++i)
            if (i % 100 == 99 && !c.pause(std::chrono::milliseconds(1))) return;
    };
}

RawServer::Script RawServer::wrongContentLength(std::size_t announced, std::size_t sent, bool closeAfter) {
    return [=](RawConnection& c) {
        c.readRequestHead();
        std::string head = "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: " + std::to_string(announced) + "\r\n\r\n";
        if (!c.send(head + std::string(sent, 'b'))) return;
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
