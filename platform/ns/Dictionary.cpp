/*
 * Stores key-value pairs in a hash table that keeps insertion order, and builds the dictionary
 * operations on top of it. A lookup goes from a mixed hash through an array of slots to an index
 * into a vector of entries, and that vector alone fixes the order. The base-class operations reach
 * their data through the virtual count, lookup and enumeration, so they also serve subclasses with
 * other storage. The stock mutable dictionary counts its changes in a marker, which the callback
 * enumeration and the key iterator compare to raise an exception when the collection changes under
 * them.
 */
#include "platform/ns/Dictionary.h"

#include <typeinfo>
#include <vector>

#include "platform/ns/Coercion.h"
#include "platform/ns/Exception.h"
#include "platform/ns/Number.h"
#include "platform/ns/ReleaseQueue.h"
#include "platform/ns/SmallObjectPool.h"

namespace ns {

namespace {

// The key as a string, when it is one. Keys are nearly always plain immutable strings (setting a
// key stores its copy), whose exact class is checked far faster than a cast through the hierarchy.
const String* keyString(const Object* o) {
    // The null test has to come first: typeid of a dereferenced null pointer throws
    // std::bad_typeid.
    if (o && typeid(*o) == typeid(String)) return static_cast<const String*>(o);
    return dynamic_cast<const String*>(o);
}

// Insertion-ordered open-addressing table: entries in order of insertion (removed ones become
// holes until the next compaction), slots index the entries by hash with linear probing.
class OrderedTable {
  public:
    // An entry with a null key is a hole left by a removal; walks skip it and rebuild drops it.
    struct Entry {
        Id key;
        Id value;
        // Not an owner: it points at the object that key holds, so both must be set and cleared
        // together.
        const String* skey;  // the key as a string, when it is one
        // The mixed hash, kept so that probes can reject most other keys cheaply and rebuild need
        // not hash again.
        uint32_t h;
    };

    std::size_t count() const { return live_; }

    Id find(const Id& key) const {
        if (!key || slots_.empty()) return nullptr;
        long i = lookup(key, mix(key->hash()));
        return i < 0 ? nullptr : entries_[static_cast<std::size_t>(i)].value;
    }

    // Matches entries whose key is a string, and relies on String::hashOf giving the same value as
    // hash() of a String with that text; otherwise stored keys would not be found.
    Id findString(std::string_view key) const {
        if (slots_.empty()) return nullptr;
        uint32_t h = mix(String::hashOf(key));
        // The loop has no bound of its own. It ends because set keeps at least half of the slots
        // empty, so a probe reaches an empty one.
        for (std::size_t s = h & mask_;; s = (s + 1) & mask_) {
            int32_t e = slots_[s];
            if (e == kEmpty) return nullptr;
            if (e < 0) continue;
            const Entry& en = entries_[static_cast<std::size_t>(e)];
            if (en.h == h && en.skey && en.skey->str() == key) return en.value;
        }
    }

    // Returns true when the key was new.
    bool set(const Id& key, const Id& value) {
        // The key must not be null here; the callers check or supply real keys.
        uint32_t h = mix(key->hash());
        if (!slots_.empty()) {
            long i = lookup(key, h);
            if (i >= 0) {
                entries_[static_cast<std::size_t>(i)].value = value;
                return false;
            }
        }
        // Holes count as well as live entries, since their slots stay marked until a rebuild. With
        // 8 slots the fourth entry still fits (4 * 2 = 8); a fifth gives 10 > 8 and, with 4 live
        // entries, asks for 10 slots and gets 16. An empty table gets its first 8 slots here.
        if ((entries_.size() + 1) * 2 > slots_.size()) rebuild(std::max<std::size_t>(8, (live_ + 1) * 2));
        // A plain string is immutable and its own copy: sharing the reference spares the copy call.
        Id k = typeid(*key) == typeid(String) ? key : key->copy();
        // The string pointer is taken from the stored key, not from the argument, which may be a
        // different object that dies earlier. The hash is the argument's, so a copy has to hash
        // like its original.
        entries_.push_back({k, value, keyString(k.get()), h});
        place(h, static_cast<int32_t>(entries_.size() - 1));
        ++live_;
        return true;
    }

