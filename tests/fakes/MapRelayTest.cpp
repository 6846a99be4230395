// The fake map relay: how it reads the relay query and what it answers, byte for byte.
#include <gtest/gtest.h>
#include <zlib.h>

#include <chrono>

#include "fakes/maprelay/MapRelay.h"
#include "tests/fakes/LoopbackClient.h"

using namespace fakes;
using namespace std::chrono_literals;

namespace {

// Sends one request on a fresh connection and reads until the peer closes, `enough` bytes came, or 2 s pass.
std::string relayExchange(int port, const std::string& request, size_t enough = SIZE_MAX) {
    // With the default `enough`, only the peer's close or the 2 s limit ends the read. That is why
    // most requests here ask for "Connection: close": without it, each would wait out the limit.
    return fakes::testing::exchange(port, request, enough, 2s);
}

// `extra` holds whole header lines, each with its own "\r\n"; the last "\r\n" added here is the
// blank line that ends the head.
std::string get(const std::string& target, const std::string& extra = "") {
    return "GET " + target + " HTTP/1.1\r\nHost: relay\r\n" + extra + "\r\n";
}

// Returns whatever could be inflated, up to 1 MiB, without reporting a cut or damaged stream.
// Callers find that out by comparing the result with the text they expect.
std::string gunzip(const std::string& in) {
    z_stream z{};
    inflateInit2(&z, 15 + 16);
    std::string out(1 << 20, '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
    z.avail_in = static_cast<uInt>(in.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    inflate(&z, Z_FINISH);
    out.resize(z.total_out);
    inflateEnd(&z);
    return out;
}

// Everything after the first blank line, or an empty string if there is none. Chunk sizes and
// their line ends are left in, so a chunked body can be compared exactly as sent.
std::string bodyOf(const std::string& reply) {
    size_t end = reply.find("\r\n\r\n");
    return end == std::string::npos ? "" : reply.substr(end + 4);
}

}  // namespace

TEST(MapRelay, DecodesTheTargetAndDispatchesOnIt) {
    MapRelay relay;
    relay.route("tiles.example", "/tile/*", [](const RelayRequest& r) {
        return RelayAnswer::text("tile " + r.params.at("x") + " rc=" + r.rc + " pro=" + r.pro);
    });
    // `params` belongs to the decoded target, not to the relay query around it. The second request
    // below has qt=rg outside and qt=s inside, and it reaches this route only through the inner
    // one.
    relay.route([](const RelayRequest& r) { return r.params.count("qt") && r.params.at("qt") == "s"; },
                MapRelay::staticBody("search"));
    int port = relay.start();
    // The whole target is percent-encoded, its dot included, so its own "?" and "=" cannot be
    // taken for the relay's. rc and pro follow a plain "&" and therefore belong to the outer
    // query.
    std::string reply =
        relayExchange(port, get("/?qt=rg&url=http%3A%2F%2Ftiles%2Eexample%2Ftile%2F3%3Fx%3D%E4%B8%AD&rc=2&pro=sdk",
                                "Connection: close\r\n"));
    EXPECT_EQ(bodyOf(reply), "tile \xE4\xB8\xAD rc=2 pro=sdk");
    EXPECT_EQ(
        bodyOf(relayExchange(port, get("/?qt=rg&url=http%3A%2F%2Fother%2F%3Fqt%3Ds&rc=0", "Connection: close\r\n"))),
        "search");
    EXPECT_NE(
        relayExchange(port, get("/?qt=rg&url=http%3A%2F%2Fnowhere%2F&rc=0", "Connection: close\r\n")).find(" 404 "),
        std::string::npos);
    auto reqs = relay.requests();
    // The request that matched no route and got a 404 is recorded as well.
    ASSERT_EQ(reqs.size(), 3u);
    EXPECT_TRUE(reqs[0].viaRelay);
    EXPECT_EQ(reqs[0].url, "http://tiles.example/tile/3?x=\xE4\xB8\xAD");
    EXPECT_EQ(reqs[0].host, "tiles.example");
    EXPECT_EQ(reqs[0].path, "/tile/3");
}

TEST(MapRelay, KeepsOnlyTheRecentRequestsWhenBounded) {
    MapRelay relay;
    relay.route([](const RelayRequest&) { return true; }, MapRelay::staticBody("ok"));
    relay.keepRecentRequests(2);
    int port = relay.start();
    // Each exchange reads until the relay closes before the next begins, which fixes the order of
    // arrival. These targets are plain paths without a relay query and are recorded all the same.
    for (const char* target : {"/a", "/b", "/c", "/d"}) relayExchange(port, get(target, "Connection: close\r\n"));
    // Waits on the total of four, although only the last two are kept.
    EXPECT_TRUE(relay.waitForRequests(4, 1s));
    EXPECT_EQ(relay.requestCount(), 4u);
    auto reqs = relay.requests();
    ASSERT_EQ(reqs.size(), 2u);
    EXPECT_EQ(reqs[0].target, "/c");
    EXPECT_EQ(reqs[1].target, "/d");
}

TEST(MapRelay, AnswersRangesWith200AndTheSliceAfterCompressing) {
    MapRelay relay;
    std::string text(50000, '\0');
    // A fixed pattern of lower-case letters, so each run has the same text: index 0 gives 'a',
    // index 1 gives 'f' (31 % 26 = 5) and index 7 gives 'k' (218 % 26 = 10).
    for (size_t i = 0; i < text.size(); ++i) text[i] = char('a' + (i * 31 + i / 7) % 26);
    relay.fallback([&](const RelayRequest&) {
        RelayAnswer a;
        a.body = text;
        a.gzip = true;
        return a;
    });
    int port = relay.start();
    // Ranges count bytes of the compressed form, so the test compresses the text itself to know
    // the total that Content-Range must name.
    std::string whole = gzipCompress(text);
    std::string joined;
    for (size_t at = 0; at < whole.size(); at += 20480) {
        // The requested end may lie past the data, and the answer must then name the real last
        // byte. For a compressed size of 30000, the slice at 20480 would end at 29999 and hold
        // 9520 bytes.
        size_t last = std::min(at + 20479, whole.size() - 1);
        std::string reply = relayExchange(
            port, get("/?qt=rg&url=x&rc=0", "Range: bytes=" + std::to_string(at) + "-" + std::to_string(at + 20479) +
                                                "\r\nConnection: close\r\n"));
        SCOPED_TRACE(at);
        // The relay answers a range with 200, not the usual 206, yet still sends Content-Range.
        EXPECT_EQ(reply.rfind("HTTP/1.1 200 OK\r\n", 0), 0u);
        EXPECT_NE(reply.find("Content-Range: bytes " + std::to_string(at) + "-" + std::to_string(last) + "/" +
                             std::to_string(whole.size()) + "\r\n"),
                  std::string::npos);
        EXPECT_NE(reply.find("Content-Length: " + std::to_string(last - at + 1) + "\r\n"), std::string::npos);
        EXPECT_NE(reply.find("Content-Encoding: gzip\r\n"), std::string::npos);
        joined += bodyOf(reply);
    }
    // A slice need not be a gzip stream by itself; only the slices joined in order inflate to the
    // text.
    EXPECT_EQ(gunzip(joined), text);
    // A range that starts past the end of the compressed body is refused with 416.
    std::string beyond =
        relayExchange(port, get("/?qt=rg&url=x&rc=0", "Range: bytes=999999-1000000\r\nConnection: close\r\n"));
    EXPECT_EQ(beyond.rfind("HTTP/1.1 416", 0), 0u);
}

TEST(MapRelay, ServesChunksRedirectsAndFaults) {
    MapRelay relay;
    relay.route("h", "/chunked", [](const RelayRequest&) {
        RelayAnswer a = RelayAnswer::text("hello world");
        a.chunked = true;
        a.chunkSize = 4;
        return a;
    });
    relay.route("h", "/moved", [](const RelayRequest&) { return RelayAnswer::redirect("http://h/new"); });
    relay.route("h", "/garbage", [](const RelayRequest&) {
        RelayAnswer a = RelayAnswer::text("x");
        a.garbageStatusLine = true;
        return a;
    });
    relay.route("h", "/drop", [](const RelayRequest&) {
        RelayAnswer a = RelayAnswer::text("0123456789");
        a.dropAfter = 3;
        return a;
    });
    relay.route("h", "/lie", [](const RelayRequest&) {
        RelayAnswer a = RelayAnswer::text("0123456789");
        // Announces 4 bytes but sends all 10. Closing afterwards lets the raw reader finish
        // without waiting for its time limit.
        a.announcedLength = 4;
        a.closeAfter = true;
        return a;
    });
    int port = relay.start();
    auto at = [&](const std::string& path) {
        return relayExchange(port, get("/?qt=rg&url=http%3A%2F%2Fh" + path + "&rc=0", "Connection: close\r\n"));
    };
    std::string chunked = at("%2Fchunked");
    EXPECT_NE(chunked.find("Transfer-Encoding: chunked\r\n"), std::string::npos);
    // A chunked reply carries no length header, as the chunks themselves mark where the body ends.
    EXPECT_EQ(chunked.find("Content-Length"), std::string::npos);
    // Eleven bytes in chunks of four give 4, 4 and 3, then the zero chunk that ends the body.
    EXPECT_EQ(bodyOf(chunked), "4\r\nhell\r\n4\r\no wo\r\n3\r\nrld\r\n0\r\n\r\n");
    std::string moved = at("%2Fmoved");
    EXPECT_EQ(moved.rfind("HTTP/1.1 302 Found\r\n", 0), 0u);
    EXPECT_NE(moved.find("Location: http://h/new\r\n"), std::string::npos);
    EXPECT_EQ(at("%2Fgarbage").rfind("HTTX/9.9 abc defg\r\n", 0), 0u);
    EXPECT_EQ(bodyOf(at("%2Fdrop")), "012");
    std::string lie = at("%2Flie");
    EXPECT_NE(lie.find("Content-Length: 4\r\n"), std::string::npos);
    EXPECT_EQ(bodyOf(lie), "0123456789");
}

TEST(MapRelay, KeepsConnectionsAliveAndStallsUntilStopped) {
    MapRelay relay;
    relay.route("h", "/stall", [](const RelayRequest&) {
        RelayAnswer a;
        a.stall = true;
        return a;
    });
    relay.fallback(MapRelay::staticBody("ok"));
    int port = relay.start();
    // Both requests go out in one send and neither asks to close, so the relay must answer them in
    // turn on the same connection.
    std::string two = get("/?qt=rg&url=a&rc=0") + get("/?qt=rg&url=b&rc=0");
    // The connection stays open after the replies, so the read ends at 200 bytes or at the time
    // limit.
    std::string replies = relayExchange(port, two, 2 * 100);
    EXPECT_EQ(replies.find("HTTP/1.1 200 OK"), 0u);
    // Searching from 10 skips the first reply's own status line, so a match proves a second reply.
    EXPECT_NE(replies.find("HTTP/1.1 200 OK", 10), std::string::npos);
    EXPECT_EQ(relay.requestCount(), 2u);
    EXPECT_EQ(relay.connectionCount(), 1);
    auto started = std::chrono::steady_clock::now();
    std::string stalled = relayExchange(port, get("/?qt=rg&url=http%3A%2F%2Fh%2Fstall&rc=0"), 1);
    EXPECT_EQ(stalled, "");
    // An early close would also give an empty string. Only the time spent, just under the 2 s
    // limit to allow some slack, shows that the connection was held open.
    EXPECT_GE(std::chrono::steady_clock::now() - started, 1900ms);
    relay.stop();  // returns although a connection is held
}
