// File-to-file gzip work shared by the compressor and the decompressor: read the source in chunks of
// 256 KiB, transform each chunk, write the output. Internal to the request engine.
#pragma once

#include <functional>
#include <string>

#include "platform/ns/Data.h"
#include "platform/ns/Error.h"

namespace zrgzip {

/// Transforms one chunk; `last` is true for the final call (which may have no input).
using ChunkFn =
    std::function<ns::Ref<ns::Data>(const uint8_t* bytes, std::size_t length, bool last, ns::Ref<ns::Error>* error)>;

/// `verb` is "Compression" or "Decompression" for the error texts.
bool transformFile(const std::string& source, const std::string& destination, const char* verb, const ChunkFn& chunk,
                   ns::Ref<ns::Error>* error);

ns::Ref<ns::Error> error(const std::string& text, const ns::Ref<ns::Error>& underlying = nullptr);

}  // namespace zrgzip
