// The parser of one HTTP/1.1 reply to the engine's client (head, length, ranged block, chunks, gzip, a
// proxy's gateway page): bytes in, a value or an error out. No sockets, locks or globals: any thread; the
// client calls it on the socket thread under its buffer lock.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "engine/base/CVMap.h"
#include "engine/base/CVString.h"

namespace zazengine {

/// The size of the blocks a body is fetched in, by ranged requests.
inline constexpr int kHttpBlockSize = 20480;
/// Largest reply head; a longer one is a malformed reply.
inline constexpr int kHttpMaxHeader = 64 * 1024;

enum class HttpReplyError {
    kNone,
    kIncomplete,  // more bytes are needed
    kMalformed,   // framing, head, range or gzip that cannot be read, or a body larger than the buffer
    kOverlong,    // more body bytes than the reply announced
};

/// The head of a reply: its status and headers, names lower-cased (the last of a repeated name wins).
struct HttpReplyHead {
    int status = 0;
    int length = 0;  // bytes of the head, its blank line included
    CVMapStringToString headers{10};

    bool Has(const char* lowerName) const;
    /// The value as UTF-8; empty when absent.
    std::string Get(const char* lowerName) const;
    /// "Content-Length" as a number (clamped to int), -1 without it.
    int ContentLength() const;
    /// The total after the slash of "Content-Range" (-1 without a slash); without the header, ContentLength.
    int ContentRange() const;
    bool IsChunked() const;
    bool IsGzip() const;
    void Clear();
};

/// A ranged block's place in the body: its index and the bytes it holds, or filled -1 when it would leave a
/// hole (neither full nor ending exactly at the total, or running past it).
struct HttpBlockFill {
    int index = 0;
    int filled = -1;
};

/// One reply read whole (see ParseHttpReply).
struct HttpReply {
    HttpReplyHead head;
    std::vector<unsigned char> body;  // chunks joined; inflated when the reply is a 200 in gzip
    int total = -1;                   // the resource's length the reply announced, -1 when none
    bool gateway = false;             // a proxy's gateway page instead of the content
};

struct HttpReplyOptions {
    int capacity = 0;       // the body buffer's size: the body, joined or inflated, must fit it
    bool viaProxy = false;  // a proxy carries the request, so its gateway page may come back
};

namespace httpreply {

/// A chunk size in hex: the value (0 for an empty text), or -1 for a null text, a non-hex digit or more
/// than INT_MAX.
int HexToInt(const char* text);
/// The length of the head (its blank line included) in bytes[0, size), or -1 when it has not ended yet.
/// Searching starts four bytes before `from`, so a caller that receives the head in pieces passes the size it
/// had searched before and a blank line split across two pieces is still found.
int FindHeadEnd(const char* bytes, int size, int from = 0);
/// Reads a head of `length` bytes: kMalformed when the status field is longer than 11 characters. A status
/// line without a space, or one whose field is not a number, gives status 0.
HttpReplyError ParseHead(const char* bytes, int length, HttpReplyHead& head);
/// Whether the body in buffer[start, end) is complete: kNone complete, kIncomplete more to come, kOverlong
/// more bytes than "Content-Length" says, kMalformed a broken chunk. A reply with neither a length nor
/// chunks ends only when the connection does: kIncomplete.
HttpReplyError CheckBody(const HttpReplyHead& head, const unsigned char* buffer, int start, int end, int capacity);
/// Walks the chunks in buffer[start, end): 1 complete, 0 more to come, -1 malformed (a size line that is
/// empty, not hex or longer than 15 characters, a chunk reaching past capacity, bytes after the last
/// chunk). With decode and a complete walk, the payloads are joined at the buffer's start, the rest of the
/// buffer is zeroed and joined receives their length; any other walk leaves the buffer as it was.
int WalkChunks(unsigned char* buffer, int start, int end, int capacity, bool decode, int* joined = nullptr);
/// The block of a ranged reply that began at blockStart and has reached end, out of total bytes.
HttpBlockFill FillBlock(int blockStart, int end, int total);
/// Inflates a gzip body held in buffer[0, *length) in place, bounded by capacity. kMalformed (buffer
/// untouched) for a corrupt stream or one that inflates past capacity.
HttpReplyError Inflate(unsigned char* buffer, int* length, int capacity);
/// A small text page in markup whose card or event sends the browser on: what a proxy's gateway answers
/// instead of the content.
bool IsGatewayPage(const HttpReplyHead& head, const unsigned char* body, int length);

}  // namespace httpreply

/// Reads one whole reply as one GET's first connection receives it in a single piece: the head, then the
/// body as announced. kIncomplete when the bytes end early, kOverlong when they run past the length, and
/// kMalformed as the pieces above say or when the body, joined or inflated, exceeds the capacity.
HttpReplyError ParseHttpReply(const unsigned char* bytes, size_t size, const HttpReplyOptions& options,
                              HttpReply& reply);

}  // namespace zazengine
