// The second codec's encoder: arrays, dictionaries and strings to JSON bytes or text, with
// optional indentation (which also sorts keys), \u escaping of non-ASCII text and escaped slashes.
// Objects of other kinds can be replaced by a block or a delegate. Failures give nil and an error
// of the domain "ZKErrorDomain" (code -1); misuse raises. One serializer per call and thread.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/ns/Error.h"
#include "platform/ns/Object.h"

enum ZKSerializeOptionFlags : unsigned {
    ZKSerializeOptionNone = 0,
    ZKSerializeOptionPretty = 1,
    ZKSerializeOptionEscapeUnicode = 2,
    ZKSerializeOptionEscapeForwardSlashes = 16,
};

enum ZKEncodeOptionFlags : unsigned {
    ZKEncodeOptionAsData = 1,
    ZKEncodeOptionAsString = 2,
    ZKEncodeOptionAsTypeMask = 7,
    ZKEncodeOptionCollectionObj = 8,
    ZKEncodeOptionStringObj = 16,
    ZKEncodeOptionStringObjTrimQuotes = 32,
};

class ZKSerializer {
  public:
    /// Answers a replacement for an object the encoder cannot write, or nil.
    using Block = std::function<ns::Id(const ns::Id& object)>;
    /// The delegate's method: called on the delegate with the unsupported object.
    using Selector = std::function<ns::Id(ns::Object& delegate, const ns::Id& object)>;

    /// Containers nest at most this deep; deeper (or self-containing) input fails.
    static constexpr unsigned kMaxDepth = 512;

    /// An ns::Data (encode option 1) or an ns::String (2), or nil with *error set. A delegate
    /// without a selector raises NSInvalidArgumentException.
    static ns::Id serializeObject(const ns::Id& object, unsigned options, unsigned encodeOption, const Block& block,
                                  const ns::Id& delegate, const Selector& selector, ns::Ref<ns::Error>* error);

  private:
    struct Slot {
        ns::Id object;  // held, so its address cannot be reused by another object during the call
        std::size_t offset = 0;
        std::size_t length = 0;
    };

    bool encode(const ns::Id& object);
    bool encodeString(const std::string& s);
    bool encodeNumber(const ns::Object& n);
    bool fail(std::string message);
    void newline();
    ns::Id replacementFor(const ns::Id& object, bool& failed);
    std::size_t slotOf(const ns::Object* o) const;

    unsigned options_ = 0;
    unsigned encodeOption_ = 0;
    std::string out_;
    std::vector<Slot> cache_;
    std::vector<ns::Id> keepAlive_;  // replacements, alive until the call ends
    unsigned depth_ = 0;
    ns::Ref<ns::Error> error_;
    const Block* block_ = nullptr;
    ns::Id delegate_;
    const Selector* selector_ = nullptr;
};
