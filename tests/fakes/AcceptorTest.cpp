// The raw fakes' accept loop: one thread per connection, numbered in order, all ended by stop().
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <fstream>
#include <string>

#include "fakes/kit/Acceptor.h"
#include "tests/fakes/LoopbackClient.h"

using namespace std::chrono_literals;
using fakes::testing::connectToLoopback;
using fakes::testing::readFrom;

namespace {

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
        int first = connectToLoopback(port);
        EXPECT_EQ(readFrom(first, 1, 5s), "1");
        int second = connectToLoopback(port);
        EXPECT_EQ(readFrom(second, 1, 5s), "2");
        EXPECT_EQ(acceptor.accepted(), 2);
        EXPECT_FALSE(acceptor.stopping());

        auto start = std::chrono::steady_clock::now();
        acceptor.stop();
        EXPECT_LT(std::chrono::steady_clock::now() - start, 10s);
        EXPECT_TRUE(acceptor.stopping());
        EXPECT_EQ(pausesCut, 2);
        EXPECT_EQ(readFrom(first, 1, 5s), "");  // the peers see the end
        EXPECT_EQ(readFrom(second, 1, 5s), "");
        ::close(first);
        ::close(second);
        acceptor.stop();  // again: nothing to do
    }
}

// The process's address space in KiB.
long mappedKiB() {
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind("VmSize:", 0) == 0) return std::stol(line.substr(7));
    return 0;
}

TEST(Acceptor, GivesBackTheThreadsOfEndedConnectionsBeforeStop) {
    // A fake that serves a long soak must not keep every ended connection's thread (and its stack of
    // several MiB) until stop().
    fakes::Acceptor acceptor(
        [](int fd, int connection) {
            std::string number = std::to_string(connection) + ";";
            ::send(fd, number.data(), number.size(), MSG_NOSIGNAL);
        },
        fakes::Acceptor::Close::afterHandler);
    int port = acceptor.start(8, "acceptor test");
    auto serveOne = [&](int n) {
        int fd = connectToLoopback(port);
        EXPECT_EQ(readFrom(fd, 16, 5s), std::to_string(n) + ";");  // the handler returned: the socket closed
        ::close(fd);
    };
    serveOne(1);
    const long before = mappedKiB();
    for (int n = 2; n <= 301; ++n) serveOne(n);
    // Kept, 300 thread stacks would map well over a GiB.
    EXPECT_LT(mappedKiB() - before, 256 * 1024);
    acceptor.stop();
}

}  // namespace
