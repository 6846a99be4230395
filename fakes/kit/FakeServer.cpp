/*
 * Runs an httplib server on its own thread, answering from a table of routes and recording what
 * arrived. Requests of the registered methods end in Impl::handle(), which records the request,
 * finds the handler, waits if asked and lets send() pass the answer to the library, whole or piece
 * by piece through a provider. The lock m guards the record that tests query, stopM the flag that
 * cuts delays short. Routes, the fallback and the Keep-Alive header are read without a lock, so
 * set them before start().
 */
#include "fakes/kit/FakeServer.h"

#include <httplib.h>
#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstring>
#include <deque>
#include <set>
#include <stdexcept>
#include <tuple>

namespace fakes {

bool Caseless::operator()(const std::string& a, const std::string& b) const {
    // tolower() takes only values that fit an unsigned char, hence the lambda's parameter types.
    // "ETag" and "etag" count as the same key.
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](unsigned char x, unsigned char y) {
        return std::tolower(x) < std::tolower(y);
    });
}

std::string RecordedRequest::header(const std::string& name) const {
    auto it = headers.find(name);
    return it == headers.end() ? std::string() : it->second;
}

Response Response::text(std::string body, int status) {
    Response r;
    r.status = status;
    r.body = std::move(body);
    return r;
}

Response Response::json(std::string body, int status) {
    Response r = text(std::move(body), status);
    r.contentType = "application/json; charset=utf-8";
    return r;
}

Response Response::redirect(int status, const std::string& location) {
    Response r = text("", status);
    r.header("Location", location);
    return r;
}

Response Response::notModified(const std::string& etag, const std::string& lastModified) {
    Response r = text("", 304);
    // With body and type both empty, send() sets no content at all, so a 304 carries no
    // Content-Type.
    r.contentType.clear();
    if (!etag.empty()) r.header("ETag", etag);
    if (!lastModified.empty()) r.header("Last-Modified", lastModified);
    return r;
}

