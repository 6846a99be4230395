// The root of every platform object: shared by reference counting, with identity, description,
// value equality, hashing and copying that subclasses refine. Any thread may hold a reference;
// mutable objects belong to one thread unless their header says otherwise.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace ns {

template <class T>
using Ref = std::shared_ptr<T>;
template <class T>
using Weak = std::weak_ptr<T>;

class Object;
/// Any object; null stands for nil.
using Id = Ref<Object>;

class Object : public std::enable_shared_from_this<Object> {
  public:
    Object() = default;
    Object(const Object&) = delete;
    Object& operator=(const Object&) = delete;
    virtual ~Object();

    /// The class name as the platform would print it.
    virtual std::string className() const;
    /// The text `%@` prints: "<ClassName: 0x...>" unless a subclass says better.
    virtual std::string description() const;
    /// Identity unless a value class compares by value.
    virtual bool isEqual(const Object& other) const;
    /// Consistent with isEqual: equal objects hash alike.
    virtual std::size_t hash() const;
    /// An immutable copy; immutable objects return themselves.
    virtual Id copy() const;
    /// A mutable copy; raises NSInvalidArgumentException for classes with no mutable form.
    virtual Id mutableCopy() const;

    Id self() { return shared_from_this(); }
    Ref<const Object> self() const { return shared_from_this(); }
};

/// `isKindOfClass:`: the object as T, or nullptr for nil or another class.
template <class T>
T* as(const Id& o) {
    return dynamic_cast<T*>(o.get());
}
template <class T>
T* as(const Object* o) {
    return dynamic_cast<T*>(const_cast<Object*>(o));
}
/// The same, keeping a reference.
template <class T>
Ref<T> asRef(const Id& o) {
    return std::dynamic_pointer_cast<T>(o);
}
/// A reference to an object from inside one of its own methods.
template <class T>
Ref<T> refOf(T* o) {
    return o ? std::static_pointer_cast<T>(o->shared_from_this()) : nullptr;
}
template <class T>
Ref<const T> refOf(const T* o) {
    return o ? std::static_pointer_cast<const T>(o->shared_from_this()) : nullptr;
}

/// Both nil, the same object, or equal by value.
bool isEqual(const Id& a, const Id& b);
/// An object's description; nil gives "(null)".
std::string description(const Id& o);
std::size_t hash(const Id& o);

}  // namespace ns
