/*
 * Tunnels bytes between each client and the target it names, speaking SOCKS5 or HTTP CONNECT
 * according to the first byte received. start runs an acceptor thread that gives each connection a
 * worker; serve does the handshake and connects, then pipe copies both ways until one side ends.
 * open_ lists the sockets in use, so that stop can wake blocked workers before joining them. m_
 * guards open_, workers_ and log_; demand credentials before start.
 */
#include "fakes/net/Relay.h"

#include "fakes/kit/Loopback.h"
#include "fakes/net/AuthEndpoint.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstring>

namespace fakes {

namespace {

// recv may return fewer bytes than asked for, hence the loop. False means the peer closed or an
// error came, possibly with part of the buffer already filled.
bool readExactly(int fd, void* out, std::size_t n) {
    auto* p = static_cast<char*>(out);
    while (n) {
        ssize_t r = ::recv(fd, p, n, 0);
        if (r <= 0) return false;
        p += r;
        n -= static_cast<std::size_t>(r);
    }
    return true;
}

bool sendAll(int fd, const void* data, std::size_t n) {
    auto* p = static_cast<const char*>(data);
    while (n) {
        // MSG_NOSIGNAL turns a write to a closed peer into an error return; otherwise SIGPIPE
        // could end the whole process.
        ssize_t r = ::send(fd, p, n, MSG_NOSIGNAL);
        if (r <= 0) return false;
        p += r;
        n -= static_cast<std::size_t>(r);
    }
    return true;
}

// Tries only the first IPv4 address found. The caller owns the returned socket; -1 means that the
// lookup or the connection failed.
int connectTo(const std::string& host, int port) {
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* res = nullptr;
    if (getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &res) != 0 || !res) return -1;
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd >= 0 && ::connect(fd, res->ai_addr, res->ai_addrlen) != 0) {
        ::close(fd);
        fd = -1;
    }
    freeaddrinfo(res);
    return fd;
}

// The value of a header field of a request head (name in lower case), "" when absent.
std::string headerValue(const std::string& head, const std::string& name) {
    // Only the search uses the lower-case copy; the value is cut from the original, because Base64
    // credentials depend on case.
    std::string lowerHead = head;
    for (auto& ch : lowerHead) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    // The leading line break ties the match to the start of a field line, so neither the request
    // line nor the end of a longer name can match.
    auto at = lowerHead.find("\r\n" + name + ":");
    if (at == std::string::npos) return {};
    auto from = head.find_first_not_of(' ', at + name.size() + 3);
    if (from == std::string::npos) return {};
    return head.substr(from, head.find("\r\n", from) - from);
}

}  // namespace

Relay::Relay() = default;
Relay::~Relay() { stop(); }

int Relay::start() {
    auto listener = listenOnLoopback(16, "relay");
    listenFd_ = listener.fd;
    port_ = listener.port;
    acceptor_ = std::thread([this] {
        for (;;) {
            int fd = ::accept(listenFd_, nullptr, nullptr);
            if (fd < 0) return;
            std::lock_guard<std::mutex> g(m_);
            // Checked under the lock that stop holds while it walks open_: a late connection is
            // either already listed there or closed here.
            if (stopping_) {
                ::close(fd);
                return;
            }
            open_.push_back(fd);
            workers_.emplace_back([this, fd] { serve(fd); });
        }
    });
    return port_;
}

void Relay::stop() {
    if (listenFd_ < 0) return;
    {
        std::lock_guard<std::mutex> g(m_);
        stopping_ = true;
        for (int fd : open_) ::shutdown(fd, SHUT_RDWR);
    }
    ::shutdown(listenFd_, SHUT_RDWR);
    ::close(listenFd_);
    // The acceptor must finish before the workers are taken, or it could add one that nobody
    // joins.
    if (acceptor_.joinable()) acceptor_.join();
    std::vector<std::thread> workers;
    {
        std::lock_guard<std::mutex> g(m_);
        // The threads are moved out and joined without the lock, because serve needs m_ to finish
        // and would otherwise deadlock with stop.
        workers.swap(workers_);
    }
    for (auto& t : workers) t.join();
    listenFd_ = -1;
}

std::vector<std::string> Relay::log() const {
    std::lock_guard<std::mutex> g(m_);
    return log_;
}

void Relay::note(std::string line) {
    std::lock_guard<std::mutex> g(m_);
    log_.push_back(std::move(line));
}

