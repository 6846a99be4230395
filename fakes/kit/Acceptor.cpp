/*
 * Serves raw TCP connections with one accepting thread plus a thread per connection, all sharing
 * one Impl. start() opens the socket and launches the loop; the loop hands each new socket to the
 * handler, which reads and writes through receive() and sendAll(). The stopping flag ties them
 * together: the socket loops look at it between calls, while pause() and waitForStop() sleep on
 * stopCv until it is raised.
 */
#include "fakes/kit/Acceptor.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "fakes/kit/Loopback.h"

namespace fakes {

struct Acceptor::Impl {
    Handler handler;
    Close close;
    int listenFd = -1;
    std::thread loop;
    // A connection's thread and whether its handler has returned; finished ones are joined as new
    // connections come, so a long run does not keep every ended connection's stack until stop().
    struct Worker {
        std::thread thread;
        std::shared_ptr<std::atomic<bool>> done;
    };
    std::vector<Worker> workers;
    std::vector<int> keptOpen;  // Close::atStop
    std::mutex m;
    std::condition_variable stopCv;
    std::atomic<bool> stopping{false};
    std::atomic<int> accepted{0};

    // Under m.
    void reapFinished() {
        // Unfinished workers move to the front, finished ones to the tail to be joined and erased.
        // A worker sets done as its last act and takes no lock after it, so the join is brief even
        // with m held.
        auto finished = std::partition(workers.begin(), workers.end(), [](const Worker& w) { return !*w.done; });
        for (auto it = finished; it != workers.end(); ++it) it->thread.join();
        workers.erase(finished, workers.end());
    }

    void acceptLoop() {
        while (!stopping) {
            pollfd p{listenFd, POLLIN, 0};
            // The 50 ms limit brings the loop back to look at stopping, since raising the flag
            // does not wake poll().
            if (::poll(&p, 1, 50) <= 0) continue;
            int fd = ::accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0) continue;
            int connection = ++accepted;
            std::lock_guard<std::mutex> l(m);
            if (close == Close::atStop) keptOpen.push_back(fd);
            reapFinished();
            auto done = std::make_shared<std::atomic<bool>>(false);
            workers.push_back({std::thread([this, fd, connection, done] {
                                   handler(fd, connection);
                                   ::shutdown(fd, SHUT_RDWR);
                                   if (close == Close::afterHandler) ::close(fd);
                                   *done = true;
                               }),
                               done});
        }
    }
};

Acceptor::Acceptor(Handler handler, Close close) : impl_(std::make_unique<Impl>()) {
    impl_->handler = std::move(handler);
    impl_->close = close;
}

Acceptor::~Acceptor() { stop(); }

int Acceptor::start(int backlog, const char* who) {
    auto listener = listenOnLoopback(backlog, who);
    impl_->listenFd = listener.fd;
    impl_->loop = std::thread([s = impl_.get()] { s->acceptLoop(); });
    return listener.port;
}

void Acceptor::stop() {
    if (!impl_->loop.joinable()) return;
    {
        // Raised under m: otherwise a waiter that had just found the flag down could miss the
        // notification and sleep on.
        std::lock_guard<std::mutex> l(impl_->m);
        impl_->stopping = true;
    }
    impl_->stopCv.notify_all();
    // The loop ends first, so no worker or kept socket is added past this point.
    impl_->loop.join();
    std::vector<Impl::Worker> workers;
    {
        std::lock_guard<std::mutex> l(impl_->m);
        // Joined from a local list without m, because a handler waking in pause() needs m to
        // return.
        workers.swap(impl_->workers);
    }
    for (auto& w : workers) w.thread.join();
    for (int fd : impl_->keptOpen) ::close(fd);
    impl_->keptOpen.clear();
    ::close(impl_->listenFd);
    impl_->listenFd = -1;
}

bool Acceptor::stopping() const { return impl_->stopping; }

bool Acceptor::pause(std::chrono::milliseconds d) {
    std::unique_lock<std::mutex> l(impl_->m);
    return !impl_->stopCv.wait_for(l, d, [&] { return impl_->stopping.load(); });
}

void Acceptor::waitForStop() {
    std::unique_lock<std::mutex> l(impl_->m);
    impl_->stopCv.wait(l, [&] { return impl_->stopping.load(); });
}

bool Acceptor::receive(int fd, std::string& buf) const {
    char chunk[16384];
    while (!stopping()) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 50) <= 0) continue;
        ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
        if (n <= 0) return false;
        buf.append(chunk, static_cast<std::size_t>(n));
        return true;
    }
    return false;
}

bool Acceptor::sendAll(int fd, const std::string& bytes) const {
    std::size_t off = 0;
    while (off < bytes.size() && !stopping()) {
        // MSG_NOSIGNAL turns a write to a closed peer into an error instead of a SIGPIPE, which by
        // default ends the process. send() may take only part of the bytes, hence the offset.
        ssize_t n = ::send(fd, bytes.data() + off, bytes.size() - off, MSG_NOSIGNAL);
        if (n <= 0) return false;
        off += static_cast<std::size_t>(n);
    }
    return !stopping();
}

int Acceptor::accepted() const { return impl_->accepted; }

}  // namespace fakes
