/*
 * Turns JSON bytes into objects. The public methods check their argument and go through decode,
 * which resets the parse state, reads one top-level container and hands out the error.
 * parseContainer pulls tokens from nextToken and gathers finished values on stack_ and object keys
 * on keys_ until a closing token builds the container from them. Strings and numbers pass through
 * atomObject, whose cache outlives the parse. The first recorded error wins, so the general
 * messages recorded later act as fallbacks.
 */
#include "json/zkjson/JSONDecoder.h"

#include <algorithm>
#include <cerrno>
#include <cfloat>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "json/JsonScan.h"
#include "json/zkjson/JSONDecoderToken.h"
#include "json/zkjson/ZKArray.h"
#include "json/zkjson/ZKDictionary.h"
#include "platform/ns/Exception.h"
#include "platform/ns/Null.h"
#include "platform/ns/Number.h"
#include "platform/ns/SmallObjectPool.h"
#include "platform/ns/Unicode.h"

using namespace zkjson::decoder;

namespace {

// Container states: which token kinds may come next.
constexpr unsigned kValue = 1, kComma = 2, kEnd = 4;

// Accepts the opening tokens of containers as well as the simple values; closing tokens, commas
// and separators are refused, which lets parseContainer report them as misplaced.
bool startsValue(int t) {
    switch (t) {
        case TokenNumber:
        case TokenString:
        case TokenObjectBegin:
        case TokenArrayBegin:
        case TokenTrue:
        case TokenFalse:
        case TokenNull:
            return true;
        default:
            return false;
    }
}

// One object serves every decoder. Empty strings therefore never enter the atom cache.
const ns::Ref<ns::String>& emptyString() {
    static const ns::Ref<ns::String> s = ns::String::make("");
    return s;
}

}  // namespace

// Needs at least one byte at p. The lead byte gives the length and the top bits, and each
// continuation byte adds six: E2 82 AC starts as 0x02, becomes 0x82 and ends as 0x20AC. After a
// failure cp may be unset or half built, so only length is of use.
ZKUTF8Result ZKConvertUTF8CodePoint(const uint8_t* p, const uint8_t* end, char32_t& cp, std::size_t& length) {
    uint8_t c = p[0];
    std::size_t n;
    if (c >= 0xC2 && c <= 0xDF)
        n = 2, cp = c & 0x1F;
    else if (c >= 0xE0 && c <= 0xEF)
        n = 3, cp = c & 0x0F;
    else if (c >= 0xF0 && c <= 0xF4)
        n = 4, cp = c & 0x07;
    else {
        length = 1;
        return ZKUTF8Result::Illegal;
    }
    for (std::size_t i = 1; i < n; ++i) {
        if (p + i >= end) {
            // The length counts just the bytes that were there: E2 82 at the end of the input
            // gives 2.
            length = i;
            return ZKUTF8Result::Truncated;
        }
        uint8_t b = p[i];
        bool ok = b >= 0x80 && b <= 0xBF;
        // Some lead bytes narrow the range of the second byte. Below A0 after E0 and below 90
        // after F0 the form would be overlong, above 9F after ED it would be a surrogate, and
        // above 8F after F4 it would pass U+10FFFF.
        if (i == 1) {
            if (c == 0xE0)
                ok = ok && b >= 0xA0;
            else if (c == 0xED)
                ok = ok && b <= 0x9F;
            else if (c == 0xF0)
                ok = ok && b >= 0x90;
            else if (c == 0xF4)
                ok = ok && b <= 0x8F;
        }
        if (!ok) {
            // The offending byte is not counted, because it may begin a sequence of its own: E2
            // followed by 41 gives 1.
            length = i;
            return ZKUTF8Result::Illegal;
        }
        cp = (cp << 6) | (b & 0x3F);
    }
    length = n;
    if ((cp >= 0xD800 && cp <= 0xDFFF) || cp >= 0x110000) return ZKUTF8Result::Illegal;
    // The mask ignores the plane and the lowest bit, so it catches the last two code points of
    // each plane: 0x1FFFF & 0xFFFE is 0xFFFE.
    if ((cp >= 0xFDD0 && cp <= 0xFDEF) || (cp & 0xFFFE) == 0xFFFE) return ZKUTF8Result::NonCharacter;
    return ZKUTF8Result::OK;
}

