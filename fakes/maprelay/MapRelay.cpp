/*
 * An HTTP/1.1 server for tests that can also send broken or partial answers. Each connection runs
 * Impl::serve, which reads a request, works out its real target (direct, or wrapped in a relay
 * URL), records it, asks the matching handler for a RelayAnswer and sends what prepare makes of
 * it. Routes and records have separate mutexes, so a test can inspect requests while handlers run.
 * The Acceptor owns sockets and stopping; its calls return false when a connection should end.
 */
#include "fakes/maprelay/MapRelay.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <deque>

#include "fakes/kit/Acceptor.h"

namespace fakes {

namespace {

std::string lowerText(std::string s) {
    // The cast matters: std::tolower is undefined for the negative values a plain char can hold.
    for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// Gives -1 for a character that is no hex digit, which decode uses to leave a malformed escape as
// it stands.
int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Splits first and decodes afterwards, so an escaped '&' or '=' stays inside its value:
// "a=1%262&b" gives a as "1&2" and b as empty. A repeated key keeps its last value.
std::map<std::string, std::string> parseQuery(const std::string& query) {
    std::map<std::string, std::string> out;
    std::size_t at = 0;
    while (at <= query.size()) {
        std::size_t amp = query.find('&', at);
        if (amp == std::string::npos) amp = query.size();
        std::string pair = query.substr(at, amp - at);
        if (!pair.empty()) {
            std::size_t eq = pair.find('=');
            std::string key = MapRelay::decode(pair.substr(0, eq));
            std::string value = eq == std::string::npos ? "" : MapRelay::decode(pair.substr(eq + 1));
            out[key] = value;
        }
        at = amp + 1;
    }
    return out;
}

// Splits a URL into host (with port) and path with query.
void splitUrl(const std::string& url, std::string& host, std::string& pathAndQuery) {
    std::size_t at = 0;
    std::size_t scheme = url.find("://");
    if (scheme != std::string::npos) at = scheme + 3;
    std::size_t slash = url.find('/', at);
    host = url.substr(at, slash == std::string::npos ? std::string::npos : slash - at);
    pathAndQuery = slash == std::string::npos ? "/" : url.substr(slash);
}

std::string reason(int status) {
    switch (status) {
        case 200:
            return "OK";
        case 206:
            return "Partial Content";
        case 302:
            return "Found";
        case 404:
            return "Not Found";
        case 416:
            return "Range Not Satisfiable";
        case 500:
            return "Internal Server Error";
        case 503:
            return "Service Unavailable";
        default:
            return "Status";
    }
}

// Head and body stay apart so that a dropped answer can be cut by body bytes alone.
struct Prepared {
    std::string head;
    std::string body;  // as sent (chunk framing included)
};

// Turns an answer into bytes in one of three ways: chunked, a range, or the whole body. Chunked is
// tested first, so a range request gets the full body then. Compression happens before either, so
// range offsets and chunk sizes count compressed bytes.
Prepared prepare(const RelayRequest& req, const RelayAnswer& a) {
    int status = a.status;
    std::string body = a.gzip ? gzipCompress(a.body) : a.body;
    std::vector<std::pair<std::string, std::string>> h;
    h.emplace_back("Content-Type", a.contentType);
    if (a.gzip) h.emplace_back("Content-Encoding", "gzip");
    if (!a.location.empty()) h.emplace_back("Location", a.location);
    std::string sent;
    // Stays unset for a chunked answer, which then carries no Content-Length unless one is
    // announced on purpose.
    std::optional<std::string> length;
    if (a.chunked) {
        h.emplace_back("Transfer-Encoding", "chunked");
        // At least 1, since a step of zero would never advance the loop.
        std::size_t step = std::max<std::size_t>(1, a.chunkSize);
        for (std::size_t at = 0; at < body.size(); at += step) {
            std::size_t n = std::min(step, body.size() - at);
            char size[32];
            // Chunk sizes are hexadecimal. A 10-byte body with chunkSize 4 goes out as chunks of
            // 4, 4 and 2, then the zero chunk that ends it.
            std::snprintf(size, sizeof size, "%zx\r\n", n);
            sent += size;
            sent.append(body, at, n);
            sent += "\r\n";
        }
        sent += "0\r\n\r\n";
    } else if (req.range && !a.ignoreRange && status == 200) {
        long long total = static_cast<long long>(body.size());
        long long first = req.range->first;
        // A negative end means an open range, and an end past the body is clamped. For 100 bytes,
        // "90-" and "90-500" both give 90 to 99, while "100-" is refused with 416.
        long long last = req.range->second < 0 ? total - 1 : std::min(req.range->second, total - 1);
        if (first < 0 || first >= total || last < first) {
            status = 416;
            h.emplace_back("Content-Range", "bytes */" + std::to_string(total));
            length = "0";
        } else {
            sent = body.substr(static_cast<std::size_t>(first), static_cast<std::size_t>(last - first + 1));
            // The relay answers a range with 200, never 206.
            h.emplace_back("Content-Range",
                           "bytes " + std::to_string(first) + "-" + std::to_string(last) + "/" + std::to_string(total));
            length = std::to_string(sent.size());
        }
    } else {
        sent = body;
        length = std::to_string(sent.size());
    }
    // Overrides the length without touching the body, so a test can announce more or less than is
    // sent.
    if (a.announcedLength) length = std::to_string(*a.announcedLength);
    if (length) h.emplace_back("Content-Length", *length);
    // Added to the headers above, not in place of them: a repeated name is sent twice.
    for (auto& extra : a.headers) h.push_back(extra);
    h.emplace_back("Connection", a.closeAfter ? "close" : "Keep-Alive");
    std::string head = a.garbageStatusLine ? std::string("HTTX/9.9 abc defg\r\n")
                                           : "HTTP/1.1 " + std::to_string(status) + " " + reason(status) + "\r\n";
    for (auto& [k, v] : h) head += k + ": " + v + "\r\n";
    head += "\r\n";
    return {head, sent};
}

}  // namespace

// A missing header and an empty one look the same to the caller.
std::string RelayRequest::header(const std::string& name) const {
    auto it = headers.find(name);
    return it == headers.end() ? std::string() : it->second;
}

RelayAnswer RelayAnswer::text(std::string body, int status) {
    RelayAnswer a;
    a.status = status;
    a.body = std::move(body);
    a.contentType = "text/plain; charset=utf-8";
    return a;
}

RelayAnswer RelayAnswer::redirect(const std::string& location) {
    RelayAnswer a;
    a.status = 302;
    a.location = location;
    return a;
}

// Decodes one time only: "%2541" becomes "%41". A '+' becomes a space, and an incomplete or
// invalid escape such as "100%" is copied unchanged.
std::string MapRelay::decode(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size() + 0 && hexValue(text[i + 1]) >= 0 && hexValue(text[i + 2]) >= 0) {
            out += char(hexValue(text[i + 1]) * 16 + hexValue(text[i + 2]));
            i += 2;
        } else if (text[i] == '+') {
            out += ' ';
        } else {
            out += text[i];
        }
    }
    return out;
}

