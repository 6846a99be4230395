// The engine's HTTP reply parser on its own: heads, lengths, chunks, ranged blocks, gzip and the gateway
// page, with the errors a broken or cut-off reply gives.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "engine/platform/net/HttpReply.h"
#include "fakes/kit/FakeServer.h"

using namespace zazengine;
using namespace std::string_literals;

namespace {

// Large enough for a total of 50000 to fit, yet smaller than the 999999 that the ranged replies
// announce to go past it.
constexpr int kCapacity = 65536;

// Errors are compared by these words so that a failing test prints a name instead of a number. The
// switch has no default, which lets a compiler warn when an enumerator is added; the return after
// it catches values outside the enumeration.
const char* name(HttpReplyError e) {
    switch (e) {
        case HttpReplyError::kNone:
            return "none";
        case HttpReplyError::kIncomplete:
            return "incomplete";
        case HttpReplyError::kMalformed:
            return "malformed";
        case HttpReplyError::kOverlong:
            return "overlong";
    }
    return "?";
}

// The reply belongs to the caller and stays readable when parsing fails, which the tests use to
// check the status and total found up to that point.
HttpReplyError parse(const std::string& bytes, HttpReply& reply, int capacity = kCapacity, bool viaProxy = false) {
    HttpReplyOptions options;
    options.capacity = capacity;
    options.viaProxy = viaProxy;
    return ParseHttpReply(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), options, reply);
}

std::string bodyOf(const HttpReply& reply) { return std::string(reply.body.begin(), reply.body.end()); }

// Each header passed in has to bring its own line end; the blank line that closes the head is
// added here. Empty headers therefore still give a complete head.
std::string ok(const std::string& headers, const std::string& body) {
    return "HTTP/1.1 200 OK\r\n" + headers + "\r\n" + body;
}

}  // namespace

