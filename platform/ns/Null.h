// The null object: one instance, standing for an explicit null in collections and JSON.
#pragma once

#include "platform/ns/Object.h"

namespace ns {

class Null final : public Object {
  public:
    static const Ref<Null>& null();
    std::string description() const override { return "<null>"; }

  private:
    struct Key {};

  public:
    explicit Null(Key) {}
};

inline bool isNull(const Id& o) { return dynamic_cast<const Null*>(o.get()) != nullptr; }

}  // namespace ns
