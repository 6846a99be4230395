// ns::format against hostile formats and arguments of every kind. The input is the format, a NUL
// byte, then argument records: one kind byte followed by that kind's bytes (see takeArgs).
#include <cstdint>
#include <cstring>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ns/Foundation.h"

namespace {

// Cursor over the argument bytes, which it borrows and doesn't own. Running out of input is no
// error: byte() gives 0 and scalar() pads with zeros, so a cut-off record still makes an argument.
class Reader {
  public:
    Reader(const uint8_t* p, std::size_t n) : p_(p), end_(p + n) {}
    bool empty() const { return p_ >= end_; }
    uint8_t byte() { return empty() ? 0 : *p_++; }
    template <class T>
    T scalar() {
        // Zeroed first because the copy may be short: with 3 bytes left, an int32_t takes those 3
        // and its last byte stays 0. The memcpy also allows reads at unaligned addresses.
        T v{};
        std::size_t n = std::min<std::size_t>(sizeof(T), static_cast<std::size_t>(end_ - p_));
        std::memcpy(&v, p_, n);
        p_ += n;
        return v;
    }
    std::string text() {
        std::size_t n = std::min<std::size_t>(byte(), static_cast<std::size_t>(end_ - p_));
        std::string s(reinterpret_cast<const char*>(p_), n);
        p_ += n;
        return s;
    }

  private:
    const uint8_t* p_;
    const uint8_t* end_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const auto* nul = static_cast<const uint8_t*>(std::memchr(data, 0, size));
    std::size_t fmtLength = nul ? static_cast<std::size_t>(nul - data) : size;
    std::string_view fmt(reinterpret_cast<const char*>(data), fmtLength);
    // Without a NUL the whole input is the format and there are no arguments. For "%d", NUL and
    // five more bytes (size 8), fmtLength is 2 and the reader gets 8 - 2 - 1 = 5 bytes from offset
    // 3: one kind byte and a full int32_t.
    Reader in(data + fmtLength + (nul ? 1 : 0), nul ? size - fmtLength - 1 : 0);

    // Storage the arguments borrow from; deque keeps addresses stable as it grows.
    std::deque<std::string> texts;
    // Owns the objects, since the arguments take only raw pointers from get(). It must outlive
    // both formatV calls; growth moves the handles, not the objects they point to.
    std::vector<ns::Id> objects;
    std::vector<ns::FormatArg> args;
    auto object = [&](ns::Id o) {
        objects.push_back(std::move(o));
        args.push_back(ns::FormatArg::object(objects.back().get()));
    };
    // Each pass consumes at least the kind byte, so the loop ends even when a record has no bytes
    // of its own.
    while (!in.empty() && args.size() < 32) {
        // The remainder makes every byte a valid kind: 0x15 is 21, and 21 % 16 picks case 5.
        switch (in.byte() % 16) {
            case 0:
                args.push_back(ns::FormatArg::integer(in.scalar<int32_t>(), 4));
                break;
            case 1:
                args.push_back(ns::FormatArg::unsignedInteger(in.scalar<uint32_t>(), 4));
                break;
            case 2:
                args.push_back(ns::FormatArg::integer(in.scalar<int64_t>()));
                break;
            case 3:
                args.push_back(ns::FormatArg::unsignedInteger(in.scalar<uint64_t>()));
                break;
            case 4:
                args.push_back(ns::FormatArg::real(in.scalar<double>()));
                break;
            case 5:
                // Points into the string kept in the deque, as the one returned by text() is gone
                // after this statement.
                args.push_back(ns::FormatArg::cString(texts.emplace_back(in.text()).c_str()));
                break;
            case 6:
                args.push_back(ns::FormatArg::text(texts.emplace_back(in.text())));
                break;
            case 7:
                args.push_back(ns::FormatArg::object(nullptr));
                break;
            case 8:
                object(ns::str(in.text()));
                break;
            case 9:
                object(ns::num(in.scalar<long long>()));
                break;
            case 10:
                object(ns::num(in.scalar<double>()));
                break;
            case 11:
                // Braced lists evaluate left to right, so the text is always consumed before the
                // number.
                object(ns::arr({ns::str(in.text()), ns::num(in.scalar<float>())}));
                break;
            case 12:
                object(ns::Null::null());
                break;
            case 13:
                // The address is made up from input bytes, so the formatter may print it but must
                // not read through it.
                args.push_back(ns::FormatArg::pointer(reinterpret_cast<const void*>(in.scalar<uintptr_t>())));
                break;
            case 14:
                args.push_back(ns::FormatArg::cString(nullptr));
                break;
            case 15:
                object(ns::Dictionary::withStringPairs({{"k", ns::str(in.text())}, {"n", ns::num(true)}}));
                break;
        }
    }
    std::string out = ns::formatV(fmt, args);
    // The result depends only on the input.
    if (out != ns::formatV(fmt, args)) __builtin_trap();
    return 0;
}
