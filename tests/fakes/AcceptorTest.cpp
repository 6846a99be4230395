// The raw fakes' accept loop: one thread per connection, numbered in order, all ended by stop().
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <string>

#include "fakes/kit/Acceptor.h"

using namespace std::chrono_literals;

namespace {

int connectTo(int port) {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    EXPECT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    return fd;
}

// Reads until `want` bytes, the peer's close or 5 s.
std::string readUpTo(int fd, std::size_t want) {
    std::string out;
    char buf[64];
    auto until = std::chrono::steady_clock::now() + 5s;
    while (out.size() < want && std::chrono::steady_clock::now() < until) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 50) <= 0) continue;
        ssize_t n = ::recv(fd, buf, sizeof buf, 0);
        if (n <= 0) break;
        out.append(buf, static_cast<std::size_t>(n));
    }
    return out;
}

TEST(Acceptor, ServesEachConnectionOnItsOwnThreadUntilStopped) {
    for (auto close : {fakes::Acceptor::Close::afterHandler, fakes::Acceptor::Close::atStop}) {
        SCOPED_TRACE(close == fakes::Acceptor::Close::atStop ? "closed at stop" : "closed after the handler");
        std::atomic<int> pausesCut{0};
        fakes::Acceptor* self = nullptr;
        fakes::Acceptor acceptor(
            [&](int fd, int connection) {
                std::string number = std::to_string(connection);
                ::send(fd, number.data(), number.size(), MSG_NOSIGNAL);
                // The first connection is still here while the second is served.
                if (!self->pause(60s)) ++pausesCut;
            },
            close);
        self = &acceptor;
        int port = acceptor.start(8, "acceptor test");
        int first = connectTo(port);
        EXPECT_EQ(readUpTo(first, 1), "1");
        int second = connectTo(port);
        EXPECT_EQ(readUpTo(second, 1), "2");
        EXPECT_EQ(acceptor.accepted(), 2);
        EXPECT_FALSE(acceptor.stopping());

        auto start = std::chrono::steady_clock::now();
        acceptor.stop();
        EXPECT_LT(std::chrono::steady_clock::now() - start, 10s);
        EXPECT_TRUE(acceptor.stopping());
        EXPECT_EQ(pausesCut, 2);
        EXPECT_EQ(readUpTo(first, 1), "");  // the peers see the end
        EXPECT_EQ(readUpTo(second, 1), "");
        ::close(first);
        ::close(second);
        acceptor.stop();  // again: nothing to do
    }
}

}  // namespace
