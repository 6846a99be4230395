#include "json/zjson/ZJsonStreamWriter.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "json/JsonScan.h"
#include "json/zjson/ZJsonProxy.h"
#include "json/zjson/ZJsonStreamWriterState.h"
#include "platform/ns/Decimal.h"
#include "platform/ns/Null.h"
#include "platform/ns/Unicode.h"

namespace {

std::string classNameOf(const ns::Id& o) { return o ? o->className() : "(null)"; }

}  // namespace

ZJsonStreamWriter::ZJsonStreamWriter() : state_(ZJsonStreamWriterStateStart::sharedInstance()) {
    stateStack_.reserve(32);
    cache_.reserve(32);
}

void ZJsonStreamWriter::appendBytes(const char* bytes, std::size_t length) {
    if (delegate_) delegate_->writerAppendBytes(*this, bytes, length);
}

bool ZJsonStreamWriter::beginValue(bool isString, bool isOpening) {
    if (state_->isInvalidState(*this)) return false;
    if (!isString && state_->expectingKey(*this)) return false;
    state_->appendSeparator(*this);
    if (humanReadable_ && (!isOpening || !stateStack_.empty())) state_->appendWhitespace(*this);
    return true;
}

bool ZJsonStreamWriter::open(bool object) {
    if (!beginValue(false, true)) return false;
    stateStack_.push_back(state_);
    state_ = object ? ZJsonStreamWriterStateObjectStart::sharedInstance()
                    : ZJsonStreamWriterStateArrayStart::sharedInstance();
    unsigned limit = maxDepth_ == 0 ? kDepthCeiling : std::min(maxDepth_, kDepthCeiling);
    if (stateStack_.size() > limit) {
        error_ = "Nested too deep";
        return false;
    }
    appendBytes(object ? "{" : "[", 1);
    return true;
}

bool ZJsonStreamWriter::close(bool object) {
    if (state_->isInvalidState(*this)) return false;
    if (!object && state_->expectingKey(*this)) return false;
    if (stateStack_.empty()) {
        error_ = "No open container to close";
        return false;
    }
    ZJsonStreamWriterState* prev = state_;
    state_ = stateStack_.back();
    stateStack_.pop_back();
    if (humanReadable_) prev->appendWhitespace(*this);
    appendBytes(object ? "}" : "]", 1);
    state_->transitionState(*this);
    return true;
}

bool ZJsonStreamWriter::writeObjectOpen() { return open(true); }
bool ZJsonStreamWriter::writeObjectClose() { return close(true); }
bool ZJsonStreamWriter::writeArrayOpen() { return open(false); }
bool ZJsonStreamWriter::writeArrayClose() { return close(false); }

bool ZJsonStreamWriter::writeObject(const ns::Dictionary& dict) {
    if (!writeObjectOpen()) return false;
    // Keys with their values, taken in one walk instead of a lookup per key.
    std::vector<std::pair<ns::Id, ns::Id>> entries;
    entries.reserve(dict.count());
    dict.enumerateKeysAndObjects([&](const ns::Id& k, const ns::Id& v, bool&) { entries.emplace_back(k, v); });
    // Keys are checked before sorting: comparing a string with another kind of key would fail
    // inside the sort instead of with this message.
    for (const auto& [key, value] : entries) {
        if (!ns::as<ns::String>(key)) {
            error_ = "JSON object key must be string: " + ns::description(key);
            return false;
        }
    }
    if (sortKeys_) {
        using Entry = std::pair<ns::Id, ns::Id>;
        if (sortKeysComparator_)
            std::stable_sort(entries.begin(), entries.end(), [this](const Entry& a, const Entry& b) {
                return sortKeysComparator_(a.first, b.first) < 0;
            });
        else
            std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
                return static_cast<const ns::String&>(*a.first).compare(static_cast<const ns::String&>(*b.first)) < 0;
            });
    }
    for (const auto& [key, value] : entries) {
        if (!writeString(static_cast<const ns::String&>(*key))) return false;
        if (!writeValue(value)) return false;
    }
    return writeObjectClose();
}

bool ZJsonStreamWriter::writeArray(const ns::Array& array) {
    if (!writeArrayOpen()) return false;
    std::size_t n = array.count();
    for (std::size_t i = 0; i < n; ++i)
        if (!writeValue(array.objectAtIndex(i))) return false;
    return writeArrayClose();
}

bool ZJsonStreamWriter::writeValue(const ns::Id& value) {
    ns::Id v = value;
    // A proxy may answer another proxy; a chain that never ends is refused like any other value.
    for (unsigned hops = 0; hops <= kDepthCeiling; ++hops) {
        // Leaves first: they are most of any document, and each failed cast costs a hierarchy walk.
        if (auto* s = ns::as<ns::String>(v)) return writeString(*s);
        if (auto* n = ns::as<ns::Number>(v)) return writeNumber(*n);
        if (auto* d = ns::as<ns::Dictionary>(v)) return writeObject(*d);
        if (auto* a = ns::as<ns::Array>(v)) return writeArray(*a);
        if (ns::isNull(v)) return writeNull();
        auto* proxy = dynamic_cast<const ZJsonProxy*>(v.get());
        if (!proxy) break;
        v = proxy->proxyForJson();
    }
    error_ = "JSON serialisation not supported for " + classNameOf(v);
    return false;
}

