/*
 * Unpacks a gzip body held in memory, parsing member headers and trailers itself and handing zlib
 * only the raw deflate data. GunzipBuffer opens the stream, lets checkHeader choose between
 * inflating and plain copying, then pulls pieces of up to 4096 bytes with read and appends them to
 * the growing output until read gives 0 or an error. The reader's status carries the outcome
 * between its methods. Output reaches the caller only after the stream has ended without error.
 */
#include "engine/base/GzMem.h"

#include <zlib.h>

#include <cstring>

#include "engine/base/VMem.h"

namespace zazengine {

namespace {

constexpr int kWindow = 4096;
constexpr int kChunk = 1024;

enum Status { kOk = 0, kStreamEnd = 1, kError = -1, kDataError = -3 };

// The growing output: always followed by a zero byte.
struct GzMemOutput {
    unsigned char* data = nullptr;
    size_t length = 0;
    size_t capacity = 0;  // usable bytes, the terminator not counted
    size_t limit = 0;

    ~GzMemOutput() { VFree(data); }

    // Doubles from 1024 until need fits, so 5000 gives 8192, and moves the old bytes over. A
    // failed allocation leaves the old buffer in place for the destructor.
    bool reserve(size_t need) {
        if (need <= capacity) return true;
        // Geometric growth keeps the copying linear in the output size.
        size_t cap = capacity ? capacity : kChunk;
        while (cap < need) cap *= 2;
        auto* p = static_cast<unsigned char*>(VMalloc(cap + 1));
        if (!p) return false;
        if (length) std::memcpy(p, data, length);
        // Zeroing the tail, terminator included, ends the output with a zero even if append never
        // runs.
        std::memset(p + length, 0, cap + 1 - length);
        VFree(data);
        data = p;
        capacity = cap;
        return true;
    }

    // -1 when the output cannot grow or would pass the limit.
    int append(const unsigned char* bytes, size_t n) {
        // Comparing with limit - n avoids overflow in length + n: with limit 10, length 8 and n 3,
        // 8 > 7 refuses.
        if (n > limit || length > limit - n) return -1;
        if (!reserve(length + n)) return -1;
        std::memcpy(data + length, bytes, n);
        length += n;
        data[length] = 0;
        return 0;
    }
};

struct GzMemReader {
    const unsigned char* src = nullptr;
    size_t srcLength = 0;
    size_t srcPos = 0;
    unsigned char window[kWindow];
    z_stream z{};
    bool zOpen = false;
    int status = kOk;
    // Set when a refill finds no source left, not when the last byte is taken, so a member ending
    // exactly at the end of the source still counts as whole.
    bool eof = false;
    bool transparent = false;
    uLong crc = 0;

    ~GzMemReader() {
        if (zOpen) inflateEnd(&z);
    }

    void refill() {
        size_t n = srcLength - srcPos < size_t(kWindow) ? srcLength - srcPos : size_t(kWindow);
        if (n == 0) {
            eof = true;
            return;
        }
        std::memcpy(window, src + srcPos, n);
        srcPos += n;
        z.next_in = window;
        z.avail_in = uInt(n);
    }

    int getByte() {
        if (eof) return -1;
        if (z.avail_in == 0) {
            refill();
            if (eof) return -1;
        }
        z.avail_in--;
        return *z.next_in++;
    }

    // Least significant byte first: 78 56 34 12 (hex) gives 0x12345678. A cut-off value comes back
    // partial with kDataError set, so callers must test status too.
    uLong getLong() {
        uLong x = 0;
        for (int i = 0; i < 4; ++i) {
            int c = getByte();
            if (c < 0) {
                status = kDataError;
                return x;
            }
            x |= uLong(c) << (8 * i);
        }
        return x;
    }

