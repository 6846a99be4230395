// Inflation of gzip (or zlib) response bodies: chunk by chunk as they arrive, in one call over bytes
// in memory, or from file to file. A stream that ends before its gzip trailer is an error, and so is
// output beyond the cap (a gzip bomb). Errors are code 11 of the request engine's domain. An object
// is used by one thread at a time; the class calls are safe from any thread.
#pragma once

#include <zlib.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/ns/Data.h"
#include "platform/ns/Error.h"

class ZRDataDecompressor {
  public:
    /// Inflated output allowed per stream.
    static constexpr uint64_t kMaximumInflatedLength = 64ull << 20;

    static std::unique_ptr<ZRDataDecompressor> decompressor();
    ZRDataDecompressor() = default;
    ~ZRDataDecompressor();
    ZRDataDecompressor(const ZRDataDecompressor&) = delete;
    ZRDataDecompressor& operator=(const ZRDataDecompressor&) = delete;

    ns::Ref<ns::Error> setupStream();
    ns::Ref<ns::Error> closeStream();
    bool streamReady() const { return streamReady_; }
    /// True once the compressed stream reached its end (its trailer was read).
    bool streamEnded() const { return streamEnded_; }

    /// The inflated bytes of this chunk; nil for empty input (no error) or on failure (error set).
    ns::Ref<ns::Data> uncompressBytes(const uint8_t* bytes, std::size_t length, ns::Ref<ns::Error>* error);
    /// After the last chunk: an error when the stream stopped short of its end.
    ns::Ref<ns::Error> finish() const;

    /// All of `data`; nil on any failure, a truncated stream included.
    static ns::Ref<ns::Data> uncompressData(const ns::Ref<ns::Data>& data, ns::Ref<ns::Error>* error);
    static bool uncompressDataFromFile(const std::string& source, const std::string& destination,
                                       ns::Ref<ns::Error>* error);
    /// The cap's error when `data` inflates past the cap; nil otherwise (a body that does not inflate
    /// included). Inflates through a small buffer and keeps nothing.
    static ns::Ref<ns::Error> errorWhenInflatingPastTheCap(const ns::Ref<ns::Data>& data);
    static ns::Ref<ns::Error> inflateErrorWithCode(int code);

  private:
    static ns::Ref<ns::Error> capError();
    z_stream zStream_{};
    bool streamReady_ = false;
    bool streamEnded_ = false;
    uint64_t totalOut_ = 0;
};