    // Probes by itself instead of calling lookup, because it has to mark the slot and lookup
    // returns just the entry index.
    bool remove(const Id& key) {
        if (!key || slots_.empty()) return false;
        uint32_t h = mix(key->hash());
        const String* ks = keyString(key.get());
        for (std::size_t s = h & mask_;; s = (s + 1) & mask_) {
            int32_t e = slots_[s];
            if (e == kEmpty) return false;
            if (e < 0) continue;
            Entry& en = entries_[static_cast<std::size_t>(e)];
            if (en.h == h && matches(en, key, ks)) {
                slots_[s] = kDeleted;
                // Clearing the entry drops its references at once and leaves a hole, so the
                // indices held by other slots stay valid.
                en = Entry{nullptr, nullptr, nullptr, 0};
                --live_;
                // Compacts once holes outnumber live entries in a vector of more than 16. With 17
                // entries, the ninth removal leaves 8 live, and 16 < 17 triggers it. The slot
                // count stays as it was.
                if (entries_.size() > 16 && live_ * 2 < entries_.size()) rebuild(slots_.size());
                return true;
            }
        }
    }

    // Hands every key and value to the queue, for a release that does not recurse.
    void releaseInto(ReleaseQueue& queue) {
        for (Entry& e : entries_) {
            queue.add(e.key);
            queue.add(e.value);
        }
    }

    // Emptying the slots matters as much as emptying the entries: an empty slot array is what
    // makes find and remove return early and set allocate again.
    void clear() {
        entries_.clear();
        slots_.clear();
        mask_ = 0;
        live_ = 0;
    }

    // Makes room for n entries without a further rebuild: n = 5 asks for 10 slots, gets 16, and so
    // holds 8. Zero leaves the table unallocated.
    void reserve(std::size_t n) {
        if (n) rebuild(std::max<std::size_t>(8, n * 2));
    }

    // Visits live entries in insertion order; stops when fn returns false.
    template <class F>
    void forEach(F&& fn) const {
        for (const Entry& e : entries_)
            if (e.key && !fn(e)) return;
    }

    // Position-based walk for enumerators: the next live entry at or after i.
    const Entry* at(std::size_t& i) const {
        while (i < entries_.size() && !entries_[i].key) ++i;
        return i < entries_.size() ? &entries_[i] : nullptr;
    }

  private:
    static constexpr int32_t kEmpty = -1;
    // Differs from empty so that a probe continues past it. If A and B both start at slot 3, B
    // sits in slot 4; marking A's slot empty after its removal would hide B.
    static constexpr int32_t kDeleted = -2;

    // Folds high bits into low ones, because the starting slot is taken from the low bits alone.
    // Cutting the result to 32 bits is harmless to correctness: equal hashes are still confirmed
    // by matches.
    static uint32_t mix(std::size_t h) {
        uint64_t x = h;
        x ^= x >> 33;
        x *= 0xff51afd7ed558ccdULL;
        x ^= x >> 33;
        return static_cast<uint32_t>(x);
    }

    // Cheapest test first: the same object, then the texts if both keys are strings, and the
    // virtual isEqual for the rest.
    static bool matches(const Entry& en, const Id& key, const String* ks) {
        if (en.key == key) return true;
        if (ks && en.skey) return ks->str() == en.skey->str();
        return en.key->isEqual(*key);
    }

    // Returns an index into entries_, or -1 when the key is absent. The slots must not be empty,
    // as the mask would then lead to a slot that does not exist.
    long lookup(const Id& key, uint32_t h) const {
        const String* ks = keyString(key.get());
        for (std::size_t s = h & mask_;; s = (s + 1) & mask_) {
            int32_t e = slots_[s];
            if (e == kEmpty) return -1;
            if (e < 0) continue;
            const Entry& en = entries_[static_cast<std::size_t>(e)];
            if (en.h == h && matches(en, key, ks)) return e;
        }
    }

    // Takes the first empty or deleted slot on the probe path. It does not look for an equal key,
    // so the caller must know that the key is new.
    void place(uint32_t h, int32_t index) {
        std::size_t s = h & mask_;
        while (slots_[s] >= 0) s = (s + 1) & mask_;
        slots_[s] = index;
    }

