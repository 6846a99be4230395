// The engine's HTTP client against the fake map relay: what goes out byte for byte, how bodies come back
// (blocks, chunks, gzip), and how every kind of failure ends in exactly one message.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <thread>

#include "engine/base/UrlEncode.h"
#include "fakes/kit/RawServer.h"
#include "platform/ns/Activity.h"
#include "tests/engine/net/NetFixture.h"
#include "tests/support/ActivityPending.h"

using namespace zazengine;
using fakes::MapRelay;
using fakes::RelayAnswer;
using fakes::RelayRequest;
using namespace std::string_literals;

namespace {
const char16_t kTarget[] = u"http://map.example/tile/x=1&y=2?name=\u4e2dB";
}

// The client id alone selects the suffix of the relay's query, while the gzip switch may change
// nothing but the Accept-Encoding header. The table mixes both so that neither can be mistaken for
// the other.
TEST_F(EngineNet, GetGoesThroughTheRelayWithItsHeaders) {
    struct Case {
        int id;
        bool gzip;
        const char* suffix;
    } cases[] = {{0, true, "&rc=0"},   {1, false, "&rc=1"}, {11, false, "&rc=2&pro=sdk"},
                 {12, false, "&rc=1"}, {3, true, "&rc=0"},  {9, true, "&rc=0"}};
    relay.fallback(MapRelay::staticBody("tile"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        // Requests of earlier rounds would otherwise be counted in the size check below, which
        // wants exactly one.
        relay.clearRequests();
        CHttpClient* client = makeClient(c.id, kCapacity, 2000, c.gzip);
        // The request is given a pointer to this number, and the number itself comes back as
        // lParam of the closing message, which is how an owner tells its requests apart.
        int param = 77;
        ASSERT_EQ(client->RequestGet(CVString(kTarget), &param), 1);
        ASSERT_EQ(finalMessage(c.id), 1003u);
        auto reqs = relay.requests();
        ASSERT_EQ(reqs.size(), 1u);
        const RelayRequest& r = reqs[0];
        // The target travels percent-encoded, UTF-8, with the follow-byte rule ("B" after the last byte).
        EXPECT_EQ(r.target, std::string("/?qt=rg&url=http%3A%2F%2Fmap%2Eexample%2Ftile%2Fx%3D1%26y%3D2%3Fname%3D"
                                        "%E4%B8%AD%42") +
                                c.suffix);
        EXPECT_EQ(r.method, "GET");
        EXPECT_EQ(r.version, "HTTP/1.1");
        // The literal is split because a \x escape takes as many hex digits as follow: joined, the
        // B would be read as part of the last byte.
        EXPECT_EQ(r.url,
                  "http://map.example/tile/x=1&y=2?name=\xE4\xB8\xAD"
                  "B");
        // The maps are compared whole, so an additional header fails the test just as a missing
        // one does. Range asks for the first 20480 bytes even though the tile here has only four.
        std::map<std::string, std::string> expected = {
            {"Host", "127.0.0.1:" + std::to_string(relayPort)},
            {"Accept", "*/*"},
            {"Cache-Control", "no-cache"},
            {"User-Agent", "Mozilla/4.0 (compatible; MSIE 4.01; Windows CE)"},
            {"Connection", "Keep-Alive"},
            {"Range", "bytes=0-20479"}};
        if (c.gzip) expected["Accept-Encoding"] = "gzip";
        std::map<std::string, std::string> sent(r.headers.begin(), r.headers.end());
        EXPECT_EQ(sent, expected);
        // The list of owned buffers grows by one with each client made, so the last index belongs
        // to this round's client.
        EXPECT_EQ(body(owned.size() - 1), "tile");
        for (auto& m : log())
            if (m.msg == 1003) {
                EXPECT_EQ(m.lParam, 77);
            }
        // The client is shut down before the log is cleared, so that nothing it posted up to then
        // can be taken by finalMessage for the next round's ending.
        client->UnInit();
        clearLog();
    }
}

// A POST bypasses the relay: the address in the URL is connected to directly, and the request line
// holds only path and query. The fake relay's own port serves as that address, which lets it
// record the request with viaRelay false.
TEST_F(EngineNet, PostSendsItsFormBodyDirectly) {
    relay.route("", "/loc", [](const RelayRequest&) { return RelayAnswer::text("ok"); });
    CHttpClient* client = makeClient(2, 10240, 2000, true);
    // The value holds a space, a separator and a non-ASCII character, the three kinds that would
    // spoil a form if sent raw. The space becomes %20, not a plus sign.
    client->AddPostField(CVString("q"), CVString(u"a b&\u4e2d"));
    std::string url = "http://127.0.0.1:" + std::to_string(relayPort) + "/loc?x=1";
    ASSERT_EQ(client->RequestPost(CVString(url.c_str()), 5, 0), 1);
    ASSERT_EQ(finalMessage(2), 1003u);
    auto r = relay.requests().at(0);
    EXPECT_FALSE(r.viaRelay);
    EXPECT_EQ(r.method, "POST");
    EXPECT_EQ(r.target, "/loc?x=1");
    EXPECT_EQ(r.body, "q=a%20b%26%E4%B8%AD");
    EXPECT_EQ(r.params["q"], "a b&\xE4\xB8\xAD");
    EXPECT_EQ(r.header("Content-Type"), "application/x-www-form-urlencoded");
    // The length counts the encoded bytes, 19 here, and not the characters of the field as it was
    // added.
    EXPECT_EQ(r.header("Content-Length"), std::to_string(r.body.size()));
    // Block-wise fetching belongs to GET; a POST must ask for its answer whole.
    EXPECT_FALSE(r.range.has_value());
    EXPECT_EQ(body(0), "ok");
}

// 100000 bytes in blocks of 20480 need five requests: four full ones and a last one of 18080
// bytes. The last still asks for a full block, up to 102399, and relies on the server to stop at
// the end of the resource.
TEST_F(EngineNet, LargeBodyComesInThreeParallelBlocksThenOneByOne) {
    const size_t size = 100000;
    relay.fallback(MapRelay::generatedBody(size));
    CHttpClient* client = makeClient(0);
    int param = 3;
    ASSERT_EQ(client->RequestGet(CVString("http://map.example/big"), &param), 1);
    ASSERT_EQ(finalMessage(0), 1003u);
    EXPECT_EQ(*received[0], int(size));
    EXPECT_EQ(body(0), generated(size));
    std::vector<std::string> ranges;
    std::map<int, std::vector<std::string>> perConnection;
    // Requests are read in the order the relay recorded them, so each connection's list keeps the
    // order in which its blocks were asked for.
    for (auto& r : relay.requests()) {
        ranges.push_back(r.header("Range"));
        perConnection[r.connection].push_back(r.header("Range"));
    }
    ASSERT_EQ(ranges.size(), 5u);
    // Only the first position is certain: the other blocks can be asked for only after the first
    // answer has told the total size.
    EXPECT_EQ(ranges[0], "bytes=0-20479");
    // The remaining blocks run on parallel connections and may arrive in any order, hence a
    // comparison that ignores order but still notices a block fetched twice.
    std::multiset<std::string> all(ranges.begin(), ranges.end());
    EXPECT_EQ(all, (std::multiset<std::string>{"bytes=0-20479", "bytes=20480-40959", "bytes=40960-61439",
                                               "bytes=61440-81919", "bytes=81920-102399"}));
    // The second and third blocks open their own connections; later blocks follow on kept ones.
    EXPECT_EQ(perConnection.size(), 3u);
    // The comparison is between strings, not numbers. It works because the block starts 0, 20480,
    // 40960, 61440 and 81920 differ in their first digit, so alphabetical and numerical order
    // agree; a larger body with a start of 102400 would break this.
    for (auto& [connection, blocks] : perConnection) EXPECT_TRUE(std::is_sorted(blocks.begin(), blocks.end()));
    // Three connections took part, yet the owner hears of completion once.
    EXPECT_EQ(count(1003), 1);
}

TEST_F(EngineNet, ChunkedAndGzipBodiesDecodeToTheirTrueLength) {
    // A chunk of 0 means the body is sent unchunked with its length. The last row has chunks but
    // no content, so its whole body is the closing chunk and the expected length is 0.
    struct Case {
        const char* name;
        bool gzip;
        size_t chunk;
        size_t size;
    } cases[] = {{"chunked", false, 1000, 50000},
                 {"chunked gzip", true, 700, 60000},
                 {"gzip", true, 0, 60000},
                 {"gzip over blocks", true, 0, 200000},
                 {"empty chunked", false, 100, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string text;
        // Multiplying by 7919 modulo 100003 makes the lines differ from each other (0, 7919,
        // 15838, and after the wrap at i = 13, 2944), so a piece lost, doubled or put in the wrong
        // place shows up in the comparison.
        for (size_t i = 0; text.size() < c.size; ++i) text += "line " + std::to_string(i * 7919 % 100003) + "\n";
        // The loop overshoots by part of a line; cutting back gives the exact size the row names.
        text.resize(c.size);
        relay.clearRequests();
        // The answer function refers to text, which lives for one round only. Each round installs
        // its own function before it sends anything.
        relay.fallback([&](const RelayRequest&) {
            RelayAnswer a;
            a.body = text;
            a.gzip = c.gzip;
            a.chunked = c.chunk != 0;
            a.chunkSize = c.chunk;
            return a;
        });
        // Taken before the client is made, because making it appends the buffer that will have
        // this index.
        size_t index = owned.size();
        // Every client here accepts gzip, the plain row included, so it is the answer's own
        // headers that decide whether the body is inflated.
        CHttpClient* client = makeClient(0, kCapacity, 2000, true);
        int param = 1;
        ASSERT_EQ(client->RequestGet(CVString("http://map.example/search"), &param), 1);
        ASSERT_EQ(finalMessage(0), 1003u);
        // The count handed to the owner must be that of the decoded text, not of the compressed or
        // framed bytes that crossed the network.
        EXPECT_EQ(*received[index], int(text.size()));
        EXPECT_EQ(body(index), text);
        client->UnInit();
        clearLog();
    }
}

// A redirect is not followed on the client's own account. It ends the request with 1120 and keeps
// the new address, which GetRequestUrl(1) reads and Resend(1) requests; the argument 1 picks the
// redirect's target, where 0 means the request itself.
TEST_F(EngineNet, RedirectPostsItsMessageAndResendFollowsIt) {
    relay.route("map.example", "/old",
                [](const RelayRequest&) { return RelayAnswer::redirect("http://map.example/new"); });
    relay.route("map.example", "/new", MapRelay::staticBody("moved here"));
    CHttpClient* client = makeClient(0);
    int param = 9;
    ASSERT_EQ(client->RequestGet(CVString("http://map.example/old"), &param), 1);
    ASSERT_EQ(finalMessage(0), 1120u);
    CVString url;
    client->GetRequestUrl(1, url);
    EXPECT_EQ(url.Compare("http://map.example/new"), 0);
    // Without this the 1120 already in the log could be taken for the ending of the resent
    // request.
    clearLog();
    ASSERT_EQ(client->Resend(1), 1);
    ASSERT_EQ(finalMessage(0), 1003u);
    EXPECT_EQ(body(0), "moved here");
    EXPECT_EQ(relay.requests().back().url, "http://map.example/new");
}

// The rows sit on both sides of the buffer's limit. 61440 is exactly three blocks of 20480 and
// must fit to the last byte, while a buffer of 15360 is smaller than a single block and must still
// take a body of 10000.
TEST_F(EngineNet, BodiesThatCannotFitEndIn1007) {
    struct Case {
        const char* name;
        int capacity;
        size_t size;
        bool gzip;
        uint32_t expected;
    } cases[] = {
        {"larger than the buffer", kCapacity, 300000, false, 1007},
        {"exactly the buffer", 61440, 61440, false, 1003},
        {"second client, one small block", 15360, 10000, false, 1003},
        {"second client, more than its buffer", 15360, 20000, false, 1007},
        {"inflates past the buffer", 100000, 5000000, true, 1007},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        relay.fallback([&](const RelayRequest&) {
            RelayAnswer a;
            // Five million equal characters compress to a few kilobytes, so the compressed stream
            // fits easily into 100000 bytes and only the inflated size can be the reason for 1007.
            a.body = c.gzip ? std::string(c.size, 'z') : generated(c.size);
            a.gzip = c.gzip;
            return a;
        });
        size_t index = owned.size();
        // Time enough to inflate 5 MB under the thread checker: only the size may end these.
        CHttpClient* client = makeClient(3, c.capacity, 20000, true);
        int param = 1;
        ASSERT_EQ(client->RequestGet(CVString("http://map.example/x"), &param), 1);
        // The test waits longer than the client's own 20 seconds, so a timeout of the client would
        // still be seen as the message it ends in, not as a silent test.
        EXPECT_EQ(finalMessage(3, 30000), c.expected);
        // Only a completed request promises the buffer's content; after 1007 nothing is said about
        // it.
        if (c.expected == 1003) {
            EXPECT_EQ(body(index), generated(c.size));
        }
        client->UnInit();
        clearLog();
    }
}

TEST_F(EngineNet, FailuresEndInOneMessageAfterAtMostThreeAttempts) {
    // The rows show which failures are worth another try. A connection that drops, stalls or
    // closes early is tried three times and ends in 1006, while an answer that arrived but is
    // unusable, by its status, size or framing, ends at the first attempt.
    struct Case {
        const char* name;
        std::function<RelayAnswer()> answer;
        uint32_t expected;
        size_t attempts;
    } cases[] = {
        {"dropped before the body",
         [] {
             RelayAnswer a;
             a.body = generated(5000);
             a.dropAfter = 0;
             return a;
         },
         1006, 3},
        {"stalled",
         [] {
             RelayAnswer a;
             a.stall = true;
             return a;
         },
         1006, 3},
        {"headers without end",
         [] {
             RelayAnswer a;
             // The head alone passes 64 KB, the point at which the parser stops waiting for its
             // end. Trying again would bring the same head, so one attempt is enough.
             a.headers.emplace_back("X-Pad", std::string(70000, 'p'));
             return a;
         },
         1007, 1},
        {"not found, body complete", [] { return RelayAnswer::text("gone", 404); }, 1008, 1},
        {"server error, body incomplete",
         [] {
             RelayAnswer a = RelayAnswer::text(generated(30000), 500);
             // With the range ignored the relay announces the whole 30000 bytes and then drops the
             // connection after 100. The status 500 already decides the outcome, so the cut-off
             // body leads neither to a retry nor to 1006.
             a.ignoreRange = true;
             a.dropAfter = 100;
             return a;
         },
         1008, 1},
        {"garbage status line",
         [] {
             RelayAnswer a = RelayAnswer::text("x");
             a.garbageStatusLine = true;
             return a;
         },
         1008, 1},
        {"longer than announced",
         [] {
             RelayAnswer a;
             a.body = generated(200);
             a.ignoreRange = true;
             // Twice as many bytes come as were announced. The surplus ends the request with 1004,
             // unlike the oversized bodies above, which end in 1007.
             a.announcedLength = 100;
             return a;
         },
         1004, 1},
        {"shorter than announced, then closed",
         [] {
             RelayAnswer a;
             a.body = generated(200);
             a.ignoreRange = true;
             a.announcedLength = 300;
             // Closing tells the client at once that the missing 100 bytes will not come;
             // otherwise each of the three attempts would last until its timeout.
             a.closeAfter = true;
             return a;
         },
         1006, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        relay.clearRequests();
        relay.fallback([&](const RelayRequest&) { return c.answer(); });
        // Long enough that a loaded machine's slow answer is not taken for a silent one.
        constexpr int kTimeoutMs = 1500;
        CHttpClient* client = makeClient(0, kCapacity, kTimeoutMs);
        int param = 1;
        auto started = std::chrono::steady_clock::now();
        ASSERT_EQ(client->RequestGet(CVString("http://map.example/fault"), &param), 1);
        EXPECT_EQ(finalMessage(0, 30000), c.expected);
        // Three attempts of 1500 ms each and 1500 ms to spare make 6 seconds. A fourth silent
        // attempt, or a long pause between attempts, would go over this.
        EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(3 * kTimeoutMs + 1500));
        // Attempts are counted where they arrive, as requests the relay has seen.
        EXPECT_EQ(relay.requestCount(), c.attempts);
        client->UnInit();
        // Counted after UnInit, so that a second ending posted late would be in the log as well.
        // Attempts that are going to be repeated must not post an ending of their own.
        int finals = 0;
        for (auto& m : log()) finals += isFinal(m.msg);
        EXPECT_EQ(finals, 1);
        clearLog();
    }
}

TEST_F(EngineNet, MalformedFramingIs1007) {
    // Each reply is sent byte for byte by a raw server, since the fake relay frames its answers
    // itself. The size line of 17 digits and the status of 15 digits have readable values but
    // exceed the field lengths allowed, 15 and 11. In the row with both framings the body is
    // exactly the 14 bytes announced, yet its second chunk size is not hex, so reaching the length
    // does not excuse the chunks. The s suffix on the gzip reply keeps its zero bytes, at which a
    // plain literal would end.
    struct Case {
        const char* name;
        std::string reply;
    } cases[] = {
        {"chunk size not hex", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\nabc\r\n0\r\n\r\n"},
        {"chunk size line too long",
         "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n00000000000000001\r\na\r\n0\r\n\r\n"},
        {"bytes after the last chunk", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n1\r\na\r\n0\r\n\r\nextra"},
        {"length ends it, chunks do not",
         "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\nContent-Length: 14\r\n\r\n2\r\nhi\r\nzz\r\nyou"},
        {"status field too long", "HTTP/1.1 200000000000000 OK\r\nContent-Length: 1\r\n\r\na"},
        {"corrupt gzip",
         "HTTP/1.1 200 OK\r\nContent-Encoding: gzip\r\nContent-Length: 12\r\n\r\n\x1f\x8b\x08\x00\x00\x00\x00\x00\x00\x03zz"s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fakes::RawServer raw(fakes::RawServer::verbatim(c.reply));
        CHttpClient* client = makeClient(0, kCapacity, 400, true);
        // The raw server replaces the fixture's relay for this client alone. It has to be set
        // before the request, which connects to whatever address is set by then.
        client->SetRelay("127.0.0.1", raw.start());
        int param = 1;
        ASSERT_EQ(client->RequestGet(CVString("http://map.example/x"), &param), 1);
        EXPECT_EQ(finalMessage(0), 1007u);
        client->UnInit();
        clearLog();
    }
}

// A connection that was never made ends in 1004, whereas one that was made and then lost ends in
// 1006.
TEST_F(EngineNet, ConnectionRefusedIs1004AfterThreeAttempts) {
    CHttpClient* client = makeClient(0, kCapacity, 400);
    client->SetRelay("127.0.0.1", 1);  // nothing listens on port 1
    int param = 1;
    ASSERT_EQ(client->RequestGet(CVString("http://map.example/x"), &param), 1);
    EXPECT_EQ(finalMessage(0), 1004u);
}

TEST_F(EngineNet, RepeatOfTheUrlInFlightIsRefusedWithItsParameter) {
    // The delay keeps the first request open long enough for the repeat and the replacement to
    // meet it in flight.
    relay.fallback([](const RelayRequest&) {
        RelayAnswer a = RelayAnswer::text("slow");
        a.delay = std::chrono::milliseconds(300);
        return a;
    });
    CHttpClient* client = makeClient(0);
    int first = 41, second = 42;
    ASSERT_EQ(client->RequestGet(CVString("http://map.example/a"), &first), 1);
    // Waiting for IsBusy makes sure the first request is really under way before it is repeated.
    // The deadline keeps a client that never gets busy from hanging the test.
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!client->IsBusy() && std::chrono::steady_clock::now() < until) std::this_thread::yield();
    // The refusal returns 0 and writes the parameter of the request in flight over the caller's
    // own, so second turns from 42 into 41 and the caller learns whom to wait for.
    EXPECT_EQ(client->RequestGet(CVString("http://map.example/a"), &second), 0);
    EXPECT_EQ(second, 41);
    // A different URL replaces the request in flight.
    int third = 43;
    ASSERT_EQ(client->RequestGet(CVString("http://map.example/b"), &third), 1);
    ASSERT_EQ(finalMessage(0), 1003u);
    auto msgs = log();
    // The replaced request must vanish without a completion: a single 1003 is expected, and it
    // carries 43, not 41.
    int completions = 0;
    for (auto& m : msgs)
        if (m.msg == 1003) {
            ++completions;
            EXPECT_EQ(m.lParam, 43);
        }
    EXPECT_EQ(completions, 1);
}

TEST_F(EngineNet, ProgressAndNetworkStateAreReportedWhenAsked) {
    // 30000 bytes take two blocks, one of 20480 and one of 9520, so there is progress to report
    // before the end.
    relay.fallback(MapRelay::generatedBody(30000));
    CHttpClient* client = makeClient(1);
    client->SetPostMessage(1);
    int param = 1;
    ASSERT_EQ(client->RequestGet(CVString("http://map.example/t"), &param, 1), 1);
    ASSERT_EQ(finalMessage(1), 1003u);
    // How many progress messages come depends on how the network splits the body, so only a lower
    // limit can be checked.
    EXPECT_GE(count(1002), 1);
    // Network states go to another ring than the client's own messages, which is why both the ring
    // and the message number are compared.
    std::set<int> states;
    for (auto& m : log())
        if (m.ring == 2 && m.msg == 2002) states.insert(m.lParam);
    // The state posted at the start is read from the socket, which the socket thread may already have
    // moved from connecting (3) to sending (6).
    EXPECT_TRUE(states.count(3) || states.count(6));
    EXPECT_TRUE(states.count(8));
}

TEST_F(EngineNet, RegistryKnowsClientsByIdAndTheirBusiness) {
    CHttpClient* a = makeClient(0);
    // This client never gets an id: 0 is already taken, the attempt returns 0, and the registry
    // goes on giving the first client for it.
    auto b = std::make_unique<CHttpClient>();
    EXPECT_EQ(b->SetClientId(0), 0) << "an id is registered once";
    EXPECT_EQ(CHttpClientRegistry::Find(0), a);
    // 65536 is 0x10000, whose low 16 bits are 0, so the lookup finds the client registered as 0.
    EXPECT_EQ(CHttpClientRegistry::Find(65536), a) << "ids are 16-bit";
    EXPECT_EQ(CHttpClientRegistry::IsAnyBusy(), 0);
    relay.fallback([](const RelayRequest&) {
        RelayAnswer r = RelayAnswer::text("x");
        // The delay opens a window in which the registry can be seen busy; an immediate answer
        // might be over before the first look.
        r.delay = std::chrono::milliseconds(300);
        return r;
    });
    int param = 1;
    a->RequestGet(CVString("http://map.example/busy"), &param);
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!CHttpClientRegistry::IsAnyBusy() && std::chrono::steady_clock::now() < until) std::this_thread::yield();
    EXPECT_EQ(CHttpClientRegistry::IsAnyBusy(), 1);
    ASSERT_EQ(finalMessage(0), 1003u);
    // The client no longer counts as busy once its closing message can be read, so an owner may
    // start the next request as soon as it gets that message.
    EXPECT_EQ(CHttpClientRegistry::IsAnyBusy(), 0);
}

TEST_F(EngineNet, RequestBytesAreExactlyTheLineTheHeadersAndABlankLine) {
    // The server's handler stores the head while the test runs on its own thread, so both sides
    // take the lock.
    std::mutex m;
    std::string head;
    fakes::RawServer raw([&](fakes::RawConnection& c) {
        std::string h = c.readRequestHead();
        {
            std::lock_guard<std::mutex> lock(m);
            head = h;
        }
        c.send("HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok");
    });
    int port = raw.start();
    CHttpClient* client = makeClient(11);
    client->SetRelay("127.0.0.1", port);
    int param = 1;
    ASSERT_EQ(client->RequestGet(CVString("http://m.example/a b"), &param), 1);
    ASSERT_EQ(finalMessage(11), 1003u);
    std::lock_guard<std::mutex> lock(m);
    std::string line = "GET /?qt=rg&url=http%3A%2F%2Fm%2Eexample%2Fa%20b&rc=2&pro=sdk HTTP/1.1\r\n";
    // Searching backwards from position 0 can match only at the very start, which makes this a
    // test for the beginning of the text.
    ASSERT_EQ(head.rfind(line, 0), 0u);
    std::vector<std::string> headers = {"Host: 127.0.0.1:" + std::to_string(port),
                                        "Accept: */*",
                                        "Cache-Control: no-cache",
                                        "User-Agent: Mozilla/4.0 (compatible; MSIE 4.01; Windows CE)",
                                        "Connection: Keep-Alive",
                                        "Range: bytes=0-20479"};
    // The request line already includes its line end, so the 2 added here is the closing blank
    // line. Each header then adds its own length and 2 for its line end, and the sum must be the
    // size of the whole head.
    size_t expected = line.size() + 2;
    for (const std::string& h : headers) {
        // The line ends on both sides force a match of a complete header line, while leaving the
        // order of the headers open.
        EXPECT_NE(head.find("\r\n" + h + "\r\n"), std::string::npos) << h;
        expected += h.size() + 2;
    }
    EXPECT_EQ(head.size(), expected) << "nothing else is sent";
    EXPECT_EQ(head.substr(head.size() - 4), "\r\n\r\n");
}

// Both clients ask for the same URL at the same time and neither is refused: the rule against
// repeating a request in flight holds within one client, not between clients.
TEST_F(EngineNet, EachClientGoesThroughItsOwnRelay) {
    relay.fallback(MapRelay::staticBody("from the relay"));
    fakes::RawServer raw(fakes::RawServer::verbatim("HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nother"));
    CHttpClient* first = makeClient(0);
    CHttpClient* second = makeClient(3);
    second->SetRelay("127.0.0.1", raw.start());
    int param = 1;
    ASSERT_EQ(first->RequestGet(CVString("http://map.example/a"), &param), 1);
    ASSERT_EQ(second->RequestGet(CVString("http://map.example/a"), &param), 1);
    ASSERT_EQ(finalMessage(0), 1003u);
    ASSERT_EQ(finalMessage(3), 1003u);
    EXPECT_EQ(body(0), "from the relay");
    EXPECT_EQ(body(1), "other");
    // The fixture's relay saw only the first client's request; the second went nowhere but to its
    // own server.
    EXPECT_EQ(relay.requestCount(), 1u);
}

TEST(EngineHttpRelay, PortOutsideTheRangeMeansEighty) {
    // Ports 1 to 65535 are kept; 0, 65536 and negative numbers turn into 80. A null host gives an
    // empty name and does not disturb the port.
    struct Case {
        const char* host;
        int port;
        const char* text;
    } cases[] = {{"relay.example", 8080, "relay.example:8080"}, {"relay.example", 65535, "relay.example:65535"},
                 {"relay.example", 0, "relay.example:80"},      {"relay.example", 65536, "relay.example:80"},
                 {"relay.example", -1, "relay.example:80"},     {nullptr, 81, ":81"}};
    // A client that was never given a relay has this address, so every test that sends something
    // has to set one.
    EXPECT_EQ(CHttpClient().GetRelayHostText(), "127.0.0.1:80");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        CHttpClient client;
        client.SetRelay(c.host, c.port);
        EXPECT_EQ(client.GetRelayHostText(), c.text);
    }
}

namespace {

bool onTheWire() { return td::activityPending("map requests on the wire"); }

// The count is let go just after the closing message is queued, on the socket thread.
bool settlesOffTheWire() {
    // The loop gives the count at least a second, 500 steps of 2 ms, before it gives up. The state
    // is read once more afterwards, so a release during the last sleep still counts.
    for (int i = 0; i < 500 && onTheWire(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    return !onTheWire();
}

}  // namespace

// A scripted run waits for the engine's requests through the process's work count: it is held from the start
// to the closing message, whatever that is, and let go at once by a cancel or the client's end.
TEST_F(EngineNet, ARequestHoldsTheWorkCountUntilItEnds) {
    struct Case {
        const char* name;
        bool stall;                             // the relay never answers
        bool refused;                           // nothing listens
        std::function<void(CHttpClient&)> end;  // for a stalled request: what ends it here
        uint32_t closing;                       // the message expected when it ends by itself
    } cases[] = {
        {"answered", false, false, nullptr, 1003},
        {"refused", false, true, nullptr, 1004},
        {"cancelled", true, false, [](CHttpClient& c) { c.CancelRequest(); }, 0},
        {"client ended", true, false, [](CHttpClient& c) { c.UnInit(); }, 0},
    };
    ASSERT_FALSE(onTheWire());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        relay.fallback([&](const RelayRequest&) {
            RelayAnswer a = RelayAnswer::text("tile");
            a.stall = c.stall;
            return a;
        });
        // A stalled request gets a minute, so that within the test only the row's own action can
        // end it. The others end by themselves and need just a short limit.
        CHttpClient* client = makeClient(0, kCapacity, c.stall ? 60000 : 400);
        if (c.refused) client->SetRelay("127.0.0.1", 1);
        int param = 1;
        ASSERT_EQ(client->RequestGet(CVString("http://map.example/work"), &param), 1);
        // A request that ends by itself may have ended already (a refusal on loopback is that quick).
        if (c.end) {
            // The count is taken inside RequestGet, before it returns; there is no moment at which
            // a waiting script could find nothing pending.
            EXPECT_TRUE(onTheWire());
            c.end(*client);
            // No settling time is allowed here: CancelRequest and UnInit have to release the count
            // before they return, unlike an ending on the socket thread.
            EXPECT_FALSE(onTheWire());
        } else {
            EXPECT_EQ(finalMessage(0), c.closing);
            EXPECT_TRUE(settlesOffTheWire());
        }
        client->UnInit();
        clearLog();
    }
    // A client destroyed mid-request lets go too.
    relay.fallback([](const RelayRequest&) {
        RelayAnswer a;
        a.stall = true;
        return a;
    });
    {
        // The client is made by hand, not by makeClient, so that leaving this scope destroys it
        // while its request is still stalled.
        auto client = std::make_unique<CHttpClient>();
        client->SetRelay("127.0.0.1", relayPort);
        ASSERT_EQ(client->Init(&sockets), 1);
        std::vector<unsigned char> buffer(kCapacity);
        int got = 0;
        client->SetRecvBuffer(buffer.data(), &got, kCapacity);
        int param = 1;
        ASSERT_EQ(client->RequestGet(CVString("http://map.example/gone"), &param), 1);
        EXPECT_TRUE(onTheWire());
    }
    EXPECT_FALSE(onTheWire());
}

// A request that ended, well or not, is forgotten: Resend (0) (as a network change calls it) repeats only a
// request still under way.
TEST_F(EngineNet, AnEndedRequestLeavesNothingToResend) {
    struct Case {
        const char* name;
        RelayAnswer answer;
        uint32_t expected;
    } cases[] = {
        {"complete", RelayAnswer::text("done"), 1003},
        {"not found", RelayAnswer::text("gone", 404), 1008},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        relay.fallback([&](const RelayRequest&) { return c.answer; });
        CHttpClient* client = makeClient(0);
        int param = 5;
        ASSERT_EQ(client->RequestGet(CVString("http://map.example/once"), &param), 1);
        ASSERT_EQ(finalMessage(0), c.expected);
        // The closing message comes slightly before the release of the count. Without this wait,
        // the check after Resend could still see the old request.
        ASSERT_TRUE(settlesOffTheWire());
        // The text is a marker: with no request remembered, GetRequestUrl must leave its argument
        // alone, not empty it.
        CVString url("untouched");
        client->GetRequestUrl(0, url);
        EXPECT_EQ(url.Compare("untouched"), 0);
        relay.clearRequests();
        clearLog();
        // Having nothing to repeat is no failure, so the result is still 1; the silence afterwards
        // is what proves that nothing was sent.
        EXPECT_EQ(client->Resend(0), 1);
        EXPECT_FALSE(onTheWire()) << "nothing was sent";
        EXPECT_TRUE(log().empty());
        client->UnInit();
        // Checked only after the client has ended, so that a request sent by mistake had time to
        // reach the relay.
        EXPECT_EQ(relay.requestCount(), 0u);
    }

    // Under way, the request is remembered for a resend.
    relay.fallback([](const RelayRequest&) {
        RelayAnswer a;
        a.stall = true;
        return a;
    });
    // The stalled answer keeps this request open, so GetRequestUrl(0) has its address to give, in
    // contrast to the rows above.
    CHttpClient* client = makeClient(0);
    int param = 6;
    ASSERT_EQ(client->RequestGet(CVString("http://map.example/slow"), &param), 1);
    CVString url;
    client->GetRequestUrl(0, url);
    EXPECT_EQ(url.Compare("http://map.example/slow"), 0);
    client->UnInit();
}

// A request that ends closes every connection it opened: once the first block's head announced a larger
// total through "Content-Range", the second and third blocks are under way; when the reply then ends on
// one connection (complete, or redirected), the others must not go on writing into the owner's buffer or
// report a second end.
TEST_F(EngineNet, ARequestThatEndsLeavesNoConnectionOfItRunning) {
    // In the first row the chunked body ends after five bytes although 50000 were announced, which
    // completes the reply while two other blocks are still waiting. In the second row the first
    // block arrives in full and the redirect then comes on another connection.
    struct Case {
        const char* name;
        std::string firstHead;  // the first block's head; its body follows once both blocks were asked for
        std::string firstBody;
        std::string secondBlock;  // the second block's whole answer ("" never answers)
        uint32_t expected;
    } cases[] = {
        {"a chunked first block completes the reply",
         "HTTP/1.1 200 OK\r\nContent-Range: bytes 0-20479/50000\r\nTransfer-Encoding: chunked\r\n\r\n",
         "5\r\nhello\r\n0\r\n\r\n", "", 1003},
        {"the second block is redirected",
         "HTTP/1.1 200 OK\r\nContent-Range: bytes 0-20479/50000\r\nContent-Length: 20480\r\n\r\n",
         std::string(20480, 'a'),
         "HTTP/1.1 302 Found\r\nLocation: http://map.example/elsewhere\r\nContent-Length: 0\r\n\r\n", 1120},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::mutex m;
        std::condition_variable changed;
        // Counts the requests other than the first block's, and is shared by the handlers of all
        // connections under the lock.
        int blockRequests = 0;
        fakes::RawServer raw([&](fakes::RawConnection& conn) {
            const std::string head = conn.readRequestHead();
            if (head.find("Range: bytes=0-") != std::string::npos) {
                // Sending the head alone makes the client learn the total of 50000 and open the
                // other two blocks. The body is held back until both requests have arrived, so the
                // ending is certain to find them running.
                conn.send(c.firstHead);
                std::unique_lock<std::mutex> lock(m);
                changed.wait_for(lock, std::chrono::seconds(10), [&] { return blockRequests >= 2; });
                // The lock is released before sending, so that a slow write does not hold up the
                // other connections' handlers.
                lock.unlock();
                conn.send(c.firstBody);
            } else {
                {
                    // Every block asks before any answers, so that each request reaches the server
                    // whichever answer ends the whole.
                    std::unique_lock<std::mutex> lock(m);
                    ++blockRequests;
                    // Whichever of the two blocks comes second wakes the other one and the first
                    // block's handler, as all of them wait for the same count.
                    changed.notify_all();
                    changed.wait_for(lock, std::chrono::seconds(10), [&] { return blockRequests >= 2; });
                }
                // The third block is not answered in either row, and the second only in the
                // redirect row. They stay open until the client closes them.
                if (head.find("Range: bytes=20480-") != std::string::npos && !c.secondBlock.empty())
                    conn.send(c.secondBlock);
            }
            // The server keeps its side open, so a connection that disappears was closed by the
            // client.
            conn.hold();
        });
        const size_t index = owned.size();
        CHttpClient* client = makeClient(0);
        client->SetRelay("127.0.0.1", raw.start());
        int param = 4;
        ASSERT_EQ(client->RequestGet(CVString("http://map.example/blocks"), &param), 1);
        ASSERT_EQ(finalMessage(0), c.expected);
        {
            std::lock_guard<std::mutex> lock(m);
            // Two further requests and no more: although 50000 bytes need three blocks in all, no
            // block may be asked for again after the ending.
            EXPECT_EQ(blockRequests, 2);
        }
        EXPECT_EQ(client->IsBusy(), 0) << "a block's connection still waits for its answer";
        if (c.expected == 1003) {
            EXPECT_EQ(body(index), "hello");
        }
        client->UnInit();
        clearLog();
    }
}
