// The fake map relay: the one endpoint every map GET goes through ("/?qt=rg&url=<target>&rc=<client>"),
// plus the direct requests (location POSTs) that skip it. It decodes the target, dispatches on the
// target's host, path and query to pluggable handlers, and answers as the real relay does: status 200 for a
// ranged request with "Content-Length" of the slice and "Content-Range: bytes a-b/TOTAL" (gzip compressed
// first, then sliced), chunked bodies on request, 302 with "Location", and faults on request. Built on
// plain sockets so that every byte of an answer, hostile ones included, is the handler's choice.
// Handlers run on the relay's connection threads; the request record is safe to read from any thread.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "fakes/kit/FakeServer.h"

namespace fakes {

struct RelayRequest {
    std::string method;
    std::string target;  // request target as sent
    std::string version;
    Headers headers;
    std::string body;
    int connection = 0;  // the same number for requests on one connection

    bool viaRelay = false;                      // "/?qt=rg&url=..."
    std::string url;                            // the decoded target URL (direct requests: built from Host and target)
    std::string rc;                             // client suffix ("0", "1", "2"); empty for direct requests
    std::string pro;                            // "sdk" for client 11
    std::string host;                           // target host (with ":port" when given)
    std::string path;                           // target path, without the query
    std::map<std::string, std::string> params;  // decoded target query, or the form body of a POST
    std::optional<std::pair<long long, long long>> range;  // "Range: bytes=a-b" (b = -1 when open)

    std::string header(const std::string& name) const;
};

struct RelayAnswer {
    int status = 200;
    std::string body;
    std::string contentType = "application/octet-stream";
    std::vector<std::pair<std::string, std::string>> headers;
    std::string location;  // sent as "Location" when not empty

    bool gzip = false;     // compress the body (then slice it) and say "Content-Encoding: gzip"
    bool chunked = false;  // whole body in chunks, no length, no range
    std::size_t chunkSize = 1024;
    bool ignoreRange = false;  // whole body with its length, no "Content-Range"

    // Faults.
    std::chrono::milliseconds delay{0};        // before the status line
    bool stall = false;                        // send nothing and hold the connection until the relay stops
    std::optional<std::size_t> dropAfter;      // close after this many body bytes
    std::optional<long long> announcedLength;  // "Content-Length" to announce instead of the true one
    bool garbageStatusLine = false;            // a status line no parser accepts
    bool closeAfter = false;                   // "Connection: close", then close

    static RelayAnswer text(std::string body, int status = 200);
    static RelayAnswer redirect(const std::string& location);
};

class MapRelay {
  public:
    using Handler = std::function<RelayAnswer(const RelayRequest&)>;
    using Matcher = std::function<bool(const RelayRequest&)>;

    MapRelay();
    ~MapRelay();
    MapRelay(const MapRelay&) = delete;
    MapRelay& operator=(const MapRelay&) = delete;

    /// Routes are tried in order. An empty host matches any; a path ending in "*" matches by prefix.
    void route(const std::string& host, const std::string& path, Handler handler);
    void route(Matcher match, Handler handler);
    /// Answers what no route takes (default: 404).
    void fallback(Handler handler);

    /// A handler that always answers this body.
    static Handler staticBody(std::string body, std::string contentType = "application/octet-stream");
    /// A handler that answers `size` bytes of the kit's generated pattern (gzip-compressed when asked).
    static Handler generatedBody(std::size_t size, bool gzip = false);

    /// Listens on 127.0.0.1 at a port the system picks; returns it.
    int start();
    void stop();
    int port() const { return port_; }

    /// The recorded requests, oldest first.
    std::vector<RelayRequest> requests() const;
    /// How many requests arrived since the start or the last clear (also those a limit let go).
    std::size_t requestCount() const;
    bool waitForRequests(std::size_t n, std::chrono::milliseconds timeout) const;
    void clearRequests();
    /// Keeps only the n most recent requests (0: every one, the default, which tests read); the demo
    /// bounds it.
    void keepRecentRequests(std::size_t n);
    /// Connections accepted so far.
    int connectionCount() const;
    /// Requests read whose answer is still being made or sent.
    int requestsInProgress() const;

    /// Percent-decoding as the relay applies it to the "url" parameter.
    static std::string decode(const std::string& text);
    /// The whole answer's bytes for a request (status line, headers, body), faults aside; for tests of
    /// the relay itself.
    static std::string render(const RelayRequest& request, const RelayAnswer& answer);

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
    int port_ = 0;
};

}  // namespace fakes
