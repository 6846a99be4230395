// The second decoder's compact dictionary: an open-addressing table sized from a fixed list of
// capacities, keys found by their platform hash with linear probing. Made only by JSONDecoder,
// immutable unless the caller asked for mutable results; enumerates in table order.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/ns/Dictionary.h"
#include "platform/ns/Enumerator.h"

class JSONDecoder;
class ZKDictionaryEnumerator;

/// The table size for a number of keys: the smallest of the fixed capacities not below
/// floor(count × 1.33).
std::size_t ZKDictionaryCapacityForCount(std::size_t count);

class ZKDictionary final : public ns::MutableDictionary {
    struct Key {};
    friend class JSONDecoder;
    friend class ZKDictionaryEnumerator;

  public:
    struct Entry {
        std::size_t hash = 0;
        ns::Id key;
        ns::Id object;
    };

    ZKDictionary(Key, std::size_t capacity, bool mutableResult);
    ~ZKDictionary() override;

    std::size_t count() const override { return count_; }
    ns::Id objectForKey(const ns::Id& key) const override;
    ns::Id objectForStringKey(std::string_view key) const override;
    ns::Ref<ns::Enumerator> keyEnumerator() const override;
    void enumerateKeysAndObjects(const std::function<void(const ns::Id&, const ns::Id&, bool&)>& fn) const override;
    uint64_t mutationMarker() const override { return mutations_; }
    std::size_t capacity() const { return entry_.size(); }
    bool isMutable() const { return mutations_ != 0; }
    /// Keys and objects in table order.
    void getObjectsAndKeys(std::vector<ns::Id>* objects, std::vector<ns::Id>* keys) const;

    using ns::MutableDictionary::removeObjectForKey;
    using ns::MutableDictionary::setObject;
    void setObject(const ns::Id& value, const ns::Id& key) override;
    void removeObjectForKey(const ns::Id& key) override;

    ns::Id copy() const override;
    std::string className() const override { return "ZKDictionary"; }

  private:
    // Takes the references; a repeated key replaces the earlier entry.
    void addObject(std::size_t hash, ns::Id key, ns::Id object);
    // The decoder's insert: keys are strings with their hash known; a repeated key (equal text)
    // takes the new value in its entry.
    void addStringKey(std::size_t hash, ns::Id key, ns::Id object);
    Entry* entryForKey(const ns::Id& key) const;
    void removeEntry(Entry* e);
    void checkMutable(const char* method) const;
    void mutated();

    std::size_t count_ = 0;
    mutable std::vector<Entry> entry_;
    uint64_t mutations_;
};

class ZKDictionaryEnumerator final : public ns::Enumerator {
  public:
    explicit ZKDictionaryEnumerator(ns::Ref<const ZKDictionary> dict) : dict_(std::move(dict)) {}
    ns::Id nextObject() override;

  private:
    ns::Ref<const ZKDictionary> dict_;
    std::size_t next_ = 0;
};
