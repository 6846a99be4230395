// An exact decimal number: up to 38 significant digits (mantissa), a power of ten from -128 to 127,
// a sign, or not-a-number. JSON numbers that do not fit a machine integer keep their exact value in
// it. Longer digit strings are rounded to 38 digits, half away from zero. Immutable; any thread.
#pragma once

#include <string>
#include <string_view>

#include "platform/ns/Number.h"

namespace ns {

class Decimal final : public Number {
  public:
    using Mantissa = unsigned __int128;
    static constexpr int kMaxDigits = 38;
    static constexpr int kMinExponent = -128;
    static constexpr int kMaxExponent = 127;

    /// mantissa × 10^exponent, negated when negative. A value whose exponent stays outside
    /// -128..127 after moving zeros between mantissa and exponent is not-a-number.
    static Ref<Decimal> decimalNumberWithMantissa(Mantissa mantissa, int exponent, bool negative);
    /// Reads the longest decimal prefix after leading whitespace ("-1.5e3", "12abc" reads 12);
    /// no digits at all, or a value out of range, gives not-a-number.
    static Ref<Decimal> decimalNumberWithString(std::string_view text);
    static const Ref<Decimal>& notANumber();
    static Ref<Decimal> zero();
    static Ref<Decimal> one();

    Mantissa mantissa() const { return mantissa_; }
    int exponent() const { return exponent_; }
    bool isNegative() const { return negative_; }
    bool isNaN() const { return nan_; }

    /// Plain notation without exponent or trailing zeros ("1.5", "-0.001", "1200"); "NaN".
    std::string description() const override;
    double doubleValue() const override;
    /// Truncates toward zero, saturating at the 64-bit limits; NaN gives 0.
    long long longLongValue() const override;
    unsigned long long unsignedLongLongValue() const override;
    /// Exact against decimals and integers; against floating-point numbers by double value.
    int compare(const Number& other) const override;
    bool isEqual(const Object& other) const override;
    std::size_t hash() const override;
    std::string className() const override { return "NSDecimalNumber"; }

    struct Key {};
    Decimal(Key, Mantissa m, int e, bool neg, bool nan)
        : Number(Type::Double), mantissa_(m), exponent_(e), negative_(neg), nan_(nan) {}

  private:
    Mantissa mantissa_;
    int exponent_;
    bool negative_;
    bool nan_;
};

}  // namespace ns
