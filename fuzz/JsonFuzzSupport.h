// Shared by the JSON harnesses: value comparison across the two codecs, where numbers compare by
// value (exact decimals against doubles by their nearest double) and strings byte for byte.
#pragma once

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "platform/ns/Foundation.h"

namespace jsonfuzz {

inline bool sameNumber(const ns::Number& a, const ns::Number& b) {
    auto* da = dynamic_cast<const ns::Decimal*>(&a);
    auto* db = dynamic_cast<const ns::Decimal*>(&b);
    if (a.isBoolean() || b.isBoolean()) return a.isBoolean() == b.isBoolean() && a.boolValue() == b.boolValue();
    if ((da && b.isFloatingPoint() && !db) || (db && a.isFloatingPoint() && !da)) {
        // A decimal read from more than 17 digits may round differently from a direct read.
        double x = a.doubleValue(), y = b.doubleValue();
        if (x == y) return true;
        return std::fabs(x - y) <= std::fabs(x) * 1e-15;
    }
    return a.compare(b) == 0;
}

inline bool same(const ns::Id& a, const ns::Id& b, int depth = 0) {
    if (depth > 600) return false;
    if (!a || !b) return a == b;
    if (auto* s = ns::asString(a)) {
        auto* t = ns::asString(b);
        return t && *s == *t;
    }
    if (auto* n = ns::as<ns::Number>(a)) {
        auto* m = ns::as<ns::Number>(b);
        return m && sameNumber(*n, *m);
    }
    if (ns::isNull(a)) return ns::isNull(b);
    if (auto* x = ns::as<ns::Array>(a)) {
        auto* y = ns::as<ns::Array>(b);
        if (!y || x->count() != y->count()) return false;
        for (std::size_t i = 0; i < x->count(); ++i)
            if (!same(x->objectAtIndex(i), y->objectAtIndex(i), depth + 1)) return false;
        return true;
    }
    if (auto* x = ns::as<ns::Dictionary>(a)) {
        auto* y = ns::as<ns::Dictionary>(b);
        if (!y || x->count() != y->count()) return false;
        bool ok = true;
        x->enumerateKeysAndObjects([&](const ns::Id& k, const ns::Id& v, bool& stop) {
            if (!same(v, y->objectForKey(k), depth + 1)) ok = false, stop = true;
        });
        return ok;
    }
    return false;
}

[[noreturn]] inline void fail(const char* what) {
    std::fprintf(stderr, "%s\n", what);
    std::abort();
}

}  // namespace jsonfuzz
