// printf-style formatting with the platform's `%@` (an object's description, nil as "(null)").
// The variadic front end packs its arguments into typed records; one formatter interprets the
// format against them, so a conversion meeting an argument of another kind converts it or prints
// nothing, and never reads memory it was not given. Any thread may call it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>

#include "platform/ns/Object.h"

namespace ns {

/// One argument of a format. It borrows what it refers to (text, objects): the referent must
/// outlive the formatting call.
class FormatArg {
  public:
    enum class Kind : uint8_t {
        Signed,    // an integer as C promotes it: width 4 (int) or 8
        Unsigned,  // the same, unsigned
        Real,      // float, double, long double (held as double)
        CString,   // const char*, null allowed
        Text,      // std::string / std::string_view
        Object,    // an ns object; null is nil
        Pointer,   // any other pointer, for %p
    };

    static FormatArg integer(long long v, unsigned width = 8) { return FormatArg(Kind::Signed, width, v); }
    static FormatArg unsignedInteger(unsigned long long v, unsigned width = 8);
    static FormatArg real(double v);
    static FormatArg cString(const char* s);
    static FormatArg text(std::string_view s);
    static FormatArg object(const Object* o);
    static FormatArg pointer(const void* p);

    Kind kind() const { return kind_; }
    unsigned width() const { return width_; }
    long long signedValue() const { return v_.i; }
    unsigned long long unsignedValue() const { return v_.u; }
    double realValue() const { return v_.d; }
    const char* cStringValue() const { return v_.cs; }
    std::string_view textValue() const { return {v_.text.data, v_.text.size}; }
    const Object* objectValue() const { return v_.obj; }
    const void* pointerValue() const { return v_.ptr; }

  private:
    FormatArg(Kind k, unsigned width, long long i) : kind_(k), width_(static_cast<uint8_t>(width)) { v_.i = i; }
    explicit FormatArg(Kind k) : kind_(k) {}

    Kind kind_;
    uint8_t width_ = 0;
    union {
        long long i;
        unsigned long long u;
        double d;
        const char* cs;
        struct {
            const char* data;
            std::size_t size;
        } text;
        const Object* obj;
        const void* ptr;
    } v_{};
};

namespace detail {
template <class T>
struct IsRef : std::false_type {};
template <class T>
struct IsRef<std::shared_ptr<T>> : std::is_base_of<Object, T> {};

template <class T>
struct IsCharPointer : std::false_type {};
template <class T>
struct IsCharPointer<T*> {
    using C = std::remove_cv_t<T>;
    static constexpr bool value = std::is_same_v<C, char> || std::is_same_v<C, signed char> ||
                                  std::is_same_v<C, unsigned char> || std::is_same_v<C, char8_t>;
};

template <class T>
FormatArg makeFormatArg(const T& v) {
    using D = std::remove_cv_t<T>;
    if constexpr (std::is_same_v<D, bool>) {
        return FormatArg::integer(v ? 1 : 0, 4);
    } else if constexpr (std::is_enum_v<D>) {
        return makeFormatArg(static_cast<std::underlying_type_t<D>>(v));
    } else if constexpr (std::is_integral_v<D>) {
        // Default argument promotion: anything narrower than int travels as an int.
        constexpr unsigned width = sizeof(D) < sizeof(int) ? sizeof(int) : sizeof(D);
        if constexpr (std::is_signed_v<D> || sizeof(D) < sizeof(int))
            return FormatArg::integer(static_cast<long long>(v), width);
        else
            return FormatArg::unsignedInteger(static_cast<unsigned long long>(v), width);
    } else if constexpr (std::is_floating_point_v<D>) {
        return FormatArg::real(static_cast<double>(v));
    } else if constexpr (std::is_same_v<D, std::nullptr_t>) {
        return FormatArg::pointer(nullptr);
    } else if constexpr (std::is_array_v<D> && std::is_same_v<std::remove_cv_t<std::remove_extent_t<D>>, char>) {
        return FormatArg::cString(v);
    } else if constexpr (IsCharPointer<D>::value) {
        // char, signed char, unsigned char and char8_t pointers are C strings, as in C.
        return FormatArg::cString(reinterpret_cast<const char*>(v));
    } else if constexpr (std::is_same_v<D, std::string> || std::is_same_v<D, std::string_view>) {
        return FormatArg::text(v);
    } else if constexpr (std::is_same_v<D, std::optional<std::string>>) {
        return v ? FormatArg::text(*v) : FormatArg::object(nullptr);
    } else if constexpr (IsRef<D>::value) {
        return FormatArg::object(v.get());
    } else if constexpr (std::is_base_of_v<Object, D>) {
        return FormatArg::object(&v);
    } else if constexpr (std::is_pointer_v<D> &&
                         std::is_base_of_v<Object, std::remove_cv_t<std::remove_pointer_t<D>>>) {
        return FormatArg::object(v);
    } else if constexpr (std::is_pointer_v<D>) {
        return FormatArg::pointer(static_cast<const void*>(v));
    } else {
        static_assert(sizeof(D) == 0, "ns::format: no conversion for this argument type");
    }
}
}  // namespace detail

/// Interprets the format against packed arguments. Conversions: d i u o x X f F e E g G a A c s p
/// @ %, with flags -+ #0', width and precision (digits or `*`, also `n$` positions) and length
/// modifiers hh h l ll q z j t L. Pure C conversions print exactly what snprintf prints in the C
/// locale, except that a %s precision never splits a UTF-8 character (like C, it reads no further
/// than its count). %@ measures width and precision in UTF-16 units. A conversion with no argument
/// left prints nothing; one whose argument is of another kind converts it (numbers by value, text
/// to 0 for numeric conversions, anything to its description for %@ and %s); %n writes nothing; an
/// unknown or unfinished conversion is copied as written. Width and precision are clamped to 65536.
std::string formatV(std::string_view fmt, std::span<const FormatArg> args);

/// `stringWithFormat:` with type-checked arguments (integers, reals, C strings, std::string,
/// string views, optional strings, ns objects and Refs, pointers).
template <class... Args>
std::string format(std::string_view fmt, const Args&... args) {
    const std::array<FormatArg, sizeof...(Args)> packed{detail::makeFormatArg(args)...};
    return formatV(fmt, std::span<const FormatArg>(packed.data(), packed.size()));
}

}  // namespace ns
