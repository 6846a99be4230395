/*
 * Reads JSON text into ns objects and writes ns objects back as JSON text. Reading feeds the
 * parser's events to a builder, which keeps the open containers on its own stack and hands each
 * finished value to its parent. Writing takes two passes: a check of the whole tree, then a writer
 * that relies on the check and tests nothing again. Both directions apply the same depth limit,
 * and both report through an optional error, though unsuitable arguments throw instead.
 */
#include "platform/ns/JSONSerialization.h"

#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "platform/ns/Array.h"
#include "platform/ns/Dictionary.h"
#include "platform/ns/Exception.h"
#include "platform/ns/Null.h"
#include "platform/ns/Number.h"
#include "platform/ns/String.h"
#include "platform/ns/Unicode.h"

namespace ns {

namespace {

constexpr const char* kReadFailure = "The data couldn\u2019t be read because it isn\u2019t in the correct format.";
constexpr const char* kWriteFailure = "The data couldn\u2019t be written because it isn\u2019t in the correct format.";

// The description is the general sentence for users; debug carries the particular reason.
Ref<Error> makeError(const char* description, std::string debug) {
    return Error::make(kCocoaErrorDomain, JSONSerialization::kErrorCode,
                       Dictionary::withStringPairs({{kLocalizedDescriptionKey, str(description)},
                                                    {kDebugDescriptionErrorKey, str(std::move(debug))}}));
}

// Builds ns objects from the parser's events. The container stack lives on the heap, so depth costs
// no native stack; kMaxDepth bounds it anyway, which also bounds the recursion of describing or
// writing the result later (destroying it does not recurse).
class Builder {
  public:
    using json = nlohmann::json;
    using number_integer_t = json::number_integer_t;
    using number_unsigned_t = json::number_unsigned_t;
    using number_float_t = json::number_float_t;
    using string_t = json::string_t;
    using binary_t = json::binary_t;

    explicit Builder(unsigned options) : options_(options) {}

    bool null() { return put(Null::null()); }
    bool boolean(bool v) { return put(Number::numberWithBool(v)); }
    bool number_integer(number_integer_t v) { return put(Number::numberWithLongLong(v)); }
    // The parser reports nonnegative integers here. Those that fit become long long, like negative
    // ones: 9223372036854775807 still fits, while 9223372036854775808 is kept as unsigned.
    bool number_unsigned(number_unsigned_t v) {
        if (v <= static_cast<number_unsigned_t>(std::numeric_limits<long long>::max()))
            return put(Number::numberWithLongLong(static_cast<long long>(v)));
        return put(Number::numberWithUnsignedLongLong(v));
    }
    bool number_float(number_float_t v, const string_t&) { return put(Number::numberWithDouble(v)); }
    bool string(string_t& v) {
        // The parser passes its string by non-const reference, so the text can be moved out rather
        // than copied.
        if (options_ & JSONSerialization::ReadingMutableLeaves) return put(MutableString::make(std::move(v)));
        return put(String::make(std::move(v)));
    }
    bool binary(binary_t&) { return fail("Binary values are not JSON"); }

    bool start_object(std::size_t) {
        if (!enter()) return false;
        stack_.push_back(Frame{{}, MutableDictionary::dictionary(), {}, false});
        return true;
    }
    bool key(string_t& k) {
        // The key waits in the object's frame until its value is complete. A nested container gets
        // a frame of its own, so it cannot overwrite this key.
        stack_.back().key = std::move(k);
        return true;
    }
    bool end_object() {
        // The frame must be popped before put(), which adds the value to whatever is then on top:
        // the parent, or the root if the stack is empty.
        Frame f = std::move(stack_.back());
        stack_.pop_back();
        if (options_ & JSONSerialization::ReadingMutableContainers) return put(f.dictionary);
        return put(f.dictionary->copy());
    }
    bool start_array(std::size_t) {
        if (!enter()) return false;
        stack_.push_back(Frame{{}, nullptr, {}, true});
        return true;
    }
    bool end_array() {
        Frame f = std::move(stack_.back());
        stack_.pop_back();
        if (options_ & JSONSerialization::ReadingMutableContainers)
            return put(MutableArray::withVector(std::move(f.items)));
        return put(Array::withVector(std::move(f.items)));
    }
    bool parse_error(std::size_t position, const std::string&, const nlohmann::detail::exception& e) {
        // The parser's position counts the bytes read, so the offending byte is one less: position
        // 5 becomes byte 4. Position 0 stays 0 instead of wrapping around.
        return fail(reasonOf(e.what()) + " around byte " + std::to_string(position > 0 ? position - 1 : 0) + ".");
    }

    bool trailingGarbage(std::size_t offset) {
        return fail("Syntax error while parsing value - unexpected NUL byte; expected end of input around byte " +
                    std::to_string(offset) + ".");
    }

    // A recorded failure hides the root, which may already be set when an error follows a complete
    // value, as in "[1] x".
    Id result() const { return failure_.empty() ? root_ : nullptr; }
    const std::string& failure() const { return failure_; }

