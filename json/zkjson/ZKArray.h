// The second decoder's compact array: made only by JSONDecoder, immutable unless the caller asked
// for mutable results. Changing an immutable one raises NSInternalInconsistencyException. Owned
// by one thread while mutable.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/ns/Array.h"
#include "platform/ns/ReleaseQueue.h"
#include "platform/ns/SmallObjectPool.h"

class JSONDecoder;

class ZKArray final : public ns::MutableArray {
    struct Key {};
    friend class JSONDecoder;

  public:
    // Item storage from the small-object pool: most arrays a document holds are short.
    using Storage = std::vector<ns::Id, ns::PoolAllocator<ns::Id>>;

    ZKArray(Key, Storage objects, bool mutableResult);
    ~ZKArray() override { ns::ReleaseQueue().addAll(objects_); }  // no recursion into nested containers
    static ns::Ref<ZKArray> make(Key k, Storage objects, bool mutableResult) {
        return ns::makePooled<ZKArray>(k, std::move(objects), mutableResult);
    }

    std::size_t count() const override { return objects_.size(); }
    ns::Id objectAtIndex(std::size_t index) const override;
    /// Copies range.length objects into out.
    void getObjects(ns::Id* out, ns::Range range) const;
    uint64_t mutationMarker() const override { return mutations_; }
    std::size_t capacity() const { return capacity_; }
    bool isMutable() const { return mutations_ != 0; }

    void insertObject(const ns::Id& o, std::size_t index) override;
    void removeObjectAtIndex(std::size_t index) override;
    void replaceObjectAtIndex(std::size_t index, const ns::Id& o) override;

    /// Itself when immutable; a stock array of the same objects when mutable.
    ns::Id copy() const override;
    ns::Id mutableCopy() const override;
    std::string className() const override { return "ZKArray"; }

  private:
    void checkMutable(const char* method) const;
    [[noreturn]] void beyondBounds(const char* method, std::size_t index, std::size_t bound) const;
    void mutated();

    Storage objects_;
    std::size_t capacity_;
    uint64_t mutations_;
};
