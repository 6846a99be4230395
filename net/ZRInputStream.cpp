/*
 * Wraps an input stream so that body reads share one bandwidth budget, with one stream deciding
 * its share at a time. Opening and reading go to the wrapped stream first, then its status or
 * error is copied onto this object, so a caller need only ask the wrapper.
 */
#include "net/ZRInputStream.h"

#include <algorithm>
#include <mutex>

#include "net/ZRBandwidthThrottle.h"

namespace {

// Serialises the budget decision of every body read; taken before the bandwidth lock.
std::mutex& readLock() {
    // Never destroyed, so a read still running while the program exits finds a usable mutex.
    static std::mutex* m = new std::mutex;
    return *m;
}

}  // namespace

ns::Ref<ZRInputStream> ZRInputStream::inputStreamWithFileAtPath(const std::string& path, ThrottledCall whenThrottled) {
    return std::make_shared<ZRInputStream>(ns::InputStream::inputStreamWithFileAtPath(path), std::move(whenThrottled));
}

ns::Ref<ZRInputStream> ZRInputStream::inputStreamWithData(const ns::Ref<ns::Data>& data, ThrottledCall whenThrottled) {
    return std::make_shared<ZRInputStream>(ns::InputStream::inputStreamWithData(data), std::move(whenThrottled));
}

ZRInputStream::ZRInputStream(ns::Ref<ns::InputStream> stream, ThrottledCall whenThrottled)
    : stream_(std::move(stream)), whenThrottled_(std::move(whenThrottled)) {}

void ZRInputStream::mirrorStatus() {
    if (stream_->streamStatus() == ns::StreamStatus::Error) {
        fail(stream_->streamError());
    } else {
        setStatus(stream_->streamStatus());
    }
}

void ZRInputStream::open() {
    stream_->open();
    mirrorStatus();
}

void ZRInputStream::close() {
    stream_->close();
    ns::InputStream::close();
}

long ZRInputStream::read(uint8_t* buffer, std::size_t maxLength) {
    std::size_t length = maxLength;
    {
        // Released before the actual read, so a slow stream does not hold up the others. The
        // callback runs under it and must not read such a stream itself, as the mutex is not
        // recursive.
        std::lock_guard<std::mutex> g(readLock());
        if (ZRBandwidthThrottle::isThrottled()) {
            std::size_t allowance = ZRBandwidthThrottle::uploadReadLength();
            // With 32768 asked for, an allowance of 10000 reads 10000, 50000 leaves 32768, and 0
            // still reads 1.
            if (allowance <= length) length = std::max<std::size_t>(allowance, 1);
            if (whenThrottled_) whenThrottled_();
        }
    }
    long n = stream_->read(buffer, length);
    if (n > 0) ZRBandwidthThrottle::recordBytes(static_cast<unsigned long>(n));
    mirrorStatus();
    return n;
}
