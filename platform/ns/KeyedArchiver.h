// Keyed archiving of object graphs: property-list values (strings, numbers, data, dates, arrays,
// dictionaries) and objects that archive their own fields (ns::Coding). The archive is a binary
// property list of our own layout; shared objects are written once. Unarchiving bytes that are
// corrupt or hostile (cycles, wrong types, unknown classes, deep nesting) gives nil, never a crash.
// An archiver or unarchiver belongs to the thread that made it; class registration is thread-safe.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/ns/Array.h"
#include "platform/ns/Data.h"
#include "platform/ns/Dictionary.h"
#include "platform/ns/Object.h"

namespace ns {

class KeyedArchiver;
class KeyedUnarchiver;

/// An object that archives its fields. Its class also registers a decode function under
/// codingClassName() (see KeyedUnarchiver::registerClass).
class Coding {
  public:
    virtual ~Coding() = default;
    /// The name the archive records; the decode function is looked up by it.
    virtual std::string codingClassName() const = 0;
    virtual void encodeWithCoder(KeyedArchiver& coder) const = 0;
};

class KeyedArchiver {
  public:
    /// The archive of a graph; raises NSInvalidArgumentException for an object that is neither a
    /// property-list value nor ns::Coding.
    static Ref<Data> archivedDataWithRootObject(const Id& root);
    /// Writes the archive atomically; false when it cannot be written.
    static bool archiveRootObject(const Id& root, const std::string& path);

    void encodeObject(const Id& object, const std::string& key);
    void encodeInt(int value, const std::string& key) { encodeInt64(value, key); }
    void encodeInt64(int64_t value, const std::string& key);
    void encodeBool(bool value, const std::string& key);
    void encodeDouble(double value, const std::string& key);
    void encodeString(const std::string& value, const std::string& key);
    void encodeData(const Ref<Data>& value, const std::string& key);

  private:
    KeyedArchiver();
    int64_t encodeReference(const Id& object);

    Ref<MutableArray> objects_;
    std::map<const Object*, int64_t> written_;
    std::vector<Id> keepAlive_;      // identities in written_ stay valid while archiving
    Ref<MutableDictionary> fields_;  // the current coded object's fields
    Ref<MutableDictionary> refs_;    // and its object references
    int depth_ = 0;
};

class KeyedUnarchiver {
  public:
    using DecodeFunction = std::function<Id(KeyedUnarchiver&)>;
    /// Registers how to rebuild objects archived under a class name (a decode constructor).
    static void registerClass(const std::string& name, DecodeFunction decode);

    /// The root object of an archive, or nil for anything malformed.
    static Id unarchiveObjectWithData(const Data& data);
    static Id unarchiveObjectWithFile(const std::string& path);

    bool containsValueForKey(const std::string& key) const;
    /// The object for key; nil when absent or malformed (a malformed reference fails the whole archive).
    Id decodeObjectForKey(const std::string& key);
    /// Wrong types and absent keys give 0 / false / empty.
    int decodeIntForKey(const std::string& key) const { return static_cast<int>(decodeInt64ForKey(key)); }
    int64_t decodeInt64ForKey(const std::string& key) const;
    bool decodeBoolForKey(const std::string& key) const;
    double decodeDoubleForKey(const std::string& key) const;
    std::optional<std::string> decodeStringForKey(const std::string& key) const;
    Ref<Data> decodeDataForKey(const std::string& key) const;
    /// Marks the archive as malformed (a decode function that finds its fields unusable).
    void failWithError() { failed_ = true; }

  private:
    explicit KeyedUnarchiver(Ref<Array> objects);
    Id decodeReference(const Id& ref);

    Ref<Array> objects_;
    std::vector<Id> decoded_;
    std::vector<uint8_t> state_;  // per object: 0 not yet, 1 in progress, 2 done
    Ref<Dictionary> fields_;
    Ref<Dictionary> refs_;
    int depth_ = 0;
    bool failed_ = false;
};

}  // namespace ns