namespace {

// Writes s quoted and escaped through sink(bytes, length), in runs between the bytes that need escaping.
template <class Sink>
void escapeInto(const std::string& s, Sink&& sink) {
    sink("\"", 1);
    const auto* begin = reinterpret_cast<const uint8_t*>(s.data());
    const auto* end = begin + s.size();
    const uint8_t* p = begin;
    for (;;) {
        const uint8_t* stop = jsonscan::skipUnescaped(p, end);
        if (stop > p) sink(reinterpret_cast<const char*>(p), static_cast<std::size_t>(stop - p));
        if (stop == end) break;
        const char* escape;
        char buf[8];
        switch (*stop) {
            case '"':
                escape = "\\\"";
                break;
            case '\\':
                escape = "\\\\";
                break;
            case '\b':
                escape = "\\b";
                break;
            case '\t':
                escape = "\\t";
                break;
            case '\n':
                escape = "\\n";
                break;
            case '\f':
                escape = "\\f";
                break;
            case '\r':
                escape = "\\r";
                break;
            default:
                std::snprintf(buf, sizeof buf, "\\u%04x", *stop);
                escape = buf;
        }
        sink(escape, std::strlen(escape));
        p = stop + 1;
    }
    sink("\"", 1);
}

// Strings up to this many bytes (keys above all) repeat through a document: their escaped form is
// kept. Longer ones are written as they are escaped, without a copy.
constexpr std::size_t kCachedLength = 32;

}  // namespace

bool ZJsonStreamWriter::writeString(const ns::String& string) {
    if (state_->isInvalidState(*this)) return false;
    if (!beginValue(true, false)) return false;
    const std::string& s = string.str();
    if (s.size() <= kCachedLength) {
        auto it = cache_.find(s);
        if (it == cache_.end()) {
            if (!isText(s)) return false;
            std::string out;
            out.reserve(s.size() + 2);
            escapeInto(s, [&](const char* bytes, std::size_t n) { out.append(bytes, n); });
            it = cache_.emplace(s, std::move(out)).first;
        }
        appendBytes(it->second.data(), it->second.size());
    } else {
        if (!isText(s)) return false;
        escapeInto(s, [&](const char* bytes, std::size_t n) { appendBytes(bytes, n); });
    }
    state_->transitionState(*this);
    return true;
}

bool ZJsonStreamWriter::isText(const std::string& s) {
    // Bytes that are not UTF-8 would be copied into output that is no UTF-8 text, which no reader
    // takes for JSON: the write fails with the parser's text for the same fault.
    if (ns::utf8IsValid(s)) return true;
    error_ = "Broken Unicode encoding";
    return false;
}

bool ZJsonStreamWriter::writeNumber(const ns::Number& number) {
    if (number.isBoolean()) return writeBool(number.boolValue());
    if (!beginValue(false, false)) return false;
    // An exact decimal is always finite and is not-a-number only when it says so. Any other number
    // compares with the infinities and not-a-number through its double value, which only a
    // floating-point one can make infinite or not-a-number.
    const auto* decimal = dynamic_cast<const ns::Decimal*>(&number);
    if (decimal) {
        if (decimal->isNaN()) {
            error_ = "NaN is not a valid number in JSON";
            return false;
        }
    } else if (number.isFloatingPoint()) {
        double d = number.doubleValue();
        if (d == HUGE_VAL) {
            error_ = "+Infinity is not a valid number in JSON";
            return false;
        }
        if (d == -HUGE_VAL) {
            error_ = "-Infinity is not a valid number in JSON";
            return false;
        }
        if (std::isnan(d)) {
            error_ = "NaN is not a valid number in JSON";
            return false;
        }
    }
    char buf[128];
    std::to_chars_result r{buf, std::errc()};
    switch (number.objCType()) {
        case 'c':
        case 'i':
        case 's':
        case 'l':
        case 'q':
            r = std::to_chars(buf, buf + sizeof buf, number.longLongValue());
            break;
        case 'C':
        case 'I':
        case 'S':
        case 'L':
        case 'Q':
            r = std::to_chars(buf, buf + sizeof buf, number.unsignedLongLongValue());
            break;
        default:
            if (decimal) {
                std::string text = decimal->stringValue();
                appendBytes(text.data(), text.size());
                state_->transitionState(*this);
                return true;
            }
            // As "%.17g" prints it.
            r = std::to_chars(buf, buf + sizeof buf, number.doubleValue(), std::chars_format::general, 17);
    }
    appendBytes(buf, static_cast<std::size_t>(r.ptr - buf));
    state_->transitionState(*this);
    return true;
}

bool ZJsonStreamWriter::writeBool(bool value) {
    if (!beginValue(false, false)) return false;
    if (value)
        appendBytes("true", 4);
    else
        appendBytes("false", 5);
    state_->transitionState(*this);
    return true;
}

bool ZJsonStreamWriter::writeNull() {
    if (!beginValue(false, false)) return false;
    appendBytes("null", 4);
    state_->transitionState(*this);
    return true;
}