// Builds the bytes without a socket. Stall, delay and dropAfter are carried out by serve, so they
// have no effect here.
std::string MapRelay::render(const RelayRequest& request, const RelayAnswer& answer) {
    Prepared p = prepare(request, answer);
    return p.head + p.body;
}

// routeMutex guards routes and fallback; recordMutex guards recorded, arrivedCount and keepLimit,
// and is the one arrived waits with. The code never holds both at once.
struct MapRelay::Impl {
    std::mutex routeMutex;
    std::vector<std::pair<Matcher, Handler>> routes;
    Handler fallback;
    mutable std::mutex recordMutex;
    mutable std::condition_variable arrived;
    std::deque<RelayRequest> recorded;
    std::size_t arrivedCount = 0;  // since the last clear, also those the limit let go
    std::size_t keepLimit = 0;     // 0: every request
    // Requests read whose answer is still being made or sent (a stalled one counts until the relay stops).
    std::atomic<int> working{0};
    // Declared last so that it is destroyed first, before the mutexes, routes and records that
    // serve uses.
    Acceptor acceptor{[this](int fd, int connection) { serve(fd, connection); }, Acceptor::Close::afterHandler};

    // Expects the head with the line break of its last line, as serve passes it. The target lies
    // between the first and the last space of the request line; fewer than two spaces make it
    // fail, and serve then drops the connection.
    bool parse(const std::string& head, RelayRequest& r) {
        std::size_t lineEnd = head.find("\r\n");
        std::string line = head.substr(0, lineEnd);
        std::size_t s1 = line.find(' ');
        std::size_t s2 = line.rfind(' ');
        if (s1 == std::string::npos || s2 == s1) return false;
        r.method = line.substr(0, s1);
        r.target = line.substr(s1 + 1, s2 - s1 - 1);
        r.version = line.substr(s2 + 1);
        std::size_t at = lineEnd + 2;
        while (at < head.size()) {
            std::size_t end = head.find("\r\n", at);
            if (end == std::string::npos || end == at) break;
            std::string h = head.substr(at, end - at);
            std::size_t colon = h.find(':');
            // Lines without a colon are skipped rather than failing the request.
            if (colon != std::string::npos) {
                std::size_t v = colon + 1;
                while (v < h.size() && h[v] == ' ') ++v;
                r.headers.emplace(h.substr(0, colon), h.substr(v));
            }
            at = end + 2;
        }
        return true;
    }