JSONDecoder::JSONDecoder(unsigned parseOptions) : options_(parseOptions), token_(std::make_unique<Token>()) {
    if (parseOptions > ZKParseOptionValidFlags)
        throw ns::Exception(ns::kInvalidArgumentException, "Invalid parse options.");
}

// Defined here because the header only declares Token, and destroying the unique_ptr needs the
// complete type.
JSONDecoder::~JSONDecoder() = default;

// The tags must be cleared along with the entries, as they alone tell atomObject whether a slot is
// taken. Objects already handed out live on through their own references.
void JSONDecoder::clearCache() {
    for (auto& e : cache_) e = CacheEntry{};
    tags_.fill(0);
    age_.fill(0);
}

// Walks all the entries instead of probing, so it needs no token hash and leaves the ages as they
// are.
ns::Id JSONDecoder::cachedObjectForString(std::string_view text) const {
    for (const auto& e : cache_)
        if (e.type == ValueString && e.object && static_cast<const ns::String&>(*e.object).view() == text)
            return e.object;
    return nullptr;
}

// Stores the position as it is at the time of the call, so callers must record an error before
// they move index_ or line_.
void JSONDecoder::recordError(const char* format, ...) {
    if (error_) return;  // only the first error of a parse counts
    va_list ap, ap2;
    va_start(ap, format);
    // Measuring the text uses up the first argument list, so writing it needs a copy.
    va_copy(ap2, ap);
    int n = std::vsnprintf(nullptr, 0, format, ap);
    va_end(ap);
    std::string message(n > 0 ? static_cast<std::size_t>(n) : 0, '\0');
    std::vsnprintf(message.data(), message.size() + 1, format, ap2);
    va_end(ap2);
    auto info = ns::Dictionary::withStringPairs({{ns::kLocalizedDescriptionKey, ns::str(message)},
                                                 {kZKAtIndexKey, ns::num(static_cast<unsigned long long>(index_))},
                                                 {kZKLineNumberKey, ns::num(static_cast<unsigned long long>(line_))}});
    error_ = ns::Error::make(kZKErrorDomain, -1, info);
}

ns::Id JSONDecoder::objectWithUTF8String(const char* bytes, std::size_t length, ns::Ref<ns::Error>* error) {
    // A null pointer throws even when the length is 0; input that is merely bad comes back as nil
    // with an error.
    if (!bytes) throw ns::Exception(ns::kInvalidArgumentException, "The string argument is NULL.");
    return decode(bytes, length, error, false);
}

ns::Id JSONDecoder::objectWithData(const ns::Ref<ns::Data>& data, ns::Ref<ns::Error>* error) {
    if (!data) throw ns::Exception(ns::kInvalidArgumentException, "The jsonData argument is NULL.");
    return decode(reinterpret_cast<const char*>(data->bytes()), data->length(), error, false);
}

ns::Id JSONDecoder::mutableObjectWithUTF8String(const char* bytes, std::size_t length, ns::Ref<ns::Error>* error) {
    if (!bytes) throw ns::Exception(ns::kInvalidArgumentException, "The string argument is NULL.");
    return decode(bytes, length, error, true);
}

ns::Id JSONDecoder::mutableObjectWithData(const ns::Ref<ns::Data>& data, ns::Ref<ns::Error>* error) {
    if (!data) throw ns::Exception(ns::kInvalidArgumentException, "The jsonData argument is NULL.");
    return decode(reinterpret_cast<const char*>(data->bytes()), data->length(), error, true);
}

