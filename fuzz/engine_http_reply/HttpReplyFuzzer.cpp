// Feeds a reply to the engine's HTTP reply parser: the first byte picks a proxy in the way (bit 0) and the
// buffer size (bit 1), the second the size of the pieces a connection would hand over; the rest is the
// reply (status line, headers, chunked, ranged or plain body, gzip). Reads it whole, then as the client
// does piece by piece, and checks the two agree and stay inside the buffer.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "engine/platform/net/HttpReply.h"

using namespace zazengine;

namespace {
void check(bool ok) {
    if (!ok) __builtin_trap();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    HttpReplyOptions options;
    options.viaProxy = data[0] & 1;
    options.capacity = (data[0] & 2) ? 15360 : 65536;
    int piece = int(data[1]) + 1;
    const unsigned char* bytes = data + 2;
    size_t length = size - 2;

    HttpReply reply;
    HttpReplyError whole = ParseHttpReply(bytes, length, options, reply);
    if (whole == HttpReplyError::kNone) check(reply.body.size() <= size_t(options.capacity));

    // The head found piece by piece is the head found at once.
    const char* text = reinterpret_cast<const char*>(bytes);
    int window = length < size_t(kHttpMaxHeader) ? int(length) : kHttpMaxHeader;
    int atOnce = httpreply::FindHeadEnd(text, window);
    int found = -1;
    for (int have = 0; have < window && found < 0;) {
        int next = have + piece < window ? have + piece : window;
        found = httpreply::FindHeadEnd(text, next, have);
        have = next;
    }
    check(found == atOnce);
    if (found < 0) return 0;

    HttpReplyHead head;
    if (httpreply::ParseHead(text, found, head) != HttpReplyError::kNone) return 0;
    int capacity = options.capacity;
    size_t bodySize = length - size_t(found);
    if (bodySize > size_t(capacity)) bodySize = size_t(capacity);
    std::vector<unsigned char> buffer(size_t(capacity) + 1, 0);
    std::memcpy(buffer.data(), bytes + found, bodySize);

    // The body as it grows (at most 64 looks): once complete, more bytes never make it want more again.
    int body = int(bodySize);
    int step = piece > body / 64 ? piece : body / 64;
    bool done = false;
    for (int end = 0;; end = end + step < body ? end + step : body) {
        HttpReplyError state = httpreply::CheckBody(head, buffer.data(), 0, end, capacity);
        if (done) check(state != HttpReplyError::kIncomplete);
        done |= state == HttpReplyError::kNone;
        if (end == body) break;
    }
    int joined = -1;
    if (httpreply::WalkChunks(buffer.data(), 0, body, capacity, true, &joined) == 1)
        check(joined >= 0 && joined <= body);
    int inflated = joined >= 0 ? joined : body;
    if (httpreply::Inflate(buffer.data(), &inflated, capacity) == HttpReplyError::kNone)
        check(inflated >= 0 && inflated <= capacity);
    httpreply::IsGatewayPage(head, buffer.data(), inflated);
    return 0;
}
