// Ordered collections. ns::Array is abstract over two primitives (count, objectAtIndex) so that
// other classes (a codec's compact arrays) can derive from it; the stock implementations come
// from the factories. Nil is never stored: adding nil raises NSInvalidArgumentException, an index
// out of range raises NSRangeException. Range-for enumeration raises NSGenericException when the
// array changes underneath it (subclasses supply the mutation marker).
#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include "platform/ns/Enumerator.h"
#include "platform/ns/Object.h"
#include "platform/ns/Range.h"

namespace ns {

class MutableArray;

/// -1, 0 or 1, like the platform's NSComparisonResult.
using Comparator = std::function<int(const Id&, const Id&)>;

class Array : public Object {
  public:
    virtual std::size_t count() const = 0;
    /// Raises NSRangeException past the end.
    virtual Id objectAtIndex(std::size_t index) const = 0;
    /// Changes whenever the content changes; immutable arrays keep 0.
    virtual uint64_t mutationMarker() const { return 0; }

    static Ref<Array> array();
    static Ref<Array> withVector(std::vector<Id> objects);
    static Ref<Array> withObjects(std::initializer_list<Id> objects) { return withVector(objects); }

    bool empty() const { return count() == 0; }
    Id firstObject() const { return count() ? objectAtIndex(0) : nullptr; }
    Id lastObject() const { return count() ? objectAtIndex(count() - 1) : nullptr; }
    /// nil instead of an exception past the end (for callers that check first anyway).
    Id objectAtIndexOrNil(std::size_t index) const { return index < count() ? objectAtIndex(index) : nullptr; }
    Id operator[](std::size_t index) const { return objectAtIndex(index); }
    bool containsObject(const Id& o) const { return indexOfObject(o) != NotFound; }
    std::size_t indexOfObject(const Id& o) const;
    std::size_t indexOfObjectIdenticalTo(const Id& o) const;
    Ref<Array> subarrayWithRange(Range r) const;
    Ref<Array> arrayByAddingObject(const Id& o) const;
    Ref<Array> arrayByAddingObjectsFromArray(const Array& other) const;
    /// Descriptions of the objects joined by the separator.
    std::string componentsJoinedByString(std::string_view separator) const;
    /// Stable sort.
    Ref<Array> sortedArrayUsingComparator(const Comparator& cmp) const;
    /// Sorted by the objects' own compare (strings, numbers, dates).
    Ref<Array> sortedArrayUsingCompare() const;
    Ref<Enumerator> objectEnumerator() const;
    Ref<Enumerator> reverseObjectEnumerator() const;
    std::vector<Id> toVector() const;
    void enumerateObjects(const std::function<void(const Id&, std::size_t, bool&)>& fn) const;

    std::string description() const override;
    bool isEqual(const Object& other) const override;
    std::size_t hash() const override { return count(); }
    Id copy() const override;
    Id mutableCopy() const override;

    class iterator {
      public:
        using value_type = Id;
        using difference_type = std::ptrdiff_t;
        iterator(const Array* a, std::size_t i) : a_(a), i_(i), marker_(a ? a->mutationMarker() : 0) {}
        Id operator*() const { return a_->objectAtIndex(i_); }
        iterator& operator++();
        bool operator!=(const iterator& o) const { return o.a_ ? i_ != o.i_ : i_ < a_->count(); }
        bool operator==(const iterator& o) const { return !(*this != o); }

      private:
        const Array* a_;
        std::size_t i_;
        uint64_t marker_;
    };
    iterator begin() const { return iterator(this, 0); }
    iterator end() const { return iterator(nullptr, SIZE_MAX); }

  protected:
    [[noreturn]] void throwRange(const char* method, std::size_t index) const;
    static void refuseNil(const Id& o, const char* method);
};

class MutableArray : public Array {
  public:
    static Ref<MutableArray> array(std::size_t capacity = 0);
    static Ref<MutableArray> withVector(std::vector<Id> objects);

    virtual void insertObject(const Id& o, std::size_t index) = 0;
    virtual void removeObjectAtIndex(std::size_t index) = 0;
    virtual void addObject(const Id& o) { insertObject(o, count()); }
    virtual void replaceObjectAtIndex(std::size_t index, const Id& o);
    virtual void removeLastObject();
    virtual void removeAllObjects();

    void addObjectsFromArray(const Array& other);
    /// Removes every object equal to o.
    void removeObject(const Id& o);
    void removeObjectIdenticalTo(const Id& o);
    void removeObjectsInRange(Range r);
    void exchangeObjectAtIndex(std::size_t a, std::size_t b);
    void setArray(const Array& other);
    void sortUsingComparator(const Comparator& cmp);

    Id copy() const override;
};

inline Ref<Array> arr(std::initializer_list<Id> objects) { return Array::withObjects(objects); }

/// The objects' own ordering: strings by UTF-16 units, numbers by value, dates by time.
/// Raises NSInvalidArgumentException for objects that do not compare.
int compare(const Id& a, const Id& b);

/// Quotes and escapes a string as a collection's description shows it.
std::string descriptionInCollection(const Id& o, int indent);

}  // namespace ns
