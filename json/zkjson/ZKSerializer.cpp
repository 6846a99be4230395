/*
 * Walks an object tree depth first and appends its JSON to one output string. serializeObject
 * checks the request, sets up a serializer on the stack and calls encode, which recurses into
 * containers and hands leaves to encodeString and encodeNumber. Leaves written before are copied
 * out of the output itself through a cache keyed by object address, so the output may only grow
 * during an encode. The first failure is recorded by fail and unwinds the recursion through false
 * returns.
 */
#include "json/zkjson/ZKSerializer.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>

#include "json/zkjson/JSONDecoder.h"
#include "platform/ns/Array.h"
#include "platform/ns/Data.h"
#include "platform/ns/Dictionary.h"
#include "platform/ns/Exception.h"
#include "platform/ns/Null.h"
#include "platform/ns/Number.h"
#include "platform/ns/String.h"

namespace {
constexpr std::size_t kCacheSlots = 1024;
std::string classNameOf(const ns::Id& o) { return o ? o->className() : "(null)"; }
}  // namespace

// Drops the low four address bits, which hardly vary between aligned heap blocks, and folds higher
// ones in. Address 0x1230 gives (0 ^ 9) + 291 = slot 300. Two objects may share a slot: encode
// compares the object too, so a clash costs a second encoding, not a wrong text.
std::size_t ZKSerializer::slotOf(const ns::Object* o) const {
    auto a = reinterpret_cast<uintptr_t>(o);
    return (((a >> 21) ^ (a >> 9)) + (a >> 4)) % kCacheSlots;
}

bool ZKSerializer::fail(std::string message) {
    // The first message wins, so an outer level cannot cover the inner cause. The constant false
    // lets callers return the call directly.
    if (!error_) error_ = ns::Error::withDescription(kZKErrorDomain, -1, std::move(message));
    return false;
}

void ZKSerializer::newline() {
    // depth_ must hold its new value already: containers raise it before the first item and lower
    // it before the closing bracket. Depth 2 indents by four spaces.
    out_ += '\n';
    out_.append(2 * depth_, ' ');
}

ns::Id ZKSerializer::serializeObject(const ns::Id& object, unsigned options, unsigned encodeOption, const Block& block,
                                     const ns::Id& delegate, const Selector& selector, ns::Ref<ns::Error>* error) {
    // Cleared ahead of the throw below, so an old error does not outlive a call that raises.
    if (error) *error = nullptr;
    if (delegate && !selector)
        throw ns::Exception(ns::kInvalidArgumentException,
                            "The delegate argument is not NULL, but the selector argument is NULL.");
    ZKSerializer s;
    s.options_ = options;
    s.encodeOption_ = encodeOption;
    // Only the address is kept, as for the selector; both belong to the caller and last until this
    // call returns.
    s.block_ = block ? &block : nullptr;
    s.delegate_ = delegate;
    s.selector_ = selector ? &selector : nullptr;
    // encode indexes the cache unchecked with slots 0 to 1023, so it needs its full size before
    // the first object.
    s.cache_.resize(kCacheSlots);
    s.out_.reserve(4096);

    bool ok = true;
    // The mask takes the low three bits as one value, not as flags: 1 and 2 pass, while 0 and 3
    // are refused.
    unsigned as = encodeOption & ZKEncodeOptionAsTypeMask;
    if (as != ZKEncodeOptionAsData && as != ZKEncodeOptionAsString)
        ok = s.fail("Unknown encode as type.");
    else if ((encodeOption & ZKEncodeOptionCollectionObj) && !ns::as<ns::Array>(object) &&
             !ns::as<ns::Dictionary>(object))
        ok =
            s.fail("Unable to serialize object class " + classNameOf(object) + ", expected a NSArray or NSDictionary.");
    else if ((encodeOption & ZKEncodeOptionStringObj) && !ns::as<ns::String>(object))
        ok = s.fail("Unable to serialize object class " + classNameOf(object) + ", expected a NSString.");
    else
        ok = s.encode(object);

    ns::Id result;
    // The result is built after the whole tree has succeeded; partial text is discarded with the
    // serializer.
    if (ok) {
        if (as == ZKEncodeOptionAsData)
            result = ns::Data::withString(s.out_);
        else
            result = ns::String::make(std::move(s.out_));
    }
    if (error) *error = s.error_;
    return result;
}

ns::Id ZKSerializer::replacementFor(const ns::Id& object, bool& failed) {
    failed = false;
    ns::Id r;
    if (block_)
        r = (*block_)(object);
    else if (delegate_ && selector_)
        r = (*selector_)(*delegate_, object);
    if (!r) {
        failed = !fail("Unable to serialize object class " + classNameOf(object) + ".");
        return nullptr;
    }
    keepAlive_.push_back(r);
    return r;
}