    // A target like "/?qt=rg&url=http%3A%2F%2Fa.b%2Fx%3Fk%3D1" is unwrapped to host "a.b", path
    // "/x" and parameter k = "1", so routes match the wrapped URL. Other targets are taken as
    // direct requests to the Host header. The body must be read already, since form fields are
    // parsed from it.
    void describeTarget(RelayRequest& r) {
        std::size_t q = r.target.find('?');
        std::string path = r.target.substr(0, q);
        std::string query = q == std::string::npos ? "" : r.target.substr(q + 1);
        auto relayParams = parseQuery(query);
        std::string pathAndQuery;
        if (path == "/" && relayParams.count("qt") && relayParams["qt"] == "rg" && relayParams.count("url")) {
            r.viaRelay = true;
            r.url = relayParams["url"];
            r.rc = relayParams.count("rc") ? relayParams["rc"] : "";
            r.pro = relayParams.count("pro") ? relayParams["pro"] : "";
            splitUrl(r.url, r.host, pathAndQuery);
        } else {
            r.host = r.header("Host");
            pathAndQuery = r.target;
            r.url = "http://" + r.host + r.target;
        }
        std::size_t tq = pathAndQuery.find('?');
        r.path = pathAndQuery.substr(0, tq);
        if (tq != std::string::npos) r.params = parseQuery(pathAndQuery.substr(tq + 1));
        // Form fields join the query parameters and win over one of the same name.
        if (r.method == "POST" &&
            lowerText(r.header("Content-Type")).find("x-www-form-urlencoded") != std::string::npos)
            for (auto& [k, v] : parseQuery(r.body)) r.params[k] = v;
        std::string range = r.header("Range");
        // An end of -1 stands for an open range: "bytes=5-" gives 5 and -1, "bytes=5-9" gives 5
        // and 9. Of a list of ranges only the first is read.
        long long a = 0, b = -1;
        if (range.rfind("bytes=", 0) == 0 && std::sscanf(range.c_str() + 6, "%lld-%lld", &a, &b) >= 1)
            r.range = std::make_pair(a, b);
    }

    // Routes are tried in the order they were added and the first match wins. The handler is
    // copied under the lock but called after its release, so a slow handler does not hold up other
    // connections and may itself add routes. Matchers run under the lock and must not call route
    // or fallback.
    RelayAnswer dispatch(const RelayRequest& r) {
        Handler chosen;
        {
            // Tests change routes between requests; a connection left from an earlier case may still ask.
            std::lock_guard<std::mutex> l(routeMutex);
            for (auto& [match, handler] : routes) {
                if (match(r)) {
                    chosen = handler;
                    break;
                }
            }
            if (!chosen) chosen = fallback;
        }
        if (chosen) return chosen(r);
        return RelayAnswer::text("no route for " + r.url, 404);
    }

    // Serves one connection until it ends, request after request. buf keeps bytes that arrived
    // beyond the current request, so a client may send the next one early.
    void serve(int fd, int connection) {
        std::string buf;
        for (;;) {
            std::size_t end;
            while ((end = buf.find("\r\n\r\n")) == std::string::npos) {
                // Gives up on a head that has passed 1 MiB without its closing blank line, which
                // bounds the memory one connection can take.
                if (buf.size() > (1 << 20) || !acceptor.receive(fd, buf)) return;
            }
            RelayRequest r;
            // Two of the four end bytes are kept, so that parse finds a line break after the last
            // header; the erase below removes all four.
            if (!parse(buf.substr(0, end + 2), r)) return;
            buf.erase(0, end + 4);
            std::size_t length = 0;
            std::string cl = r.header("Content-Length");
            if (!cl.empty()) length = static_cast<std::size_t>(std::strtoull(cl.c_str(), nullptr, 10));
            // Checked before the body is read: more than 64 MiB ends the connection without an
            // answer.
            if (length > (64u << 20)) return;
            while (buf.size() < length)
                if (!acceptor.receive(fd, buf)) return;
            r.body = buf.substr(0, length);
            buf.erase(0, length);
            r.connection = connection;
            describeTarget(r);
            {
                std::lock_guard<std::mutex> l(recordMutex);
                // Recorded before the handler runs, so waitForRequests also sees requests that
                // stall or are dropped.
                recorded.push_back(r);
                ++arrivedCount;
                while (keepLimit && recorded.size() > keepLimit) recorded.pop_front();
            }
            arrived.notify_all();
            // Raised after the record is published, so a test woken by waitForRequests may read
            // requestsInProgress just before this request counts there.
            ++working;
            // Lowers the counter on whichever way this pass ends: an early return, an exception or
            // the next turn of the loop.
            struct Done {
                std::atomic<int>& n;
                ~Done() { --n; }
            } done{working};
            RelayAnswer a = dispatch(r);
            if (a.stall) {
                // Sends nothing and keeps the connection open until the relay stops.
                acceptor.waitForStop();
                return;
            }
            if (a.delay.count() && !acceptor.pause(a.delay)) return;
            Prepared p = prepare(r, a);
            if (a.dropAfter) {
                // The head goes out whole and still gives the full length, so the client sees a
                // body that ends early. With chunked answers the count includes the chunk framing.
                acceptor.sendAll(fd, p.head + p.body.substr(0, std::min(*a.dropAfter, p.body.size())));
                return;
            }
            if (!acceptor.sendAll(fd, p.head + p.body)) return;
            // Otherwise the connection is kept and the loop waits for the next request.
            if (a.closeAfter || a.garbageStatusLine || lowerText(r.header("Connection")) == "close") return;
        }
    }
};