    // Drops the holes and indexes the remaining entries afresh. The slot count is rounded up to a
    // power of two, so that h & mask_ is a valid slot and the probe wraps round.
    void rebuild(std::size_t minSlots) {
        std::size_t n = 8;
        while (n < minSlots) n <<= 1;
        std::vector<Entry> live;
        // Half the slots is the number of entries that set accepts before it rebuilds again.
        live.reserve(std::max(live_, n / 2));
        // Moving an entry moves its reference, not the key object, so the string pointer beside it
        // stays valid.
        for (auto& e : entries_)
            if (e.key) live.push_back(std::move(e));
        entries_ = std::move(live);
        slots_.assign(n, kEmpty);
        mask_ = n - 1;
        for (std::size_t i = 0; i < entries_.size(); ++i) place(entries_[i].h, static_cast<int32_t>(i));
    }

    std::vector<Entry> entries_;
    // Indices into entries_, or one of the two negative marks; the size is zero or a power of two.
    std::vector<int32_t> slots_;
    // One less than the slot count, or 0 while there are no slots.
    std::size_t mask_ = 0;
    std::size_t live_ = 0;
};

template <class Base>
class TableDictionary : public Base {
  public:
    // Dictionaries can nest deeply, and plain destruction would use more stack for each level; the
    // queue takes the contents first.
    ~TableDictionary() override {
        ReleaseQueue queue;
        t_.releaseInto(queue);
    }
    std::size_t count() const override { return t_.count(); }
    Id objectForKey(const Id& key) const override { return t_.find(key); }
    Id objectForStringKey(std::string_view key) const override { return t_.findString(key); }
    void enumerateKeysAndObjects(const std::function<void(const Id&, const Id&, bool&)>& fn) const override {
        bool stop = false;
        // Setting an existing key also advances the marker, so replacing a value inside fn raises
        // just as adding a key does.
        uint64_t marker = this->mutationMarker();
        std::size_t i = 0;
        while (const auto* e = t_.at(i)) {
            Id key = e->key, value = e->value;  // fn may change the table
            fn(key, value, stop);
            // Tested before stop, so a callback that changes the table and also asks to stop still
            // raises.
            if (this->mutationMarker() != marker) throwMutatedWhileEnumerating(*this);
            if (stop) return;
            ++i;
        }
    }
    // The function holds a strong reference to the dictionary, so the enumerator may outlive the
    // caller's own. This needs the dictionary to be owned by a shared pointer, as the factories
    // arrange.
    Ref<Enumerator> keyEnumerator() const override {
        auto self = std::static_pointer_cast<const TableDictionary>(this->shared_from_this());
        auto i = std::make_shared<std::size_t>(0);
        return std::make_shared<FunctionEnumerator>([self, i]() -> Id {
            const auto* e = self->t_.at(*i);
            if (!e) return nullptr;
            ++*i;
            return e->key;
        });
    }

    OrderedTable t_;
};

class StockDictionary final : public TableDictionary<Dictionary> {
  public:
    // Being immutable, it can serve as its own copy; the cast just removes the const that
    // shared_from_this adds here.
    Id copy() const override { return std::const_pointer_cast<Object>(shared_from_this()); }
};

class StockMutableDictionary final : public TableDictionary<MutableDictionary> {
  public:
    // Advances on every set and removeAllObjects, but on a removal just when the key was present.
    uint64_t mutationMarker() const override { return marker_; }
    void setObject(const Id& value, const Id& key) override {
        // Must come before the table call, which dereferences the key.
        refuseNil(key, value, "setObject:forKey:");
        t_.set(key, value);
        ++marker_;
    }
    void removeObjectForKey(const Id& key) override {
        if (!key)
            throw Exception(kInvalidArgumentException,
                            "*** -[NSMutableDictionary removeObjectForKey:]: key cannot be nil");
        if (t_.remove(key)) ++marker_;
    }
    void removeAllObjects() override {
        t_.clear();
        ++marker_;
    }