// Appends one object at the end of out_. A false return leaves depth_ and the partial text as they
// stand, so the serializer cannot go on after it.
bool ZKSerializer::encode(const ns::Id& object) {
    if (!object) return fail("Unable to serialize object class (null).");
    Slot& slot = cache_[slotOf(object.get())];
    // In an array holding the string object ab twice, the first copy, quotes included, sits at
    // offset 1 with length 4, and the second is copied from there to offset 6. Containers are not
    // remembered: their indented text depends on depth.
    if (slot.object == object) {
        out_.append(out_, slot.offset, slot.length);
        return true;
    }
    ns::Id o = object;
    if (!ns::as<ns::String>(o) && !ns::as<ns::Number>(o) && !ns::as<ns::Dictionary>(o) && !ns::as<ns::Array>(o) &&
        !ns::isNull(o)) {
        bool failed;
        ns::Id r = replacementFor(o, failed);
        if (!r) return false;
        // A replacement is not replaced in turn, which rules out an endless chain of answers.
        // Objects inside a replacement container do get their own replacement.
        if (!ns::as<ns::String>(r) && !ns::as<ns::Number>(r) && !ns::as<ns::Dictionary>(r) && !ns::as<ns::Array>(r) &&
            !ns::isNull(r))
            return fail("Unable to serialize object class " + classNameOf(r) +
                        " that was returned by the unsupported class formatter.  Original object class was " +
                        classNameOf(o) + ".");
        o = r;
    }

    std::size_t start = out_.size();
    auto remember = [&]() {
        // o may be a replacement, so its slot is looked up anew. The original object is not
        // entered, and asks for its replacement again next time.
        Slot& s = cache_[slotOf(o.get())];
        s.object = o;
        s.offset = start;
        s.length = out_.size() - start;
    };

    if (ns::isNull(o)) {
        out_ += "null";
        remember();
        return true;
    }
    if (auto* s = ns::as<ns::String>(o)) {
        if (!encodeString(s->str())) return false;
        remember();
        return true;
    }
    if (auto* n = ns::as<ns::Number>(o)) {
        if (!encodeNumber(*n)) return false;
        remember();
        return true;
    }
    const bool pretty = options_ & ZKSerializeOptionPretty;
    // depth_ counts the containers already open: 0 to 511 pass, and 512 fails before a bracket is
    // written. This also ends the recursion for a container that holds itself.
    if (depth_ >= kMaxDepth)
        return fail("Unable to serialize object: arrays and dictionaries nest deeper than 512 levels.");
    if (auto* a = ns::as<ns::Array>(o)) {
        out_ += '[';
        ++depth_;
        std::size_t n = a->count();
        for (std::size_t i = 0; i < n; ++i) {
            if (i) out_ += ',';
            if (pretty) newline();
            if (!encode(a->objectAtIndex(i))) return false;
        }
        // Lowered first so that the bracket lines up with the line that opened the array. An empty
        // array still gets the line break when indented.
        --depth_;
        if (pretty) newline();
        out_ += ']';
        return true;
    }
    auto* d = ns::as<ns::Dictionary>(o);
    // The pairs are copied out so they can be sorted, and so that a block called for a value does
    // not run inside the dictionary's enumeration.
    std::vector<std::pair<ns::Id, ns::Id>> pairs;
    pairs.reserve(d->count());
    d->enumerateKeysAndObjects([&](const ns::Id& k, const ns::Id& v, bool&) { pairs.emplace_back(k, v); });
    // Keys are checked before sorting, so that another kind of key fails with this message.
    for (auto& [k, v] : pairs)
        if (!ns::as<ns::String>(k)) return fail("Key must be a string object.");
    // The casts rest on the key check above. Without indentation the dictionary's own order
    // stands.
    if (pretty)
        std::sort(pairs.begin(), pairs.end(), [](const auto& x, const auto& y) {
            return static_cast<const ns::String&>(*x.first).compare(static_cast<const ns::String&>(*y.first)) < 0;
        });
    out_ += '{';
    ++depth_;
    bool first = true;
    for (auto& [k, v] : pairs) {
        if (!first) out_ += ',';
        first = false;
        if (pretty) newline();
        // Keys pass through the cache as well, so dictionaries sharing key objects copy the key
        // text.
        if (!encode(k)) return false;
        out_ += pretty ? ": " : ":";
        if (!encode(v)) return false;
    }
    --depth_;
    if (pretty) newline();
    out_ += '}';
    return true;
}

bool ZKSerializer::encodeNumber(const ns::Object& object) {
    const auto& n = static_cast<const ns::Number&>(object);
    // Answered before the switch, whose integer cases would print a number for a boolean.
    if (n.isBoolean()) {
        out_ += n.boolValue() ? "true" : "false";
        return true;
    }
    char buf[64];
    switch (n.objCType()) {
        case 'c':
        case 'i':
        case 's':
        case 'l':
        case 'q':
            std::snprintf(buf, sizeof buf, "%lld", n.longLongValue());
            break;
        case 'B':
        case 'C':
        case 'I':
        case 'S':
        case 'L':
        case 'Q':
            // Unsigned kinds need their own format: 18446744073709551615 read as signed would
            // print as -1.
            std::snprintf(buf, sizeof buf, "%llu", n.unsignedLongLongValue());
            break;
        case 'd':
        case 'f': {
            // Seventeen significant digits are enough to read back the same double: 0.1 becomes
            // 0.10000000000000001, and 2.0 becomes 2. The buffer bound below leaves one byte for
            // the terminator, which to_chars does not write.
            double v = n.doubleValue();
            if (!std::isfinite(v))
                return fail("Floating point values must be finite.  JSON does not support NaN or Infinity.");
            // The text of "%.17g" (in the C locale), without the formatting machinery.
            auto r = std::to_chars(buf, buf + sizeof buf - 1, v, std::chars_format::general, 17);
            *r.ptr = '\0';
            break;
        }
        default: {
            unsigned char t = static_cast<unsigned char>(n.objCType());
            char m[96];
            std::snprintf(m, sizeof m, "NSNumber conversion error, unknown type.  Type: '%c' / 0x%2.2x", t, t);
            return fail(m);
        }
    }
    out_ += buf;
    return true;
}