// Runs one whole parse and leaves the decoder ready for the next. The result is nil unless a
// complete array or object was read, and the caller's error is cleared first so that it never
// shows an earlier failure.
ns::Id JSONDecoder::decode(const char* bytes, std::size_t length, ns::Ref<ns::Error>* error, bool mutableResult) {
    static const uint8_t kEmpty = 0;
    // Empty input gets a valid address, so the parse never works from a null pointer, whatever the
    // caller's data holds.
    bytes_ = length ? reinterpret_cast<const uint8_t*>(bytes) : &kEmpty;
    length_ = length;
    index_ = 0;
    line_ = 1;
    lineStart_ = 0;
    depth_ = 0;
    error_ = nullptr;
    mutableResult_ = mutableResult;
    if (error) *error = nullptr;

    ns::Id result;
    bool ok = false;
    if (nextToken()) {
        if (token_->type != TokenArrayBegin && token_->type != TokenObjectBegin) {
            recordError("Expected either '[' or '{'.");
        } else if ((result = objectForToken())) {
            skipWhitespace();
            if (!(options_ & ZKParseOptionPermitTextAfterValidJSON) && index_ < length_) {
                recordError(
                    "A valid JSON object was parsed but there were additional non-white-space characters remaining.");
                result = nullptr;
            }
            // Set for trailing text too: that failure has its own message and must not fall into
            // the general ones below.
            ok = true;
        }
    }
    if (!ok) {
        // Both calls are fallbacks. If nothing was recorded so far, the first applies when the
        // input ran out and the second otherwise.
        if (index_ >= length_) recordError("Reached the end of the buffer.");
        recordError("Unable to parse JSON.");
        result = nullptr;
    }
    if (error && error_) *error = error_;
    // Clearing keeps the capacity for the next parse. Only a buffer that an unusually large
    // document has stretched past 65536 elements is swapped away, since clear alone would not give
    // its memory back.
    stack_.clear();
    keys_.clear();
    if (stack_.capacity() > 65536) std::vector<ns::Id>().swap(stack_);
    if (keys_.capacity() > 65536) std::vector<StackKey>().swap(keys_);
    if (tokenBuffer_.capacity() > 65536) std::string().swap(tokenBuffer_);
    bytes_ = nullptr;
    length_ = index_ = 0;
    error_ = nullptr;
    return result;
}