  private:
    uint64_t marker_ = 0;
};

// A shallow copy in the source's enumeration order: the values are shared. It works through the
// virtual enumeration, so any subclass can be the source.
Ref<StockDictionary> stockCopy(const Dictionary& d) {
    auto out = std::make_shared<StockDictionary>();
    out->t_.reserve(d.count());
    d.enumerateKeysAndObjects([&](const Id& k, const Id& v, bool&) { out->t_.set(k, v); });
    return out;
}

}  // namespace

void Dictionary::refuseNil(const Id& key, const Id& value, const char* method) {
    // The value is tested first, so when both are nil the message speaks of the object.
    if (!value)
        throw Exception(kInvalidArgumentException, std::string("*** -[NSMutableDictionary ") + method +
                                                       "]: object cannot be nil (key: " + ns::description(key) + ")");
    if (!key)
        throw Exception(kInvalidArgumentException,
                        std::string("*** -[NSMutableDictionary ") + method + "]: key cannot be nil");
}

Id Dictionary::objectForStringKey(std::string_view key) const { return objectForKey(String::make(std::string(key))); }

// Works for any subclass at the cost of one lookup per key; the table-backed classes override it
// to read both from the entry.
void Dictionary::enumerateKeysAndObjects(const std::function<void(const Id&, const Id&, bool&)>& fn) const {
    bool stop = false;
    uint64_t marker = mutationMarker();
    auto e = keyEnumerator();
    while (Id key = e->nextObject()) {
        fn(key, objectForKey(key), stop);
        if (mutationMarker() != marker) throwMutatedWhileEnumerating(*this);
        if (stop) return;
    }
}

Ref<Dictionary> Dictionary::dictionary() {
    // One shared instance serves all callers, which is possible because it cannot be changed.
    static const Ref<Dictionary> empty = std::make_shared<StockDictionary>();
    return empty;
}

Ref<Dictionary> Dictionary::withPairs(std::initializer_list<std::pair<Id, Id>> pairs) {
    auto d = std::make_shared<StockDictionary>();
    d->t_.reserve(pairs.size());
    for (auto& [k, v] : pairs) {
        if (!v || !k)
            throw Exception(kInvalidArgumentException,
                            std::string("*** -[NSDictionary initWithObjects:forKeys:count:]: attempt to insert nil ") +
                                (v ? "key" : "object"));
        d->t_.set(k, v);
    }
    return d;
}

Ref<Dictionary> Dictionary::withStringPairs(std::initializer_list<std::pair<std::string_view, Id>> pairs) {
    auto d = std::make_shared<StockDictionary>();
    d->t_.reserve(pairs.size());
    for (auto& [k, v] : pairs) {
        if (!v)
            throw Exception(
                kInvalidArgumentException,
                "*** -[NSDictionary initWithObjects:forKeys:count:]: attempt to insert nil object for key " +
                    std::string(k));
        d->t_.set(String::make(std::string(k)), v);
    }
    return d;
}

Ref<Array> Dictionary::allKeys() const {
    std::vector<Id> v;
    v.reserve(count());
    enumerateKeysAndObjects([&](const Id& k, const Id&, bool&) { v.push_back(k); });
    return Array::withVector(std::move(v));
}

Ref<Array> Dictionary::allValues() const {
    std::vector<Id> v;
    v.reserve(count());
    enumerateKeysAndObjects([&](const Id&, const Id& o, bool&) { v.push_back(o); });
    return Array::withVector(std::move(v));
}

// Scans every pair, and gives the keys in enumeration order; no match gives an empty array.
Ref<Array> Dictionary::allKeysForObject(const Id& value) const {
    std::vector<Id> v;
    enumerateKeysAndObjects([&](const Id& k, const Id& o, bool&) {
        if (ns::isEqual(o, value)) v.push_back(k);
    });
    return Array::withVector(std::move(v));
}

std::string Dictionary::description() const {
    std::string out = "{\n";
    enumerateKeysAndObjects([&](const Id& k, const Id& v, bool&) {
        out += "    " + descriptionInCollection(k, 1) + " = " + descriptionInCollection(v, 1) + ";\n";
    });
    return out + "}";
}

// Order does not count. With equal counts, finding each of this dictionary's pairs in the other is
// enough, so no second pass is needed.
bool Dictionary::isEqual(const Object& other) const {
    if (this == &other) return true;
    auto* o = dynamic_cast<const Dictionary*>(&other);
    if (!o || o->count() != count()) return false;
    bool same = true;
    enumerateKeysAndObjects([&](const Id& k, const Id& v, bool& stop) {
        if (!ns::isEqual(v, o->objectForKey(k))) same = false, stop = true;
    });
    return same;
}

namespace {

// The value at key when it is a string or a number: the values a field reader takes.
Id scalarAt(const Dictionary& d, std::string_view key) {
    Id value = d.objectForStringKey(key);
    return asString(value) || as<Number>(value) ? value : nullptr;
}

}  // namespace

std::string Dictionary::stringForKey(std::string_view key, std::string_view fallback) const {
    const std::string* text = asString(objectForStringKey(key));
    return text ? *text : std::string(fallback);
}

std::optional<std::string> Dictionary::optionalStringForKey(std::string_view key) const {
    const std::string* text = asString(objectForStringKey(key));
    return text ? std::optional<std::string>(*text) : std::nullopt;
}

std::string Dictionary::textForKey(std::string_view key, std::string_view fallback) const {
    // The fallback replaces a missing text, not an empty one: a stored empty string is returned as
    // it is.
    return optionalTextForKey(key).value_or(std::string(fallback));
}

std::optional<std::string> Dictionary::optionalTextForKey(std::string_view key) const {
    return stringValue(scalarAt(*this, key));
}

// The fallback covers a missing key or another type. A string without digits still counts as a
// value, so "abc" reads 0 even with a fallback of 7.
long Dictionary::integerForKey(std::string_view key, long fallback) const {
    const Id value = scalarAt(*this, key);
    return value ? integerValue(value) : fallback;
}

int Dictionary::intForKey(std::string_view key, int fallback) const {
    const Id value = scalarAt(*this, key);
    return value ? intValue(value) : fallback;
}

double Dictionary::doubleForKey(std::string_view key, double fallback) const {
    const Id value = scalarAt(*this, key);
    return value ? doubleValue(value) : fallback;
}

Id Dictionary::copy() const { return stockCopy(*this); }

Id Dictionary::mutableCopy() const {
    auto out = std::make_shared<StockMutableDictionary>();
    out->t_.reserve(count());
    enumerateKeysAndObjects([&](const Id& k, const Id& v, bool&) { out->t_.set(k, v); });
    return out;
}

// Loads the first key at once, since a range-for compares with end() before it advances. The end
// iterator has a nil key, which is also what an exhausted enumerator gives, so an empty dictionary
// ends immediately.
Dictionary::iterator::iterator(const Dictionary* d) : d_(d), e_(d->keyEnumerator()), marker_(d->mutationMarker()) {
    key_ = e_->nextObject();
}

Dictionary::iterator& Dictionary::iterator::operator++() {
    // The test runs on the step after the loop body, so a body that changes the dictionary and
    // then breaks out does not raise.
    if (d_->mutationMarker() != marker_) throwMutatedWhileEnumerating(*d_);
    key_ = e_->nextObject();
    return *this;
}

Ref<MutableDictionary> MutableDictionary::dictionary(std::size_t capacity) {
    auto d = makePooled<StockMutableDictionary>();
    d->t_.reserve(capacity);
    return d;
}

// allKeys collects the keys before the first removal, so no enumeration is under way while the
// dictionary changes.
void MutableDictionary::removeAllObjects() {
    for (auto& k : allKeys()->toVector()) removeObjectForKey(k);
}

void MutableDictionary::setValue(const Id& value, std::string_view key) {
    if (value)
        setObject(value, key);
    else
        removeObjectForKey(key);
}

void MutableDictionary::addEntriesFromDictionary(const Dictionary& other) {
    std::vector<std::pair<Id, Id>> pairs;  // other may be this dictionary
    // Collecting first also keeps the marker still during the enumeration; storing directly into
    // the same dictionary would raise.
    other.enumerateKeysAndObjects([&](const Id& k, const Id& v, bool&) { pairs.emplace_back(k, v); });
    for (auto& [k, v] : pairs) setObject(v, k);
}

void MutableDictionary::setDictionary(const Dictionary& other) {
    std::vector<std::pair<Id, Id>> pairs;
    // The pairs must be held before removeAllObjects, or passing this dictionary itself would
    // leave it empty.
    other.enumerateKeysAndObjects([&](const Id& k, const Id& v, bool&) { pairs.emplace_back(k, v); });
    removeAllObjects();
    for (auto& [k, v] : pairs) setObject(v, k);
}

Id MutableDictionary::copy() const { return stockCopy(*this); }

}  // namespace ns