bool ZKSerializer::encodeString(const std::string& s) {
    // Trimming touches a string that is itself the top object; inside a container depth_ is above
    // 0 and the quotes stay.
    const bool quotes = !(encodeOption_ & ZKEncodeOptionStringObjTrimQuotes) || depth_ > 0;
    const bool escapeSlash = options_ & ZKSerializeOptionEscapeForwardSlashes;
    const bool escapeUnicode = options_ & ZKSerializeOptionEscapeUnicode;
    out_.reserve(out_.size() + s.size() + 2);
    if (quotes) out_ += '"';
    const auto* p = reinterpret_cast<const uint8_t*>(s.data());
    const auto* end = p + s.size();
    char buf[16];
    while (p < end) {
        // Plain runs are copied at once: printable ASCII that needs no escape, and three-byte
        // sequences led by E1-EC, which are always well-formed characters and never noncharacters.
        const uint8_t* run = p;
        while (p < end) {
            uint8_t b = *p;
            if (b < 0x80) {
                // A slash ends the run even when it needs no escape; the switch below decides by
                // the option.
                if (b < 0x20 || b == '"' || b == '\\' || b == '/') break;
                ++p;
            } else if (!escapeUnicode && b >= 0xE1 && b <= 0xEC && end - p >= 3 && (p[1] & 0xC0) == 0x80 &&
                       (p[2] & 0xC0) == 0x80) {
                p += 3;
            } else {
                // E0 can lead an overlong form, ED a surrogate and EF a noncharacter such as
                // U+FFFE, so these go through the converter, as do two-byte and four-byte forms.
                break;
            }
        }
        if (p > run) out_.append(reinterpret_cast<const char*>(run), static_cast<std::size_t>(p - run));
        if (p == end) break;
        uint8_t c = *p;
        if (c >= 0x80) {
            char32_t cp;
            std::size_t n;
            ZKUTF8Result r = ZKConvertUTF8CodePoint(p, end, cp, n);
            // A string that is not UTF-8 is no text: copied through, its bytes would make output that
            // no decoder reads (the same string could never be converted where strings are UTF-16).
            if (r == ZKUTF8Result::Illegal || r == ZKUTF8Result::Truncated)
                return fail("An error occurred converting the contents of a NSString to UTF8.");
            // Noncharacters are always escaped: the decoder refuses them as raw bytes, and the
            // output must read back.
            if (!escapeUnicode && r != ZKUTF8Result::NonCharacter) {
                out_.append(reinterpret_cast<const char*>(p), n);
                p += n;
                continue;
            }
            if (r != ZKUTF8Result::OK && r != ZKUTF8Result::NonCharacter) return fail("Error converting UTF8.");
            // Beyond U+FFFF the escape is a surrogate pair. For U+1F600, v is 0xF600: the high
            // half is 0xD800 + 0x3D = 0xD83D, the low half 0xDC00 + 0x200 = 0xDE00.
            if (cp >= 0x10000) {
                char32_t v = cp - 0x10000;
                std::snprintf(buf, sizeof buf, "\\u%4.4x\\u%4.4x", static_cast<unsigned>(0xD800 + (v >> 10)),
                              static_cast<unsigned>(0xDC00 + (v & 0x3FF)));
            } else {
                std::snprintf(buf, sizeof buf, "\\u%4.4x", static_cast<unsigned>(cp));
            }
            out_ += buf;
            p += n;
            continue;
        }
        switch (c) {
            case '\b':
                out_ += "\\b";
                break;
            case '\t':
                out_ += "\\t";
                break;
            case '\n':
                out_ += "\\n";
                break;
            case '\f':
                out_ += "\\f";
                break;
            case '\r':
                out_ += "\\r";
                break;
            case '"':
                out_ += "\\\"";
                break;
            case '\\':
                out_ += "\\\\";
                break;
            case '/':
                if (escapeSlash) out_ += '\\';
                out_ += '/';
                break;
            default:
                if (c < 0x20) {
                    std::snprintf(buf, sizeof buf, "\\u%4.4x", c);
                    out_ += buf;
                } else {
                    out_ += static_cast<char>(c);
                }
        }
        ++p;
    }
    if (quotes) out_ += '"';
    return true;
}