MapRelay::MapRelay() : impl_(std::make_unique<Impl>()) {}

// Stops the acceptor while Impl is still whole, since running handlers use it.
MapRelay::~MapRelay() { stop(); }

void MapRelay::route(const std::string& host, const std::string& path, Handler handler) {
    // The host ignores letter case but includes any port, so "a.b" does not match "a.b:80". A path
    // ending in '*' matches by prefix: "/tile*" takes "/tile/3". An empty host or path matches
    // anything.
    Matcher match = [host, path](const RelayRequest& r) {
        if (!host.empty() && lowerText(r.host) != lowerText(host)) return false;
        if (!path.empty() && path.back() == '*')
            return r.path.compare(0, path.size() - 1, path, 0, path.size() - 1) == 0;
        return path.empty() || r.path == path;
    };
    route(std::move(match), std::move(handler));
}

void MapRelay::route(Matcher match, Handler handler) {
    std::lock_guard<std::mutex> l(impl_->routeMutex);
    // Appended at the end, so a later route cannot override an earlier one that matches the same
    // request.
    impl_->routes.emplace_back(std::move(match), std::move(handler));
}

void MapRelay::fallback(Handler handler) {
    std::lock_guard<std::mutex> l(impl_->routeMutex);
    impl_->fallback = std::move(handler);
}

MapRelay::Handler MapRelay::staticBody(std::string body, std::string contentType) {
    return [body = std::move(body), contentType = std::move(contentType)](const RelayRequest&) {
        RelayAnswer a;
        a.body = body;
        a.contentType = contentType;
        return a;
    };
}

MapRelay::Handler MapRelay::generatedBody(std::size_t size, bool gzip) {
    // Generated once and shared, because dispatch copies the handler for each request; a shared
    // pointer keeps that copy cheap. Each answer still gets its own copy of the bytes, and
    // compression is done anew in prepare.
    auto body = std::make_shared<std::string>(size, '\0');
    for (std::size_t i = 0; i < size; ++i) (*body)[i] = generatedByte(i);
    return [body, gzip](const RelayRequest&) {
        RelayAnswer a;
        a.body = *body;
        a.gzip = gzip;
        return a;
    };
}

int MapRelay::start() {
    port_ = impl_->acceptor.start(128, "map relay");
    return port_;
}

void MapRelay::stop() { impl_->acceptor.stop(); }

// Returns a copy. It can hold fewer entries than requestCount reports once a keep limit has
// dropped the oldest.
std::vector<RelayRequest> MapRelay::requests() const {
    std::lock_guard<std::mutex> l(impl_->recordMutex);
    return {impl_->recorded.begin(), impl_->recorded.end()};
}

std::size_t MapRelay::requestCount() const {
    std::lock_guard<std::mutex> l(impl_->recordMutex);
    return impl_->arrivedCount;
}

// Counts since the last clearRequests, not since this call, so it returns true at once when n have
// already come, and false if the time runs out first.
bool MapRelay::waitForRequests(std::size_t n, std::chrono::milliseconds timeout) const {
    std::unique_lock<std::mutex> l(impl_->recordMutex);
    return impl_->arrived.wait_for(l, timeout, [&] { return impl_->arrivedCount >= n; });
}

// Resets the count as well as the list; the keep limit stays in force.
void MapRelay::clearRequests() {
    std::lock_guard<std::mutex> l(impl_->recordMutex);
    impl_->recorded.clear();
    impl_->arrivedCount = 0;
}

// Trims at once as well as on later arrivals; 0 lifts the limit. The arrival count is not reduced.
void MapRelay::keepRecentRequests(std::size_t n) {
    std::lock_guard<std::mutex> l(impl_->recordMutex);
    impl_->keepLimit = n;
    while (n && impl_->recorded.size() > n) impl_->recorded.pop_front();
}

int MapRelay::connectionCount() const { return impl_->acceptor.accepted(); }

int MapRelay::requestsInProgress() const { return impl_->working.load(); }

}  // namespace fakes
