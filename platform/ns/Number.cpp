#include "platform/ns/Number.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>

#include "platform/ns/Decimal.h"
#include "platform/ns/SmallObjectPool.h"

namespace ns {

namespace {
struct Maker : Number {
    explicit Maker(Type t) : Number(t) {}
};

// Small integers are shared instead of made again: numbers are immutable, and answers are full of
// counts, flags and codes. One table per integer type, made when that type first needs it.
constexpr long long kSharedMin = -16, kSharedMax = 255;
constexpr std::size_t kSharedCount = kSharedMax - kSharedMin + 1;
constexpr char kIntegerTypes[] = "cCsSiIlLqQ";

const Ref<Number>* sharedTable(Number::Type t, Ref<Number> (*make)(Number::Type, long long)) {
    static std::once_flag once[sizeof kIntegerTypes - 1];
    // Never destroyed: workers still running at exit may hand out shared numbers.
    static auto* tables = new std::unique_ptr<Ref<Number>[]>[sizeof kIntegerTypes - 1];
    const char* at = std::strchr(kIntegerTypes, static_cast<char>(t));
    if (!at || !*at) return nullptr;
    auto k = static_cast<std::size_t>(at - kIntegerTypes);
    std::call_once(once[k], [&] {
        auto table = std::make_unique<Ref<Number>[]>(kSharedCount);
        for (std::size_t i = 0; i < kSharedCount; ++i) table[i] = make(t, kSharedMin + static_cast<long long>(i));
        tables[k] = std::move(table);
    });
    return tables[k].get();
}
}  // namespace

Ref<Number> Number::makeSigned(Type t, long long v) {
    auto fresh = [](Type type, long long value) -> Ref<Number> {
        auto n = makePooled<Maker>(type);
        n->i_ = value;
        return n;
    };
    if (v >= kSharedMin && v <= kSharedMax) {
        if (const Ref<Number>* table = sharedTable(t, fresh)) return table[v - kSharedMin];
    }
    return fresh(t, v);
}

Ref<Number> Number::makeUnsigned(Type t, unsigned long long v) {
    // The same bits either way: small values share the signed table.
    if (v <= static_cast<unsigned long long>(kSharedMax)) return makeSigned(t, static_cast<long long>(v));
    auto n = makePooled<Maker>(t);
    n->u_ = v;
    return n;
}

Ref<Number> Number::numberWithBool(bool v) {
    // Made apart from the shared small numbers: the boolean flag must not reach those.
    static const Ref<Number> yes = [] {
        auto n = std::make_shared<Maker>(Type::Char);
        n->i_ = 1;
        n->isBool_ = true;
        return n;
    }();
    static const Ref<Number> no = [] {
        auto n = std::make_shared<Maker>(Type::Char);
        n->i_ = 0;
        n->isBool_ = true;
        return n;
    }();
    return v ? yes : no;
}

Ref<Number> Number::numberWithFloat(float v) {
    auto n = makePooled<Maker>(Type::Float);
    n->d_ = v;
    return n;
}

Ref<Number> Number::numberWithDouble(double v) {
    auto n = makePooled<Maker>(Type::Double);
    n->d_ = v;
    return n;
}

bool Number::isUnsigned() const {
    switch (type_) {
        case Type::UChar:
        case Type::UShort:
        case Type::UInt:
        case Type::ULong:
        case Type::ULongLong:
            return true;
        default:
            return false;
    }
}

double Number::doubleValue() const {
    if (isFloatingPoint()) return d_;
    return isUnsigned() ? static_cast<double>(u_) : static_cast<double>(i_);
}

long long Number::longLongValue() const {
    if (isFloatingPoint()) {
        if (std::isnan(d_)) return 0;
        if (d_ >= 9.2233720368547758e18) return INT64_MAX;
        if (d_ <= -9.2233720368547758e18) return INT64_MIN;
        return static_cast<long long>(d_);
    }
    return i_;  // unsigned values reinterpret, as the platform does
}

unsigned long long Number::unsignedLongLongValue() const {
    if (isFloatingPoint()) {
        if (std::isnan(d_) || d_ <= -9.2233720368547758e18) return 0;
        if (d_ < 0) return static_cast<unsigned long long>(static_cast<long long>(d_));
        if (d_ >= 1.8446744073709552e19) return UINT64_MAX;
        return static_cast<unsigned long long>(d_);
    }
    return u_;
}

int Number::intValue() const {
    if (isFloatingPoint()) {
        double d = doubleValue();  // virtual: exact decimals keep no double of their own
        if (std::isnan(d)) return 0;
        if (d >= 2147483647.0) return INT32_MAX;
        if (d <= -2147483648.0) return INT32_MIN;
        return static_cast<int>(d);
    }
    return static_cast<int>(longLongValue());
}

bool Number::boolValue() const {
    if (isFloatingPoint()) return doubleValue() != 0;
    return u_ != 0;
}

int Number::compare(const Number& o) const {
    // Decimals compare exactly; let them decide.
    if (auto* d = dynamic_cast<const Decimal*>(&o)) return -d->compare(*this);
    if (!isFloatingPoint() && !o.isFloatingPoint()) {
        bool un = isUnsigned() && u_ > INT64_MAX, on = o.isUnsigned() && o.u_ > INT64_MAX;
        if (un || on) {
            if (un && on) return u_ < o.u_ ? -1 : u_ > o.u_;
            return un ? 1 : -1;
        }
        return i_ < o.i_ ? -1 : i_ > o.i_;
    }
    double a = doubleValue(), b = o.doubleValue();
    if (a < b) return -1;
    if (a > b) return 1;
    if (a == b) return 0;
    // NaN orders below everything, equal to itself.
    bool an = std::isnan(a), bn = std::isnan(b);
    return an == bn ? 0 : (an ? -1 : 1);
}

std::string Number::description() const {
    switch (type_) {
        case Type::Float:
            return shortestFloat(static_cast<float>(d_));
        case Type::Double:
            return shortestDouble(d_);
        default:
            return isUnsigned() ? std::to_string(u_) : std::to_string(i_);
    }
}

bool Number::isEqual(const Object& other) const {
    if (this == &other) return true;
    auto* o = dynamic_cast<const Number*>(&other);
    return o && compare(*o) == 0;
}

std::size_t Number::hash() const {
    // Through the double value for every type: numbers of different types that compare equal (which
    // compare() decides through doubles) must hash alike, huge unsigned values included.
    double d = doubleValue();
    if (std::trunc(d) == d && std::fabs(d) < 9.2e18) return std::hash<long long>{}(static_cast<long long>(d));
    return std::hash<double>{}(d);
}

namespace {
// Lays out the shortest round-trip digits in the shape of "%.17g": plain notation for decimal
// exponents from -4 to 16, otherwise d.ddde+XX.
template <class F>
std::string shortest(F v) {
    if (std::isnan(v)) return "nan";
    if (std::isinf(v)) return v < 0 ? "-inf" : "inf";
    if (v == 0) return std::signbit(v) ? "-0" : "0";
    char buf[64];
    auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific);
    std::string sci(buf, r.ptr);
    std::string sign;
    if (sci[0] == '-') sign = "-", sci.erase(0, 1);
    auto e = sci.find('e');
    int exp = std::atoi(sci.c_str() + e + 1);
    std::string digits = sci.substr(0, e);
    digits.erase(std::remove(digits.begin(), digits.end(), '.'), digits.end());
    if (exp < -4 || exp >= 17) {
        std::string out = sign + digits.substr(0, 1);
        if (digits.size() > 1) out += "." + digits.substr(1);
        char eb[16];
        std::snprintf(eb, sizeof eb, "e%c%02d", exp < 0 ? '-' : '+', exp < 0 ? -exp : exp);
        return out + eb;
    }
    if (exp < 0) return sign + "0." + std::string(-exp - 1, '0') + digits;
    if (static_cast<int>(digits.size()) <= exp + 1) return sign + digits + std::string(exp + 1 - digits.size(), '0');
    return sign + digits.substr(0, exp + 1) + "." + digits.substr(exp + 1);
}
}  // namespace

std::string shortestDouble(double v) { return shortest(v); }
std::string shortestFloat(float v) { return shortest(v); }

}  // namespace ns
