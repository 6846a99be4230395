/*
 * Implements the decoder's array over one vector of object references. A single counter,
 * mutations_, serves both as the mutability flag and as the change marker: zero means immutable.
 * Each mutator first checks that flag, then its arguments, then changes the vector and finally
 * advances the counter, so a call refused by a check leaves the array and its marker untouched.
 */
#include "json/zkjson/ZKArray.h"

#include "platform/ns/Exception.h"

// Starting the counter at 1 is what makes the array mutable. capacity_ starts at the number of
// objects, not at what the vector has reserved.
ZKArray::ZKArray(Key, Storage objects, bool mutableResult)
    : objects_(std::move(objects)), capacity_(objects_.size()), mutations_(mutableResult ? 1 : 0) {}

void ZKArray::beyondBounds(const char* method, std::size_t index, std::size_t bound) const {
    throw ns::Exception(ns::kRangeException, "*** -[" + className() + " " + method + "]: index (" +
                                                 std::to_string(index) + ") beyond bounds (" + std::to_string(bound) +
                                                 ")");
}

void ZKArray::checkMutable(const char* method) const {
    if (mutations_ == 0)
        throw ns::Exception(ns::kInternalInconsistencyException,
                            "*** -[" + className() + " " + method + "]: mutating method sent to immutable object");
}

void ZKArray::mutated() {
    // Wraps to 1, never 0: a mutable array must never read as immutable.
    if (++mutations_ == 0) mutations_ = 1;
}

ns::Id ZKArray::objectAtIndex(std::size_t index) const {
    if (index >= objects_.size()) beyondBounds("objectAtIndex:", index, objects_.size());
    return objects_[index];
}

void ZKArray::getObjects(ns::Id* out, ns::Range range) const {
    // A null buffer is accepted for an empty range, since nothing is written then.
    if (!out && range.length)
        throw ns::Exception(ns::kRangeException,
                            "*** -[" + className() +
                                " getObjects:range:]: pointer to objects array is NULL but range length is " +
                                std::to_string(range.length));
    // Subtracting after the location test avoids the sum location + length, which could wrap and
    // let a huge range through.
    if (range.location > objects_.size() || range.length > objects_.size() - range.location)
        beyondBounds("getObjects:range:", range.location + range.length, objects_.size());
    for (std::size_t i = 0; i < range.length; ++i) out[i] = objects_[range.location + i];
}

void ZKArray::insertObject(const ns::Id& o, std::size_t index) {
    checkMutable("insertObject:atIndex:");
    if (!o)
        throw ns::Exception(ns::kInvalidArgumentException,
                            "*** -[" + className() + " insertObject:atIndex:]: attempt to insert nil");
    // An index equal to the count is allowed and appends, so the reported bound is one more than
    // the count.
    if (index > objects_.size()) beyondBounds("insertObject:atIndex:", index, objects_.size() + 1);
    // Room grows by 16 at a time, slightly before it is needed. With 3 objects and capacity 3, the
    // first insertion reserves 19, and the next growth comes when 18 objects are held.
    if (objects_.size() + 1 >= capacity_) {
        capacity_ += 16;
        objects_.reserve(capacity_);
    }
    objects_.insert(objects_.begin() + static_cast<std::ptrdiff_t>(index), o);
    mutated();
}

void ZKArray::removeObjectAtIndex(std::size_t index) {
    checkMutable("removeObjectAtIndex:");
    if (index >= objects_.size()) beyondBounds("removeObjectAtIndex:", index, objects_.size());
    objects_.erase(objects_.begin() + static_cast<std::ptrdiff_t>(index));
    mutated();
}

void ZKArray::replaceObjectAtIndex(std::size_t index, const ns::Id& o) {
    checkMutable("replaceObjectAtIndex:withObject:");
    if (!o)
        throw ns::Exception(ns::kInvalidArgumentException,
                            "*** -[" + className() + " replaceObjectAtIndex:withObject:]: attempt to insert nil");
    if (index >= objects_.size()) beyondBounds("replaceObjectAtIndex:withObject:", index, objects_.size());
    objects_[index] = o;
    // A replacement counts as a change too, although the number of objects stays the same.
    mutated();
}

// An immutable array can be shared, so no objects are copied. The cast only removes const, because
// ns::Id refers to a non-const object.
ns::Id ZKArray::copy() const {
    if (!isMutable()) return std::const_pointer_cast<ns::Object>(shared_from_this());
    return ns::Array::withVector(std::vector<ns::Id>(objects_.begin(), objects_.end()));
}

ns::Id ZKArray::mutableCopy() const {
    return ns::MutableArray::withVector(std::vector<ns::Id>(objects_.begin(), objects_.end()));
}
