// Property lists (XML and binary) to and from platform objects: dictionaries, arrays, strings,
// numbers (integers stay integers, reals stay reals, booleans stay booleans), dates and data.
// Stateless: any thread may call it.
#pragma once

#include <string>
#include <string_view>

#include "platform/ns/Array.h"
#include "platform/ns/Data.h"
#include "platform/ns/Dictionary.h"
#include "platform/ns/Error.h"
#include "platform/ns/Object.h"

namespace ns {

class PropertyList {
  public:
    enum class Format { XML, Binary };
    /// What reading hands back: immutable objects, mutable arrays and dictionaries, or those plus
    /// mutable strings and data.
    enum class Mutability { Immutable, MutableContainers, MutableContainersAndLeaves };

    /// Parses XML or binary property-list bytes. Returns nil and sets *error for anything that is
    /// not a well-formed property list.
    static Id read(std::string_view bytes, Ref<Error>* error = nullptr);
    static Id read(std::string_view bytes, Mutability mutability, Ref<Error>* error = nullptr);
    /// Reads a file; nil with an error when it is missing or malformed.
    static Id readFile(const std::string& path, Ref<Error>* error = nullptr);
    static Id readFile(const std::string& path, Mutability mutability, Ref<Error>* error = nullptr);

    /// Serialises a property list. Nil with an error (code 3851) when the graph holds an object that
    /// is not a property-list type, a dictionary key that is not a string, a value the format cannot
    /// keep exactly (an unsigned integer above 2^63 - 1, a date more than 68 years from 2001, a
    /// string or key holding a NUL, or for XML another control character than tab, line feed and
    /// carriage return), or nests too deeply.
    static Ref<Data> dataWithPropertyList(const Id& plist, Format format, Ref<Error>* error = nullptr);
    /// Writes a property list to a file; atomically means a temporary file beside it, then a rename.
    static bool writeToFile(const Id& plist, const std::string& path, bool atomically, Format format = Format::XML,
                            Ref<Error>* error = nullptr);
    /// Whether every object of the graph is a property-list type that can be stored.
    static bool isValidPropertyList(const Id& plist);
    /// Whether `dataWithPropertyList` would write the graph in that format, unchanged.
    static bool canStore(const Id& plist, Format format);
    /// A deep copy with the given mutability (nil for graphs that are not property lists).
    static Id deepCopy(const Id& plist, Mutability mutability);
};

/// `writeToFile:atomically:` of dictionaries and arrays (as XML, like the platform).
bool writeToFile(const Ref<Dictionary>& dictionary, const std::string& path, bool atomically);
bool writeToFile(const Ref<Array>& array, const std::string& path, bool atomically);
/// `dictionaryWithContentsOfFile:` / `arrayWithContentsOfFile:`: nil when missing, malformed or
/// of the other kind.
Ref<Dictionary> dictionaryWithContentsOfFile(const std::string& path);
Ref<Array> arrayWithContentsOfFile(const std::string& path);

/// The error codes of property-list failures (in NSCocoaErrorDomain).
inline constexpr long kPropertyListReadCorruptError = 3840;
inline constexpr long kPropertyListWriteInvalidError = 3851;
inline constexpr long kFileReadNoSuchFileError = 260;

}  // namespace ns
