/*
 * Inflates gzip or zlib data through zlib, counting the output of each stream against a fixed cap.
 * Chunks go through uncompressBytes, which remembers in streamEnded_ whether the end was reached;
 * callers then ask finish, since running out of input is no error inside a chunk. The whole-input
 * calls follow the order setup, inflate, finish, close on a private object.
 * errorWhenInflatingPastTheCap stands apart: it measures a body with its own stream and touches no
 * object state.
 */
#include "net/ZRDataDecompressor.h"

#include <algorithm>
#include <string>
#include <vector>

#include "net/GzipFiles.h"

namespace {
// The least room for output, and the unit of the scratch buffer used when only measuring.
constexpr std::size_t kMinimumStep = 16384;
}

std::unique_ptr<ZRDataDecompressor> ZRDataDecompressor::decompressor() {
    auto d = std::make_unique<ZRDataDecompressor>();
    d->setupStream();
    return d;
}

ZRDataDecompressor::~ZRDataDecompressor() {
    if (streamReady_) closeStream();
}

ns::Ref<ns::Error> ZRDataDecompressor::setupStream() {
    if (streamReady_) return nullptr;
    zStream_ = z_stream{};
    // 15 is the largest window size, and adding 32 lets zlib recognise a gzip or zlib header by
    // itself.
    int status = inflateInit2(&zStream_, 15 + 32);
    if (status != Z_OK) return inflateErrorWithCode(status);
    streamReady_ = true;
    // Reset with the stream, so that an object closed and set up again starts a new count and a
    // new end.
    streamEnded_ = false;
    totalOut_ = 0;
    return nullptr;
}

ns::Ref<ns::Error> ZRDataDecompressor::closeStream() {
    if (!streamReady_) return nullptr;
    // Lowered before the release, so the destructor does not free the stream twice. streamEnded_
    // is kept, so finish gives the same answer after closing.
    streamReady_ = false;
    int status = inflateEnd(&zStream_);
    if (status != Z_OK) return inflateErrorWithCode(status);
    return nullptr;
}

ns::Ref<ns::Data> ZRDataDecompressor::uncompressBytes(const uint8_t* bytes, std::size_t length,
                                                      ns::Ref<ns::Error>* error) {
    if (length == 0) return nullptr;
    auto fail = [&](ns::Ref<ns::Error> e) -> ns::Ref<ns::Data> {
        if (error) *error = std::move(e);
        return nullptr;
    };
    if (!streamReady_) {
        if (auto e = setupStream()) return fail(e);
    }
    // Empty but not null, because null together with non-empty input means failure.
    if (streamEnded_) return ns::Data::make({});  // bytes after the trailer are ignored
    std::size_t step = std::max(length / 2, kMinimumStep);
    // An input of 100000 bytes starts with room for 150000. If that fills up, the larger of the
    // 50000 step and the current size is added, giving 300000.
    std::vector<uint8_t> out(std::max(length + length / 2, kMinimumStep));
    std::size_t written = 0;
    zStream_.next_in = const_cast<Bytef*>(bytes);
    zStream_.avail_in = static_cast<uInt>(length);
    while (zStream_.avail_in != 0) {
        // Growing by a fixed step would copy a highly compressed body over and over: at least double.
        if (written == out.size()) out.resize(out.size() + std::max(step, out.size()));
        zStream_.next_out = out.data() + written;
        zStream_.avail_out = static_cast<uInt>(out.size() - written);
        uLong before = zStream_.total_out;
        int status = inflate(&zStream_, Z_NO_FLUSH);
        written += zStream_.total_out - before;
        // Kept across calls, so a body cannot pass the cap by arriving in small chunks.
        totalOut_ += zStream_.total_out - before;
        // Checked after each pass, so the excess held in memory is limited to the current buffer.
        // Exactly 67108864 bytes still pass; one more fails.
        if (totalOut_ > kMaximumInflatedLength) return fail(capError());
        if (status == Z_STREAM_END) {
            streamEnded_ = true;
            break;
        }
        if (status == Z_BUF_ERROR && zStream_.avail_out != 0) break;  // needs more input
        // Z_BUF_ERROR gets here only with a full output buffer; the loop then goes round and
        // enlarges it.
        if (status != Z_OK && status != Z_BUF_ERROR) return fail(inflateErrorWithCode(status));
    }
    out.resize(written);
    return ns::Data::make(std::move(out));
}

