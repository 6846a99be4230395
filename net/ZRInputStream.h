// A request body stream that reads within the class-wide bandwidth budget: each read takes at most
// a share of what is left of this second's budget (at least one byte) and counts what it read.
// Everything else passes to the wrapped stream. Used on the thread that runs its request; while
// throttled, each read first calls `whenThrottled` (the request pauses or resumes its reading there).
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/ns/InputStream.h"

class ZRInputStream final : public ns::InputStream {
  public:
    using ThrottledCall = std::function<void()>;
    static ns::Ref<ZRInputStream> inputStreamWithFileAtPath(const std::string& path, ThrottledCall whenThrottled);
    static ns::Ref<ZRInputStream> inputStreamWithData(const ns::Ref<ns::Data>& data, ThrottledCall whenThrottled);
    ZRInputStream(ns::Ref<ns::InputStream> stream, ThrottledCall whenThrottled);

    long read(uint8_t* buffer, std::size_t maxLength) override;
    bool hasBytesAvailable() const override { return stream_->hasBytesAvailable(); }
    void open() override;
    void close() override;
    ns::Id propertyForKey(const std::string& key) const override { return stream_->propertyForKey(key); }
    bool setProperty(const ns::Id& value, const std::string& key) override { return stream_->setProperty(value, key); }
    const ns::Ref<ns::InputStream>& stream() const { return stream_; }

  private:
    void mirrorStatus();

    ns::Ref<ns::InputStream> stream_;
    ThrottledCall whenThrottled_;  // holds its request weakly: a request is not kept alive by its own body
};
