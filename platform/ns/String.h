// Immutable text object: UTF-8 inside, measured and indexed in UTF-16 code units as the platform
// counts them. Lone surrogates (which UTF-16 text may carry) are kept as 3-byte sequences.
// The hash is FNV-1a (32-bit) over the UTF-16 code units, low byte first: fixed on every run and
// machine because cache file names are built from it.
#pragma once

#include <atomic>
#include <optional>
#include <string>
#include <string_view>

#include "platform/ns/Object.h"

namespace ns {

class String : public Object {
  public:
    explicit String(std::string utf8 = {}) : s_(std::move(utf8)) {}

    /// Trusted UTF-8 (from our own code or already validated).
    static Ref<String> make(std::string utf8) { return std::make_shared<String>(std::move(utf8)); }
    /// Bytes that must be valid UTF-8; nil when they are not.
    static Ref<String> withUTF8(std::string_view bytes);

    const std::string& str() const { return s_; }
    std::string_view view() const { return s_; }
    /// Length in UTF-16 code units.
    std::size_t length() const;
    bool empty() const { return s_.empty(); }

    /// Ordering by UTF-16 code units, as the platform's literal compare.
    int compare(const String& other) const;

    std::string description() const override { return s_; }
    bool isEqual(const Object& other) const override;
    std::size_t hash() const override;
    Id copy() const override;
    Id mutableCopy() const override;

    /// FNV-1a over the UTF-16 code units of UTF-8 text.
    static uint32_t hashOf(std::string_view utf8);

  protected:
    void changed() {
        hash_.store(0, std::memory_order_relaxed);
        length_.store(kUnknown, std::memory_order_relaxed);
    }
    std::string s_;

  private:
    static constexpr std::size_t kUnknown = ~std::size_t{0};
    // 0 doubles as "not computed"; a real hash of 0 is simply recomputed.
    mutable std::atomic<uint32_t> hash_{0};
    mutable std::atomic<std::size_t> length_{kUnknown};
};

/// A string whose text can change; owned by one thread.
class MutableString : public String {
  public:
    using String::String;
    static Ref<MutableString> make(std::string utf8 = {}) { return std::make_shared<MutableString>(std::move(utf8)); }
    void appendString(std::string_view utf8) {
        s_.append(utf8);
        changed();
    }
    void setString(std::string utf8) {
        s_ = std::move(utf8);
        changed();
    }
    std::string& edit() {
        changed();
        return s_;
    }
    Id copy() const override;
};

inline Ref<String> str(std::string utf8) { return String::make(std::move(utf8)); }
/// The text of a string object, or nullptr for nil and other classes.
const std::string* asString(const Id& o);

}  // namespace ns
