#include "platform/ns/PropertyList.h"

#include <plist/plist.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <vector>

#include "platform/ns/Array.h"
#include "platform/ns/Data.h"
#include "platform/ns/Date.h"
#include "platform/ns/Dictionary.h"
#include "platform/ns/FileManager.h"
#include "platform/ns/Number.h"
#include "platform/ns/String.h"

namespace ns {

namespace {

using Mutability = PropertyList::Mutability;

// Deep enough for any real settings file, shallow enough that neither our recursion nor libplist's
// own recursive writer can exhaust the stack.
constexpr int kMaxDepth = 256;

struct PlistFree {
    void operator()(plist_t p) const {
        if (p) plist_free(p);
    }
};
using PlistPtr = std::unique_ptr<void, PlistFree>;

Id finishString(Ref<String> s, Mutability m) {
    if (!s || m != Mutability::MutableContainersAndLeaves) return s;
    return MutableString::make(s->str());
}

Id finishData(Ref<Data> d, Mutability m) {
    if (m != Mutability::MutableContainersAndLeaves) return d;
    return MutableData::make(d->vector());
}

// Converts a parsed node; nil for a node we cannot represent (and for strings that are not UTF-8).
Id fromNode(plist_t node, int depth, Mutability m) {
    if (!node || depth > kMaxDepth) return nullptr;
    switch (plist_get_node_type(node)) {
        case PLIST_BOOLEAN: {
            uint8_t b = 0;
            plist_get_bool_val(node, &b);
            return Number::numberWithBool(b != 0);
        }
        case PLIST_UINT: {
            uint64_t v = 0;
            plist_get_uint_val(node, &v);
            // libplist keeps signed integers as their two's complement in the unsigned value.
            return Number::numberWithLongLong(static_cast<long long>(v));
        }
        case PLIST_REAL: {
            double d = 0;
            plist_get_real_val(node, &d);
            return Number::numberWithDouble(d);
        }
        case PLIST_STRING: {
            uint64_t length = 0;
            const char* p = plist_get_string_ptr(node, &length);
            Ref<String> out = p ? String::withUTF8(std::string_view(p, static_cast<std::size_t>(length))) : nullptr;
            return finishString(out, m);
        }
        case PLIST_KEY: {
            // Only reached for keys, which the pre-scan keeps free of NUL (libplist asserts on them).
            char* s = nullptr;
            plist_get_key_val(node, &s);
            Ref<String> out = s ? String::withUTF8(s) : nullptr;
            std::free(s);
            return finishString(out, m);
        }
        case PLIST_DATA: {
            uint64_t len = 0;
            const char* d = plist_get_data_ptr(node, &len);
            Ref<Data> out = Data::withBytes(d, d ? static_cast<std::size_t>(len) : 0);
            return finishData(out, m);
        }
        case PLIST_DATE: {
            int32_t sec = 0, usec = 0;
            plist_get_date_val(node, &sec, &usec);
            // libplist truncates toward zero and hands the remainder back without its sign.
            double fraction = std::abs(usec) / 1e6;
            return Date::dateWithTimeIntervalSinceReferenceDate(sec < 0 ? sec - fraction : sec + fraction);
        }
        case PLIST_ARRAY: {
            uint32_t n = plist_array_get_size(node);
            auto a = MutableArray::array(n);
            for (uint32_t i = 0; i < n; ++i) {
                Id o = fromNode(plist_array_get_item(node, i), depth + 1, m);
                if (!o) return nullptr;
                a->addObject(o);
            }
            if (m != Mutability::Immutable) return a;
            return a->copy();
        }
        case PLIST_DICT: {
            auto d = MutableDictionary::dictionary(plist_dict_get_size(node));
            plist_dict_iter it = nullptr;
            plist_dict_new_iter(node, &it);
            bool ok = true;
            while (it) {
                char* key = nullptr;
                plist_t value = nullptr;
                plist_dict_next_item(node, it, &key, &value);
                if (!value) break;  // the end
                if (!key) {         // a key that is not a string
                    ok = false;
                    break;
                }
                Ref<String> k = String::withUTF8(key);
                std::free(key);
                Id v = fromNode(value, depth + 1, m);
                if (!k || !v) {
                    ok = false;
                    break;
                }
                d->setObject(v, k);
            }
            std::free(it);
            if (!ok) return nullptr;
            if (m != Mutability::Immutable) return d;
            return d->copy();
        }
        default:
            return nullptr;
    }
}

// libplist 2.2 keeps integers as 64-bit two's complement (an unsigned value above the signed range
// would come back negative) and dates as 32-bit seconds: such values are refused, not corrupted.
bool storableInteger(const Number& n) {
    return n.isBoolean() || n.isFloatingPoint() || !n.isUnsigned() ||
           n.unsignedLongLongValue() <= static_cast<unsigned long long>(std::numeric_limits<long long>::max());
}

bool storableDate(const Date& d) {
    const double whole = std::trunc(d.timeIntervalSinceReferenceDate());
    return whole >= std::numeric_limits<int32_t>::min() && whole <= std::numeric_limits<int32_t>::max();
}

// Whether a text survives a write in that format unchanged: the writer takes C strings, so a NUL
// would cut the text short, and XML 1.0 has no way to spell the other control characters, so a
// reader would refuse the file.
bool storableText(const std::string& text, PropertyList::Format format, const char* what, std::string* why) {
    for (unsigned char c : text) {
        if (c == 0) {
            *why = std::string(what) + " holds a NUL character";
            return false;
        }
        if (format == PropertyList::Format::XML && c < 0x20 && c != '\t' && c != '\n' && c != '\r') {
            *why = std::string(what) + " holds a control character that XML cannot keep";
            return false;
        }
    }
    return true;
}

// Builds libplist nodes; nil (with *why set) for anything that is not a property list or that the
// format cannot keep.
plist_t toNode(const Id& o, PropertyList::Format format, int depth, std::string* why) {
    if (depth > kMaxDepth) {
        *why = "the property list nests too deeply";
        return nullptr;
    }
    if (!o) {
        *why = "nil is not a property-list object";
        return nullptr;
    }
    if (auto* s = as<String>(o)) {
        if (!storableText(s->str(), format, "a string", why)) return nullptr;
        return plist_new_string(s->str().c_str());
    }
    if (auto* n = as<Number>(o)) {
        if (n->isBoolean()) return plist_new_bool(n->boolValue() ? 1 : 0);
        if (n->isFloatingPoint()) return plist_new_real(n->doubleValue());
        if (!storableInteger(*n)) {
            *why = "the integer " + n->description() + " is out of the storable range";
            return nullptr;
        }
        return plist_new_uint(static_cast<uint64_t>(n->longLongValue()));
    }
    if (auto* d = as<Data>(o)) return plist_new_data(reinterpret_cast<const char*>(d->bytes()), d->length());
    if (auto* t = as<Date>(o)) {
        double s = t->timeIntervalSinceReferenceDate();
        // libplist splits a date into whole seconds toward zero and a same-signed remainder.
        double whole = std::trunc(s);
        if (!storableDate(*t)) {
            *why = "the date " + t->description() + " is out of the storable range";
            return nullptr;
        }
        auto sec = static_cast<int32_t>(whole);
        auto usec = static_cast<int32_t>(std::lround((s - whole) * 1e6));
        if (usec >= 1000000 || usec <= -1000000) usec = usec > 0 ? 999999 : -999999;
        return plist_new_date(sec, usec);
    }
    if (auto* a = as<Array>(o)) {
        plist_t node = plist_new_array();
        for (std::size_t i = 0, n = a->count(); i < n; ++i) {
            plist_t item = toNode(a->objectAtIndex(i), format, depth + 1, why);
            if (!item) {
                plist_free(node);
                return nullptr;
            }
            plist_array_append_item(node, item);
        }
        return node;
    }
    if (auto* d = as<Dictionary>(o)) {
        plist_t node = plist_new_dict();
        bool ok = true;
        d->enumerateKeysAndObjects([&](const Id& key, const Id& value, bool& stop) {
            const std::string* k = asString(key);
            if (!k) {
                *why = "dictionary key " + description(key) + " is not a string";
                ok = false;
                stop = true;
                return;
            }
            if (!storableText(*k, format, "a dictionary key", why)) {
                ok = false;
                stop = true;
                return;
            }
            plist_t item = toNode(value, format, depth + 1, why);
            if (!item) {
                ok = false;
                stop = true;
                return;
            }
            plist_dict_set_item(node, k->c_str(), item);
        });
        if (!ok) {
            plist_free(node);
            return nullptr;
        }
        return node;
    }
    *why = "an object of class " + o->className() + " is not a property-list object";
    return nullptr;
}

Id copyNode(const Id& o, int depth, Mutability m) {
    if (!o || depth > kMaxDepth) return nullptr;
    if (auto* s = as<String>(o))
        return m == Mutability::MutableContainersAndLeaves ? MutableString::make(s->str()) : s->copy();
    if (auto* d = as<Data>(o))
        return m == Mutability::MutableContainersAndLeaves ? MutableData::make(d->vector()) : d->copy();
    if (auto* n = as<Number>(o)) return storableInteger(*n) ? o : nullptr;
    if (auto* t = as<Date>(o)) return storableDate(*t) ? o : nullptr;
    if (auto* a = as<Array>(o)) {
        auto out = MutableArray::array(a->count());
        for (std::size_t i = 0, n = a->count(); i < n; ++i) {
            Id item = copyNode(a->objectAtIndex(i), depth + 1, m);
            if (!item) return nullptr;
            out->addObject(item);
        }
        return m == Mutability::Immutable ? out->copy() : out;
    }
    if (auto* d = as<Dictionary>(o)) {
        auto out = MutableDictionary::dictionary(d->count());
        bool ok = true;
        d->enumerateKeysAndObjects([&](const Id& key, const Id& value, bool& stop) {
            Id v = asString(key) ? copyNode(value, depth + 1, m) : nullptr;
            if (!v) {
                ok = false;
                stop = true;
                return;
            }
            out->setObject(v, key);
        });
        if (!ok) return nullptr;
        return m == Mutability::Immutable ? out->copy() : out;
    }
    return nullptr;
}

void setError(Ref<Error>* error, long code, const std::string& text) {
    if (error) *error = Error::withDescription(kCocoaErrorDomain, code, text);
}

const char* kNotAPropertyList = "The data couldn\u2019t be read because it isn\u2019t in the correct format.";

// libplist 2.2's binary reader trusts the trailer's offsets and sizes, and its string accessors
// abort on text holding NUL. Check the layout ourselves so that hostile bytes never reach it:
// a sane trailer, every offset inside the object area, and strings inside the file without NUL.
bool binaryIsSane(std::string_view b) {
    if (b.size() < 8 + 32) return false;
    auto u8 = [&](std::size_t i) { return static_cast<uint8_t>(b[i]); };
    auto be = [&](std::size_t at, int n) {
        uint64_t v = 0;
        for (int i = 0; i < n; ++i) v = (v << 8) | u8(at + i);
        return v;
    };
    const std::size_t t = b.size() - 32;
    const int offsetSize = u8(t + 6);
    const int refSize = u8(t + 7);
    const uint64_t numObjects = be(t + 8, 8);
    const uint64_t topObject = be(t + 16, 8);
    const uint64_t tableOffset = be(t + 24, 8);
    auto validWidth = [](int w) { return w >= 1 && w <= 8; };  // libplist writes 3-byte widths too
    if (!validWidth(offsetSize) || !validWidth(refSize)) return false;
    if (numObjects == 0 || topObject >= numObjects) return false;
    if (tableOffset < 8 || tableOffset >= t) return false;
    // The offset table must fit between its start and the trailer.
    if (numObjects > (t - tableOffset) / offsetSize) return false;
    // A reference must be wide enough to name every object.
    if (refSize < 8 && numObjects > (uint64_t{1} << (8 * refSize))) return false;
    // Each container's references, to check the object graph below.
    std::vector<std::vector<uint64_t>> children(numObjects);
    for (uint64_t i = 0; i < numObjects; ++i) {
        const uint64_t off = be(tableOffset + i * offsetSize, offsetSize);
        if (off < 8 || off >= tableOffset) return false;
        const uint8_t marker = u8(off);
        const uint8_t kind = marker >> 4;
        const bool isString = kind == 0x5 || kind == 0x6;
        const bool isContainer = kind == 0xA || kind == 0xC || kind == 0xD;
        if (!isString && !isContainer) continue;
        uint64_t count = marker & 0x0F;
        uint64_t at = off + 1;
        if (count == 0x0F) {  // the length follows as an integer object
            if (at >= tableOffset || (u8(at) >> 4) != 0x1) return false;
            const int width = 1 << (u8(at) & 0x0F);
            if (width > 8 || at + 1 + width > tableOffset) return false;
            count = be(at + 1, width);
            at += 1 + width;
        }
        if (isString) {
            const uint64_t unit = kind == 0x6 ? 2 : 1;
            if (count > (tableOffset - at) / unit) return false;
            for (uint64_t k = 0; k < count; ++k) {
                if (unit == 1 ? u8(at + k) == 0 : (u8(at + 2 * k) == 0 && u8(at + 2 * k + 1) == 0)) return false;
            }
            continue;
        }
        const uint64_t refs = kind == 0xD ? count * 2 : count;
        if (count > tableOffset || refs > (tableOffset - at) / refSize) return false;
        children[i].reserve(refs);
        for (uint64_t k = 0; k < refs; ++k) {
            const uint64_t ref = be(at + k * refSize, refSize);
            if (ref >= numObjects) return false;
            children[i].push_back(ref);
        }
    }
    // libplist expands the graph recursively: refuse cycles, nesting deeper than we convert (also
    // through shared objects, which a first visit may reach by a short path) and shared references
    // that would multiply into a huge tree. Iterative, so that our own stack stays small.
    // Writers share equal leaves, not containers, so an honest tree has at most one node per
    // reference, fewer than the bytes of the file; allow twice that, so no input amplifies.
    const uint64_t kMaxNodes = 2 * static_cast<uint64_t>(b.size());
    std::vector<uint8_t> state(numObjects, 0);  // 0 new, 1 on the path, 2 done
    std::vector<uint64_t> nodes(numObjects, 1);
    std::vector<int> heights(numObjects, 1);
    struct Frame {
        uint64_t object;
        std::size_t next;
    };
    std::vector<Frame> path{{topObject, 0}};
    state[topObject] = 1;
    while (!path.empty()) {
        Frame& f = path.back();
        if (f.next < children[f.object].size()) {
            const uint64_t c = children[f.object][f.next++];
            if (state[c] == 1) return false;  // a cycle
            if (state[c] == 0) {
                if (path.size() > static_cast<std::size_t>(kMaxDepth)) return false;
                state[c] = 1;
                path.push_back({c, 0});
            }
            continue;
        }
        uint64_t total = 1;
        int height = 1;  // the longest path below, through shared objects too
        for (uint64_t c : children[f.object]) {
            total = std::min(kMaxNodes + 1, total + nodes[c]);
            height = std::max(height, heights[c] + 1);
        }
        if (total > kMaxNodes || height > kMaxDepth + 1) return false;
        nodes[f.object] = total;
        heights[f.object] = height;
        state[f.object] = 2;
        path.pop_back();
    }
    return true;
}

// XML text may not hold NUL, raw or as a character reference (libplist would pass it on and then
// abort on it), and may not nest deeper than we convert (libplist's reader recurses per element).
bool xmlIsSane(std::string_view b) {
    if (b.find('\0') != std::string_view::npos) return false;
    for (std::size_t at = b.find("&#"); at != std::string_view::npos; at = b.find("&#", at + 2)) {
        std::size_t i = at + 2;
        const bool hex = i < b.size() && (b[i] == 'x' || b[i] == 'X');
        if (hex) ++i;
        bool digits = false, nonZero = false;
        for (; i < b.size(); ++i) {
            const char c = b[i];
            const bool isDigit = (c >= '0' && c <= '9') || (hex && ((c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F')));
            if (!isDigit) break;
            digits = true;
            nonZero = nonZero || c != '0';
        }
        if (digits && !nonZero) return false;
    }
    int depth = 0;
    for (std::size_t i = b.find('<'); i != std::string_view::npos; i = b.find('<', i + 1)) {
        std::string_view rest = b.substr(i);
        if (rest.starts_with("<!--")) {
            i = b.find("-->", i + 4);
            if (i == std::string_view::npos) return true;  // unterminated: the parser refuses it
            continue;
        }
        if (rest.starts_with("<![CDATA[")) {
            i = b.find("]]>", i + 9);
            if (i == std::string_view::npos) return true;
            continue;
        }
        if (rest.starts_with("<?") || rest.starts_with("<!")) continue;
        if (rest.starts_with("</")) {
            --depth;
            continue;
        }
        const std::size_t close = b.find('>', i);
        if (close == std::string_view::npos) return true;
        if (b[close - 1] == '/') continue;          // <true/>, <array/>
        if (++depth > kMaxDepth + 2) return false;  // + <plist> and slack for leaves
    }
    return true;
}

}  // namespace

Id PropertyList::read(std::string_view bytes, Ref<Error>* error) { return read(bytes, Mutability::Immutable, error); }

Id PropertyList::read(std::string_view bytes, Mutability mutability, Ref<Error>* error) {
    if (bytes.empty() || bytes.size() > std::numeric_limits<uint32_t>::max()) {
        setError(error, kPropertyListReadCorruptError, kNotAPropertyList);
        return nullptr;
    }
    const bool binary = bytes.size() >= 8 && bytes.substr(0, 6) == "bplist";
    if (binary ? !binaryIsSane(bytes) : !xmlIsSane(bytes)) {
        setError(error, kPropertyListReadCorruptError, kNotAPropertyList);
        return nullptr;
    }
    plist_t root = nullptr;
    plist_from_memory(bytes.data(), static_cast<uint32_t>(bytes.size()), &root);
    PlistPtr owner(root);
    Id out = fromNode(root, 0, mutability);
    if (!out) setError(error, kPropertyListReadCorruptError, kNotAPropertyList);
    return out;
}

Id PropertyList::readFile(const std::string& path, Ref<Error>* error) {
    return readFile(path, Mutability::Immutable, error);
}

Id PropertyList::readFile(const std::string& path, Mutability mutability, Ref<Error>* error) {
    Ref<Data> bytes = FileManager::defaultManager()->contentsAtPath(path);
    if (!bytes) {
        setError(error, kFileReadNoSuchFileError,
                 "The file \u201c" + path + "\u201d couldn\u2019t be opened because there is no such file.");
        return nullptr;
    }
    return read(bytes->view(), mutability, error);
}

Ref<Data> PropertyList::dataWithPropertyList(const Id& plist, Format format, Ref<Error>* error) {
    std::string why;
    PlistPtr node(toNode(plist, format, 0, &why));
    if (!node) {
        setError(error, kPropertyListWriteInvalidError, "Property list invalid for format: " + why);
        return nullptr;
    }
    char* out = nullptr;
    uint32_t length = 0;
    if (format == Format::XML)
        plist_to_xml(node.get(), &out, &length);
    else
        plist_to_bin(node.get(), &out, &length);
    if (!out) {
        setError(error, kPropertyListWriteInvalidError, "Property list could not be written.");
        return nullptr;
    }
    std::string_view bytes(out, length);
    std::string text;
    if (format == Format::XML) {
        // Drop the document-type line: readers do not need it, and it names an outside site.
        text.assign(bytes);
        auto start = text.find("<!DOCTYPE");
        if (start != std::string::npos) {
            auto end = text.find('\n', start);
            text.erase(start, end == std::string::npos ? std::string::npos : end - start + 1);
        }
        bytes = text;
    }
    Ref<Data> data = Data::withBytes(bytes.data(), bytes.size());
    std::free(out);
    return data;
}

bool PropertyList::writeToFile(const Id& plist, const std::string& path, bool atomically, Format format,
                               Ref<Error>* error) {
    Ref<Data> data = dataWithPropertyList(plist, format, error);
    if (!data) return false;
    return writeDataToFile(*data, path, atomically, error);
}

bool PropertyList::canStore(const Id& plist, Format format) {
    std::string why;
    PlistPtr node(toNode(plist, format, 0, &why));
    return node != nullptr;
}

bool PropertyList::isValidPropertyList(const Id& plist) { return copyNode(plist, 0, Mutability::Immutable) != nullptr; }

Id PropertyList::deepCopy(const Id& plist, Mutability mutability) { return copyNode(plist, 0, mutability); }

bool writeToFile(const Ref<Dictionary>& dictionary, const std::string& path, bool atomically) {
    return dictionary && PropertyList::writeToFile(dictionary, path, atomically);
}

bool writeToFile(const Ref<Array>& array, const std::string& path, bool atomically) {
    return array && PropertyList::writeToFile(array, path, atomically);
}

Ref<Dictionary> dictionaryWithContentsOfFile(const std::string& path) {
    return asRef<Dictionary>(PropertyList::readFile(path));
}

Ref<Array> arrayWithContentsOfFile(const std::string& path) { return asRef<Array>(PropertyList::readFile(path)); }

}  // namespace ns