  private:
    // One open container. Arrays collect into items; objects use dictionary and the pending key.
    struct Frame {
        std::vector<Id> items;
        Ref<MutableDictionary> dictionary;
        std::string key;
        bool isArray;
    };

    bool enter() {
        // Tested before the push, so exactly kMaxDepth containers may be open at once. Returning
        // false makes the parser stop.
        if (stack_.size() >= JSONSerialization::kMaxDepth)
            return fail("Arrays and objects nest deeper than " + std::to_string(JSONSerialization::kMaxDepth) +
                        " levels.");
        return true;
    }

    bool put(Id v) {
        // An empty stack means that v is the whole document. Containers arrive here only when they
        // close, scalars as soon as they are read.
        if (stack_.empty()) {
            bool container = as<Array>(v) || as<Dictionary>(v);
            if (!container && !(options_ & JSONSerialization::ReadingAllowFragments))
                return fail("The top level is not an array or an object, and fragments are not allowed.");
            root_ = std::move(v);
            return true;
        }
        Frame& f = stack_.back();
        if (f.isArray) {
            f.items.push_back(std::move(v));
            return true;
        }
        // A repeated key keeps its first place and takes the last value.
        f.dictionary->setObject(v, std::string_view(f.key));
        return true;
    }

    bool fail(std::string why) {
        // Keeps the first reason if several are reported; the false result lets event handlers
        // return fail(...) directly.
        if (failure_.empty()) failure_ = std::move(why);
        return false;
    }

    // The parser's own reason without its prefix and without the bytes it last read (which may not
    // be valid UTF-8): "syntax error while parsing value - invalid literal".
    static std::string reasonOf(std::string_view what) {
        if (auto colon = what.find(": "); colon != std::string_view::npos) what.remove_prefix(colon + 2);
        if (auto last = what.find("; last read"); last != std::string_view::npos) what = what.substr(0, last);
        std::string out(what);
        if (!out.empty()) out[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(out[0])));
        return out;
    }

    unsigned options_;
    std::vector<Frame> stack_;
    Id root_;
    std::string failure_;
};

// ---- writing

enum class Check { Valid, InvalidType, TooDeep };

// Walks the tree depth first and stops at the first problem, which decides the result. The text in
// what, which may be null, is set for InvalidType only.
Check check(const Id& o, std::size_t depth, std::string* what) {
    if (as<String>(o) || isNull(o)) return Check::Valid;
    if (auto* n = as<Number>(o)) {
        // JSON has no notation for NaN or infinity, so they are rejected before anything is
        // written.
        if (n->isFloatingPoint() && !std::isfinite(n->doubleValue())) {
            if (what) *what = "Invalid number value (" + n->description() + ") in JSON write";
            return Check::InvalidType;
        }
        return Check::Valid;
    }
    bool isArray = as<Array>(o) != nullptr;
    auto* d = as<Dictionary>(o);
    if (!isArray && !d) {
        if (what) *what = "Invalid type in JSON write (" + (o ? o->className() : std::string("nil")) + ")";
        return Check::InvalidType;
    }
    // The top container has depth 0, so kMaxDepth levels pass, the same number the reader accepts.
    // Scalars have returned above and may sit inside the deepest container.
    if (depth >= JSONSerialization::kMaxDepth) return Check::TooDeep;
    Check result = Check::Valid;
    if (isArray) {
        for (const Id& item : *as<Array>(o)) {
            result = check(item, depth + 1, what);
            if (result != Check::Valid) break;
        }
        return result;
    }
    d->enumerateKeysAndObjects([&](const Id& key, const Id& value, bool& stop) {
        if (!as<String>(key)) {
            if (what) *what = "Invalid (non-string) key in JSON dictionary";
            result = Check::InvalidType;
        } else {
            result = check(value, depth + 1, what);
        }
        // The callback cannot return from check(), so it ends the enumeration through stop and
        // leaves the outcome in result.
        stop = result != Check::Valid;
    });
    return result;
}

void writeString(std::string& out, std::string_view s) {
    out += '"';
    const auto* p = reinterpret_cast<const unsigned char*>(s.data());
    const auto* end = p + s.size();
    while (p < end) {
        // decodeUTF8 advances p; at keeps the start of the character so that its original bytes
        // can be copied unchanged.
        const auto* at = p;
        char32_t c = decodeUTF8(p, end);
        char esc[8];
        switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '/':
                out += "\\/";
                break;
            case '\b':
                out += "\\b";
                break;
            case '\f':
                out += "\\f";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            default:
                // A real U+FFFD takes three bytes in UTF-8 and is copied below; the same code
                // point from a single byte marks a decoding failure.
                if (c == 0xFFFD && p - at == 1) {
                    out += "\\ufffd";  // a malformed byte, which a trusted string should not hold
                } else if (c < 0x20 || (c >= 0xD800 && c <= 0xDFFF)) {
                    // Control characters, and lone surrogates (kept by strings in a 3-byte form that is not
                    // valid UTF-8), are escaped so that the output is always valid UTF-8.
                    std::snprintf(esc, sizeof esc, "\\u%04x", static_cast<unsigned>(c));
                    out += esc;
                } else {
                    out.append(reinterpret_cast<const char*>(at), static_cast<std::size_t>(p - at));
                }
        }
    }
    out += '"';
}

