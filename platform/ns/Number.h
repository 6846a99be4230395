// A number that keeps the C type it was made with (its objCType tag), as JSON results and
// property lists rely on: integers stay integers, reals stay reals. The two boolean numbers are
// singletons, compared by identity (their tag is 'c', like a char).
#pragma once

#include <cstdint>
#include <string>

#include "platform/ns/Object.h"

namespace ns {

// Holds one value in a union whose valid field follows from the tag: d_ for Float and Double, u_
// for unsigned tags, i_ for signed ones. The getters convert from that field, and the main
// conversions and compare are virtual so that a subclass can keep its value elsewhere.
class Number : public Object {
  public:
    // These characters are what objCType() returns. An integer tag must also be listed in
    // kIntegerTypes in Number.cpp, or its small values are no longer shared.
    enum class Type : char {
        Char = 'c',
        UChar = 'C',
        Short = 's',
        UShort = 'S',
        Int = 'i',
        UInt = 'I',
        Long = 'l',
        ULong = 'L',
        LongLong = 'q',
        ULongLong = 'Q',
        Float = 'f',
        Double = 'd',
    };

    static Ref<Number> numberWithBool(bool v);
    static Ref<Number> numberWithChar(signed char v) { return makeSigned(Type::Char, v); }
    static Ref<Number> numberWithUnsignedChar(unsigned char v) { return makeUnsigned(Type::UChar, v); }
    static Ref<Number> numberWithShort(short v) { return makeSigned(Type::Short, v); }
    static Ref<Number> numberWithUnsignedShort(unsigned short v) { return makeUnsigned(Type::UShort, v); }
    static Ref<Number> numberWithInt(int v) { return makeSigned(Type::Int, v); }
    static Ref<Number> numberWithUnsignedInt(unsigned v) { return makeUnsigned(Type::UInt, v); }
    static Ref<Number> numberWithLong(long v) { return makeSigned(Type::Long, v); }
    static Ref<Number> numberWithUnsignedLong(unsigned long v) { return makeUnsigned(Type::ULong, v); }
    static Ref<Number> numberWithLongLong(long long v) { return makeSigned(Type::LongLong, v); }
    static Ref<Number> numberWithUnsignedLongLong(unsigned long long v) { return makeUnsigned(Type::ULongLong, v); }
    static Ref<Number> numberWithInteger(long v) { return numberWithLong(v); }
    static Ref<Number> numberWithFloat(float v);
    static Ref<Number> numberWithDouble(double v);

    Type type() const { return type_; }
    char objCType() const { return static_cast<char>(type_); }
    bool isBoolean() const { return isBool_; }
    bool isFloatingPoint() const { return type_ == Type::Float || type_ == Type::Double; }
    bool isUnsigned() const;

    virtual double doubleValue() const;
    virtual long long longLongValue() const;
    // A negative real goes through the signed type first, so -1.0 gives 18446744073709551615, just
    // as the integer -1 does.
    virtual unsigned long long unsignedLongLongValue() const;
    float floatValue() const { return static_cast<float>(doubleValue()); }
    /// Integers keep C's narrowing; reals saturate at int's range instead of wrapping.
    int intValue() const;
    long integerValue() const { return static_cast<long>(longLongValue()); }
    unsigned unsignedIntValue() const { return static_cast<unsigned>(unsignedLongLongValue()); }
    bool boolValue() const;
    // Keeps the low eight bits: 300 reads as 44.
    signed char charValue() const { return static_cast<signed char>(longLongValue()); }
    std::string stringValue() const { return description(); }

    /// -1, 0 or 1, comparing values across types.
    virtual int compare(const Number& other) const;

    std::string description() const override;
    bool isEqual(const Object& other) const override;
    // Goes through doubleValue(), so the integers 9007199254740992 and 9007199254740993 share a
    // hash although compare() tells them apart.
    std::size_t hash() const override;

  protected:
    explicit Number(Type t) : type_(t) {}

  private:
    // Values from -16 to 255 come from a table per tag: two calls for Int 7 return the same
    // object, two for Int 1000 do not. A number must therefore not change once handed out.
    static Ref<Number> makeSigned(Type t, long long v);
    static Ref<Number> makeUnsigned(Type t, unsigned long long v);

    Type type_;
    bool isBool_ = false;
    // i_ and u_ share their bits, and boolValue() relies on it by testing u_ for signed numbers
    // too.
    union {
        long long i_;
        unsigned long long u_;
        double d_;
    };
};

// The overload picks the tag from the argument's C type: num(1L) is tagged 'l' and num(true) is
// the boolean. A short or char promotes to int and gets 'i'.
inline Ref<Number> num(int v) { return Number::numberWithInt(v); }
inline Ref<Number> num(long v) { return Number::numberWithLong(v); }
inline Ref<Number> num(long long v) { return Number::numberWithLongLong(v); }
inline Ref<Number> num(unsigned v) { return Number::numberWithUnsignedInt(v); }
inline Ref<Number> num(unsigned long v) { return Number::numberWithUnsignedLong(v); }
inline Ref<Number> num(unsigned long long v) { return Number::numberWithUnsignedLongLong(v); }
inline Ref<Number> num(double v) { return Number::numberWithDouble(v); }
inline Ref<Number> num(float v) { return Number::numberWithFloat(v); }
inline Ref<Number> num(bool v) { return Number::numberWithBool(v); }

/// Shortest decimal text that reads back as the same double ("0.1", "1e+100", "3").
std::string shortestDouble(double v);
// Works on the float's own digits: 0.1f gives "0.1", where widening it to double first would give
// "0.10000000149011612".
std::string shortestFloat(float v);

}  // namespace ns