TEST(EngineHttpReply, WholeRepliesGiveTheirStatusBodyOrError) {
    const std::string zipped = fakes::gzipCompress("inflated text");
    // The expected status shows how far parsing got: 0 when the head itself was cut off or
    // malformed, 200 when only the body failed. In the row with both framings that succeeds, the
    // chunks take exactly the 11 bytes announced and the joined body is a single character. The
    // status field is accepted up to 11 characters, leading zeros included.
    struct Case {
        const char* name;
        std::string bytes;
        int capacity;
        HttpReplyError error;
        int status;
        std::string body;
    } cases[] = {
        {"plain", ok("Content-Length: 5\r\n", "hello"), kCapacity, HttpReplyError::kNone, 200, "hello"},
        {"header names in any case, value after blanks", ok("cOnTeNt-LeNgTh:\t  3\r\n", "abc"), kCapacity,
         HttpReplyError::kNone, 200, "abc"},
        {"the last of a repeated header wins", ok("Content-Length: 9\r\nContent-Length: 2\r\n", "ab"), kCapacity,
         HttpReplyError::kNone, 200, "ab"},
        {"a header line without a colon is ignored", ok("garbage line\r\nContent-Length: 1\r\n", "x"), kCapacity,
         HttpReplyError::kNone, 200, "x"},
        {"failure status keeps its body", "HTTP/1.1 404 Not Found\r\nContent-Length: 4\r\n\r\ngone", kCapacity,
         HttpReplyError::kNone, 404, "gone"},
        {"status line without a code", "NONSENSE\r\nContent-Length: 1\r\n\r\nx", kCapacity, HttpReplyError::kNone, 0,
         "x"},
        {"status field over 11 characters", "HTTP/1.1 200000000000 OK\r\nContent-Length: 1\r\n\r\nx", kCapacity,
         HttpReplyError::kMalformed, 0, ""},
        {"status field of 11 characters", "HTTP/1.1 00000000200 OK\r\nContent-Length: 1\r\n\r\nx", kCapacity,
         HttpReplyError::kNone, 200, "x"},
        {"empty input", "", kCapacity, HttpReplyError::kIncomplete, 0, ""},
        {"head cut off", "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n", kCapacity, HttpReplyError::kIncomplete, 0, ""},
        {"head ends with bare line feeds only", "HTTP/1.1 200 OK\nContent-Length: 0\n\n", kCapacity,
         HttpReplyError::kIncomplete, 0, ""},
        {"head that never ends within 64 KB", "HTTP/1.1 200 OK\r\nX-Pad: " + std::string(70000, 'p'), kCapacity,
         HttpReplyError::kMalformed, 0, ""},
        {"body cut off", ok("Content-Length: 5\r\n", "hel"), kCapacity, HttpReplyError::kIncomplete, 200, ""},
        {"body longer than announced", ok("Content-Length: 2\r\n", "hello"), kCapacity, HttpReplyError::kOverlong, 200,
         ""},
        {"neither length nor chunks: ends with the connection", ok("", "hello"), kCapacity, HttpReplyError::kIncomplete,
         200, ""},
        {"body larger than the buffer", ok("Content-Length: 20\r\n", std::string(20, 'b')), 10,
         HttpReplyError::kMalformed, 200, ""},
        {"announced larger than the buffer", ok("Content-Length: 20\r\n", "b"), 10, HttpReplyError::kMalformed, 200,
         ""},
        {"length and chunks: the length ends it, the chunks are joined",
         ok("Transfer-Encoding: chunked\r\nContent-Length: 11\r\n", "1\r\na\r\n0\r\n\r\n"), kCapacity,
         HttpReplyError::kNone, 200, "a"},
        {"length and chunks: the length ends it, the chunks do not",
         ok("Transfer-Encoding: chunked\r\nContent-Length: 14\r\n", "2\r\nhi\r\nzz\r\nyou"), kCapacity,
         HttpReplyError::kMalformed, 200, ""},
        {"gzip inflated",
         ok("Content-Encoding: GZIP\r\nContent-Length: " + std::to_string(zipped.size()) + "\r\n", zipped), kCapacity,
         HttpReplyError::kNone, 200, "inflated text"},
        {"gzip that inflates past the buffer",
         ok("Content-Encoding: gzip\r\nContent-Length: " + std::to_string(zipped.size()) + "\r\n", zipped), 8,
         HttpReplyError::kMalformed, 200, ""},
        {"corrupt gzip",
         ok("Content-Encoding: gzip\r\nContent-Length: 12\r\n", "\x1f\x8b\x08\x00\x00\x00\x00\x00\x00\x03zz"s),
         kCapacity, HttpReplyError::kMalformed, 200, ""},
        {"gzip of a failure status stays as it came",
         "HTTP/1.1 500 Oops\r\nContent-Encoding: gzip\r\nContent-Length: 3\r\n\r\nbad", kCapacity,
         HttpReplyError::kNone, 500, "bad"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HttpReply reply;
        // A fresh reply is used for each row, so a status of 0 cannot be a leftover of the row
        // before.
        HttpReplyError error = parse(c.bytes, reply, c.capacity);
        EXPECT_STREQ(name(error), name(c.error));
        // The body has a meaning only after success, so rows that fail leave their expected body
        // empty and it is not compared.
        if (error == HttpReplyError::kNone) {
            EXPECT_EQ(bodyOf(reply), c.body);
        }
        EXPECT_EQ(reply.head.status, c.status);
    }
}

TEST(EngineHttpReply, ChunkedBodiesJoinOrFailOnBadFraming) {
    // Incomplete means that more bytes could still make the body valid; malformed means that none
    // could. That is why a size line of 16 characters fails even before its end has come, and why
    // 400, which is 1024 in hex, fails against a buffer of 512 with only three bytes received.
    // 80000000 is one more than an int can hold.
    struct Case {
        const char* name;
        std::string body;
        int capacity;
        HttpReplyError error;
        std::string joined;
    } cases[] = {
        {"two chunks", "3\r\nabc\r\n2\r\nde\r\n0\r\n\r\n", kCapacity, HttpReplyError::kNone, "abcde"},
        {"upper-case hex", "A\r\n0123456789\r\n0\r\n\r\n", kCapacity, HttpReplyError::kNone, "0123456789"},
        {"no chunks at all", "0\r\n\r\n", kCapacity, HttpReplyError::kNone, ""},
        {"cut inside a chunk", "5\r\nab", kCapacity, HttpReplyError::kIncomplete, ""},
        {"cut inside a size line", "5", kCapacity, HttpReplyError::kIncomplete, ""},
        {"last chunk missing", "3\r\nabc\r\n", kCapacity, HttpReplyError::kIncomplete, ""},
        {"last chunk without its blank line", "3\r\nabc\r\n0\r\n", kCapacity, HttpReplyError::kIncomplete, ""},
        {"size not hex", "zz\r\nabc\r\n0\r\n\r\n", kCapacity, HttpReplyError::kMalformed, ""},
        {"size with an extension", "3;x=1\r\nabc\r\n0\r\n\r\n", kCapacity, HttpReplyError::kMalformed, ""},
        {"size with a sign", "-3\r\nabc\r\n0\r\n\r\n", kCapacity, HttpReplyError::kMalformed, ""},
        {"empty size line", "\r\nabc\r\n0\r\n\r\n", kCapacity, HttpReplyError::kMalformed, ""},
        {"size line of 16 characters", "0000000000000003\r\nabc\r\n0\r\n\r\n", kCapacity, HttpReplyError::kMalformed,
         ""},
        {"size line of 15 characters", "000000000000003\r\nabc\r\n0\r\n\r\n", kCapacity, HttpReplyError::kNone, "abc"},
        {"size line longer than 15 without its end yet", "0000000000000000", kCapacity, HttpReplyError::kMalformed, ""},
        {"size past int", "80000000\r\nabc\r\n0\r\n\r\n", kCapacity, HttpReplyError::kMalformed, ""},
        {"chunk reaching past the buffer", "400\r\nabc", 512, HttpReplyError::kMalformed, ""},
        {"bytes after the last chunk", "1\r\na\r\n0\r\n\r\nextra", kCapacity, HttpReplyError::kMalformed, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HttpReply reply;
        // The coding is written with a capital on purpose, since its name has to be recognised in
        // any case.
        HttpReplyError error = parse(ok("Transfer-Encoding: Chunked\r\n", c.body), reply, c.capacity);
        EXPECT_STREQ(name(error), name(c.error));
        if (error == HttpReplyError::kNone) {
            EXPECT_EQ(bodyOf(reply), c.joined);
        }
    }
}

TEST(EngineHttpReply, ChunksJoinAtTheBufferStartAndTheRestIsZeroed) {
    // Four filler bytes stand before the first chunk, so a join that wrote to the start of the
    // walk instead of the start of the buffer would be noticed.
    std::string framed = "@@@@2\r\nhi\r\n3\r\nyou\r\n0\r\n\r\n";
    // The fill value 0xEE is neither zero nor part of the text, which tells bytes that were
    // cleared from bytes that were never touched.
    std::vector<unsigned char> buffer(64, 0xEE);
    std::memcpy(buffer.data(), framed.data(), framed.size());
    int joined = -1;
    // The walk starts where the record's block did; the join always lands at the buffer's start.
    ASSERT_EQ(httpreply::WalkChunks(buffer.data(), 4, int(framed.size()), 64, true, &joined), 1);
    EXPECT_EQ(joined, 5);
    EXPECT_EQ(std::string(buffer.begin(), buffer.begin() + 5), "hiyou");
    // Zeroing reaches the end of the 64 bytes of capacity, not just the end of the 24 framed ones,
    // so nothing of the framing is left behind the joined text.
    for (size_t i = 5; i < buffer.size(); ++i) ASSERT_EQ(buffer[i], 0) << i;

    // A walk that is not complete leaves the buffer as it was, even past chunks it could have joined.
    struct Case {
        const char* name;
        std::string framed;
        // The result of the walk: 1 for a complete body, 0 when more bytes are needed, -1 when the
        // framing is broken.
        int walk;
    } cases[] = {{"cut before the last chunk ends", "2\r\nhi\r\n3\r\nyou\r\n0\r\n", 0},
                 {"a bad size after a good chunk", "2\r\nhi\r\nzz\r\nyou\r\n0\r\n\r\n", -1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<unsigned char> bytes(c.framed.begin(), c.framed.end());
        bytes.resize(64, 0xEE);
        // Joining happens in place and would overwrite the framing that a later walk, with more
        // bytes, has to read again. An unfinished walk must therefore change neither the buffer
        // nor the count.
        std::vector<unsigned char> before = bytes;
        joined = -1;
        EXPECT_EQ(httpreply::WalkChunks(bytes.data(), 0, int(c.framed.size()), 64, true, &joined), c.walk);
        EXPECT_EQ(bytes, before);
        EXPECT_EQ(joined, -1);
    }
    // Without a buffer the answer is the one for broken framing, so a caller does not go on
    // waiting for more bytes.
    EXPECT_EQ(httpreply::WalkChunks(nullptr, 0, 0, 0, false), -1);
}

TEST(EngineHttpReply, RangedRepliesMustNotLeaveAHole) {
    // The full-block row announces 20480 bytes in its headers, so this constant and those headers
    // have to agree.
    std::string block(kHttpBlockSize, 'r');
    // A block is accepted if it is full or reaches exactly the announced total. 100 bytes of 50000
    // do neither and would leave a gap before the next block. The total is expected even where the
    // reply is refused, and is -1 when the range names none, although a Content-Length is present.
    struct Case {
        const char* name;
        std::string bytes;
        HttpReplyError error;
        int total;
    } cases[] = {
        {"whole resource in one block", ok("Content-Length: 5\r\nContent-Range: bytes 0-4/5\r\n", "abcde"),
         HttpReplyError::kNone, 5},
        {"a full first block of a larger resource",
         ok("Content-Length: 20480\r\nContent-Range: bytes 0-20479/50000\r\n", block), HttpReplyError::kNone, 50000},
        {"a short block before the end",
         ok("Content-Length: 100\r\nContent-Range: bytes 0-99/50000\r\n", std::string(100, 'r')),
         HttpReplyError::kMalformed, 50000},
        {"a block past the announced total", ok("Content-Length: 5\r\nContent-Range: bytes 0-4/3\r\n", "abcde"),
         HttpReplyError::kMalformed, 3},
        {"a range without a total", ok("Content-Length: 5\r\nContent-Range: bytes 0-4\r\n", "abcde"),
         HttpReplyError::kMalformed, -1},
        {"a total beyond the buffer", ok("Content-Length: 5\r\nContent-Range: bytes 0-4/999999\r\n", "abcde"),
         HttpReplyError::kMalformed, 999999},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HttpReply reply;
        EXPECT_STREQ(name(parse(c.bytes, reply)), name(c.error));
        EXPECT_EQ(reply.total, c.total);
    }
}

TEST(EngineHttpReply, BlockFillNamesTheBlockOrAHole) {
    // The index is blockStart / 20480 rounded down, and filled is end minus the start of that
    // block. For 81920 to 100000 this gives index 4 and 100000 - 81920 = 18080. A filled of -1
    // reports a hole, while the index stays valid.
    struct Case {
        int blockStart, end, total;
        int index, filled;
    } cases[] = {
        {0, 20480, 100000, 0, 20480},       // full first block
        {20480, 40960, 100000, 1, 20480},   // full second block
        {81920, 100000, 100000, 4, 18080},  // last block ends at the total
        {81920, 90000, 100000, 4, -1},      // short, not at the total
        {0, 20480, 10000, 0, -1},           // past the total
        {0, 0, 0, 0, 0},                    // an empty resource
        {0, 5, -1, 0, -1},                  // no total
        {30000, 40960, 100000, 1, 20480},   // resumed inside the block: counted from the block's start
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.blockStart) + "-" + std::to_string(c.end) + "/" + std::to_string(c.total));
        HttpBlockFill fill = httpreply::FillBlock(c.blockStart, c.end, c.total);
        EXPECT_EQ(fill.index, c.index);
        EXPECT_EQ(fill.filled, c.filled);
    }
}

TEST(EngineHttpReply, HeadEndIsFoundWhereverThePiecesSplitIt) {
    const std::string bytes = "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok";
    // The result is the offset just behind the blank line, which is where the body starts: 38 of
    // the 40 bytes here, as the body has two.
    const int headEnd = int(bytes.size()) - 2;
    ASSERT_EQ(httpreply::FindHeadEnd(bytes.data(), int(bytes.size())), headEnd);
    // Every split is tried, including those inside the four bytes of the blank line.
    for (int split = 1; split < int(bytes.size()); ++split) {
        SCOPED_TRACE(split);
        int first = httpreply::FindHeadEnd(bytes.data(), split);
        // The second search is told how many bytes were already looked at. It still has to look a
        // little before that point, because up to three bytes of the blank line may lie in the
        // first piece.
        int found = first >= 0 ? first : httpreply::FindHeadEnd(bytes.data(), int(bytes.size()), split);
        EXPECT_EQ(found, headEnd);
    }
    EXPECT_EQ(httpreply::FindHeadEnd(nullptr, 10), -1);
    // Three of the four closing bytes are not an end yet; the search has to wait for the last one.
    EXPECT_EQ(httpreply::FindHeadEnd("\r\n\r", 3), -1);
}

TEST(EngineHttpReply, HexSizesAreBoundedByInt) {
    // 7fffffff is 2147483647, the largest int, and the next value already fails with -1. An empty
    // text gives 0, which as a chunk size would mean the last chunk, so an empty size line has to
    // be refused by the chunk walk itself, as the chunk test above expects.
    struct Case {
        const char* text;
        int value;
    } cases[] = {{"0", 0},   {"ff", 255}, {"FF", 255}, {"7fffffff", INT_MAX}, {"80000000", -1}, {"fffffffff", -1},
                 {"1g", -1}, {" 1", -1},  {"", 0},     {nullptr, -1}};
    for (const Case& c : cases) {
        // The trace needs a text, and the last row has a null pointer.
        SCOPED_TRACE(c.text ? c.text : "null");
        EXPECT_EQ(httpreply::HexToInt(c.text), c.value);
    }
}

TEST(EngineHttpReply, InflateFailureLeavesTheBufferAsItWas) {
    // A thousand equal characters compress to a few dozen bytes, so ten bytes more than the stream
    // are far too few for the result.
    std::string zipped = fakes::gzipCompress(std::string(1000, 'z'));
    std::vector<unsigned char> buffer(zipped.begin(), zipped.end());
    buffer.resize(2000, 0xAB);
    int length = int(zipped.size());
    // Fits the stream but not what it inflates to.
    buffer.resize(size_t(length) + 10);
    std::vector<unsigned char> before = buffer;
    // Inflating works in place, so a failure must give back both the compressed bytes and their
    // length; a partly written result would destroy the only copy of the input.
    EXPECT_EQ(httpreply::Inflate(buffer.data(), &length, int(buffer.size())), HttpReplyError::kMalformed);
    EXPECT_EQ(length, int(zipped.size()));
    EXPECT_EQ(buffer, before);

    buffer.assign(zipped.begin(), zipped.end());
    // The buffer now has exactly the size of the inflated text, which shows that a result may fill
    // it to the last byte.
    buffer.resize(1000, 0xAB);
    // The length goes in as the number of compressed bytes and comes out as the number of inflated
    // ones, 1000 here.
    length = int(zipped.size());
    ASSERT_EQ(httpreply::Inflate(buffer.data(), &length, 1000), HttpReplyError::kNone);
    EXPECT_EQ(length, 1000);
    EXPECT_EQ(std::string(buffer.begin(), buffer.end()), std::string(1000, 'z'));
}

TEST(EngineHttpReply, GatewayPageIsSmallTextWhoseCardOrEventSendsOn) {
    const std::string card = "<wml><card id=\"a\" onenterforward=\"http://gw/next\"></card></wml>";
    const std::string go = "<wml><card><onevent type=\"x\"><go href=\"http://gw/next\"/></onevent></card></wml>";
    // All conditions have to hold together: a text type, a small size, and a card with the forward
    // attribute or a go inside an event. The size is judged by the announced total as well as by
    // the body, so a short piece of a 4096-byte resource does not qualify.
    struct Case {
        const char* name;
        std::string headers;
        std::string body;
        bool gateway;
    } cases[] = {
        {"card that enters forward", "Content-Type: text/vnd.wap.wml\r\n", card, true},
        {"event that goes on", "Content-Type: text/vnd.wap.wml\r\n", go, true},
        {"not text", "Content-Type: application/octet-stream\r\n", card, false},
        {"no type", "", card, false},
        {"card without the attribute", "Content-Type: text/vnd.wap.wml\r\n", "<wml><card id=\"a\"></card></wml>",
         false},
        {"go outside an event", "Content-Type: text/html\r\n", "<wml><go href=\"x\"/></wml>", false},
        {"not markup", "Content-Type: text/plain\r\n", "wml card onenterforward", false},
        {"empty", "Content-Type: text/plain\r\n", "", false},
        {"too large", "Content-Type: text/vnd.wap.wml\r\n", card + std::string(2048, ' '), false},
        {"announced too large", "Content-Type: text/vnd.wap.wml\r\nContent-Range: bytes 0-63/4096\r\n", card, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Only the head is parsed here; the body is handed over separately, which is why these
        // rows need no Content-Length.
        std::string text = "HTTP/1.1 200 OK\r\n" + c.headers + "\r\n";
        HttpReplyHead head;
        ASSERT_EQ(httpreply::ParseHead(text.data(), int(text.size()), head), HttpReplyError::kNone);
        EXPECT_EQ(
            httpreply::IsGatewayPage(head, reinterpret_cast<const unsigned char*>(c.body.data()), int(c.body.size())),
            c.gateway);
    }
}

TEST(EngineHttpReply, GatewayPageCountsOnlyForASuccessThroughAProxy) {
    const std::string card = "<wml><card onenterforward=\"http://gw/next\"></card></wml>";
    // The page is the same in each row and would qualify by its content, so only the status and
    // the way it came can make the difference.
    auto reply = [&](const char* status) {
        return std::string("HTTP/1.1 ") + status +
               "\r\nContent-Type: text/vnd.wap.wml\r\nContent-Length: " + std::to_string(card.size()) + "\r\n\r\n" +
               card;
    };
    struct Case {
        const char* status;
        bool viaProxy;
        bool gateway;
    } cases[] = {{"200 OK", true, true}, {"200 OK", false, false}, {"404 No", true, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.status) + (c.viaProxy ? " via proxy" : ""));
        HttpReply r;
        ASSERT_EQ(parse(reply(c.status), r, kCapacity, c.viaProxy), HttpReplyError::kNone);
        EXPECT_EQ(r.gateway, c.gateway);
        // The flag merely marks the page. Its body is delivered unchanged in every row, and
        // parsing counts as a success even for the 404.
        EXPECT_EQ(bodyOf(r), card);
    }
}

TEST(EngineHttpReply, HeadAccessorsReadLengthRangeAndCodings) {
    // A missing length reads as -1, while one that is not a number reads as 0. ContentRange falls
    // back to the length when there is no Content-Range header, hence 42 twice in the second row,
    // and gives the total behind the slash, 900, when there is one. Numbers too large for an int
    // are held at INT_MAX, so they still compare as larger than a buffer. The codings are compared
    // as whole values: "chunked, x" is not taken as chunked.
    struct Case {
        const char* name;
        std::string head;
        int length, range;
        bool chunked, gzip;
    } cases[] = {
        {"nothing", "HTTP/1.1 200 OK\r\n\r\n", -1, -1, false, false},
        {"length only", "HTTP/1.1 200 OK\r\nContent-Length: 42\r\n\r\n", 42, 42, false, false},
        {"range total wins", "HTTP/1.1 200 OK\r\nContent-Length: 42\r\nContent-Range: bytes 0-41/900\r\n\r\n", 42, 900,
         false, false},
        {"huge length clamps", "HTTP/1.1 200 OK\r\nContent-Length: 99999999999\r\n\r\n", INT_MAX, INT_MAX, false,
         false},
        {"not a number", "HTTP/1.1 200 OK\r\nContent-Length: many\r\n\r\n", 0, 0, false, false},
        {"codings in any case", "HTTP/1.1 200 OK\r\nTransfer-Encoding: CHUNKED\r\nContent-Encoding: Gzip\r\n\r\n", -1,
         -1, true, true},
        {"codings must match whole",
         "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked, x\r\nContent-Encoding: x-gzip\r\n\r\n", -1, -1, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HttpReplyHead head;
        ASSERT_EQ(httpreply::ParseHead(c.head.data(), int(c.head.size()), head), HttpReplyError::kNone);
        EXPECT_EQ(head.ContentLength(), c.length);
        EXPECT_EQ(head.ContentRange(), c.range);
        EXPECT_EQ(head.IsChunked(), c.chunked);
        EXPECT_EQ(head.IsGzip(), c.gzip);
    }
}
