#include "net/ZRInputStream.h"

#include <algorithm>
#include <mutex>

#include "net/ZRHTTPRequest.h"

namespace {

// Serialises the budget decision of every body read; taken before the bandwidth lock.
std::mutex& readLock() {
    static std::mutex* m = new std::mutex;
    return *m;
}

}  // namespace

ns::Ref<ZRInputStream> ZRInputStream::inputStreamWithFileAtPath(const std::string& path,
                                                                const std::shared_ptr<ZRHTTPRequest>& request) {
    return std::make_shared<ZRInputStream>(ns::InputStream::inputStreamWithFileAtPath(path), request);
}

ns::Ref<ZRInputStream> ZRInputStream::inputStreamWithData(const ns::Ref<ns::Data>& data,
                                                          const std::shared_ptr<ZRHTTPRequest>& request) {
    return std::make_shared<ZRInputStream>(ns::InputStream::inputStreamWithData(data), request);
}

ZRInputStream::ZRInputStream(ns::Ref<ns::InputStream> stream, std::weak_ptr<ZRHTTPRequest> request)
    : stream_(std::move(stream)), request_(std::move(request)) {}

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
        std::lock_guard<std::mutex> g(readLock());
        if (ZRHTTPRequest::isBandwidthThrottled()) {
            std::size_t allowance = ZRHTTPRequest::maxUploadReadLength();
            if (allowance <= length) length = std::max<std::size_t>(allowance, 1);
            if (auto r = request_.lock()) r->performThrottling();
        }
    }
    long n = stream_->read(buffer, length);
    if (n > 0) ZRHTTPRequest::incrementBandwidthUsedInLastSecond(static_cast<unsigned long>(n));
    mirrorStatus();
    return n;
}
