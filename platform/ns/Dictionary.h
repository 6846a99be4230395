// Keyed collections that enumerate in insertion order (request bodies and query strings are built
// in enumeration order). ns::Dictionary is abstract over its primitives (count, objectForKey,
// keyEnumerator) so that other classes can derive from it; the stock implementations come from
// the factories. Keys are copied when stored. Nil keys and values raise NSInvalidArgumentException.
#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>

#include "platform/ns/Array.h"
#include "platform/ns/Enumerator.h"
#include "platform/ns/Object.h"
#include "platform/ns/String.h"

namespace ns {

class Dictionary : public Object {
public:
    virtual std::size_t count() const = 0;
    virtual Id objectForKey(const Id& key) const = 0;
    /// Keys in insertion order.
    virtual Ref<Enumerator> keyEnumerator() const = 0;
    /// A lookup by string key without making a key object; subclasses may do it faster.
    virtual Id objectForStringKey(std::string_view key) const;
    /// Every key and value in enumeration order; set stop to end early.
    virtual void enumerateKeysAndObjects(const std::function<void(const Id& key, const Id& value, bool& stop)>& fn) const;
    virtual uint64_t mutationMarker() const { return 0; }

    static Ref<Dictionary> dictionary();
    /// Pairs of key and value, in this order of insertion; a repeated key keeps its first place and last value.
    static Ref<Dictionary> withPairs(std::initializer_list<std::pair<Id, Id>> pairs);
    static Ref<Dictionary> withStringPairs(std::initializer_list<std::pair<std::string_view, Id>> pairs);

    bool empty() const { return count() == 0; }
    Id operator[](std::string_view key) const { return objectForStringKey(key); }
    Id valueForKey(std::string_view key) const { return objectForStringKey(key); }
    Ref<Array> allKeys() const;
    Ref<Array> allValues() const;
    Ref<Array> allKeysForObject(const Id& value) const;

    std::string description() const override;
    bool isEqual(const Object& other) const override;
    std::size_t hash() const override { return count(); }
    Id copy() const override;
    Id mutableCopy() const override;

    /// Range-for over the keys.
    class iterator {
    public:
        iterator() = default;
        explicit iterator(const Dictionary* d);
        const Id& operator*() const { return key_; }
        iterator& operator++();
        bool operator!=(const iterator& o) const { return key_ != o.key_; }
        bool operator==(const iterator& o) const { return key_ == o.key_; }

    private:
        const Dictionary* d_ = nullptr;
        Ref<Enumerator> e_;
        Id key_;
        uint64_t marker_ = 0;
    };
    iterator begin() const { return iterator(this); }
    iterator end() const { return iterator(); }

protected:
    static void refuseNil(const Id& key, const Id& value, const char* method);
};

class MutableDictionary : public Dictionary {
public:
    static Ref<MutableDictionary> dictionary(std::size_t capacity = 0);

    /// Replaces the value of an existing key in its place; a new key goes last.
    virtual void setObject(const Id& value, const Id& key) = 0;
    virtual void removeObjectForKey(const Id& key) = 0;
    virtual void removeAllObjects();

    void setObject(const Id& value, std::string_view key) { setObject(value, String::make(std::string(key))); }
    void removeObjectForKey(std::string_view key) { removeObjectForKey(String::make(std::string(key))); }
    /// Like setObject, but nil removes the key.
    void setValue(const Id& value, std::string_view key);
    void addEntriesFromDictionary(const Dictionary& other);
    void setDictionary(const Dictionary& other);

    Id copy() const override;
};

}  // namespace ns
