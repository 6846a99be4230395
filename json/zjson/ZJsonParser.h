// The first JSON parser's front end: one document of UTF-8 bytes to mutable dictionaries, arrays,
// strings, numbers and the null object, or nil with a message in error(). Only an array or an
// object may stand at the top. A parser object serves one thread; make one per call or reuse it.
//
// Limits, both deliberate:
// - Arrays and objects nest at most maxDepth() deep (32 unless set); deeper input fails with
//   "Input depth exceeds max depth of N". Parsing keeps its state on the heap, and releasing the
//   result does not recurse (ns::ReleaseQueue), so any depth fits a small thread stack.
// - A number with a fraction or exponent becomes an exact ns::Decimal, whose power of ten runs from
//   -128 to 127 only: "1e200" and "1e-129" fail with "Number exponent out of range", where the other
//   two readers turn them into doubles. Exactness is the point of this reader, so it refuses rather
//   than rounds.
#pragma once

#include <string>
#include <string_view>

#include "platform/ns/Data.h"
#include "platform/ns/Error.h"

/// The domain of the error objects made by objectWithString(text, &error).
inline constexpr const char* kZJsonParserErrorDomain = "ZJsonParserErrorDomain";

class ZJsonParser {
  public:
    ZJsonParser() = default;

    /// Nil data fails with "Input was 'nil'".
    ns::Id objectWithData(const ns::Ref<ns::Data>& data);
    ns::Id objectWithBytes(const void* bytes, std::size_t length);
    ns::Id objectWithString(std::string_view text) { return objectWithBytes(text.data(), text.size()); }
    /// On nil, stores an error of code 0 whose localized description is error().
    ns::Id objectWithString(std::string_view text, ns::Ref<ns::Error>* error);

    unsigned maxDepth() const { return maxDepth_; }
    void setMaxDepth(unsigned d) { maxDepth_ = d; }
    const std::string& error() const { return error_; }

  private:
    unsigned maxDepth_ = 32;
    std::string error_;
};