std::string gzipCompress(const std::string& data) {
    z_stream z{};
    // 15 asks for the largest window, and the added 16 for a gzip header and trailer instead of
    // zlib's.
    if (deflateInit2(&z, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        throw std::runtime_error("deflateInit2");
    // deflateBound() gives the worst case, so the single Z_FINISH call below has room for
    // everything; total_out then tells the true length.
    std::string out(deflateBound(&z, data.size()) + 32, '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    z.avail_in = static_cast<uInt>(data.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    deflate(&z, Z_FINISH);
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

Response Response::gzip(const std::string& body) {
    Response r = text(gzipCompress(body));
    r.header("Content-Encoding", "gzip");
    return r;
}

Response Response::truncatedGzip(const std::string& body) {
    Response r = gzip(body);
    // The last 8 bytes of a gzip file are its checksum and length, so cutting 12 also takes the
    // end of the compressed data: 100 bytes become 88.
    r.body.resize(r.body.size() > 12 ? r.body.size() - 12 : r.body.size() / 2);
    return r;
}

char generatedByte(std::size_t i) {
    static const char pattern[] = "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ\n";
    // The NUL that ends the literal is left out, so the pattern repeats every 63 bytes: index 62
    // is the newline and 63 is '0' again. A byte can thus be checked from its offset alone.
    return pattern[i % (sizeof pattern - 1)];
}

namespace {

std::string nameOf(X509_NAME* name) {
    if (!name) return {};
    char buf[512];
    X509_NAME_oneline(name, buf, sizeof buf);
    return buf;
}

}  // namespace

struct FakeServer::Impl {
    explicit Impl(std::unique_ptr<httplib::Server> s) : serverPtr(std::move(s)), server(*serverPtr) {}
    std::unique_ptr<httplib::Server> serverPtr;
    // Bound to *serverPtr in the constructor, so it must stay declared after serverPtr: members
    // are initialised in the order of declaration.
    httplib::Server& server;
    std::thread thread;
    // Method, pattern and handler, searched from the front: the first match wins, so a narrow
    // pattern goes before a wide one.
    std::vector<std::tuple<std::string, std::string, Handler>> routes;
    Handler fallback;
    std::optional<std::pair<int, int>> keepAliveHeader;

    mutable std::mutex m;
    mutable std::condition_variable arrived;
    std::deque<RecordedRequest> recorded;
    std::size_t arrivedCount = 0;  // since the last clear, also those the ring let go
    std::size_t keepLimit = 0;     // 0: every request
    int connectionsSeen = 0;
    std::map<std::pair<std::string, int>, int> connections;

    // With a limit, the oldest requests go, and the connections none of the kept ones came on.
    void trim() {
        if (keepLimit == 0) return;
        while (recorded.size() > keepLimit) recorded.pop_front();
        // Connections are pruned only past twice the limit, so the scan does not run on each
        // request: with a limit of 10, the 21st entry sets it off.
        if (connections.size() <= 2 * keepLimit) return;
        std::set<int> kept;
        for (const auto& r : recorded) kept.insert(r.connection);
        for (auto it = connections.begin(); it != connections.end();)
            it = kept.count(it->second) ? std::next(it) : connections.erase(it);
    }

    std::mutex stopM;
    std::condition_variable stopCv;
    bool stopping = false;

    // Sleeps unless the server stops first; false when it stopped.
    bool pause(std::chrono::milliseconds d) {
        std::unique_lock<std::mutex> l(stopM);
        return !stopCv.wait_for(l, d, [&] { return stopping; });
    }

    Handler find(const std::string& method, const std::string& path) {
        for (auto& [m, pattern, h] : routes) {
            // A HEAD request may be answered by a GET route.
            if (m != method && !(method == "HEAD" && m == "GET")) continue;
            if (pattern == path) return h;
            if (!pattern.empty() && pattern.back() == '*' &&
                path.compare(0, pattern.size() - 1, pattern, 0, pattern.size() - 1) == 0)
                return h;
        }
        return fallback;
    }

    RecordedRequest record(const httplib::Request& req) {
        RecordedRequest r;
        r.method = req.method;
        r.path = req.path;
        r.target = req.target;
        auto q = req.target.find('?');
        if (q != std::string::npos) r.query = req.target.substr(q + 1);
        // A name given twice keeps its last value here; target still holds the query as it was
        // sent.
        for (auto& [k, v] : req.params) r.params[k] = v;
        for (auto& [k, v] : req.headers) {
            // The server library adds these of its own; they were not sent.
            if (k == "REMOTE_ADDR" || k == "REMOTE_PORT" || k == "LOCAL_ADDR" || k == "LOCAL_PORT") continue;
            r.headers.emplace(k, v);
        }
        r.body = req.body;
        r.version = req.version;
        if (req.ssl) {
            // This call returns a reference of its own, freed below; the chain further down is
            // only borrowed and must not be freed.
            if (X509* peer = SSL_get1_peer_certificate(req.ssl)) {
                r.clientSubject = nameOf(X509_get_subject_name(peer));
                r.clientIssuer = nameOf(X509_get_issuer_name(peer));
                X509_free(peer);
            }
            // On the server's side the chain leaves out the leaf.
            if (STACK_OF(X509)* chain = SSL_get_peer_cert_chain(req.ssl)) {
                for (int i = 0; i < sk_X509_num(chain); ++i)
                    r.clientChain.push_back(nameOf(X509_get_subject_name(sk_X509_value(chain, i))));
            }
        }
        std::lock_guard<std::mutex> l(m);
        // Peer address and port identify a connection, so requests kept alive on one socket share
        // a number. Numbers start at 1.
        auto key = std::make_pair(req.remote_addr, req.remote_port);
        auto it = connections.find(key);
        if (it == connections.end()) it = connections.emplace(key, ++connectionsSeen).first;
        r.connection = it->second;
        recorded.push_back(r);
        ++arrivedCount;
        trim();
        arrived.notify_all();
        return r;
    }

    void handle(const httplib::Request& req, httplib::Response& res) {
        // Recorded before the headers are erased below, so tests still see the Accept-Encoding and
        // Range the client sent.
        RecordedRequest r = record(req);
        // The server library would gzip answers on its own for clients that accept gzip, and cut
        // answers to a requested range; a fake sends exactly the bytes its route gives (a route
        // asks for gzip with Response::gzip and answers ranges itself).
        auto& mutableReq = const_cast<httplib::Request&>(req);
        mutableReq.headers.erase("Accept-Encoding");
        mutableReq.headers.erase("Range");
        mutableReq.ranges.clear();
        Handler h = find(req.method, req.path);
        // With neither a matching route nor a fallback, find() returns an empty handler, and the
        // answer is a 404.
        Response out = h ? h(r) : Response::text("not found", 404);
        if (out.delayBeforeHeaders.count() && !pause(out.delayBeforeHeaders)) return;
        res.status = out.status;
        for (auto& [k, v] : out.headers) res.set_header(k.c_str(), v.c_str());
        if (keepAliveHeader)
            res.set_header("Keep-Alive", "timeout=" + std::to_string(keepAliveHeader->first) +
                                             ", max=" + std::to_string(keepAliveHeader->second));
        if (out.closeConnection) res.set_header("Connection", "close");
        send(std::move(out), res);
    }

    void send(Response out, httplib::Response& res) {
        bool plain = !out.chunked && !out.dropAfterBytes && !out.delayMidBody.count() && !out.generatedBodySize;
        if (plain) {
            if (!out.body.empty() || !out.contentType.empty()) res.set_content(out.body, out.contentType.c_str());
            return;
        }
        // The library calls the provider after handle() has returned, so the body and the flag
        // live in shared pointers held by the provider's copies.
        auto body = std::make_shared<std::string>(std::move(out.body));
        std::size_t total = out.generatedBodySize ? *out.generatedBodySize : body->size();
        auto piece = [body, gen = out.generatedBodySize.has_value()](std::size_t at, std::size_t n) {
            if (!gen) return body->substr(at, n);
            std::string s(n, '\0');
            for (std::size_t i = 0; i < n; ++i) s[i] = generatedByte(at + i);
            return s;
        };
        // A cut shows as a limit below total: with 100 bytes and dropAfterBytes 30, the client
        // gets 30 and then the connection ends.
        std::size_t limit = out.dropAfterBytes ? std::min(*out.dropAfterBytes, total) : total;
        auto delay = out.delayMidBody;
        std::size_t step = std::max<std::size_t>(1, out.chunkSize);
        auto sent = std::make_shared<bool>(false);
        bool chunked = out.chunked;
        auto provider = [this, piece, total, limit, delay, step, sent, chunked](std::size_t offset,
                                                                                httplib::DataSink& sink) {
            std::size_t half = total / 2;
            // With a delay, a write stops exactly at the middle so that the pause falls there. A
            // fixed-length body of 1000 bytes in steps of 300 goes out as 0-300, 300-500, the
            // pause, 500-800 and 800-1000.
            std::size_t end = std::min({offset + step, limit, (offset < half && delay.count()) ? half : SIZE_MAX});
            if (offset >= limit) return false;  // a fault: stop here and let the connection drop
            if (end > offset && !sink.write(piece(offset, end - offset).data(), end - offset)) return false;
            if (end == half && delay.count() && !*sent) {
                *sent = true;
                if (!pause(delay)) return false;
            }
            if (end >= total && chunked) sink.done();  // a fixed-length body ends by its length
            return true;
        };
        if (out.chunked) {
            auto pos = std::make_shared<std::size_t>(0);
            res.set_chunked_content_provider(
                out.contentType.empty() ? "application/octet-stream" : out.contentType.c_str(),
                [provider, pos, step, limit, total](std::size_t, httplib::DataSink& sink) {
                    std::size_t at = *pos;
                    if (at >= limit && limit < total) return false;
                    bool ok = provider(at, sink);
                    *pos = std::min(at + step, total);
                    return ok;
                });
        } else {
            // The whole total is announced even when limit is lower, which is what lets a client
            // notice the cut.
            res.set_content_provider(total,
                                     out.contentType.empty() ? "application/octet-stream" : out.contentType.c_str(),
                                     [provider](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                                         return provider(offset, sink);
                                     });
        }
    }
};

FakeServer::FakeServer() : FakeServer(TLSOptions{}) {}

// A certificate file makes the server speak TLS; with a client CA file as well, httplib also asks
// clients for a certificate.
FakeServer::FakeServer(const TLSOptions& tls) : secure_(!tls.certFile.empty()) {
    std::unique_ptr<httplib::Server> server;
    if (secure_) {
        auto ssl = std::make_unique<httplib::SSLServer>(tls.certFile.c_str(), tls.keyFile.c_str(),
                                                        tls.clientCAFile.empty() ? nullptr : tls.clientCAFile.c_str());
        // httplib's constructor does not throw on unusable files; it only shows in is_valid().
        if (!ssl->is_valid()) throw std::runtime_error("fake server: bad certificate or key file");
        server = std::move(ssl);
    } else {
        server = std::make_unique<httplib::Server>();
    }
    impl_ = std::make_unique<Impl>(std::move(server));
    impl_->server.set_keep_alive_max_count(100);
    // Heads and bodies go out in separate writes: without this every answer waits for a delayed ACK.
    impl_->server.set_tcp_nodelay(true);
    // A client that keeps its idle connection open holds stop() until the idle time ends: keep it short.
    impl_->server.set_keep_alive_timeout(1);
    // A request or handshake under way may crawl on a loaded machine (a sanitizer's build, many tests at once):
    // the library's 5 s would cut it off as a connection failure the test never meant.
    impl_->server.set_read_timeout(30, 0);
    impl_->server.set_write_timeout(30, 0);
    auto handler = [this](const httplib::Request& req, httplib::Response& res) { impl_->handle(req, res); };
    // Bodies are recorded as sent: the server library would take a multipart body apart and keep
    // none of its bytes. Form parameters are still decoded into params.
    auto rawBodyHandler = [this](const httplib::Request& req, httplib::Response& res,
                                 const httplib::ContentReader& reader) {
        auto& mutableReq = const_cast<httplib::Request&>(req);
        // The reader parses whatever the Content-Type calls multipart: hide the type while reading.
        std::string type = req.get_header_value("Content-Type");
        mutableReq.headers.erase("Content-Type");
        reader([&](const char* data, std::size_t n) {
            mutableReq.body.append(data, n);
            return true;
        });
        // Put back before handle(), so that the record shows the type as the client sent it.
        if (!type.empty()) mutableReq.headers.emplace("Content-Type", type);
        // A match at position 0 means the type starts this way, so parameters such as ";
        // charset=utf-8" may follow.
        if (req.get_header_value("Content-Type").rfind("application/x-www-form-urlencoded", 0) == 0)
            httplib::detail::parse_query_text(req.body, mutableReq.params);
        impl_->handle(req, res);
    };
    // httplib passes HEAD requests to the GET handlers, so HEAD needs no entry of its own.
    for (const char* m : {"GET", "POST", "PUT", "DELETE", "PATCH", "OPTIONS"}) {
        std::string method = m;
        if (method == "GET")
            impl_->server.Get(".*", handler);
        else if (method == "POST")
            impl_->server.Post(".*", rawBodyHandler);
        else if (method == "PUT")
            impl_->server.Put(".*", rawBodyHandler);
        else if (method == "DELETE")
            impl_->server.Delete(".*", handler);
        else if (method == "PATCH")
            impl_->server.Patch(".*", handler);
        else
            impl_->server.Options(".*", handler);
    }
}

FakeServer::~FakeServer() { stop(); }

void FakeServer::route(const std::string& method, const std::string& pattern, Handler handler) {
    impl_->routes.emplace_back(method, pattern, std::move(handler));
}

void FakeServer::fallback(Handler handler) { impl_->fallback = std::move(handler); }

void FakeServer::setKeepAlive(std::size_t maxRequests, std::chrono::seconds timeout) {
    impl_->server.set_keep_alive_max_count(maxRequests);
    impl_->server.set_keep_alive_timeout(timeout.count());
}

void FakeServer::sendKeepAliveHeader(int timeoutSeconds, int max) { impl_->keepAliveHeader = {timeoutSeconds, max}; }

int FakeServer::start() {
    port_ = impl_->server.bind_to_any_port("127.0.0.1");
    if (port_ <= 0) throw std::runtime_error("fake server: cannot bind 127.0.0.1");
    impl_->thread = std::thread([this] { impl_->server.listen_after_bind(); });
    // Binding already happened, so connections queue in the backlog until the loop accepts them.
    while (!impl_->server.is_running()) std::this_thread::yield();
    return port_;
}

void FakeServer::stop() {
    // Makes a second stop(), or one without a start(), do nothing.
    if (!impl_->thread.joinable()) return;
    {
        // Delayed answers are woken before the server is stopped: the join below waits for running
        // handlers, which would otherwise sleep out their whole delay.
        std::lock_guard<std::mutex> l(impl_->stopM);
        impl_->stopping = true;
    }
    impl_->stopCv.notify_all();
    impl_->server.stop();
    impl_->thread.join();
}

std::string FakeServer::baseURL() const {
    return (secure_ ? "https://127.0.0.1:" : "http://127.0.0.1:") + std::to_string(port_);
}

std::vector<RecordedRequest> FakeServer::requests() const {
    std::lock_guard<std::mutex> l(impl_->m);
    // A copy, so the caller can read it while new requests come in.
    return {impl_->recorded.begin(), impl_->recorded.end()};
}

std::size_t FakeServer::requestCount() const {
    std::lock_guard<std::mutex> l(impl_->m);
    // Not recorded.size(): with a limit set, that would leave out the requests already dropped.
    return impl_->arrivedCount;
}

bool FakeServer::waitForRequests(std::size_t n, std::chrono::milliseconds timeout) const {
    std::unique_lock<std::mutex> l(impl_->m);
    // Requests that came before this call count too, back to the last clear. A request is counted
    // before its handler runs, so true does not mean it was answered.
    return impl_->arrived.wait_for(l, timeout, [&] { return impl_->arrivedCount >= n; });
}

void FakeServer::clearRequests() {
    std::lock_guard<std::mutex> l(impl_->m);
    // The connections map stays, so a socket kept alive across a clear keeps its number.
    impl_->recorded.clear();
    impl_->arrivedCount = 0;
}

void FakeServer::keepRecentRequests(std::size_t n) {
    std::lock_guard<std::mutex> l(impl_->m);
    // Trimmed at once, so lowering the limit drops older requests now rather than at the next
    // arrival; 0 drops nothing.
    impl_->keepLimit = n;
    impl_->trim();
}

std::size_t FakeServer::connectionCount() const {
    std::lock_guard<std::mutex> l(impl_->m);
    // Distinct numbers among the kept requests: three requests on connections 1, 1 and 2 give 2. A
    // connection that sent no request, or whose requests were dropped, is not counted.
    std::set<int> ids;
    for (auto& r : impl_->recorded) ids.insert(r.connection);
    return ids.size();
}

}  // namespace fakes