// Returns the object for the current string or number token, from the cache when the same text was
// seen lately. The hash is asked for only when the token is an object's key. Numbers are matched
// by their text, so 1 and 1.0 are separate atoms.
ns::Id JSONDecoder::atomObject(std::size_t* platformHash) {
    const Token& t = *token_;
    if (t.valueType == ValueString && t.valueLength == 0) {
        if (platformHash) *platformHash = emptyString()->hash();
        return emptyString();
    }
    const std::size_t n = t.valueLength;
    auto matches = [&](const CacheEntry& e) {
        if (e.hash != t.hash || e.length != n || e.type != t.valueType) return false;
        const char* have =
            t.valueType == ValueString ? static_cast<const ns::String&>(*e.object).str().data() : e.bytes.data();
        return std::memcmp(have, t.value, n) == 0;
    };
    // Bits 0 to 31 hold the hash, 32 to 39 the type and 40 to 63 the length. A string here has at
    // least one byte, so its tag cannot be the 0 that marks an empty slot. Lengths above the cap
    // share a value, which is why a matching tag is still followed by the full comparison.
    const uint64_t tag = t.hash | static_cast<uint64_t>(t.valueType) << 32 |
                         static_cast<uint64_t>(std::min<std::size_t>(n, 0xFFFFFF)) << 40;
    long place = -1;
    for (std::size_t k = 0; k < 4; ++k) {
        // The step depends on length and type, so atoms with equal hashes can part ways. With hash
        // 1020 and a step of 9, the slots tried are 1020, 5, 14 and 23.
        std::size_t at = (t.hash + (n + static_cast<std::size_t>(t.valueType) + 3) * k) % kCacheSize;
        // Slots are emptied only all at once, and a new atom never goes beyond the first empty
        // slot on its path, so the search can end here.
        if (!tags_[at]) {
            if (place < 0) place = static_cast<long>(at);
            break;
        }
        CacheEntry& e = cache_[at];
        if (tags_[at] == tag && matches(e)) {
            // Each hit shifts in a one, and each halving takes one out: three hits give 7, which
            // lasts three halvings. An entry that has not been hit since it was stored has age 0
            // and can be replaced at once.
            age_[at] = static_cast<uint8_t>((age_[at] << 1) | 1);
            if (platformHash) {
                // A stored 0 means the hash was not needed yet, as when the atom has so far been
                // seen only as a value.
                if (e.platformHash == 0) e.platformHash = e.object->hash();
                *platformHash = e.platformHash;
            }
            return e.object;
        }
        // Once a place is chosen, the remaining probes look only for a match and age nothing.
        if (place >= 0) continue;
        if (age_[at] == 0) {
            place = static_cast<long>(at);
        } else {
            age_[at] >>= 1;
            // Two more slots picked by a shift register are aged as well, so entries off this path
            // also lose their hold in time.
            for (int step = 0; step < 2; ++step) {
                prng_ = (prng_ >> 1) ^ ((prng_ & 1) ? 0x80200003u : 0u);
                age_[prng_ % kCacheSize] >>= 1;
            }
        }
    }

    ns::Id object;
    switch (t.valueType) {
        case ValueString:
            object = ns::makePooled<ns::String>(std::string(reinterpret_cast<const char*>(t.value), n));
            break;
        case ValueLongLong:
            object = ns::Number::numberWithLongLong(t.ll);
            break;
        case ValueUnsignedLongLong:
            // Values up to LLONG_MAX become signed numbers, so the unsigned kind appears only for
            // larger ones.
            object = t.ull <= static_cast<unsigned long long>(LLONG_MAX)
                         ? ns::Number::numberWithLongLong(t.ll)
                         : ns::Number::numberWithUnsignedLongLong(t.ull);
            break;
        default:
            object = ns::Number::numberWithDouble(t.dbl);
            break;
    }
    std::size_t ph = 0;
    if (platformHash) *platformHash = ph = object->hash();
    // When all four slots held entries still in use, the object is returned without being cached.
    if (place >= 0) {
        CacheEntry& e = cache_[static_cast<std::size_t>(place)];
        e.object = object;
        e.hash = t.hash;
        e.length = n;
        e.type = t.valueType;
        if (t.valueType == ValueString)
            e.bytes.clear();
        else
            e.bytes.assign(reinterpret_cast<const char*>(t.value), n);
        e.platformHash = ph;
        tags_[static_cast<std::size_t>(place)] = tag;
        age_[static_cast<std::size_t>(place)] = 0;
    }
    return object;
}

// Makes the object for the current token. A container is read here only when decode asks for the
// outermost one; parseContainer handles the nested ones itself and calls this for simple values.
ns::Id JSONDecoder::objectForToken() {
    switch (token_->type) {
        case TokenNumber:
        case TokenString:
            return atomObject(nullptr);
        case TokenTrue:
            return ns::Number::numberWithBool(true);
        case TokenFalse:
            return ns::Number::numberWithBool(false);
        case TokenNull:
            return ns::Null::null();
        case TokenArrayBegin:
        case TokenObjectBegin: {
            // With 512 levels open, the next opening token fails.
            if (depth_ >= kMaxDepth) {
                recordError("Arrays and objects nest deeper than %u levels.", kMaxDepth);
                return nullptr;
            }
            ++depth_;
            ns::Id v = parseContainer();
            --depth_;
            return v;
        }
        default:
            return nullptr;
    }
}

