/*
 * Turns an object graph into a flat table of entries that refer to each other by index, and
 * rebuilds the graph from such a table. Both directions walk depth first through one recursive
 * function, encodeReference or decodeReference. Coded objects take part by callback: the walk
 * points fields_ and refs_ at the current object's dictionaries, runs its encode or decode
 * function, then restores the outer ones. Writing reports trouble by throwing. Reading sets
 * failed_, which stays set and turns the whole result into nil.
 */
#include "platform/ns/KeyedArchiver.h"

#include <mutex>

#include "platform/ns/Date.h"
#include "platform/ns/Exception.h"
#include "platform/ns/FileManager.h"
#include "platform/ns/Number.h"
#include "platform/ns/PropertyList.h"
#include "platform/ns/String.h"

namespace ns {

// Layout: {"$archiver": "ns.KeyedArchiver", "$version": 1, "$top": ref, "$objects": [...]}.
// $objects[0] is "$null" (reference 0 is nil). Strings, numbers, data and dates are stored as
// themselves; every other entry is a dictionary with "$class":
//   arrays        {"$class": "NSArray" | "NSMutableArray", "$items": [ref...]}
//   dictionaries  {"$class": "NSDictionary" | "NSMutableDictionary", "$keys": [ref...], "$values": [ref...]}
//   coded objects {"$class": name, "$fields": {key: value}, "$refs": {key: ref}}
// A reference is an integer index into $objects.

namespace {

constexpr const char* kArchiverName = "ns.KeyedArchiver";
constexpr int kMaxDepth = 128;

std::mutex& registryMutex() {
    static std::mutex m;
    return m;
}

// Created on first use, so classes can register from static initialisers in any order, and never
// deleted, so lookups stay valid during program exit. Hold registryMutex while using the returned
// map.
std::map<std::string, KeyedUnarchiver::DecodeFunction>& registry() {
    static auto* r = new std::map<std::string, KeyedUnarchiver::DecodeFunction>;
    return *r;
}

bool isLeaf(const Id& o) { return as<String>(o) || as<Number>(o) || as<Data>(o) || as<Date>(o); }

// Mutable strings and data are stored as copies, so the table keeps the value they had when
// reached. Other leaves are shared.
Id leafCopy(const Id& o) {
    if (as<MutableString>(o) || as<MutableData>(o)) return o->copy();
    return o;
}

// A reference read from an archive: a plain integer within the table.
std::optional<std::size_t> refIndex(const Id& ref, std::size_t count) {
    // Booleans and floating-point numbers are numbers too, so they are refused explicitly. With a
    // count of 3, the references 0, 1 and 2 pass, while -1 and 3 give nullopt. Callers may index
    // the table with the result unchecked.
    auto* n = as<Number>(ref);
    if (!n || n->isBoolean() || n->isFloatingPoint()) return std::nullopt;
    long long v = n->longLongValue();
    if (v < 0 || static_cast<unsigned long long>(v) >= count) return std::nullopt;
    return static_cast<std::size_t>(v);
}

}  // namespace

// ---- archiving

KeyedArchiver::KeyedArchiver() : objects_(MutableArray::array()) { objects_->addObject(str("$null")); }

Ref<Data> KeyedArchiver::archivedDataWithRootObject(const Id& root) {
    KeyedArchiver a;
    // Encoding runs before the dictionary is built because it fills a.objects_. A nil root gives
    // the reference 0 and leaves only the "$null" entry in the table.
    int64_t top = a.encodeReference(root);
    auto archive = Dictionary::withStringPairs({
        {"$archiver", str(kArchiverName)},
        {"$version", num(1)},
        {"$top", Number::numberWithLongLong(top)},
        {"$objects", a.objects_},
    });
    Ref<Error> error;
    Ref<Data> out = PropertyList::dataWithPropertyList(archive, PropertyList::Format::Binary, &error);
    // A failure of the property-list writer becomes an exception, so a normal return always
    // carries data.
    if (!out)
        throw Exception(kInvalidArgumentException, "archivedDataWithRootObject: " + error->localizedDescription());
    return out;
}

bool KeyedArchiver::archiveRootObject(const Id& root, const std::string& path) {
    Ref<Data> data = archivedDataWithRootObject(root);
    return writeDataToFile(*data, path, true);
}

// Returns the table index of an object, adding it and everything it reaches on first sight. For an
// array holding the same string object twice, the array takes index 1, the string index 2,
// "$items" becomes [2, 2] and the function returns 1. Sharing goes by pointer: two equal but
// distinct strings get two entries.
int64_t KeyedArchiver::encodeReference(const Id& object) {
    if (!object) return 0;
    if (auto it = written_.find(object.get()); it != written_.end()) return it->second;
    // The limit is 512 open entries. It is tested after the lookup in written_, so a reference to
    // an object already in the table still succeeds at that depth.
    if (depth_ >= kMaxDepth * 4) {
        throw Exception(kInvalidArgumentException, "archivedDataWithRootObject: the object graph nests too deeply");
    }
    const auto index = static_cast<int64_t>(objects_->count());
    // The index is known before the contents, so that a later reference to this object reuses it.
    written_[object.get()] = index;
    // encodeWithCoder may pass in a temporary. If it were freed, a later object could get the same
    // address and be mistaken for it in written_.
    keepAlive_.push_back(object);
    if (isLeaf(object)) {
        objects_->addObject(leafCopy(object));
        return index;
    }
    auto entry = MutableDictionary::dictionary();
    // The entry goes into the table while still empty, because the recursion below appends the
    // children. Adding it afterwards would put it at a different position from the index already
    // recorded in written_.
    objects_->addObject(entry);
    ++depth_;
    if (auto* a = as<Array>(object)) {
        entry->setObject(str(as<MutableArray>(object) ? "NSMutableArray" : "NSArray"), "$class");
        auto items = MutableArray::array(a->count());
        for (const Id& item : *a) items->addObject(Number::numberWithLongLong(encodeReference(item)));
        entry->setObject(items, "$items");
    } else if (auto* d = as<Dictionary>(object)) {
        entry->setObject(str(as<MutableDictionary>(object) ? "NSMutableDictionary" : "NSDictionary"), "$class");
        auto keys = MutableArray::array(d->count());
        auto values = MutableArray::array(d->count());
        // Keys and values are appended in step, as the reader pairs them purely by position.
        d->enumerateKeysAndObjects([&](const Id& k, const Id& v, bool&) {
            keys->addObject(Number::numberWithLongLong(encodeReference(k)));
            values->addObject(Number::numberWithLongLong(encodeReference(v)));
        });
        entry->setObject(keys, "$keys");
        entry->setObject(values, "$values");
    } else if (auto* c = as<Coding>(object)) {
        entry->setObject(str(c->codingClassName()), "$class");
        // A coded object may encode another one from inside its encodeWithCoder. Without saving
        // and restoring, the keys the outer object writes after that call would land in the inner
        // object's dictionaries.
        auto savedFields = fields_;
        auto savedRefs = refs_;
        fields_ = MutableDictionary::dictionary();
        refs_ = MutableDictionary::dictionary();
        c->encodeWithCoder(*this);
        entry->setObject(fields_, "$fields");
        entry->setObject(refs_, "$refs");
        fields_ = savedFields;
        refs_ = savedRefs;
    } else {
        --depth_;
        throw Exception(kInvalidArgumentException, "archivedDataWithRootObject: an object of class " +
                                                       object->className() + " cannot be archived");
    }
    --depth_;
    return index;
}

void KeyedArchiver::encodeObject(const Id& object, const std::string& key) {
    // refs_ is set only while some encodeWithCoder is running. Outside one there is no object to
    // attach the key to, and the call does nothing; the scalar encoders below treat fields_ the
    // same way.
    if (!refs_) return;
    if (!object) return;  // absent: decodes as nil
    refs_->setObject(Number::numberWithLongLong(encodeReference(object)), key);
}

void KeyedArchiver::encodeInt64(int64_t value, const std::string& key) {
    if (fields_) fields_->setObject(Number::numberWithLongLong(value), key);
}
void KeyedArchiver::encodeBool(bool value, const std::string& key) {
    if (fields_) fields_->setObject(Number::numberWithBool(value), key);
}
void KeyedArchiver::encodeDouble(double value, const std::string& key) {
    if (fields_) fields_->setObject(Number::numberWithDouble(value), key);
}
void KeyedArchiver::encodeString(const std::string& value, const std::string& key) {
    if (fields_) fields_->setObject(str(value), key);
}
void KeyedArchiver::encodeData(const Ref<Data>& value, const std::string& key) {
    // Data is stored inline under "$fields" as a copy, not as a table entry, so data encoded this
    // way is not shared between objects. Nil data leaves the key absent.
    if (fields_ && value) fields_->setObject(value->copy(), key);
}

// ---- unarchiving

void KeyedUnarchiver::registerClass(const std::string& name, DecodeFunction decode) {
    std::lock_guard<std::mutex> lock(registryMutex());
    // Registering a name again replaces the earlier function.
    registry()[name] = std::move(decode);
}

// The vectors are sized from the member objects_, not from the parameter, which has been moved
// from by then. This relies on objects_ being declared before them in the class.
KeyedUnarchiver::KeyedUnarchiver(Ref<Array> objects)
    : objects_(std::move(objects)), decoded_(objects_->count()), state_(objects_->count(), 0) {}

Id KeyedUnarchiver::unarchiveObjectWithData(const Data& data) {
    auto archive = asRef<Dictionary>(PropertyList::read(data.view()));
    if (!archive) return nullptr;
    const std::string* name = asString(archive->objectForStringKey("$archiver"));
    auto objects = asRef<Array>(archive->objectForStringKey("$objects"));
    if (!name || *name != kArchiverName || !objects || objects->empty()) return nullptr;
    KeyedUnarchiver u(objects);
    Id top = archive->objectForStringKey("$top");
    // Checked against the same table the unarchiver holds. A top reference of 0 passes and yields
    // nil, so an archived nil root looks the same to the caller as a refused archive.
    if (!refIndex(top, objects->count())) return nullptr;
    Id root = u.decodeReference(top);
    return u.failed_ ? nullptr : root;
}

Id KeyedUnarchiver::unarchiveObjectWithFile(const std::string& path) {
    Ref<Data> data = FileManager::defaultManager()->contentsAtPath(path);
    return data ? unarchiveObjectWithData(*data) : nullptr;
}

// Rebuilds the entry a reference names, or returns the object already built for it, so that shared
// references come back as one object. Nil has two meanings here: reference 0 is a legitimate nil,
// while every other nil comes with failed_ set.
Id KeyedUnarchiver::decodeReference(const Id& ref) {
    if (failed_) return nullptr;
    auto index = refIndex(ref, objects_->count());
    if (!index) {
        failed_ = true;
        return nullptr;
    }
    const std::size_t i = *index;
    if (i == 0) return nullptr;
    if (state_[i] == 2) return decoded_[i];
    // A reference back to an object still being rebuilt is a cycle: refuse the archive.
    if (state_[i] == 1 || depth_ >= kMaxDepth) {
        failed_ = true;
        return nullptr;
    }
    Id entry = objects_->objectAtIndex(i);
    // A leaf entry is its own decoded value and is handed out without a copy.
    if (isLeaf(entry)) {
        state_[i] = 2;
        decoded_[i] = entry;
        return entry;
    }
    auto* d = as<Dictionary>(entry);
    const std::string* cls = d ? asString(d->objectForStringKey("$class")) : nullptr;
    if (!cls) {
        failed_ = true;
        return nullptr;
    }
    // Marked in progress before any child is decoded; this is what lets a child that refers back
    // here be recognised as a cycle.
    state_[i] = 1;
    ++depth_;
    Id out;
    if (*cls == "NSArray" || *cls == "NSMutableArray") {
        auto items = asRef<Array>(d->objectForStringKey("$items"));
        auto a = MutableArray::array();
        if (!items) failed_ = true;
        for (std::size_t k = 0; items && !failed_ && k < items->count(); ++k) {
            Id item = decodeReference(items->objectAtIndex(k));
            // Reference 0 is refused inside an array, although it is valid for a coded object's
            // key, where it decodes as nil.
            if (!item)
                failed_ = true;
            else
                a->addObject(item);
        }
        // The contents are gathered in a mutable array either way; the recorded class name decides
        // whether the result is a copy of it or the mutable array itself.
        out = *cls == "NSArray" ? a->copy() : a;
    } else if (*cls == "NSDictionary" || *cls == "NSMutableDictionary") {
        auto keys = asRef<Array>(d->objectForStringKey("$keys"));
        auto values = asRef<Array>(d->objectForStringKey("$values"));
        auto m = MutableDictionary::dictionary();
        if (!keys || !values || keys->count() != values->count()) failed_ = true;
        // failed_ must be tested first: it is set when keys or values is missing, and the test
        // then keeps keys->count() from being reached through a null reference.
        for (std::size_t k = 0; !failed_ && k < keys->count(); ++k) {
            Id key = decodeReference(keys->objectAtIndex(k));
            Id value = decodeReference(values->objectAtIndex(k));
            // Keys must be copyable values; a coded object or collection as key is refused.
            if (!key || !value || !isLeaf(key))
                failed_ = true;
            else
                m->setObject(value, key);
        }
        out = *cls == "NSDictionary" ? m->copy() : m;
    } else {
        DecodeFunction decode;
        {
            // The function is copied out and the lock released before it is called. Decoding a
            // nested coded object comes back through here, and locking this non-recursive mutex
            // again on the same thread would deadlock.
            std::lock_guard<std::mutex> lock(registryMutex());
            if (auto it = registry().find(*cls); it != registry().end()) decode = it->second;
        }
        auto fields = asRef<Dictionary>(d->objectForStringKey("$fields"));
        auto refs = asRef<Dictionary>(d->objectForStringKey("$refs"));
        if (!decode || !fields || !refs) {
            failed_ = true;
        } else {
            // The decode function reads its keys through fields_ and refs_, and a nested
            // decodeObjectForKey replaces both, so the outer pair is put back afterwards, also
            // when the function throws.
            auto savedFields = fields_;
            auto savedRefs = refs_;
            fields_ = fields;
            refs_ = refs;
            try {
                out = decode(*this);
            } catch (const std::exception&) {
                failed_ = true;  // a decode constructor that raises on bad fields refuses the archive
            }
            fields_ = savedFields;
            refs_ = savedRefs;
            if (!out) failed_ = true;
        }
    }
    --depth_;
    // Tested even when out is set, since a decode function may return an object after one of its
    // references failed or after calling failWithError.
    if (failed_) return nullptr;
    state_[i] = 2;
    decoded_[i] = out;
    return out;
}

bool KeyedUnarchiver::containsValueForKey(const std::string& key) const {
    // An object encoded as nil was never written, so this gives false for it.
    return (fields_ && fields_->objectForStringKey(key)) || (refs_ && refs_->objectForStringKey(key));
}

Id KeyedUnarchiver::decodeObjectForKey(const std::string& key) {
    Id ref = refs_ ? refs_->objectForStringKey(key) : nullptr;
    // An absent key gives nil without failing the archive; only a reference that is present and
    // bad does that.
    if (!ref) return nullptr;
    return decodeReference(ref);
}

int64_t KeyedUnarchiver::decodeInt64ForKey(const std::string& key) const {
    auto* n = fields_ ? as<Number>(fields_->objectForStringKey(key)) : nullptr;
    return n ? n->longLongValue() : 0;
}

bool KeyedUnarchiver::decodeBoolForKey(const std::string& key) const {
    auto* n = fields_ ? as<Number>(fields_->objectForStringKey(key)) : nullptr;
    return n && n->boolValue();
}

double KeyedUnarchiver::decodeDoubleForKey(const std::string& key) const {
    auto* n = fields_ ? as<Number>(fields_->objectForStringKey(key)) : nullptr;
    return n ? n->doubleValue() : 0.0;
}

std::optional<std::string> KeyedUnarchiver::decodeStringForKey(const std::string& key) const {
    const std::string* s = fields_ ? asString(fields_->objectForStringKey(key)) : nullptr;
    // nullopt marks an absent key or another type, which keeps it distinct from a stored empty
    // string.
    if (!s) return std::nullopt;
    return *s;
}

Ref<Data> KeyedUnarchiver::decodeDataForKey(const std::string& key) const {
    return fields_ ? asRef<Data>(fields_->objectForStringKey(key)) : nullptr;
}

}  // namespace ns
