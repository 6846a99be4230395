/*
 * Streams one file through a caller-supplied chunk function into another file, leaving the codec
 * and its state to the caller. The chunk function learns from its last flag when to finish its
 * stream, and whatever it returns is written out before the next read. Failures end as a single
 * error in the request error domain, except that an error raised by the chunk function is handed
 * on unchanged. A failed run can leave an empty or partial destination behind.
 */
#include "net/GzipFiles.h"

#include <vector>

#include "net/ZRHTTPRequestError.h"
#include "platform/ns/FileManager.h"
#include "platform/ns/InputStream.h"
#include "platform/ns/OutputStream.h"
#include "platform/ns/String.h"

namespace zrgzip {

namespace {
constexpr std::size_t kChunk = 262144;
}

ns::Ref<ns::Error> error(const std::string& text, const ns::Ref<ns::Error>& underlying) {
    auto info = ns::MutableDictionary::dictionary();
    info->setObject(ns::str(text), ns::str(ns::kLocalizedDescriptionKey));
    if (underlying) info->setObject(underlying, ns::str(ns::kUnderlyingErrorKey));
    return ns::Error::make(kZRHTTPRequestErrorDomain, ZRCompressionError, info);
}

bool transformFile(const std::string& source, const std::string& destination, const char* verb, const ChunkFn& chunk,
                   ns::Ref<ns::Error>* outError) {
    // Always gives false, so it serves both as a return value and as the new value of ok. The
    // caller may pass no error slot.
    auto fail = [&](ns::Ref<ns::Error> e) {
        if (outError) *outError = std::move(e);
        return false;
    };
    auto fm = ns::FileManager::defaultManager();
    if (!fm->createFileAtPath(destination, ns::Data::withBytes("", 0))) {
        return fail(
            error(std::string(verb) + " of " + source + " failed because we were to create a file at " + destination));
    }
    if (!fm->fileExistsAtPath(source)) {
        return fail(error(std::string(verb) + " of " + source + " failed the file does not exist"));
    }
    auto in = ns::InputStream::inputStreamWithFileAtPath(source);
    auto out = ns::OutputStream::outputStreamToFileAtPath(destination, false);
    in->open();
    out->open();
    std::vector<uint8_t> buffer(kChunk);
    bool ok = true;
    // A source of 300000 bytes takes two calls, 262144 bytes and then 37856 with last set. One of
    // exactly 262144 bytes also takes two, the second with length 0; an empty source takes one
    // call with length 0.
    for (;;) {
        long n = in->read(buffer.data(), buffer.size());
        if (n < 0) {
            ok = fail(error(std::string(verb) + " of " + source +
                                " failed because we were unable to read from the source data file",
                            in->streamError()));
            break;
        }
        // A short read is the last one; after a full chunk, one more call with no input ends the stream.
        bool last = static_cast<std::size_t>(n) < kChunk;
        ns::Ref<ns::Error> e;
        ns::Ref<ns::Data> produced = chunk(buffer.data(), static_cast<std::size_t>(n), last, &e);
        // Failure is judged by the error alone: no data without an error means the chunk was
        // absorbed and has no output yet.
        if (e) {
            ok = fail(e);
            break;
        }
        if (produced && produced->length() > 0) {
            std::size_t written = 0;
            // A write may take only part of the data, so the rest is offered again; zero or less
            // stops the loop and is reported below.
            while (written < produced->length()) {
                long w = out->write(produced->bytes() + written, produced->length() - written);
                if (w <= 0) break;
                written += static_cast<std::size_t>(w);
            }
            if (written < produced->length()) {
                ok = fail(error(std::string(verb) + " of " + source +
                                    " failed because we were unable to write to the destination data file at " +
                                    destination,
                                out->streamError()));
                break;
            }
        }
        if (last) break;
    }
    in->close();
    out->close();
    return ok;
}

}  // namespace zrgzip