// Cuts the token out of the input as written, so it works only while bytes_ is set.
std::string JSONDecoder::tokenText() const {
    return std::string(reinterpret_cast<const char*>(bytes_ + token_->start), token_->end - token_->start);
}

// Names each token kind that the state bits allow. Right after '[' the state is kValue | kEnd, so
// a stray ':' gives "Expected a value or a ']', not ':'".
void JSONDecoder::expectedMessage(unsigned state, bool object) {
    const char* alternatives[3];
    int n = 0;
    if (state & kValue) alternatives[n++] = object ? "a \"STRING\"" : "a value";
    if (state & kComma) alternatives[n++] = "a comma";
    if (state & kEnd) alternatives[n++] = object ? "a '}'" : "a ']'";
    std::string text = tokenText();
    int len = static_cast<int>(text.size());
    if (n == 1)
        recordError("Expected %s, not '%*.*s'", alternatives[0], len, len, text.c_str());
    else if (n == 2)
        recordError("Expected %s or %s, not '%*.*s'", alternatives[0], alternatives[1], len, len, text.c_str());
    else
        recordError("Expected %s, %s, or %s, not '%*.*s", alternatives[0], alternatives[1], alternatives[2], len, len,
                    text.c_str());
}

// Reads the container whose opening token is current, and every container inside it, without
// recursing: each open container is a level of its own on the heap, its items on stack_.
ns::Id JSONDecoder::parseContainer() {
    struct Level {
        bool object;
        std::size_t base;     // where its items start on stack_
        std::size_t keyBase;  // and an object's keys on keys_
        unsigned state;
        ns::Id key;  // an object's key whose value is being read
        std::size_t keyHash;
    };
    std::vector<Level> levels;
    const unsigned entryDepth = depth_;
    auto open = [&](bool object) {
        // kEnd in the first state lets an empty container close. A comma later sets kValue alone,
        // which is what refuses "[1,]".
        levels.push_back({object, stack_.size(), keys_.size(), kValue | kEnd, nullptr, 0});
    };
    // Every open level fails; the messages are those of a value that could not be read.
    auto fail = [&]() -> ns::Id {
        // Walks the parents of the failed level. recordError ignores all but the first message, so
        // this matters only when the token reader left none; for the outermost container the loop
        // does not run and decode supplies the text.
        for (std::size_t i = levels.size(); i-- > 1;) {
            if (index_ >= length_) recordError("Reached the end of the buffer.");
            recordError(levels[i - 1].object ? "Internal error: Object == NULL." : "Internal error: Object == NULL");
        }
        // Drops the items and keys of all open levels, and depth_ returns to its value on entry
        // because objectForToken still takes one off.
        stack_.resize(levels.front().base);
        keys_.resize(levels.front().keyBase);
        depth_ = entryDepth;
        return nullptr;
    };
    open(token_->type == TokenObjectBegin);
    ns::Id done;  // a value read for the innermost level
    for (;;) {
        // JSON null is an ns::Null object, so a nil here means only that no value is waiting.
        if (done) {
            Level& level = levels.back();
            stack_.push_back(std::move(done));
            // The key is pushed together with its value, not when it is read. A container inside
            // the value can thus use both stacks above its own bases, and key i keeps pairing with
            // item i.
            if (level.object) keys_.push_back({std::move(level.key), level.keyHash});
            level.key = nullptr;
            level.state = kComma | kEnd;
            done = nullptr;
        }
        if (!nextToken()) return fail();
        // This reference does not survive open, which may move the levels; the loop starts over
        // right after that call.
        Level& level = levels.back();
        int type = token_->type;
        if (type == (level.object ? TokenObjectEnd : TokenArrayEnd)) {
            if (!(level.state & kEnd)) {
                recordError(level.object ? "Unexpected '}'." : "Unexpected ']'.");
                return fail();
            }
            if (level.object) {
                // For {"a":1,"b":[2,3]} the array's base is 1. Its items take places 1 and 2,
                // closing it cuts stack_ back to 1, and the array itself then lands at place 1
                // beside key "b", so the object counts 2.
                std::size_t count = stack_.size() - level.base;
                auto dict = ns::makePooled<ZKDictionary>(ZKDictionary::Key{}, ZKDictionaryCapacityForCount(count),
                                                         mutableResult_);
                for (std::size_t i = 0; i < count; ++i) {
                    // Pairs go in by document order with the hash that atomObject supplied, and
                    // the capacity counts repeated keys as separate.
                    StackKey& k = keys_[level.keyBase + i];
                    dict->addStringKey(k.keyHash, std::move(k.key), std::move(stack_[level.base + i]));
                }
                keys_.resize(level.keyBase);
                done = dict;
            } else {
                ZKArray::Storage items;
                items.reserve(stack_.size() - level.base);
                for (std::size_t i = level.base; i < stack_.size(); ++i) items.push_back(std::move(stack_[i]));
                done = ZKArray::make(ZKArray::Key{}, std::move(items), mutableResult_);
            }
            stack_.resize(level.base);
            // The outermost level leaves depth_ alone, since objectForToken raised it and lowers
            // it again.
            if (levels.size() == 1) return done;
            levels.pop_back();
            --depth_;
            continue;
        }
        if (type == TokenComma) {
            if (!(level.state & kComma)) {
                recordError("Unexpected ','.");
                return fail();
            }
            level.state = kValue;
            continue;
        }
        if (!level.object) {
            if (!startsValue(type)) {
                expectedMessage(level.state, false);
                return fail();
            }
            if (!(level.state & kValue)) {
                recordError("Unexpected value.");
                return fail();
            }
        } else {
            if (type != TokenString) {
                expectedMessage(level.state, true);
                return fail();
            }
            if (!(level.state & kValue)) {
                recordError("Unexpected string.");
                return fail();
            }
            // The key object must be made before the ':' is read, because nextToken replaces the
            // current token.
            level.key = atomObject(&level.keyHash);
            if (!level.key) {
                recordError("Internal error: Key == NULL.");
                return fail();
            }
            if (!nextToken()) return fail();
            if (token_->type != TokenSeparator) {
                recordError("Expected ':'.");
                return fail();
            }
            if (!nextToken()) return fail();
            if (!startsValue(token_->type)) {
                // The message names what the state allowed before the key.
                const char* alternatives[3];
                int n = 0;
                // The state changes only once a value is complete, so it is still the one from
                // before the key: {"a":} allows "a value" and "a '}'", while {"a":1,"b":} allows
                // "a value" alone.
                if (level.state & kValue) alternatives[n++] = "a value";
                if (level.state & kComma) alternatives[n++] = "a comma";
                if (level.state & kEnd) alternatives[n++] = "a '}'";
                std::string text = tokenText();
                int len = static_cast<int>(text.size());
                if (n == 1)
                    recordError("Expected %s, not '%*.*s'", alternatives[0], len, len, text.c_str());
                else
                    recordError("Expected %s or %s, not '%*.*s'", alternatives[0], alternatives[1], len, len,
                                text.c_str());
                return fail();
            }
        }
        // A value starts here: a container opens a level, anything else is read at once.
        if (token_->type == TokenArrayBegin || token_->type == TokenObjectBegin) {
            if (depth_ >= kMaxDepth) {
                recordError("Arrays and objects nest deeper than %u levels.", kMaxDepth);
                return fail();
            }
            ++depth_;
            open(token_->type == TokenObjectBegin);
            continue;
        }
        // Opening tokens were dealt with above, so this call never re-enters parseContainer.
        done = objectForToken();
        if (!done) {
            if (index_ >= length_) recordError("Reached the end of the buffer.");
            recordError(level.object ? "Internal error: Object == NULL." : "Internal error: Object == NULL");
            return fail();
        }
    }
}
