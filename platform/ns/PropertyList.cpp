#include "platform/ns/PropertyList.h"

#include <plist/plist.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <limits>

#include "platform/ns/Array.h"
#include "platform/ns/Data.h"
#include "platform/ns/Date.h"
#include "platform/ns/Dictionary.h"
#include "platform/ns/Number.h"
#include "platform/ns/String.h"
#include "platform/ns/Unicode.h"

namespace ns {

namespace {

struct PlistFree {
    void operator()(plist_t p) const {
        if (p) plist_free(p);
    }
};
using PlistPtr = std::unique_ptr<void, PlistFree>;

// Converts a parsed node; nil for a node we cannot represent (and for strings that are not UTF-8).
Id fromNode(plist_t node, int depth) {
    if (!node || depth > 512) return nullptr;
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
        case PLIST_STRING:
        case PLIST_KEY: {
            char* s = nullptr;
            if (plist_get_node_type(node) == PLIST_KEY) plist_get_key_val(node, &s);
            else plist_get_string_val(node, &s);
            Id out = s ? String::withUTF8(s) : nullptr;
            std::free(s);
            return out;
        }
        case PLIST_DATA: {
            char* d = nullptr;
            uint64_t len = 0;
            plist_get_data_val(node, &d, &len);
            Id out = Data::withBytes(d, static_cast<std::size_t>(len));
            std::free(d);
            return out;
        }
        case PLIST_DATE: {
            int32_t sec = 0, usec = 0;
            plist_get_date_val(node, &sec, &usec);
            return Date::dateWithTimeIntervalSinceReferenceDate(sec + usec / 1e6);
        }
        case PLIST_ARRAY: {
            uint32_t n = plist_array_get_size(node);
            auto a = MutableArray::array(n);
            for (uint32_t i = 0; i < n; ++i) {
                Id o = fromNode(plist_array_get_item(node, i), depth + 1);
                if (!o) return nullptr;
                a->addObject(o);
            }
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
                if (!key) break;
                Ref<String> k = String::withUTF8(key);
                std::free(key);
                Id v = fromNode(value, depth + 1);
                if (!k || !v) {
                    ok = false;
                    break;
                }
                d->setObject(v, k);
            }
            std::free(it);
            return ok ? d->copy() : nullptr;
        }
        default:
            return nullptr;
    }
}

void setError(Ref<Error>* error, long code, const std::string& text) {
    if (error) *error = Error::withDescription(kCocoaErrorDomain, code, text);
}

}  // namespace

Id PropertyList::read(std::string_view bytes, Ref<Error>* error) {
    if (bytes.empty() || bytes.size() > std::numeric_limits<uint32_t>::max()) {
        setError(error, kPropertyListReadCorruptError, "The data couldn\u2019t be read because it isn\u2019t in the correct format.");
        return nullptr;
    }
    plist_t root = nullptr;
    plist_from_memory(bytes.data(), static_cast<uint32_t>(bytes.size()), &root);
    PlistPtr owner(root);
    Id out = fromNode(root, 0);
    if (!out) setError(error, kPropertyListReadCorruptError, "The data couldn\u2019t be read because it isn\u2019t in the correct format.");
    return out;
}

Id PropertyList::readFile(const std::string& path, Ref<Error>* error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        setError(error, kFileReadNoSuchFileError, "The file \u201c" + path + "\u201d couldn\u2019t be opened because there is no such file.");
        return nullptr;
    }
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return read(bytes, error);
}

}  // namespace ns
