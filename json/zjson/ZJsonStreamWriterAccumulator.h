// Collects the stream writer's bytes.
#pragma once

#include <string>

#include "json/zjson/ZJsonStreamWriter.h"

// Gathers what a writer sends into one contiguous string in call order; data() hands out that
// string itself, so callers may modify it.
class ZJsonStreamWriterAccumulator final : public ZJsonStreamWriterDelegate {
  public:
    ZJsonStreamWriterAccumulator() { data_.reserve(8096); }
    void writerAppendBytes(ZJsonStreamWriter&, const char* bytes, std::size_t length) override {
        data_.append(bytes, length);
    }
    std::string& data() { return data_; }

  private:
    std::string data_;
};
