/*
 * Implements the stock arrays and the operations that every array shares. The shared operations
 * are built on count() and objectAtIndex(), and the mutable ones on insertObject() and
 * removeObjectAtIndex(), so a subclass gets them by supplying those primitives. Operations that
 * return a new array collect the elements in a vector and wrap it in a StockArray. Enumeration
 * notices changes by comparing the mutation marker, which the stock mutable array raises with each
 * change. The free functions at the end order two objects and write them as text inside a
 * collection.
 */
#include "platform/ns/Array.h"
#include "platform/ns/SmallObjectPool.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

#include "platform/ns/Date.h"
#include "platform/ns/Dictionary.h"
#include "platform/ns/Exception.h"
#include "platform/ns/Null.h"
#include "platform/ns/Number.h"
#include "platform/ns/ReleaseQueue.h"
#include "platform/ns/String.h"
#include "platform/ns/Unicode.h"

namespace ns {

namespace {

class StockArray final : public Array {
  public:
    explicit StockArray(std::vector<Id> v) : v_(std::move(v)) {}
    ~StockArray() override { ReleaseQueue().addAll(v_); }
    std::size_t count() const override { return v_.size(); }
    Id objectAtIndex(std::size_t i) const override {
        if (i >= v_.size()) throwRange("objectAtIndex:", i);
        return v_[i];
    }
    // The content cannot change, so a copy can be the same object. The cast drops the const that
    // shared_from_this() has in a const method.
    Id copy() const override { return std::const_pointer_cast<Object>(shared_from_this()); }

  private:
    std::vector<Id> v_;
};

class StockMutableArray final : public MutableArray {
  public:
    explicit StockMutableArray(std::vector<Id> v) : v_(std::move(v)) {}
    ~StockMutableArray() override { ReleaseQueue().addAll(v_); }
    std::size_t count() const override { return v_.size(); }
    Id objectAtIndex(std::size_t i) const override {
        if (i >= v_.size()) throwRange("objectAtIndex:", i);
        return v_[i];
    }
    uint64_t mutationMarker() const override { return marker_; }
    void insertObject(const Id& o, std::size_t i) override {
        refuseNil(o, "insertObject:atIndex:");
        // An index equal to the size is allowed and appends.
        if (i > v_.size()) throwRange("insertObject:atIndex:", i);
        v_.insert(v_.begin() + static_cast<std::ptrdiff_t>(i), o);
        ++marker_;
    }
    void addObject(const Id& o) override {
        refuseNil(o, "addObject:");
        v_.push_back(o);
        ++marker_;
    }
    void removeObjectAtIndex(std::size_t i) override {
        if (i >= v_.size()) throwRange("removeObjectAtIndex:", i);
        v_.erase(v_.begin() + static_cast<std::ptrdiff_t>(i));
        ++marker_;
    }
    void replaceObjectAtIndex(std::size_t i, const Id& o) override {
        refuseNil(o, "replaceObjectAtIndex:withObject:");
        if (i >= v_.size()) throwRange("replaceObjectAtIndex:withObject:", i);
        v_[i] = o;
        ++marker_;
    }
    void removeAllObjects() override {
        // The marker rises even if the array was already empty, so clearing it during an
        // enumeration raises in that case too.
        v_.clear();
        ++marker_;
    }
    // Leaves the marker alone, since capacity is not content.
    void reserve(std::size_t n) { v_.reserve(n); }

  private:
    std::vector<Id> v_;
    uint64_t marker_ = 0;
};

// Keeps the array alive through its own reference and asks for the count at each step. It does not
// look at the mutation marker, so a change during the walk raises nothing here.
class IndexEnumerator final : public Enumerator {
  public:
    IndexEnumerator(Ref<const Array> a, bool reverse) : a_(std::move(a)), reverse_(reverse) {
        // Going backwards, i_ is one more than the next index, so 0 means finished and the
        // unsigned value does not wrap.
        i_ = reverse ? a_->count() : 0;
    }
    Id nextObject() override {
        // The upper check covers an array that shrank meanwhile: with i_ at 4 and only 2 objects
        // left the answer is nil, not a range exception.
        if (reverse_) return i_ > 0 && i_ <= a_->count() ? a_->objectAtIndex(--i_) : nullptr;
        return i_ < a_->count() ? a_->objectAtIndex(i_++) : nullptr;
    }

