/*
 * Keeps a decimal number as a mantissa of at most 38 digits, a power-of-ten exponent and a sign,
 * and parses, prints, converts and compares it. Every value built here other than NaN goes through
 * make(), which rounds the mantissa and fits the exponent into its range. Stored mantissas may
 * carry trailing zeros, so printing and comparing run them through normal() first. Comparison is
 * exact against decimals and integers and uses doubles against floating-point numbers.
 */
#include "platform/ns/Decimal.h"
#include "platform/ns/SmallObjectPool.h"

#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <functional>

namespace ns {

namespace {

using Mantissa = Decimal::Mantissa;

// Valid for n from 0 to 38: 10^38 still fits in 128 bits (2^128 is about 3.4 * 10^38), while 10^39
// would wrap.
constexpr Mantissa pow10(int n) {
    Mantissa p = 1;
    for (int i = 0; i < n; ++i) p *= 10;
    return p;
}
constexpr Mantissa kLimit = pow10(Decimal::kMaxDigits);  // first value with 39 digits

int digitCount(Mantissa m) {
    int n = 1;
    while (m >= 10) m /= 10, ++n;
    return n;
}

std::string digitsOf(Mantissa m) {
    // Filled from the end backwards; a 128-bit value has at most 39 digits. The loops below test
    // after writing, so zero still yields one digit.
    char buf[48];
    char* p = buf + sizeof buf;
    if (m <= UINT64_MAX) {
        // The common case in 64 bits: 128-bit division is a library call per digit.
        auto n = static_cast<uint64_t>(m);
        do {
            *--p = static_cast<char>('0' + static_cast<int>(n % 10));
            n /= 10;
        } while (n);
        return std::string(p, buf + sizeof buf);
    }
    do {
        *--p = static_cast<char>('0' + static_cast<int>(m % 10));
        m /= 10;
    } while (m);
    return std::string(p, buf + sizeof buf);
}

// The value with its trailing zeros moved into the exponent, so that equal values look alike.
struct Normal {
    Mantissa m;
    int e;
};

Normal normal(Mantissa m, int e) {
    // Zero has to leave early, since the loop below would never end on it. Otherwise 1500 with
    // exponent -2 becomes 15 with exponent 0.
    if (m == 0) return {0, 0};
    while (m % 10 == 0) m /= 10, ++e;
    return {m, e};
}

// Magnitude comparison of two normalised non-negative values.
int compareMagnitude(Normal a, Normal b) {
    if (a.m == 0 || b.m == 0) return (a.m != 0) - (b.m != 0);
    // Digits plus exponent give the position of the leading digit, which settles most cases
    // without scaling. For 15e-1 against 2e0 both give 1, so the 2 is scaled to 20 and 15 < 20
    // decides.
    int oa = digitCount(a.m) + a.e, ob = digitCount(b.m) + b.e;
    if (oa != ob) return oa < ob ? -1 : 1;
    // Same order of magnitude: scaling the one with the larger exponent keeps it within 38 digits.
    if (a.e > b.e)
        a.m *= pow10(a.e - b.e);
    else if (b.e > a.e)
        b.m *= pow10(b.e - a.e);
    return a.m < b.m ? -1 : a.m > b.m;
}

Ref<Decimal> make(Mantissa m, long long e, bool negative) {
    // Round an over-long mantissa (only 39 digits can reach here) to 38 digits.
    if (m >= kLimit) {
        unsigned last = 0;
        while (m >= kLimit) last = static_cast<unsigned>(m % 10), m /= 10, ++e;
        // The increment is part of the condition and runs whenever the dropped digit is 5 or more,
        // so halves round away from zero.
        if (last >= 5 && ++m == kLimit) m /= 10, ++e;
    }
    // Zero returns before the range check, so a huge exponent on it does not turn it into NaN.
    if (m == 0) return makePooled<Decimal>(Decimal::Key{}, 0, 0, negative, false);
    while (e > Decimal::kMaxExponent && m * 10 < kLimit) m *= 10, --e;
    while (e < Decimal::kMinExponent && m % 10 == 0) m /= 10, ++e;
    // The loops above move zeros between mantissa and exponent, which leaves the value exact: 5
    // with an exponent two above the maximum becomes 500 at the maximum. Only what still does not
    // fit becomes NaN.
    if (e > Decimal::kMaxExponent || e < Decimal::kMinExponent) return Decimal::notANumber();
    return makePooled<Decimal>(Decimal::Key{}, m, static_cast<int>(e), negative, false);
}

}  // namespace

Ref<Decimal> Decimal::decimalNumberWithMantissa(Mantissa mantissa, int exponent, bool negative) {
    return make(mantissa, exponent, negative);
}

const Ref<Decimal>& Decimal::notANumber() {
    static const Ref<Decimal> nan = std::make_shared<Decimal>(Key{}, 0, 0, false, true);
    return nan;
}

Ref<Decimal> Decimal::zero() { return make(0, 0, false); }
Ref<Decimal> Decimal::one() { return make(1, 0, false); }

// Reads a number from the front of the text and ignores what follows, so "12abc" is 12; text
// without a digit gives NaN. `e` tracks the decimal point while `m` collects digits: "0.0123" ends
// as m = 123, e = -4.
Ref<Decimal> Decimal::decimalNumberWithString(std::string_view text) {
    std::size_t i = 0, n = text.size();
    auto digit = [&](std::size_t k) { return k < n && text[k] >= '0' && text[k] <= '9'; };
    while (i < n && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
    bool negative = false;
    if (i < n && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';

    Mantissa m = 0;
    long long e = 0;
    int kept = 0;         // significant digits in m
    int roundDigit = -1;  // the first significant digit that did not fit
    bool any = false;
    auto take = [&](char c, bool fraction) {
        any = true;
        int d = c - '0';
        if (kept == 0 && d == 0) {
            if (fraction) --e;  // a leading zero after the point only scales
            return;
        }
        if (kept < kMaxDigits) {
            m = m * 10 + static_cast<unsigned>(d);
            ++kept;
            if (fraction) --e;
        } else {
            if (roundDigit < 0) roundDigit = d;
            // A dropped digit before the point still counts as a place, so the exponent makes up
            // for it; one after the point needs no such change.
            if (!fraction) ++e;
        }
    };
    while (digit(i)) take(text[i++], false);
    // The point needs a digit on at least one side: ".5" and "5." are numbers, "." is not.
    if (i < n && text[i] == '.' && (digit(i + 1) || any)) {
        ++i;
        while (digit(i)) take(text[i++], true);
    }
    if (!any) return notANumber();
    if (i < n && (text[i] == 'e' || text[i] == 'E')) {
        std::size_t j = i + 1;
        bool eneg = false;
        if (j < n && (text[j] == '-' || text[j] == '+')) eneg = text[j++] == '-';
        // An "e" with no digits after it counts as trailing text, so "5e+" reads as 5.
        if (digit(j)) {
            long long x = 0;
            // Saturate: anything this large is out of range whatever the mantissa.
            while (digit(j)) x = std::min<long long>(x * 10 + (text[j++] - '0'), 1000000);
            e += eneg ? -x : x;
        }
    }
    // Rounding happens here because make() never sees the dropped digits. When 38 nines round up
    // to 10^38, one zero moves into the exponent to stay within 38 digits.
    if (roundDigit >= 5) {
        if (++m == kLimit) m /= 10, ++e;
    }
    return make(m, e, negative);
}

std::string Decimal::description() const {
    if (nan_) return "NaN";
    Normal v = normal(mantissa_, exponent_);
    if (v.m == 0) return "0";
    std::string d = digitsOf(v.m);
    std::string out = negative_ ? "-" : "";
    if (v.e >= 0) return out + d + std::string(static_cast<std::size_t>(v.e), '0');
    // 12345 with exponent -2 has digits left over before the point and prints "123.45"; 5 with
    // exponent -3 is padded to "0.005".
    std::size_t frac = static_cast<std::size_t>(-v.e);
    if (d.size() > frac) return out + d.substr(0, d.size() - frac) + "." + d.substr(d.size() - frac);
    return out + "0." + std::string(frac - d.size(), '0') + d;
}

double Decimal::doubleValue() const {
    if (nan_) return std::nan("");
    // The C library's conversion rounds correctly, which hand-made scaling would not.
    std::string t = (negative_ ? "-" : "") + digitsOf(mantissa_) + "e" + std::to_string(exponent_);
    return std::strtod(t.c_str(), nullptr);
}

namespace {
// The magnitude truncated to an integer, or false when it exceeds 64 bits.
bool integerPart(Mantissa m, int e, unsigned long long& out) {
    if (e < 0) {
        // Shifting at most 38 digits by more than 38 places leaves nothing, and the test also
        // keeps pow10 within its range.
        if (-e > Decimal::kMaxDigits)
            m = 0;
        else
            m /= pow10(-e);
    } else {
        for (int i = 0; i < e && m; ++i) {
            // Tested before each multiplication, so the product stays far below 2^128 however
            // large the exponent is.
            if (m > UINT64_MAX) return false;
            m *= 10;
        }
    }
    if (m > UINT64_MAX) return false;
    out = static_cast<unsigned long long>(m);
    return true;
}
}  // namespace

long long Decimal::longLongValue() const {
    if (nan_) return 0;
    unsigned long long u = 0;
    bool fits = integerPart(mantissa_, exponent_, u);
    if (negative_) {
        // The negative side reaches one further than the positive, so a magnitude of 2^63 still
        // fits; anything larger clamps.
        if (!fits || u > static_cast<unsigned long long>(INT64_MAX) + 1) return INT64_MIN;
        // Negated as unsigned, because 2^63 has no positive long long to negate.
        return static_cast<long long>(0 - u);
    }
    if (!fits || u > static_cast<unsigned long long>(INT64_MAX)) return INT64_MAX;
    return static_cast<long long>(u);
}

unsigned long long Decimal::unsignedLongLongValue() const {
    if (nan_) return 0;
    // Negative values wrap as a signed cast does: -1 gives 2^64 - 1.
    if (negative_) return static_cast<unsigned long long>(longLongValue());
    unsigned long long u = 0;
    return integerPart(mantissa_, exponent_, u) ? u : UINT64_MAX;
}

int Decimal::compare(const Number& o) const {
    auto* d = dynamic_cast<const Decimal*>(&o);
    bool otherNaN = d ? d->nan_ : (o.isFloatingPoint() && std::isnan(o.doubleValue()));
    // NaN equals NaN and sorts below every other number, which gives sorting a consistent order.
    if (nan_ || otherNaN) return nan_ == otherNaN ? 0 : (nan_ ? -1 : 1);
    if (!d && o.isFloatingPoint()) {
        double a = doubleValue(), b = o.doubleValue();
        return a < b ? -1 : a > b;
    }
    Normal a = normal(mantissa_, exponent_), b;
    bool bneg;
    if (d) {
        b = normal(d->mantissa_, d->exponent_);
        bneg = d->negative_;
    } else if (o.isUnsigned()) {
        b = normal(o.unsignedLongLongValue(), 0);
        bneg = false;
    } else {
        long long v = o.longLongValue();
        b = normal(v < 0 ? 0 - static_cast<unsigned long long>(v) : static_cast<unsigned long long>(v), 0);
        bneg = v < 0;
    }
    // Zero has no sign.
    bool aneg = negative_ && a.m != 0;
    bneg = bneg && b.m != 0;
    if (aneg != bneg) return aneg ? -1 : 1;
    int c = compareMagnitude(a, b);
    // Between two negatives the larger magnitude is the smaller number, so the result flips.
    return aneg ? -c : c;
}

bool Decimal::isEqual(const Object& other) const {
    if (this == &other) return true;
    auto* o = dynamic_cast<const Number*>(&other);
    return o && compare(*o) == 0;
}

std::size_t Decimal::hash() const {
    // The other numbers' rule, through the double value, so that equal numbers hash alike.
    double d = doubleValue();
    // The bound lies just under 2^63, so the cast cannot overflow. NaN fails the first test and is
    // hashed as a double.
    if (std::trunc(d) == d && std::fabs(d) < 9.2e18) return std::hash<long long>{}(static_cast<long long>(d));
    return std::hash<double>{}(d);
}

}  // namespace ns
