// The listening socket every raw fake opens: 127.0.0.1 on a port the system picks, so tests never clash.
#pragma once

namespace fakes {

struct LoopbackListener {
    int fd = -1;
    int port = 0;
};

// Throws std::runtime_error naming `who` when the socket cannot listen.
LoopbackListener listenOnLoopback(int backlog, const char* who);

}  // namespace fakes
