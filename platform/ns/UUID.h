// A universally unique identifier: random (version 4) when made new, printed upper-case in the
// 8-4-4-4-12 form. Immutable; any thread may use it.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "platform/ns/Object.h"

namespace ns {

class UUID final : public Object {
  public:
    /// A new random identifier.
    static Ref<UUID> uuid();
    /// Parses "E621E1F8-C36C-495A-93FC-0C247A3E6E5F" (either case); nil for anything else.
    static Ref<UUID> withUUIDString(const std::string& text);

    explicit UUID(const std::array<uint8_t, 16>& bytes) : bytes_(bytes) {}
    std::string UUIDString() const;
    const std::array<uint8_t, 16>& bytes() const { return bytes_; }

    std::string description() const override { return UUIDString(); }
    bool isEqual(const Object& other) const override;
    std::size_t hash() const override;

  private:
    std::array<uint8_t, 16> bytes_;
};

}  // namespace ns
