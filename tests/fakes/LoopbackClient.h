// The test's side of a raw connection to a fake on 127.0.0.1: every byte the fake sends, as sent.
#pragma once

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <string>

namespace fakes::testing {

inline int connectToLoopback(int port) {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    EXPECT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    return fd;
}

/// Reads until the peer closes, `enough` bytes came, or `limit` passes.
inline std::string readFrom(int fd, std::size_t enough, std::chrono::milliseconds limit) {
    std::string out;
    char buf[65536];
    auto until = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < until && out.size() < enough) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 50) <= 0) continue;
        ssize_t n = ::recv(fd, buf, sizeof buf, 0);
        if (n <= 0) break;
        out.append(buf, static_cast<std::size_t>(n));
    }
    return out;
}

/// Sends one request on a fresh connection and reads as readFrom does.
inline std::string exchange(int port, const std::string& request, std::size_t enough, std::chrono::milliseconds limit) {
    int fd = connectToLoopback(port);
    ::send(fd, request.data(), request.size(), MSG_NOSIGNAL);
    std::string out = readFrom(fd, enough, limit);
    ::close(fd);
    return out;
}

}  // namespace fakes::testing
