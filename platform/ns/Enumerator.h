// Walks a collection one object at a time; nextObject gives nil at the end.
#pragma once

#include <functional>
#include <vector>

#include "platform/ns/Object.h"

namespace ns {

class Array;

class Enumerator : public Object {
  public:
    virtual Id nextObject() = 0;
    /// The objects not yet enumerated.
    Ref<Array> allObjects();
};

/// An enumerator over a function that yields objects until it returns nil.
class FunctionEnumerator final : public Enumerator {
  public:
    explicit FunctionEnumerator(std::function<Id()> next) : next_(std::move(next)) {}
    Id nextObject() override { return next_ ? next_() : nullptr; }

  private:
    std::function<Id()> next_;
};

/// Raises the platform's "was mutated while being enumerated" exception.
[[noreturn]] void throwMutatedWhileEnumerating(const Object& collection);

}  // namespace ns
