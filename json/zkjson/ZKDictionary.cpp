/*
 * Implements the decoder's dictionary as an open-addressing hash table with linear probing. A key
 * sits at its hash modulo the table size or in a later entry, wrapping at the end, and lookups
 * stop at the first empty entry. Insertion and removal must therefore never leave a hole between a
 * key and its starting place. Adding does not grow the table; setObject makes room first. As in
 * the array, mutations_ is zero for an immutable dictionary and otherwise changes with each
 * modification.
 */
#include "json/zkjson/ZKDictionary.h"

#include <algorithm>
#include <cmath>
#include <iterator>

#include "platform/ns/Exception.h"
#include "platform/ns/ReleaseQueue.h"
#include "platform/ns/String.h"

namespace {
// Must stay in ascending order, because the capacity is found by binary search.
constexpr std::size_t kCapacities[] = {
    0,       3,        7,        13,       23,       41,       71,        127,       191,       251,
    383,     631,      1087,     1723,     2803,     4523,     7351,      11959,     19447,     31231,
    50683,   81919,    132607,   214519,   346607,   561109,   907759,    1468927,   2376191,   3845119,
    6221311, 10066421, 16287743, 26354171, 42641881, 68996069, 111638519, 180634607, 292272623, 472907251,
};
}  // namespace

// Takes the first listed size not below 1.33 times the count, rounded down: 10 keys need 13 and
// get 13, 5 need 6 and get 7. Three keys get exactly 3, so a table can be completely full and
// probing cannot rely on meeting an empty entry.
std::size_t ZKDictionaryCapacityForCount(std::size_t count) {
    auto n = static_cast<std::size_t>(std::floor(static_cast<double>(count) * 1.33));
    auto it = std::lower_bound(std::begin(kCapacities), std::end(kCapacities), n);
    // Past the list, any size with room to spare keeps every key reachable.
    return it == std::end(kCapacities) ? n + 1 : *it;
}

ZKDictionary::ZKDictionary(Key, std::size_t capacity, bool mutableResult)
    : entry_(capacity), mutations_(mutableResult ? 1 : 0) {}

ZKDictionary::~ZKDictionary() {
    // No recursion into nested containers, however deep the document.
    ns::ReleaseQueue queue;
    for (Entry& e : entry_) {
        queue.add(e.key);
        queue.add(e.object);
    }
}

void ZKDictionary::checkMutable(const char* method) const {
    if (mutations_ == 0)
        throw ns::Exception(ns::kInternalInconsistencyException,
                            "*** -[" + className() + " " + method + "]: mutating method sent to immutable object");
}

void ZKDictionary::mutated() {
    if (++mutations_ == 0) mutations_ = 1;
}

// Returns the entry holding an equal key, or null. The loop visits each entry at most once, which
// ends the search in a full table.
ZKDictionary::Entry* ZKDictionary::entryForKey(const ns::Id& key) const {
    std::size_t cap = entry_.size();
    if (!key || cap == 0) return nullptr;
    std::size_t h = key->hash();
    const auto* ks = dynamic_cast<const ns::String*>(key.get());
    for (std::size_t i = 0, at = h % cap; i < cap; ++i, at = at + 1 == cap ? 0 : at + 1) {
        Entry& e = entry_[at];
        if (!e.key) return nullptr;
        // Comparing the stored hashes first spares most of the costlier key comparisons. Identity
        // comes next, then the text for strings or isEqual for other keys.
        if (e.hash != h) continue;
        if (e.key == key) return &e;
        if (ks) {
            if (auto* es = dynamic_cast<const ns::String*>(e.key.get()); es && es->str() == ks->str()) return &e;
        } else if (e.key->isEqual(*key)) {
            return &e;
        }
    }
    return nullptr;
}

ns::Id ZKDictionary::objectForKey(const ns::Id& key) const {
    Entry* e = entryForKey(key);
    return e ? e->object : nullptr;
}

// Looks up text without building a key object. This depends on hashOf giving the same hash that
// was stored with the key; keys that are not strings are passed over.
ns::Id ZKDictionary::objectForStringKey(std::string_view key) const {
    std::size_t cap = entry_.size();
    if (cap == 0) return nullptr;
    std::size_t h = ns::String::hashOf(key);
    for (std::size_t i = 0, at = h % cap; i < cap; ++i, at = at + 1 == cap ? 0 : at + 1) {
        const Entry& e = entry_[at];
        if (!e.key) return nullptr;
        if (e.hash != h) continue;
        if (auto* es = dynamic_cast<const ns::String*>(e.key.get()); es && es->view() == key) return e.object;
    }
    return nullptr;
}

// Puts the pair into the first free entry from the hash's starting place, after removing any equal
// key. The hash must be the key's own, since lookups start from key->hash(). Callers are expected
// to have made room.
void ZKDictionary::addObject(std::size_t hash, ns::Id key, ns::Id object) {
    if (Entry* old = entryForKey(key)) removeEntry(old);
    std::size_t cap = entry_.size();
    for (std::size_t i = 0, at = cap ? hash % cap : 0; i < cap; ++i, at = at + 1 == cap ? 0 : at + 1) {
        Entry& e = entry_[at];
        if (e.key) continue;
        e.hash = hash;
        e.key = std::move(key);
        e.object = std::move(object);
        ++count_;
        return;
    }
    // No free entry: the references are dropped, as the table cannot hold them.
}

