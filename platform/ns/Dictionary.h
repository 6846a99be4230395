// Keyed collections that enumerate in insertion order (request bodies and query strings are built
// in enumeration order). ns::Dictionary is abstract over its primitives (count, objectForKey,
// keyEnumerator) so that other classes can derive from it; the stock implementations come from
// the factories. Keys are copied when stored. Nil keys and values raise NSInvalidArgumentException.
#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <optional>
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
    virtual void enumerateKeysAndObjects(
        const std::function<void(const Id& key, const Id& value, bool& stop)>& fn) const;
    virtual uint64_t mutationMarker() const { return 0; }

    static Ref<Dictionary> dictionary();
    /// Pairs of key and value, in this order of insertion; a repeated key keeps its first place and last value.
    static Ref<Dictionary> withPairs(std::initializer_list<std::pair<Id, Id>> pairs);
    static Ref<Dictionary> withStringPairs(std::initializer_list<std::pair<std::string_view, Id>> pairs);

    bool empty() const { return count() == 0; }
    Id operator[](std::string_view key) const { return objectForStringKey(key); }
    Id valueForKey(std::string_view key) const { return objectForStringKey(key); }

    // ---- typed readers of a record's fields ----
    // Server records are read without trusting their shape: a missing key, null and a value of a
    // type the reader does not take give the fallback, never an exception. Numbers include the
    // booleans (true reads 1) and the long decimals of the JSON reader.
    /// A string's text; anything else, numbers included, gives the fallback.
    std::string stringForKey(std::string_view key, std::string_view fallback = "") const;
    /// A string's text, or nullopt for anything else: a missing field as opposed to an empty one.
    std::optional<std::string> optionalStringForKey(std::string_view key) const;
    /// A string's text or a number's own text ("42", "1.5", a long decimal's digits); the fallback else.
    std::string textForKey(std::string_view key, std::string_view fallback = "") const;
    /// Like textForKey, with nullopt where it gives its fallback.
    std::optional<std::string> optionalTextForKey(std::string_view key) const;
    /// A number's integer value or a string's leading integer ("12abc" 12, "abc" 0), saturating at
    /// the type's range; the fallback for anything else.
    long integerForKey(std::string_view key, long fallback = 0) const;
    /// As integerForKey, in an int: strings saturate at the int range, numbers are cut to it.
    int intForKey(std::string_view key, int fallback = 0) const;
    /// A number's value or a string's leading decimal number; the fallback for anything else.
    double doubleForKey(std::string_view key, double fallback = 0) const;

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
