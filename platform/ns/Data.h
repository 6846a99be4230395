// Bytes as an object. ns::Data never changes after it is made; ns::MutableData is owned by one thread.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ns/Object.h"

namespace ns {

// Holds the bytes in a protected vector that has no mutator at this level. MutableData writes to
// the same field, so a `const Data&` that refers to one can still see its bytes change.
class Data : public Object {
  public:
    Data() = default;
    explicit Data(std::vector<uint8_t> bytes) : bytes_(std::move(bytes)) {}
    Data(const void* bytes, std::size_t length)
        : bytes_(static_cast<const uint8_t*>(bytes), static_cast<const uint8_t*>(bytes) + length) {}

    static Ref<Data> make(std::vector<uint8_t> bytes) { return std::make_shared<Data>(std::move(bytes)); }
    static Ref<Data> withBytes(const void* bytes, std::size_t length) { return std::make_shared<Data>(bytes, length); }
    static Ref<Data> withString(std::string_view s) { return withBytes(s.data(), s.size()); }

    // Points into the object's own vector: it must not outlive the object, and in a MutableData an
    // append or resize that reallocates leaves it dangling. The same goes for view().
    const uint8_t* bytes() const { return bytes_.data(); }
    std::size_t length() const { return bytes_.size(); }
    const std::vector<uint8_t>& vector() const { return bytes_; }
    std::string_view view() const { return {reinterpret_cast<const char*>(bytes_.data()), bytes_.size()}; }
    // Copies the bytes, so unlike view() the result stays valid by itself.
    std::string toString() const { return std::string(view()); }

    /// "<xxxxxxxx xxxxxxxx xx>": lower-case hex in groups of four bytes.
    std::string description() const override;
    bool isEqual(const Object& other) const override;
    std::size_t hash() const override;
    Id copy() const override;
    Id mutableCopy() const override;

  protected:
    std::vector<uint8_t> bytes_;
};

class MutableData : public Data {
  public:
    using Data::Data;
    // Hides Data::make, so that MutableData::make gives an object that can be edited.
    static Ref<MutableData> make(std::vector<uint8_t> bytes = {}) {
        return std::make_shared<MutableData>(std::move(bytes));
    }

    uint8_t* mutableBytes() { return bytes_.data(); }
    std::vector<uint8_t>& mutableVector() { return bytes_; }
    // The source range must lie outside this object's own bytes, because vector::insert does not
    // accept iterators into the vector it is filling.
    void appendBytes(const void* bytes, std::size_t length) {
        auto* p = static_cast<const uint8_t*>(bytes);
        bytes_.insert(bytes_.end(), p, p + length);
    }
    void appendData(const Data& d) { appendBytes(d.bytes(), d.length()); }
    void appendString(std::string_view s) { appendBytes(s.data(), s.size()); }
    /// Grows with zero bytes or truncates.
    void setLength(std::size_t n) { bytes_.resize(n, 0); }
    void setData(const Data& d) { bytes_ = d.vector(); }
    Id copy() const override;
};

}  // namespace ns
