// Gzip compression of request bodies: a streaming object (set up, fed chunks, closed), one call over
// bytes in memory and one from file to file. Errors are code 11 of the request engine's domain. An
// object is used by one thread at a time; the class calls are safe from any thread.
#pragma once

#include <zlib.h>

#include <cstddef>
#include <string>

#include "platform/ns/Data.h"
#include "platform/ns/Error.h"

class ZRDataCompressor {
  public:
    static std::unique_ptr<ZRDataCompressor> compressor();
    ZRDataCompressor() = default;
    ~ZRDataCompressor();
    ZRDataCompressor(const ZRDataCompressor&) = delete;
    ZRDataCompressor& operator=(const ZRDataCompressor&) = delete;

    ns::Ref<ns::Error> setupStream();
    ns::Ref<ns::Error> closeStream();
    bool streamReady() const { return streamReady_; }

    /// The compressed bytes of this call; nil for empty input (no error) or on failure (error set).
    ns::Ref<ns::Data> compressBytes(const uint8_t* bytes, std::size_t length, ns::Ref<ns::Error>* error,
                                    bool shouldFinish);

    static ns::Ref<ns::Data> compressData(const ns::Ref<ns::Data>& data, ns::Ref<ns::Error>* error);
    static bool compressDataFromFile(const std::string& source, const std::string& destination,
                                     ns::Ref<ns::Error>* error);
    static ns::Ref<ns::Error> deflateErrorWithCode(int code);

  private:
    z_stream zStream_{};
    bool streamReady_ = false;
};
