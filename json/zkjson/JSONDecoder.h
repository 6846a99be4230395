// The second JSON decoder: UTF-8 bytes to ZKArray / ZKDictionary (immutable unless mutable results
// are asked for), strings and numbers, in one pass. Recently made strings and numbers are kept in
// a 1024-entry atom cache that lives as long as the decoder, so repeated keys and values are shared.
// Bad input gives nil and an error of the domain "ZKErrorDomain"; misuse raises. A decoder serves
// one thread at a time.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/ns/Data.h"
#include "platform/ns/Error.h"
#include "platform/ns/String.h"

inline constexpr const char* kZKErrorDomain = "ZKErrorDomain";
inline constexpr const char* kZKAtIndexKey = "ZKAtIndexKey";
inline constexpr const char* kZKLineNumberKey = "ZKLineNumberKey";

enum ZKParseOptionFlags : unsigned {
    ZKParseOptionStrict = 0,
    ZKParseOptionComments = 1,
    ZKParseOptionUnicodeNewlines = 2,
    ZKParseOptionLooseUnicode = 4,
    ZKParseOptionPermitTextAfterValidJSON = 8,
    ZKParseOptionValidFlags = 15,
};

/// Checks one UTF-8 sequence at p: the code point and its length, or why it is refused. A
/// noncharacter (U+FDD0..U+FDEF, U+xFFFE, U+xFFFF) is well-formed but refused by the decoder; its
/// code point and length are still reported.
enum class ZKUTF8Result { OK, Illegal, Truncated, NonCharacter };
ZKUTF8Result ZKConvertUTF8CodePoint(const uint8_t* p, const uint8_t* end, char32_t& codePoint, std::size_t& length);

class JSONDecoder {
  public:
    /// Arrays and objects nest at most this deep: deeper input fails instead of exhausting the stack.
    /// Neither reading (open containers are kept on the heap) nor releasing the result
    /// (ns::ReleaseQueue) recurses, so a document at the limit fits a small worker stack.
    static constexpr unsigned kMaxDepth = 512;
    static constexpr std::size_t kCacheSize = 1024;

    /// Options of 16 or more raise NSInvalidArgumentException "Invalid parse options.".
    explicit JSONDecoder(unsigned parseOptions = ZKParseOptionStrict);
    ~JSONDecoder();
    static std::unique_ptr<JSONDecoder> decoder() { return decoderWithParseOptions(0); }
    static std::unique_ptr<JSONDecoder> decoderWithParseOptions(unsigned options) {
        return std::make_unique<JSONDecoder>(options);
    }

    void clearCache();

    /// A null pointer raises "The string argument is NULL."; nil data "The jsonData argument is NULL.".
    ns::Id objectWithUTF8String(const char* bytes, std::size_t length, ns::Ref<ns::Error>* error = nullptr);
    ns::Id objectWithData(const ns::Ref<ns::Data>& data, ns::Ref<ns::Error>* error = nullptr);
    ns::Id mutableObjectWithUTF8String(const char* bytes, std::size_t length, ns::Ref<ns::Error>* error = nullptr);
    ns::Id mutableObjectWithData(const ns::Ref<ns::Data>& data, ns::Ref<ns::Error>* error = nullptr);
    // Older names.
    ns::Id parseUTF8String(const char* bytes, std::size_t length, ns::Ref<ns::Error>* error = nullptr) {
        return objectWithUTF8String(bytes, length, error);
    }
    ns::Id parseJSONData(const ns::Ref<ns::Data>& data, ns::Ref<ns::Error>* error = nullptr) {
        return objectWithData(data, error);
    }

    /// The cached object for a string, if any (for tests of sharing).
    ns::Id cachedObjectForString(std::string_view text) const;

  private:
    struct CacheEntry {
        ns::Id object;
        uint32_t hash = 0;
        std::size_t platformHash = 0;
        std::size_t length = 0;
        int type = 0;
        std::string bytes;  // the atom's text, kept for numbers (a string's object holds its own bytes)
    };
    struct Token;

    ns::Id decode(const char* bytes, std::size_t length, ns::Ref<ns::Error>* error, bool mutableResult);
    void recordError(const char* format, ...) __attribute__((format(printf, 2, 3)));
    void skipWhitespace();
    bool nextToken();
    bool parseString();
    bool parseNumber();
    ns::Id objectForToken();
    ns::Id atomObject(std::size_t* platformHash);
    ns::Id parseContainer();
    std::string tokenText() const;
    void expectedMessage(unsigned state, bool object);

    unsigned options_;
    // Parse state.
    const uint8_t* bytes_ = nullptr;
    std::size_t length_ = 0;
    std::size_t index_ = 0;
    std::size_t line_ = 1;
    std::size_t lineStart_ = 0;
    std::unique_ptr<Token> token_;
    std::string tokenBuffer_;
    struct StackKey {
        ns::Id key;
        std::size_t keyHash;
    };
    // The items of every open container, and the keys of those in objects (arrays' items take no
    // room for a key: a long array's items are all that a large document keeps open).
    std::vector<ns::Id> stack_;
    std::vector<StackKey> keys_;
    unsigned depth_ = 0;
    bool mutableResult_ = false;
    ns::Ref<ns::Error> error_;
    // Atom cache.
    // On the heap: some 80 KB that a decoder made on a worker's small stack should not take from it.
    std::vector<CacheEntry> cache_ = std::vector<CacheEntry>(kCacheSize);
    // Each entry's hash, type and length (capped) in one word, 0 when empty: probing reads these
    // 8 KB instead of the entries themselves.
    std::array<uint64_t, kCacheSize> tags_{};
    std::array<uint8_t, kCacheSize> age_{};
    uint32_t prng_ = 1;
};