  private:
    Ref<const Array> a_;
    bool reverse_;
    std::size_t i_;
};

}  // namespace

void Array::throwRange(const char* method, std::size_t index) const {
    std::size_t n = count();
    std::string reason = "*** -[" + className() + " " + method + "]: index " + std::to_string(index);
    // The empty array has its own wording because n - 1 would wrap around at 0. With three objects
    // and index 5 the text ends in "index 5 beyond bounds [0 .. 2]".
    reason += n ? " beyond bounds [0 .. " + std::to_string(n - 1) + "]" : " beyond bounds for empty array";
    throw Exception(kRangeException, reason);
}

void Array::refuseNil(const Id& o, const char* method) {
    if (!o)
        throw Exception(kInvalidArgumentException,
                        std::string("*** -[NSMutableArray ") + method + "]: object cannot be nil");
}

Ref<Array> Array::array() {
    // One shared instance serves all callers, which works because it is immutable.
    static const Ref<Array> empty = std::make_shared<StockArray>(std::vector<Id>{});
    return empty;
}

Ref<Array> Array::withVector(std::vector<Id> objects) {
    // Checked before the vector is moved, so the message can name the position of the first nil.
    for (std::size_t i = 0; i < objects.size(); ++i)
        if (!objects[i])
            throw Exception(kInvalidArgumentException,
                            "*** -[NSArray initWithObjects:count:]: attempt to insert nil object from objects[" +
                                std::to_string(i) + "]");
    return std::make_shared<StockArray>(std::move(objects));
}

std::size_t Array::indexOfObject(const Id& o) const {
    if (!o) return NotFound;
    std::size_t n = count();
    for (std::size_t i = 0; i < n; ++i)
        if (ns::isEqual(objectAtIndex(i), o)) return i;
    return NotFound;
}

std::size_t Array::indexOfObjectIdenticalTo(const Id& o) const {
    std::size_t n = count();
    // Compares pointers, so an equal but distinct object is not found.
    for (std::size_t i = 0; i < n; ++i)
        if (objectAtIndex(i) == o) return i;
    return NotFound;
}

std::vector<Id> Array::toVector() const {
    std::vector<Id> v;
    std::size_t n = count();
    v.reserve(n);
    for (std::size_t i = 0; i < n; ++i) v.push_back(objectAtIndex(i));
    return v;
}

Ref<Array> Array::subarrayWithRange(Range r) const {
    // Compares the length with what is left after the location instead of adding the two, which
    // could overflow. With 5 objects, location 2 and length 4 raises since 4 > 3, while location 5
    // and length 0 gives an empty array.
    if (r.location > count() || r.length > count() - r.location)
        throw Exception(kRangeException, "*** -[" + className() + " subarrayWithRange:]: range " + toString(r) +
                                             " extends beyond bounds [0 .. " + std::to_string(count()) + "]");
    std::vector<Id> v;
    v.reserve(r.length);
    for (std::size_t i = r.location; i < r.max(); ++i) v.push_back(objectAtIndex(i));
    return std::make_shared<StockArray>(std::move(v));
}

Ref<Array> Array::arrayByAddingObject(const Id& o) const {
    refuseNil(o, "arrayByAddingObject:");
    auto v = toVector();
    v.push_back(o);
    return std::make_shared<StockArray>(std::move(v));
}

Ref<Array> Array::arrayByAddingObjectsFromArray(const Array& other) const {
    // Appends to a separate vector, so other may be this array.
    auto v = toVector();
    for (const Id& o : other) v.push_back(o);
    return std::make_shared<StockArray>(std::move(v));
}

std::string Array::componentsJoinedByString(std::string_view sep) const {
    std::string out;
    std::size_t n = count();
    for (std::size_t i = 0; i < n; ++i) {
        if (i) out += sep;
        out += ns::description(objectAtIndex(i));
    }
    return out;
}

Ref<Array> Array::sortedArrayUsingComparator(const Comparator& cmp) const {
    auto v = toVector();
    // Only the sign of the comparator's result counts, and objects that compare as 0 keep their
    // order. The sort works on a copy, so an exception from cmp leaves this array as it was.
    std::stable_sort(v.begin(), v.end(), [&](const Id& a, const Id& b) { return cmp(a, b) < 0; });
    return std::make_shared<StockArray>(std::move(v));
}

Ref<Array> Array::sortedArrayUsingCompare() const { return sortedArrayUsingComparator(ns::compare); }

Ref<Enumerator> Array::objectEnumerator() const {
    // shared_from_this() needs an array that is already owned by a Ref; one on the stack would
    // throw here.
    return std::make_shared<IndexEnumerator>(std::static_pointer_cast<const Array>(shared_from_this()), false);
}

Ref<Enumerator> Array::reverseObjectEnumerator() const {
    return std::make_shared<IndexEnumerator>(std::static_pointer_cast<const Array>(shared_from_this()), true);
}

void Array::enumerateObjects(const std::function<void(const Id&, std::size_t, bool&)>& fn) const {
    bool stop = false;
    uint64_t marker = mutationMarker();
    for (std::size_t i = 0; i < count() && !stop; ++i) {
        fn(objectAtIndex(i), i, stop);
        // Checked after each call, so a change made in the last call, or together with stop, still
        // raises.
        if (mutationMarker() != marker) throwMutatedWhileEnumerating(*this);
    }
}

std::string Array::description() const {
    std::string out = "(\n";
    std::size_t n = count();
    for (std::size_t i = 0; i < n; ++i) {
        // The strings a and "b c" come out as a, then "b c" in quotes, each on its own line four
        // spaces in; the comma follows every element but the last.
        out += "    " + descriptionInCollection(objectAtIndex(i), 1);
        out += i + 1 < n ? ",\n" : "\n";
    }
    return out + ")";
}

bool Array::isEqual(const Object& other) const {
    if (this == &other) return true;
    // The cast accepts any Array subclass, so a mutable and an immutable array with equal elements
    // are equal. hash() returns the count, which agrees with this.
    auto* o = dynamic_cast<const Array*>(&other);
    if (!o || o->count() != count()) return false;
    for (std::size_t i = 0; i < count(); ++i)
        if (!ns::isEqual(objectAtIndex(i), o->objectAtIndex(i))) return false;
    return true;
}

Id Array::copy() const { return std::make_shared<StockArray>(toVector()); }
Id Array::mutableCopy() const { return std::make_shared<StockMutableArray>(toVector()); }

Array::iterator& Array::iterator::operator++() {
    // The check comes before the step, so a loop body that changes the array raises on the way to
    // the next element, but one that changes it and then breaks out does not.
    if (a_->mutationMarker() != marker_) throwMutatedWhileEnumerating(*a_);
    ++i_;
    return *this;
}

Ref<MutableArray> MutableArray::array(std::size_t capacity) {
    auto a = makePooled<StockMutableArray>(std::vector<Id>{});
    a->reserve(capacity);
    return a;
}

Ref<MutableArray> MutableArray::withVector(std::vector<Id> objects) {
    for (auto& o : objects) refuseNil(o, "initWithObjects:count:");
    return std::make_shared<StockMutableArray>(std::move(objects));
}

void MutableArray::replaceObjectAtIndex(std::size_t index, const Id& o) {
    refuseNil(o, "replaceObjectAtIndex:withObject:");
    // Checked here so that the exception names this method and not removeObjectAtIndex:, which
    // does the first half of the work.
    if (index >= count()) throwRange("replaceObjectAtIndex:withObject:", index);
    removeObjectAtIndex(index);
    insertObject(o, index);
}

void MutableArray::removeLastObject() {
    if (count()) removeObjectAtIndex(count() - 1);
}

void MutableArray::removeAllObjects() {
    while (count()) removeObjectAtIndex(count() - 1);
}

void MutableArray::addObjectsFromArray(const Array& other) {
    auto v = other.toVector();  // other may be this array
    for (auto& o : v) addObject(o);
}

void MutableArray::removeObject(const Id& o) {
    // Runs from the back, so a removal shifts only elements already examined. Going forwards over
    // two equal neighbours, the second would slide into the freed place and be skipped.
    for (std::size_t i = count(); i-- > 0;)
        if (ns::isEqual(objectAtIndex(i), o)) removeObjectAtIndex(i);
}

void MutableArray::removeObjectIdenticalTo(const Id& o) {
    for (std::size_t i = count(); i-- > 0;)
        if (objectAtIndex(i) == o) removeObjectAtIndex(i);
}

void MutableArray::removeObjectsInRange(Range r) {
    if (r.location > count() || r.length > count() - r.location)
        throw Exception(kRangeException, "*** -[" + className() + " removeObjectsInRange:]: range " + toString(r) +
                                             " extends beyond bounds [0 .. " + std::to_string(count()) + "]");
    // Also from the back: location 1 and length 3 removes indexes 3, 2 and 1, and the positions
    // still to come stay valid.
    for (std::size_t i = r.length; i-- > 0;) removeObjectAtIndex(r.location + i);
}

void MutableArray::exchangeObjectAtIndex(std::size_t a, std::size_t b) {
    // Both are read first, so a bad index raises before anything has changed, and x survives being
    // overwritten.
    Id x = objectAtIndex(a), y = objectAtIndex(b);
    replaceObjectAtIndex(a, y);
    replaceObjectAtIndex(b, x);
}

void MutableArray::setArray(const Array& other) {
    // Taken before the clearing, because other may be this array and would then be empty.
    auto v = other.toVector();
    removeAllObjects();
    for (auto& o : v) addObject(o);
}

void MutableArray::sortUsingComparator(const Comparator& cmp) {
    auto sorted = sortedArrayUsingComparator(cmp);
    setArray(*sorted);
}

// An immutable snapshot, so later changes to this array do not show in it.
Id MutableArray::copy() const { return Array::withVector(toVector()); }

// The class of a picks the branch and b must be of the same class; a mixed pair, such as a string
// and a number, drops out of the chain to the exception at the end.
int compare(const Id& a, const Id& b) {
    if (auto* s = as<String>(a)) {
        // Reduces the string result to -1, 0 or 1.
        if (auto* t = as<String>(b)) return s->compare(*t) < 0 ? -1 : s->compare(*t) > 0;
    } else if (auto* n = as<Number>(a)) {
        if (auto* m = as<Number>(b)) return n->compare(*m);
    } else if (auto* d = as<Date>(a)) {
        if (auto* e = as<Date>(b)) return d->compare(*e);
    } else if (auto* p = as<IndexPath>(a)) {
        if (auto* q = as<IndexPath>(b)) return p->compare(*q);
    }
    throw Exception(kInvalidArgumentException, "-[" + (a ? a->className() : std::string("nil")) +
                                                   " compare:]: cannot compare with " +
                                                   (b ? b->className() : std::string("nil")));
}

std::string descriptionInCollection(const Id& o, int indent) {
    if (isNull(o)) return "\"<null>\"";
    auto* s = as<String>(o);
    if (!s) {
        std::string d = ns::description(o);
        if (!as<Array>(o) && !as<Dictionary>(o)) return d;
        // Nested collections indent their lines one step further.
        std::string pad(4 * static_cast<std::size_t>(indent), ' ');
        std::string out;
        // The first line gets no padding because the caller has already indented it. At indent 1,
        // an element of an inner array moves from 4 to 8 spaces.
        for (char c : d) {
            out += c;
            if (c == '\n') out += pad;
        }
        return out;
    }
    const std::string& t = s->str();
    // Decides whether the string can stand without quotes: a/b.c can, a-b cannot because of the
    // hyphen. The empty string is quoted, or it would not be visible. The test for 0x80 keeps out
    // bytes that isalnum might accept in some locales.
    bool plain = !t.empty();
    for (unsigned char c : t)
        if (!(std::isalnum(c) || c == '_' || c == '.' || c == '/' || c == '$' || c == ':') || c >= 0x80) plain = false;
    if (plain) return t;
    std::string out = "\"";
    const auto* p = reinterpret_cast<const unsigned char*>(t.data());
    const auto* end = p + t.size();
    while (p < end) {
        char32_t c = decodeUTF8(p, end);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c == '\n') {
            out += "\\n";
        } else if (c < 0x80) {
            // Other ASCII goes out unchanged, control characters such as a tab included.
            out += static_cast<char>(c);
        } else {
            auto unit = [&out](unsigned u) {
                char buf[16];
                std::snprintf(buf, sizeof buf, "\\U%04x", u);
                out += buf;
            };
            // Characters above U+FFFF become a UTF-16 surrogate pair. For U+1F600 the offset is
            // 0xF600: its upper part 0x3D gives d83d and its low ten bits 0x200 give de00, written
            // \Ud83d\Ude00.
            if (c >= 0x10000) {
                unit(0xD800 + ((c - 0x10000) >> 10));
                unit(0xDC00 + ((c - 0x10000) & 0x3FF));
            } else {
                unit(c);
            }
        }
    }
    return out + "\"";
}

}  // namespace ns
