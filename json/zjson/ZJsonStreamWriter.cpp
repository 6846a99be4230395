#include "json/zjson/ZJsonStreamWriter.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "json/zjson/ZJsonProxy.h"
#include "json/zjson/ZJsonStreamWriterState.h"
#include "platform/ns/Decimal.h"
#include "platform/ns/Null.h"

namespace {

struct Constants {
    ns::Ref<ns::Decimal> notANumber = ns::Decimal::notANumber();
    ns::Ref<ns::Number> posInfinity = ns::Number::numberWithDouble(HUGE_VAL);
    ns::Ref<ns::Number> negInfinity = ns::Number::numberWithDouble(-HUGE_VAL);
};

const Constants& constants() {
    static const Constants c;
    return c;
}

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

bool ZJsonStreamWriter::writeString(const ns::String& string) {
    if (state_->isInvalidState(*this)) return false;
    if (!beginValue(true, false)) return false;
    auto it = cache_.find(string.str());
    if (it == cache_.end()) {
        const std::string& s = string.str();
        std::string out;
        out.reserve(s.size() + s.size() / 10 + 2);
        out += '"';
        std::size_t run = 0;
        for (std::size_t i = 0; i < s.size(); ++i) {
            unsigned char c = static_cast<unsigned char>(s[i]);
            if (c >= 0x20 && c != '"' && c != '\\') continue;
            out.append(s, run, i - run);
            run = i + 1;
            switch (c) {
                case '"':
                    out += "\\\"";
                    break;
                case '\\':
                    out += "\\\\";
                    break;
                case '\b':
                    out += "\\b";
                    break;
                case '\t':
                    out += "\\t";
                    break;
                case '\n':
                    out += "\\n";
                    break;
                case '\f':
                    out += "\\f";
                    break;
                case '\r':
                    out += "\\r";
                    break;
                default: {
                    char buf[8];
                    std::snprintf(buf, sizeof buf, "\\u%04x", c);
                    out += buf;
                }
            }
        }
        out.append(s, run, std::string::npos);
        out += '"';
        it = cache_.emplace(s, std::move(out)).first;
    }
    appendBytes(it->second.data(), it->second.size());
    state_->transitionState(*this);
    return true;
}

bool ZJsonStreamWriter::writeNumber(const ns::Number& number) {
    if (number.isBoolean()) return writeBool(number.boolValue());
    if (!beginValue(false, false)) return false;
    const Constants& k = constants();
    // An exact decimal is always finite and equals the not-a-number constant only when it is one;
    // asking it directly spares three comparisons through its double value.
    const auto* decimal = dynamic_cast<const ns::Decimal*>(&number);
    if (decimal ? false : number.isEqual(*k.posInfinity)) {
        error_ = "+Infinity is not a valid number in JSON";
        return false;
    }
    if (decimal ? false : number.isEqual(*k.negInfinity)) {
        error_ = "-Infinity is not a valid number in JSON";
        return false;
    }
    if (decimal ? decimal->isNaN() : number.isEqual(*k.notANumber)) {
        error_ = "NaN is not a valid number in JSON";
        return false;
    }
    char buf[128];
    std::string text;
    switch (number.objCType()) {
        case 'c':
        case 'i':
        case 's':
        case 'l':
        case 'q':
            std::snprintf(buf, sizeof buf, "%lld", number.longLongValue());
            text = buf;
            break;
        case 'C':
        case 'I':
        case 'S':
        case 'L':
        case 'Q':
            std::snprintf(buf, sizeof buf, "%llu", number.unsignedLongLongValue());
            text = buf;
            break;
        default:
            if (decimal) {
                text = decimal->stringValue();
            } else {
                std::snprintf(buf, sizeof buf, "%.17g", number.doubleValue());
                text = buf;
            }
    }
    appendBytes(text.data(), text.size());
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
