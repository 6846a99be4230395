// A request body stream that reads within the class-wide bandwidth budget: each read takes at most
// a share of what is left of this second's budget (at least one byte) and counts what it read.
// Everything else passes to the wrapped stream. Used on the thread that runs its request.
#pragma once

#include <memory>
#include <string>

#include "platform/ns/InputStream.h"

class ZRHTTPRequest;

class ZRInputStream final : public ns::InputStream {
  public:
    static ns::Ref<ZRInputStream> inputStreamWithFileAtPath(const std::string& path,
                                                            const std::shared_ptr<ZRHTTPRequest>& request);
    static ns::Ref<ZRInputStream> inputStreamWithData(const ns::Ref<ns::Data>& data,
                                                      const std::shared_ptr<ZRHTTPRequest>& request);
    ZRInputStream(ns::Ref<ns::InputStream> stream, std::weak_ptr<ZRHTTPRequest> request);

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
    std::weak_ptr<ZRHTTPRequest> request_;  // not kept alive by its own body
};