// Finds and inserts in a single probe. The key and all keys already stored must be ns::String
// objects, as the casts are unchecked. A repeated key keeps its first key object and takes the new
// value: adding "a" with 1 and then with 2 leaves one entry holding 2.
void ZKDictionary::addStringKey(std::size_t hash, ns::Id key, ns::Id object) {
    std::size_t cap = entry_.size();
    const std::string& text = static_cast<const ns::String&>(*key).str();
    for (std::size_t i = 0, at = cap ? hash % cap : 0; i < cap; ++i, at = at + 1 == cap ? 0 : at + 1) {
        Entry& e = entry_[at];
        if (!e.key) {
            e.hash = hash;
            e.key = std::move(key);
            e.object = std::move(object);
            ++count_;
            return;
        }
        if (e.hash == hash && (e.key == key || static_cast<const ns::String&>(*e.key).str() == text)) {
            e.object = std::move(object);
            return;
        }
    }
}

// Empties the entry and re-adds the ones behind it. In a table of 7, hashes 1 and 8 sit in entries
// 1 and 2; removing the first moves the second back to entry 1, where a lookup starts.
void ZKDictionary::removeEntry(Entry* e) {
    std::size_t cap = entry_.size();
    auto at = static_cast<std::size_t>(e - entry_.data());
    *e = Entry{};
    --count_;
    // Entries after the hole that probed past it must move back so that lookups still reach them.
    for (std::size_t i = 1; i < cap; ++i) {
        std::size_t j = (at + i) % cap;
        // No key beyond an empty entry can have probed across it, so the repair ends here.
        if (!entry_[j].key) break;
        Entry moved = std::move(entry_[j]);
        entry_[j] = Entry{};
        // addObject counts the entry again, so it is taken off first.
        --count_;
        addObject(moved.hash, std::move(moved.key), std::move(moved.object));
    }
}

void ZKDictionary::setObject(const ns::Id& value, const ns::Id& key) {
    checkMutable("setObject:forKey:");
    if (!key)
        throw ns::Exception(ns::kInvalidArgumentException,
                            "*** -[" + className() + " setObject:forKey:]: attempt to insert nil key");
    if (!value)
        throw ns::Exception(ns::kInvalidArgumentException,
                            "*** -[" + className() +
                                " setObject:forKey:]: attempt to insert nil value (key: " + ns::description(key) + ")");
    // Sized for one more key even when the key is already present. With 3 keys in a table of 3,
    // the need for 4 is 7 entries, so the table grows.
    std::size_t needed = ZKDictionaryCapacityForCount(count_ + 1);
    if (needed > entry_.size()) {
        std::vector<Entry> old(needed);
        old.swap(entry_);
        // Each entry's place depends on the table size, so all are added anew, and addObject
        // counts them from zero.
        count_ = 0;
        for (Entry& e : old)
            if (e.key) addObject(e.hash, std::move(e.key), std::move(e.object));
    }
    // The copy is what gets stored, and the hash is taken from it, so the stored hash and key
    // belong together.
    ns::Id k = key->copy();
    addObject(k->hash(), k, value);
    mutated();
}

void ZKDictionary::removeObjectForKey(const ns::Id& key) {
    checkMutable("removeObjectForKey:");
    if (!key)
        throw ns::Exception(ns::kInvalidArgumentException,
                            "*** -[" + className() + " removeObjectForKey:]: attempt to remove nil key");
    // Removing an absent key does nothing and does not count as a change.
    if (Entry* e = entryForKey(key)) {
        removeEntry(e);
        mutated();
    }
}

// Appends to whichever vectors are given, in table order rather than insertion order. With both,
// equal positions belong to the same pair.
void ZKDictionary::getObjectsAndKeys(std::vector<ns::Id>* objects, std::vector<ns::Id>* keys) const {
    for (const Entry& e : entry_) {
        if (!e.key) continue;
        if (objects) objects->push_back(e.object);
        if (keys) keys->push_back(e.key);
    }
}

void ZKDictionary::enumerateKeysAndObjects(const std::function<void(const ns::Id&, const ns::Id&, bool&)>& fn) const {
    bool stop = false;
    uint64_t marker = mutations_;
    for (std::size_t i = 0; i < entry_.size(); ++i) {
        if (!entry_[i].key) continue;
        ns::Id key = entry_[i].key, value = entry_[i].object;  // fn may change the table
        fn(key, value, stop);
        // Tested after each call and before stop, so a change made by fn raises even when fn also
        // asked to stop.
        if (mutations_ != marker) ns::throwMutatedWhileEnumerating(*this);
        if (stop) return;
    }
}

ns::Ref<ns::Enumerator> ZKDictionary::keyEnumerator() const {
    return std::make_shared<ZKDictionaryEnumerator>(std::static_pointer_cast<const ZKDictionary>(shared_from_this()));
}

ns::Id ZKDictionary::copy() const {
    if (!isMutable()) return std::const_pointer_cast<ns::Object>(shared_from_this());
    return ns::Dictionary::copy();
}

// next_ persists between calls, so each call resumes behind the last key returned. Once the table
// is used up, further calls keep returning null.
ns::Id ZKDictionaryEnumerator::nextObject() {
    const auto& entries = dict_->entry_;
    while (next_ < entries.size()) {
        const auto& e = entries[next_++];
        if (e.key) return e.key;
    }
    return nullptr;
}