void newline(std::string& out, bool pretty, std::size_t depth) {
    if (!pretty) return;
    out += '\n';
    // Two spaces for each level: depth 2 starts the next line with four.
    out.append(depth * 2, ' ');
}

// Requires a tree that check() found Valid: the dictionary and its string keys are dereferenced
// untested, and the recursion is bounded only by that check.
void write(std::string& out, const Id& o, bool pretty, std::size_t depth) {
    if (auto* s = asString(o)) return writeString(out, *s);
    if (isNull(o)) return void(out += "null");
    if (auto* n = as<Number>(o)) {
        // Booleans are Numbers too, so they are singled out before the numeric description is
        // used.
        if (n->isBoolean()) return void(out += n->boolValue() ? "true" : "false");
        return void(out += n->description());
    }
    if (auto* a = as<Array>(o)) {
        out += '[';
        bool first = true;
        for (const Id& item : *a) {
            if (!first) out += ',';
            first = false;
            newline(out, pretty, depth + 1);
            write(out, item, pretty, depth + 1);
        }
        // first is still true for an empty array, which stays "[]" in pretty output too; otherwise
        // the bracket goes on its own line at the parent's indentation.
        if (!first) newline(out, pretty, depth);
        out += ']';
        return;
    }
    auto* d = as<Dictionary>(o);
    out += '{';
    bool first = true;
    d->enumerateKeysAndObjects([&](const Id& key, const Id& value, bool&) {
        if (!first) out += ',';
        first = false;
        newline(out, pretty, depth + 1);
        writeString(out, *asString(key));
        out += pretty ? " : " : ":";
        write(out, value, pretty, depth + 1);
    });
    if (!first) newline(out, pretty, depth);
    out += '}';
}

}  // namespace

Id JSONSerialization::JSONObjectWithData(std::string_view bytes, unsigned options, Ref<Error>* error) {
    // Clears an error left from an earlier call, so after a success the caller finds null.
    if (error) *error = nullptr;
    if (bytes.empty()) {
        if (error) *error = makeError(kReadFailure, "No data.");
        return nullptr;
    }
    Builder builder(options);
    bool ok = nlohmann::json::sax_parse(bytes.data(), bytes.data() + bytes.size(), &builder);
    Id result = ok ? builder.result() : nullptr;
    // The parser takes a NUL byte for the end of its input, so a success may have stopped short of
    // the bytes given. A NUL is never valid JSON, and one inside a value already failed above; the
    // first NUL after a complete value is trailing garbage like any other.
    if (auto nul = bytes.find('\0'); result && nul != std::string_view::npos) {
        // The result is dropped as well as the failure recorded. For "[1]" followed by a NUL, the
        // message names byte 3.
        result = nullptr;
        builder.trailingGarbage(nul);
    }
    if (!result && error)
        *error = makeError(kReadFailure, builder.failure().empty() ? "Malformed JSON." : builder.failure());
    return result;
}

Id JSONSerialization::JSONObjectWithData(const Ref<Data>& data, unsigned options, Ref<Error>* error) {
    // Nil data throws, whereas empty data is reported through error by the overload below this
    // call.
    if (!data) throw Exception(kInvalidArgumentException, "data parameter is nil");
    return JSONObjectWithData(data->view(), options, error);
}

bool JSONSerialization::isValidJSONObject(const Id& obj) {
    if (!as<Array>(obj) && !as<Dictionary>(obj)) return false;
    // Containers nested too deeply count as invalid here too, so a true result means
    // dataWithJSONObject accepts the same unchanged object.
    return check(obj, 0, nullptr) == Check::Valid;
}

Ref<Data> JSONSerialization::dataWithJSONObject(const Id& obj, unsigned options, Ref<Error>* error) {
    if (error) *error = nullptr;
    if (!as<Array>(obj) && !as<Dictionary>(obj))
        throw Exception(kInvalidArgumentException, "Invalid top-level type in JSON write");
    std::string what;
    // Runs to the end before any output is made. A wrong type, key or number throws with the text
    // from check(); excessive depth returns null and fills error if given.
    switch (check(obj, 0, &what)) {
        case Check::InvalidType:
            throw Exception(kInvalidArgumentException, what);
        case Check::TooDeep:
            if (error)
                *error = makeError(kWriteFailure, "Arrays and dictionaries nest deeper than " +
                                                      std::to_string(kMaxDepth) + " levels.");
            return nullptr;
        case Check::Valid:
            break;
    }
    std::string out;
    write(out, obj, options & WritingPrettyPrinted, 0);
    return Data::withString(out);
}

}  // namespace ns
