/*
 * Turns the bytes of one HTTP reply into a status, headers and a plain body, or into an error.
 * ParseHttpReply drives the steps in a fixed order: find the end of the head, read it, copy the
 * body into a zeroed buffer, check that it is complete, join its chunks, inflate it, and last look
 * for a gateway page. Joining and inflating rewrite the same buffer in place and pass the new
 * length on, so neither may move ahead of the completeness check. The helpers take plain buffers
 * and offsets and keep no state between calls.
 */
#include "engine/platform/net/HttpReply.h"

#include <cctype>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "engine/base/GzMem.h"
#include "engine/base/VMem.h"
#include "engine/base/VXml.h"
#include "engine/platform/net/HttpText.h"

namespace zazengine {

namespace {

constexpr int kMaxStatusField = 11;
constexpr int kMaxChunkLine = 15;
// A gateway page is small: a larger body, or one announced larger, is content.
constexpr int kMaxGatewayPage = 2048;

// Reads leading digits and saturates: "12abc" gives 12, "abc" gives 0, and "3000000000" gives
// INT_MAX instead of wrapping to a negative number.
int clampAtoi(const std::string& s) {
    long long v = std::strtoll(s.c_str(), nullptr, 10);
    if (v > INT_MAX) return INT_MAX;
    if (v < INT_MIN) return INT_MIN;
    return int(v);
}

std::string lower(std::string s) {
    // The cast matters for bytes above 127: where char is signed they would reach tolower as
    // negative values, which is undefined.
    for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

}  // namespace

// ---- the head ----

bool HttpReplyHead::Has(const char* lowerName) const {
    CVString value;
    return headers.Lookup(HttpWiden(lowerName), value) != 0;
}

std::string HttpReplyHead::Get(const char* lowerName) const {
    CVString value;
    if (!headers.Lookup(HttpWiden(lowerName), value)) return {};
    return HttpNarrow(value, kCodePageUtf8);
}

int HttpReplyHead::ContentLength() const { return Has("content-length") ? clampAtoi(Get("content-length")) : -1; }

int HttpReplyHead::ContentRange() const {
    if (!Has("content-range")) return ContentLength();
    std::string range = Get("content-range");
    // "bytes 0-20479/50000" yields 50000, the size of the whole resource and not of this part.
    size_t slash = range.rfind('/');
    return slash == std::string::npos ? -1 : clampAtoi(range.substr(slash + 1));
}

bool HttpReplyHead::IsChunked() const { return lower(Get("transfer-encoding")) == "chunked"; }

bool HttpReplyHead::IsGzip() const { return lower(Get("content-encoding")) == "gzip"; }

void HttpReplyHead::Clear() {
    status = 0;
    length = 0;
    headers.RemoveAll();
}

namespace httpreply {

int HexToInt(const char* text) {
    if (!text) return -1;
    long long v = 0;
    for (const char* p = text; *p; ++p) {
        int d;
        if (*p >= '0' && *p <= '9')
            d = *p - '0';
        else if (*p >= 'a' && *p <= 'f')
            d = *p - 'a' + 10;
        else if (*p >= 'A' && *p <= 'F')
            d = *p - 'A' + 10;
        else
            return -1;
        v = v * 16 + d;
        // Checked after each digit, so v cannot overflow however long the text is: "7fffffff"
        // passes, "80000000" returns -1.
        if (v > INT_MAX) return -1;
    }
    return int(v);
}

int FindHeadEnd(const char* bytes, int size, int from) {
    if (!bytes) return -1;
    // With 100 bytes searched before and a blank line starting at 97, the scan resumes at 96 and
    // finds it once byte 100 has arrived. The bound i + 4 <= size keeps the comparison inside the
    // bytes received.
    for (int i = from > 4 ? from - 4 : 0; i + 4 <= size; ++i)
        if (std::memcmp(bytes + i, "\r\n\r\n", 4) == 0) return i + 4;
    return -1;
}

HttpReplyError ParseHead(const char* h, int len, HttpReplyHead& head) {
    head.status = 0;
    head.length = len;
    int lineEnd = 0;
    while (lineEnd < len && h[lineEnd] != '\r' && h[lineEnd] != '\n') ++lineEnd;
    // The search stops at the end of the first line, so a space in a later header is not taken for
    // the one before the status.
    const char* sp = static_cast<const char*>(std::memchr(h, ' ', size_t(lineEnd)));
    if (sp) {
        const char* start = sp + 1;
        const char* stop = start;
        while (stop < h + lineEnd && *stop != ' ') ++stop;
        if (stop - start > kMaxStatusField) return HttpReplyError::kMalformed;
        head.status = clampAtoi(std::string(start, size_t(stop - start)));
    }
    head.headers.RemoveAll();
    int at = lineEnd;
    // Any run of CR and LF counts as one separator, so the closing blank line adds no entry. Lines
    // without a colon are skipped.
    while (at < len) {
        while (at < len && (h[at] == '\r' || h[at] == '\n')) ++at;
        int end = at;
        while (end < len && h[end] != '\r' && h[end] != '\n') ++end;
        if (end > at) {
            std::string line(h + at, size_t(end - at));
            // Only the first colon splits the line, so "Host: a:80" keeps "a:80" as its value.
            size_t colon = line.find(':');
            if (colon != std::string::npos) {
                size_t v = colon + 1;
                while (v < line.size() && (line[v] == ' ' || line[v] == '\t')) ++v;
                head.headers.SetAt(HttpWiden(lower(line.substr(0, colon))), HttpWiden(line.substr(v)));
            }
        }
        at = end;
    }
    return HttpReplyError::kNone;
}

HttpReplyError CheckBody(const HttpReplyHead& head, const unsigned char* buffer, int start, int end, int capacity) {
    // A length takes precedence over chunks: with 100 announced, 99 bytes are incomplete, 100
    // complete and 101 overlong, and the chunk framing is not looked at here.
    if (head.Has("content-length")) {
        int length = head.ContentLength();
        int received = end - start;
        if (received > length) return HttpReplyError::kOverlong;
        return received < length ? HttpReplyError::kIncomplete : HttpReplyError::kNone;
    }
    if (!head.IsChunked()) return HttpReplyError::kIncomplete;
    // The walk only reads when it does not decode.
    int walk = WalkChunks(const_cast<unsigned char*>(buffer), start, end, capacity, false);
    if (walk < 0) return HttpReplyError::kMalformed;
    return walk == 1 ? HttpReplyError::kNone : HttpReplyError::kIncomplete;
}

int WalkChunks(unsigned char* body, int start, int endPos, int capacity, bool decode, int* joinedOut) {
    if (!body) return -1;
    // Joining moves payloads over the framing: only a walk known to complete may do it.
    if (decode) {
        // A dry run over the same bytes comes first, because a decode that stopped halfway would
        // already have overwritten framing that a later call needs.
        int walk = WalkChunks(body, start, endPos, capacity, false);
        if (walk != 1) return walk;
    }
    // Offsets are 64-bit because a chunk size may be close to INT_MAX, and adding it to a position
    // would overflow an int.
    int64_t end = endPos;
    int64_t pos = start;
    int64_t joined = 0;
    for (;;) {
        int64_t cr = -1;
        for (int64_t i = pos; i < end && i <= pos + kMaxChunkLine; ++i) {
            if (body[i] == '\r') {
                cr = i;
                break;
            }
        }
        // Without a CR, up to 15 bytes may still be the start of a size line, while 16 or more
        // cannot be.
        if (cr < 0) return end - pos > kMaxChunkLine ? -1 : 0;
        if (cr == pos) return -1;
        char line[kMaxChunkLine + 1] = {};
        std::memcpy(line, body + pos, size_t(cr - pos));
        int size = HexToInt(line);
        if (size < 0) return -1;
        // Skips the size line's CRLF, the payload and its CRLF. For "5\r\nhello\r\n0\r\n\r\n" the
        // first CR is at 1, so next is 1 + 2 + 5 + 2 = 10; the last chunk has its CR at 11 and
        // ends at 15, the full length, with 5 bytes joined.
        int64_t next = cr + 2 + int64_t(size) + 2;
        // Tested before asking for more bytes, so a chunk that can never fit fails at once instead
        // of being waited for.
        if (next > capacity) return -1;
        if (size == 0) {
            if (next > end) return 0;
            if (next < end) return -1;
            if (decode) {
                std::memset(body + joined, 0, size_t(capacity - joined));
                if (joinedOut) *joinedOut = int(joined);
            }
            return 1;
        }
        if (next > end) return 0;
        if (decode) {
            // Source and target can overlap when the payload is longer than the framing before it,
            // hence memmove.
            std::memmove(body + joined, body + cr + 2, size_t(size));
            joined += size;
        }
        pos = next;
    }
}

// With a total of 50000, the block starting at 40960 has index 2. Reaching 50000 fills 9040 bytes,
// which is accepted because it ends at the total; stopping at 45000 leaves filled at -1. An
// unknown total (-1) is refused too.
HttpBlockFill FillBlock(int blockStart, int end, int total) {
    HttpBlockFill fill;
    fill.index = blockStart / kHttpBlockSize;
    int entry = end - fill.index * kHttpBlockSize;
    int64_t blockEnd = int64_t(fill.index) * kHttpBlockSize + entry;
    if (total >= 0 && blockEnd <= total && (entry == kHttpBlockSize || blockEnd == total)) fill.filled = entry;
    return fill;
}

HttpReplyError Inflate(unsigned char* buffer, int* length, int capacity) {
    unsigned char* out = nullptr;
    int inflated = 0;
    if (!GunzipBuffer(buffer, *length, &out, &inflated, capacity) || inflated > capacity) {
        VFree(out);
        return HttpReplyError::kMalformed;
    }
    // Clears the whole capacity, so no compressed bytes remain behind a shorter result.
    std::memset(buffer, 0, size_t(capacity));
    if (inflated) std::memcpy(buffer, out, size_t(inflated));
    *length = inflated;
    VFree(out);
    return HttpReplyError::kNone;
}

bool IsGatewayPage(const HttpReplyHead& head, const unsigned char* body, int n) {
    if (!body || head.Get("content-type").find("text") == std::string::npos) return false;
    // These cheap tests come before the XML parse. A reply that announces no size has a range of
    // -1 and passes the first limit, so the actual length is checked as well.
    if (n <= 0 || head.ContentRange() > kMaxGatewayPage || n > kMaxGatewayPage || body[0] != '<') return false;
    CVString text = HttpWiden(std::string(reinterpret_cast<const char*>(body), size_t(n)));
    tagXmlNode* root = XmlParse(text.GetData());
    auto named = [](tagXmlNode* node, const char* name) {
        return node && node->nType == kXmlElement && HttpNarrow(node->strText, kCodePageUtf8) == name;
    };
    auto hasAttribute = [](tagXmlNode* element, const char* name) {
        for (tagXmlNode* c = element->pChild; c; c = c->pNext)
            if (c->nType == kXmlAttribute && HttpNarrow(c->strText, kCodePageUtf8) == name) return true;
        return false;
    };
    bool gateway = false;
    std::vector<tagXmlNode*> stack;
    if (root) stack.push_back(root);
    // An explicit stack replaces recursion. The sibling is pushed before the child, so children
    // are visited first, and the first node's own siblings are covered too.
    while (!stack.empty() && !gateway) {
        tagXmlNode* node = stack.back();
        stack.pop_back();
        if (node->pNext) stack.push_back(node->pNext);
        if (node->pChild) stack.push_back(node->pChild);
        for (tagXmlNode* c = node->pChild; c && !gateway; c = c->pNext) {
            if (named(node, "wml") && named(c, "card") && hasAttribute(c, "onenterforward")) gateway = true;
            if (named(node, "onevent") && named(c, "go") && hasAttribute(c, "href")) gateway = true;
        }
    }
    XmlFreeNode(root);
    return gateway;
}

}  // namespace httpreply

HttpReplyError ParseHttpReply(const unsigned char* bytes, size_t size, const HttpReplyOptions& options,
                              HttpReply& reply) {
    using namespace httpreply;
    // Resets everything first, so a reused reply carries nothing over. After an error the body
    // stays empty, though the head and total may already be set.
    reply.head.Clear();
    reply.body.clear();
    reply.total = -1;
    reply.gateway = false;
    const char* text = reinterpret_cast<const char*>(bytes);
    // Capping the window also keeps the conversion to int in range. A full window without a blank
    // line is malformed, a shorter one merely incomplete.
    int window = size < size_t(kHttpMaxHeader) ? int(size) : kHttpMaxHeader;
    int headEnd = FindHeadEnd(text, window);
    if (headEnd < 0) return window == kHttpMaxHeader ? HttpReplyError::kMalformed : HttpReplyError::kIncomplete;
    if (ParseHead(text, headEnd, reply.head) != HttpReplyError::kNone) return HttpReplyError::kMalformed;
    const HttpReplyHead& head = reply.head;
    size_t bodySize = size - size_t(headEnd);
    int capacity = options.capacity > 0 ? options.capacity : 0;
    if (bodySize > size_t(capacity)) return HttpReplyError::kMalformed;
    int received = int(bodySize);
    reply.total = head.ContentRange();
    if (head.status == 200 && reply.total > capacity) return HttpReplyError::kMalformed;
    // The buffer the body lands in has the full capacity, as the client's does: the chunk walk and the
    // inflation are bounded by it.
    std::vector<unsigned char> buffer(size_t(capacity) + 1, 0);
    // The buffer's extra byte keeps its data pointer non-null at capacity 0, which matters because
    // WalkChunks treats a null body as malformed.
    if (received) std::memcpy(buffer.data(), bytes + headEnd, size_t(received));
    HttpReplyError check = CheckBody(head, buffer.data(), 0, received, capacity);
    if (check != HttpReplyError::kNone) return check;
    // Treats the body as block 0: 10000 bytes of a 50000 total would leave a hole and are refused,
    // while 20480 bytes, or all 50000, are accepted.
    if (head.status == 200 && head.Has("content-length") && head.Has("content-range") &&
        FillBlock(0, received, reply.total).filled < 0)
        return HttpReplyError::kMalformed;
    int length = received;
    if (head.IsChunked() && WalkChunks(buffer.data(), 0, received, capacity, true, &length) != 1)
        return HttpReplyError::kMalformed;  // its length ended it, but its chunks do not
    if (head.status == 200 && head.IsGzip() && length > 0 &&
        Inflate(buffer.data(), &length, capacity) != HttpReplyError::kNone)
        return HttpReplyError::kMalformed;
    reply.body.assign(buffer.begin(), buffer.begin() + length);
    // Runs on the joined and inflated bytes, since the test needs readable markup.
    reply.gateway = head.status == 200 && options.viaProxy && IsGatewayPage(head, reply.body.data(), length);
    return HttpReplyError::kNone;
}

}  // namespace zazengine