void Relay::serve(int fd) {
    int target = -1;
    unsigned char first = 0;
    if (readExactly(fd, &first, 1)) {
        // 5 is the SOCKS version. Any other byte is taken as the start of an HTTP request head and
        // handed on, since it has already been read.
        if (first == 5) {
            // SOCKS5: greeting, then one CONNECT request.
            unsigned char count = 0;
            std::vector<unsigned char> methods;
            if (readExactly(fd, &count, 1)) {
                methods.resize(count);
                // Replies "no authentication" whatever methods the client offered.
                if (!closeMidHandshake_ && readExactly(fd, methods.data(), count) && sendAll(fd, "\x05\x00", 2)) {
                    unsigned char head[4];
                    std::string host;
                    // The four bytes are version, command, reserved and address type. Only command
                    // 1 (CONNECT) with an IPv4 address (1) or a length-prefixed name (3) goes on;
                    // otherwise the connection is closed without a reply.
                    if (readExactly(fd, head, 4) && head[1] == 1) {
                        if (head[3] == 1) {
                            unsigned char ip[4];
                            if (readExactly(fd, ip, 4)) {
                                char text[INET_ADDRSTRLEN];
                                inet_ntop(AF_INET, ip, text, sizeof text);
                                host = text;
                            }
                        } else if (head[3] == 3) {
                            unsigned char n = 0;
                            if (readExactly(fd, &n, 1)) {
                                host.resize(n);
                                if (!readExactly(fd, host.data(), n)) host.clear();
                            }
                        }
                        unsigned char portBytes[2];
                        if (!host.empty() && readExactly(fd, portBytes, 2)) {
                            // The port comes high byte first: 0x1F and 0x90 give 31 * 256 + 144 =
                            // 8080.
                            int port = portBytes[0] << 8 | portBytes[1];
                            note("SOCKS " + host + ":" + std::to_string(port));
                            target = connectTo(host, port);
                            const char ok[] = {5, 0, 0, 1, 0, 0, 0, 0, 0, 0};
                            // Code 5 means "connection refused" and stands for every failure to
                            // connect, a failed name lookup included.
                            const char bad[] = {5, 5, 0, 1, 0, 0, 0, 0, 0, 0};
                            sendAll(fd, target >= 0 ? ok : bad, sizeof ok);
                        }
                    }
                }
            }
        } else {
            target = connectTunnel(fd, std::string(1, static_cast<char>(first)));
        }
    }
    if (target >= 0) {
        {
            std::lock_guard<std::mutex> g(m_);
            open_.push_back(target);
        }
        pipe(fd, target);
    }
    // Removal and close happen under one lock, so stop cannot shut down a descriptor number that
    // has been closed and given to another socket.
    std::lock_guard<std::mutex> g(m_);
    for (int f : {fd, target}) {
        if (f < 0) continue;
        open_.erase(std::remove(open_.begin(), open_.end(), f), open_.end());
        ::close(f);
    }
}

// An empty string means no demand; the colon keeps it non-empty even when both parts are empty.
void Relay::requireBasic(std::string user, std::string password) { basicCredentials_ = user + ":" + password; }
void Relay::requireNTLM(NTLMResponder::Account account) { ntlm_ = std::make_unique<NTLMResponder>(account); }

int Relay::connectTunnel(int fd, std::string head) {
    for (;;) {
        // The head is read byte by byte up to the blank line, because anything after it already
        // belongs to the tunnel. A closed connection leaves it incomplete.
        char c;
        while (head.size() < 8192 && head.find("\r\n\r\n") == std::string::npos && readExactly(fd, &c, 1)) head += c;
        if (closeMidHandshake_ || head.rfind("CONNECT ", 0) != 0) return -1;
        // "CONNECT h:443 HTTP/1.1" gives "h:443", the text from index 8 to the next space.
        std::string authority = head.substr(8, head.find(' ', 8) - 8);
        std::string given = headerValue(head, "proxy-authorization");
        std::string challenge;
        if (!basicCredentials_.empty() &&
            (given.rfind("Basic ", 0) != 0 || base64Decode(given.substr(6)) != basicCredentials_)) {
            challenge = "Basic realm=\"relay\"";
        } else if (ntlm_) {
            // The client's socket number identifies the connection, so the handshake carries over
            // from one pass of the loop to the next.
            auto outcome = ntlm_->answer(fd, given);
            if (!outcome.accepted) challenge = outcome.challenge;
        }
        if (!challenge.empty()) {
            note("CONNECT " + authority + " 407");
            std::string reply = "HTTP/1.1 407 Proxy Authentication Required\r\nProxy-Authenticate: " + challenge +
                                "\r\nContent-Length: 0\r\n\r\n";
            if (!sendAll(fd, reply.data(), reply.size())) return -1;
            head.clear();
            continue;  // the client may ask again on this connection
        }
        note("CONNECT " + authority);
        if (unendedAnswer_) {
            // The blank line is left out, so the client never sees the head end. The loop below
            // then discards its bytes until it leaves or stop shuts the socket down.
            std::string reply = "HTTP/1.1 200 Connection established\r\n";
            sendAll(fd, reply.data(), reply.size());
            while (!stopping_ && readExactly(fd, &c, 1)) {
            }
            return -1;
        }
        auto colon = authority.rfind(':');
        int target = colon == std::string::npos
                         ? -1
                         : connectTo(authority.substr(0, colon), std::atoi(authority.c_str() + colon + 1));
        std::string reply = target >= 0 ? "HTTP/1.1 200 Connection established\r\n\r\n"
                                        : "HTTP/1.1 502 Bad Gateway\r\nContent-Length: 0\r\n\r\n";
        sendAll(fd, reply.data(), reply.size());
        // The client has just been told that the tunnel stands; returning -1 makes serve close its
        // side without piping.
        if (target >= 0 && closeTunnel_) {
            ::close(target);
            return -1;
        }
        return target;
    }
}

void Relay::pipe(int a, int b) {
    pollfd fds[2] = {{a, POLLIN, 0}, {b, POLLIN, 0}};
    char buffer[16384];
    while (!stopping_) {
        // The 200 ms limit lets an idle tunnel look at stopping_ again; a timeout leaves revents
        // at zero, so both sides are skipped.
        if (::poll(fds, 2, 200) < 0) return;
        for (int i = 0; i < 2; ++i) {
            // Hang-ups and errors also go to recv, whose result of zero or less ends the tunnel.
            if (!(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
            ssize_t n = ::recv(fds[i].fd, buffer, sizeof buffer, 0);
            // The end of either direction ends both; there is no half-closed state.
            if (n <= 0 || !sendAll(fds[1 - i].fd, buffer, static_cast<std::size_t>(n))) return;
        }
    }
}

}  // namespace fakes