ns::Ref<ns::Error> ZRDataDecompressor::finish() const {
    if (streamEnded_) return nullptr;
    // Borrows zlib's own code for a lack of input, so a truncated body reads as a failure with
    // code -5.
    return inflateErrorWithCode(Z_BUF_ERROR);
}

ns::Ref<ns::Data> ZRDataDecompressor::uncompressData(const ns::Ref<ns::Data>& data, ns::Ref<ns::Error>* error) {
    if (!data || data->length() == 0) return nullptr;
    ZRDataDecompressor d;
    if (auto e = d.setupStream()) {
        if (error) *error = e;
        return nullptr;
    }
    auto out = d.uncompressBytes(data->bytes(), data->length(), error);
    if (!out) return nullptr;
    // Running out of input before the end of the stream is a truncated body, not a success.
    if (auto e = d.finish()) {
        if (error) *error = e;
        return nullptr;
    }
    // inflateEnd does not complain about an unfinished stream, as deflateEnd does, so finish above
    // is what detects truncation.
    if (auto e = d.closeStream()) {
        if (error) *error = e;
        return nullptr;
    }
    return out;
}

bool ZRDataDecompressor::uncompressDataFromFile(const std::string& source, const std::string& destination,
                                                ns::Ref<ns::Error>* error) {
    ZRDataDecompressor d;
    if (auto e = d.setupStream()) {
        if (error) *error = e;
        return false;
    }
    bool ok = zrgzip::transformFile(
        source, destination, "Decompression",
        [&](const uint8_t* bytes, std::size_t n, bool last, ns::Ref<ns::Error>* e) {
            ns::Ref<ns::Data> out;
            // uncompressBytes answers empty input with null, which looks like a failure, so an
            // empty last call skips it and goes straight to the check for the end.
            if (n > 0) {
                out = d.uncompressBytes(bytes, n, e);
                if (!out) return out;
            }
            if (last) {
                if (auto t = d.finish()) *e = t;
            }
            return out;
        },
        error);
    auto e = d.closeStream();
    // An error from the transform itself takes precedence over one from closing.
    if (ok && e) {
        if (error) *error = e;
        return false;
    }
    return ok;
}

ns::Ref<ns::Error> ZRDataDecompressor::capError() {
    return zrgzip::error("Decompression of data failed: more than " + std::to_string(kMaximumInflatedLength) +
                         " bytes inflated");
}

ns::Ref<ns::Error> ZRDataDecompressor::errorWhenInflatingPastTheCap(const ns::Ref<ns::Data>& data) {
    if (!data || data->length() == 0) return nullptr;
    z_stream z{};
    if (inflateInit2(&z, 15 + 32) != Z_OK) return nullptr;
    // 256 KiB, overwritten on each pass, so memory use does not grow with the inflated size.
    std::vector<uint8_t> scratch(kMinimumStep * 16);
    z.next_in = const_cast<Bytef*>(data->bytes());
    z.avail_in = static_cast<uInt>(data->length());
    ns::Ref<ns::Error> error;
    for (;;) {
        z.next_out = scratch.data();
        z.avail_out = static_cast<uInt>(scratch.size());
        int status = inflate(&z, Z_NO_FLUSH);
        // Looked at before the status, so a stream that crosses the cap in the very pass that ends
        // it is still caught.
        if (z.total_out > kMaximumInflatedLength) {
            error = capError();
            break;
        }
        // The end of the stream, damage, or input used up: the body is within the cap.
        if (status != Z_OK || (z.avail_in == 0 && z.avail_out != 0)) break;
    }
    // Every way out of the loop is a break, so the stream is released on success and error alike.
    inflateEnd(&z);
    return error;
}

ns::Ref<ns::Error> ZRDataDecompressor::inflateErrorWithCode(int code) {
    return zrgzip::error("Decompression of data failed with code " + std::to_string(static_cast<short>(code)));
}
