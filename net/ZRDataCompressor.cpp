/*
 * Turns bytes into gzip format with zlib's deflate, running each input through one shared loop,
 * deflateChunk. Streaming callers use compressBytes, which opens the stream when needed and writes
 * the gzip trailer on the call that asks to finish. The two whole-input calls each build a private
 * object, set it up, feed it and close it, reporting an error from any of these steps.
 * streamReady_ pairs every successful initialisation with a single release of zlib's memory.
 */
#include "net/ZRDataCompressor.h"

#include <algorithm>
#include <string>
#include <vector>

#include "net/GzipFiles.h"

namespace {
// The buffer grows by half the input, but never by less: a 1-byte input would give zlib no room.
constexpr std::size_t kMinimumStep = 16384;

// Without finish, zlib may keep the input to itself for a while, so an empty but non-null result
// is normal. With finish, success means that the stream's end was written.
ns::Ref<ns::Data> deflateChunk(z_stream& z, const uint8_t* bytes, std::size_t length, bool finish,
                               ns::Ref<ns::Error>* error) {
    // An input of 100000 bytes starts with room for 50000; one of 1000 gets the minimum of 16384.
    std::size_t step = std::max(length / 2, kMinimumStep);
    std::vector<uint8_t> out(step);
    std::size_t written = 0;
    z.next_in = const_cast<Bytef*>(bytes);
    z.avail_in = static_cast<uInt>(length);
    for (;;) {
        // Growing by a fixed step would copy a highly compressed body over and over: at least double.
        if (written == out.size()) out.resize(out.size() + std::max(step, out.size()));
        z.next_out = out.data() + written;
        z.avail_out = static_cast<uInt>(out.size() - written);
        // total_out runs on over the whole stream, so the difference is what this pass wrote.
        uLong before = z.total_out;
        int status = deflate(&z, finish ? Z_FINISH : Z_NO_FLUSH);
        written += z.total_out - before;
        if (status == Z_STREAM_END) break;
        // Not a failure here: zlib had nothing to do with the input and room it was given.
        if (status == Z_BUF_ERROR && !finish) break;
        if (status != Z_OK) {
            if (error) *error = ZRDataCompressor::deflateErrorWithCode(status);
            return nullptr;
        }
        // Room left over shows that zlib has no more output for now; a full buffer needs another
        // pass.
        if (!finish && z.avail_in == 0 && z.avail_out != 0) break;
    }
    out.resize(written);
    return ns::Data::make(std::move(out));
}
}  // namespace

std::unique_ptr<ZRDataCompressor> ZRDataCompressor::compressor() {
    auto c = std::make_unique<ZRDataCompressor>();
    // A failure here is not lost: streamReady_ stays false and compressBytes tries the setup
    // again.
    c->setupStream();
    return c;
}

ZRDataCompressor::~ZRDataCompressor() {
    if (streamReady_) closeStream();
}

ns::Ref<ns::Error> ZRDataCompressor::setupStream() {
    if (streamReady_) return nullptr;
    zStream_ = z_stream{};
    // 15 is the largest window size, and adding 16 makes zlib write a gzip header and trailer.
    int status = deflateInit2(&zStream_, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY);
    if (status != Z_OK) return deflateErrorWithCode(status);
    streamReady_ = true;
    return nullptr;
}

ns::Ref<ns::Error> ZRDataCompressor::closeStream() {
    if (!streamReady_) return nullptr;
    // The flag is already down at this point, so a second close or the destructor does not release
    // the stream again.
    streamReady_ = false;
    // A stream closed before its end reports "data error": what it gave out is not a whole body.
    int status = deflateEnd(&zStream_);
    if (status != Z_OK) return deflateErrorWithCode(status);
    return nullptr;
}

ns::Ref<ns::Data> ZRDataCompressor::compressBytes(const uint8_t* bytes, std::size_t length, ns::Ref<ns::Error>* error,
                                                  bool shouldFinish) {
    // Holds for a finishing call too, so the last chunk needs at least one byte for the trailer to
    // be written.
    if (length == 0) return nullptr;
    if (!streamReady_) {
        if (auto e = setupStream()) {
            if (error) *error = e;
            return nullptr;
        }
    }
    return deflateChunk(zStream_, bytes, length, shouldFinish, error);
}

ns::Ref<ns::Data> ZRDataCompressor::compressData(const ns::Ref<ns::Data>& data, ns::Ref<ns::Error>* error) {
    if (!data || data->length() == 0) return nullptr;
    ZRDataCompressor c;
    if (auto e = c.setupStream()) {
        if (error) *error = e;
        return nullptr;
    }
    auto out = c.compressBytes(data->bytes(), data->length(), error, true);
    if (!out) return nullptr;
    if (auto e = c.closeStream()) {
        if (error) *error = e;
        return nullptr;
    }
    return out;
}

bool ZRDataCompressor::compressDataFromFile(const std::string& source, const std::string& destination,
                                            ns::Ref<ns::Error>* error) {
    ZRDataCompressor c;
    if (auto e = c.setupStream()) {
        if (error) *error = e;
        return false;
    }
    bool ok = zrgzip::transformFile(
        source, destination, "Compression",
        [&](const uint8_t* bytes, std::size_t n, bool last, ns::Ref<ns::Error>* e) {
            // Goes round compressBytes because that returns early on empty input; here a last call
            // with no bytes still ends the stream.
            return deflateChunk(c.zStream_, bytes, n, last, e);
        },
        error);
    auto e = c.closeStream();
    // After a failed transform the stream is usually unfinished and closing it complains as well,
    // so the first error is the one kept.
    if (ok && e) {
        if (error) *error = e;
        return false;
    }
    return ok;
}

ns::Ref<ns::Error> ZRDataCompressor::deflateErrorWithCode(int code) {
    return zrgzip::error("Compression of data failed with code " + std::to_string(static_cast<short>(code)));
}
