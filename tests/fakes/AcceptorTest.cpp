// The raw fakes' accept loop: one thread per connection, numbered in order, all ended by stop().
#include "fakes/kit/Acceptor.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <string>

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

}  // namespace
