// The platform's JSON reader and writer. Reading turns UTF-8 JSON text into ns objects (objects
// become insertion-ordered dictionaries, integers stay integers); any malformed input gives nil and
// an NSCocoaErrorDomain 3840 error, never a crash; any byte after the value other than white space,
// a NUL included, is such an error and names its offset. Writing accepts only what isValidJSONObject
// accepts; any thread may call either.
#pragma once

#include <cstddef>
#include <string_view>

#include "platform/ns/Data.h"
#include "platform/ns/Error.h"
#include "platform/ns/Object.h"

namespace ns {

class JSONSerialization {
  public:
    // Reading options.
    static constexpr unsigned ReadingMutableContainers = 1;
    static constexpr unsigned ReadingMutableLeaves = 2;
    static constexpr unsigned ReadingAllowFragments = 4;
    // Writing options.
    static constexpr unsigned WritingPrettyPrinted = 1;

    /// Error code of every reading failure (and of a write too deeply nested).
    static constexpr long kErrorCode = 3840;
    /// Arrays and dictionaries nest at most this deep, in either direction. Reading keeps its state on
    /// the heap and releasing the result does not recurse, so a document at the limit fits a small
    /// worker stack; writing and checking recurse once per level.
    static constexpr std::size_t kMaxDepth = 512;

    /// The value of the JSON text, or nil with *error set (when error is given). Without
    /// ReadingAllowFragments the top level must be an array or an object.
    static Id JSONObjectWithData(std::string_view bytes, unsigned options = 0, Ref<Error>* error = nullptr);
    /// Raises NSInvalidArgumentException for nil data.
    static Id JSONObjectWithData(const Ref<Data>& data, unsigned options = 0, Ref<Error>* error = nullptr);

    /// An array or dictionary whose contents are strings, finite numbers, null, arrays and
    /// dictionaries with string keys, nested at most kMaxDepth deep.
    static bool isValidJSONObject(const Id& obj);
    /// UTF-8 JSON text. Raises NSInvalidArgumentException for an object of a type JSON cannot hold
    /// (as misuse: check isValidJSONObject first); nesting beyond kMaxDepth (a container holding
    /// itself, say) gives nil and an error.
    static Ref<Data> dataWithJSONObject(const Id& obj, unsigned options = 0, Ref<Error>* error = nullptr);
};

}  // namespace ns