    // Reads a member header; at a clean end of input the status becomes stream end. `first` tells the first
    // member (where non-gzip input is copied as is) from a later one (where trailing bytes end the stream).
    void checkHeader(bool first) {
        int c0 = getByte();
        if (c0 < 0) {
            status = kStreamEnd;
            return;
        }
        int c1 = getByte();
        if (c0 != 0x1F || c1 != 0x8B) {
            if (!first) {
                status = kStreamEnd;  // bytes after the last member are not part of the body
                return;
            }
            // Give back what was taken: the window still holds it unless the source ended.
            size_t back = c1 < 0 ? 1 : 2;
            z.next_in -= back;
            z.avail_in += uInt(back);
            eof = false;
            transparent = true;
            return;
        }
        int method = getByte();
        int flags = getByte();
        // Only deflate (8) is accepted, with the three reserved flag bits clear; a missing byte is
        // -1 and fails here too.
        if (method != 8 || flags < 0 || (flags & 0xE0)) {
            status = kDataError;
            return;
        }
        // Timestamp, extra flags and system bytes are not used. Running out of input in any
        // skipped field is caught by the eof test at the end.
        for (int i = 0; i < 6; ++i) getByte();
        if (flags & 4) {
            int lo = getByte(), hi = getByte();
            // Low byte first: 5 then 1 means 5 + 256 = 261 bytes to skip.
            int len = (lo < 0 || hi < 0) ? 0 : lo | (hi << 8);
            while (len-- > 0 && getByte() >= 0) {
            }
        }
        if (flags & 8) {
            int c;
            while ((c = getByte()) > 0) {
            }
        }
        if (flags & 16) {
            int c;
            while ((c = getByte()) > 0) {
            }
        }
        if (flags & 2) getByte(), getByte();
        status = eof ? kDataError : kOk;
    }

    // Bytes produced into buf, 0 at the end, -1 on any error (status tells which).
    int read(unsigned char* buf, int n) {
        if (status == kDataError || status == kError) return -1;
        if (status == kStreamEnd) return 0;
        if (transparent) {
            int got = 0;
            while (got < n) {
                if (z.avail_in == 0) {
                    refill();
                    if (eof) break;
                }
                int take = int(z.avail_in) < n - got ? int(z.avail_in) : n - got;
                std::memcpy(buf + got, z.next_in, size_t(take));
                z.next_in += take;
                z.avail_in -= uInt(take);
                got += take;
            }
            if (got == 0) status = kStreamEnd;
            return got;
        }
        z.next_out = buf;
        z.avail_out = uInt(n);
        // Start of the current member's output within buf, so each CRC covers one member even when
        // a call spans two.
        unsigned char* start = buf;
        while (z.avail_out) {
            if (z.avail_in == 0 && !eof) refill();
            if (z.avail_in == 0 && eof) {
                status = kDataError;  // the stream ended inside a member
                return -1;
            }
            int r = inflate(&z, Z_NO_FLUSH);
            if (r == Z_STREAM_END) {
                crc = crc32(crc, start, uInt(z.next_out - start));
                start = z.next_out;
                // getLong runs first and may set status, so the status test must follow it.
                if (getLong() != crc || status == kDataError) {
                    status = kDataError;
                    return -1;
                }
                getLong();  // the length modulo 2^32 adds nothing the CRC does not check
                if (status == kDataError) return -1;
                checkHeader(false);
                if (status != kOk) break;
                // The reset keeps next_in and next_out, so the next member continues in the same
                // window and buffer.
                inflateReset(&z);
                crc = crc32(0L, Z_NULL, 0);
                continue;
            }
            if (r != Z_OK) {
                status = kDataError;
                return -1;
            }
        }
        crc = crc32(crc, start, uInt(z.next_out - start));
        if (status == kDataError) return -1;
        return int(uInt(n) - z.avail_out);
    }
};

}  // namespace

int GunzipBuffer(const unsigned char* source, int length, unsigned char** out, int* outLength, int maxOutput) {
    if (!source || length <= 0 || !out || !outLength) return 0;
    *out = nullptr;
    *outLength = 0;
    GzMemOutput output;
    output.limit = maxOutput > 0 ? size_t(maxOutput) : 0;
    // Allocated up front so that an empty result still returns a buffer rather than null.
    if (!output.reserve(kChunk)) return 0;
    auto reader = new (std::nothrow) GzMemReader;
    if (!reader) return 0;
    reader->src = source;
    reader->srcLength = size_t(length);
    // Negative window bits select raw deflate, since the reader consumes the gzip header and
    // trailer itself.
    if (inflateInit2(&reader->z, -MAX_WBITS) != Z_OK) {
        delete reader;
        return 0;
    }
    reader->zOpen = true;
    reader->crc = crc32(0L, Z_NULL, 0);
    reader->checkHeader(true);
    unsigned char piece[kWindow];
    int ok = 1;
    for (;;) {
        int n = reader->read(piece, kWindow);
        if (n < 0) {
            ok = 0;
            break;
        }
        if (n > 0 && output.append(piece, size_t(n)) < 0) {
            ok = 0;
            break;
        }
        if (n == 0) break;
    }
    delete reader;
    if (!ok) return 0;
    *out = output.data;
    *outLength = int(output.length);
    // Ownership passes to the caller; without this the destructor would free the returned buffer.
    output.data = nullptr;
    return 1;
}

}  // namespace zazengine
