// Collection semantics that the codecs, request bodies and caches rely on.
#include <gtest/gtest.h>

#include "platform/ns/Foundation.h"
#include "tests/support/SmallStack.h"

using namespace ns;

namespace {

// Joins the keys with no separator, so the expected strings are readable only with one-character
// keys. The result of asString is dereferenced unchecked, so the dictionary must hold string keys
// alone.
std::string keysInOrder(const Dictionary& d) {
    std::string order;
    for (const Id& k : d) order += *asString(k);
    return order;
}

// A dictionary of our own over the abstract primitives, as a codec's compact collections are.
class PairDictionary final : public Dictionary {
  public:
    std::size_t count() const override { return 2; }
    // A key that is not a string leaves s null and falls through to the same null result as an
    // unknown string.
    Id objectForKey(const Id& key) const override {
        auto* s = asString(key);
        if (s && *s == "x") return num(1);
        if (s && *s == "y") return num(2);
        return nullptr;
    }
    Ref<Enumerator> keyEnumerator() const override {
        // The position lives on the heap and is shared by the lambda and its copies, so it
        // outlives this call. A fresh counter per call lets two enumerations of one dictionary run
        // independently.
        auto i = std::make_shared<int>(0);
        return std::make_shared<FunctionEnumerator>([i]() -> Id {
            // The post-increment hands out "x", then "y", then null, and null is what ends the
            // enumeration. Later calls stay in the default branch.
            switch ((*i)++) {
                case 0:
                    return str("x");
                case 1:
                    return str("y");
                default:
                    return nullptr;
            }
        });
    }
};

// An array with no storage: each element is a number equal to its index, made on request. It shows
// what Array builds from count and objectAtIndex alone.
class ThreeArray final : public Array {
  public:
    std::size_t count() const override { return 3; }
    Id objectAtIndex(std::size_t i) const override {
        if (i >= 3) throwRange("objectAtIndex:", i);
        return num(static_cast<int>(i));
    }
};

}  // namespace

TEST(Dictionary, EnumeratesInInsertionOrderAcrossRemovalAndReplacement) {
    auto d = MutableDictionary::dictionary();
    // Insertion gives z, a, m, b. Removing a and adding it again moves it to the end, while
    // replacing z does not move it, hence "zmba".
    for (auto k : {"z", "a", "m", "b"}) d->setObject(num(1), k);
    d->removeObjectForKey("a");
    d->setObject(num(2), "a");
    d->setObject(num(3), "z");  // replacing keeps the place
    EXPECT_EQ(keysInOrder(*d), "zmba");
    EXPECT_TRUE(isEqual((*d)["z"], num(3)));
    EXPECT_EQ(d->count(), 4u);
}

TEST(Dictionary, KeepsOrderThroughGrowthAndCompaction) {
    auto d = MutableDictionary::dictionary();
    for (int i = 0; i < 1000; ++i) d->setObject(num(i), std::to_string(i));
    // Removing the even half leaves 500 holes among the entries. The survivors must close up in
    // order, so keys[3] is "7", and lookups must still find them at their new places.
    for (int i = 0; i < 1000; i += 2) d->removeObjectForKey(std::to_string(i));
    std::vector<Id> keys = d->allKeys()->toVector();
    ASSERT_EQ(keys.size(), 500u);
    for (std::size_t i = 0; i < keys.size(); ++i) EXPECT_EQ(*asString(keys[i]), std::to_string(2 * i + 1));
    for (int i = 0; i < 1000; ++i) EXPECT_EQ((*d)[std::to_string(i)] != nullptr, i % 2 == 1) << i;
}

TEST(Dictionary, LooksUpByValueEqualKeys) {
    auto d = MutableDictionary::dictionary();
    // The value comes first and the key second. The number 1 and the string "1" are different
    // keys, so both entries live side by side.
    d->setObject(str("int"), num(1));
    d->setObject(str("text"), str("1"));
    EXPECT_EQ(*asString(d->objectForKey(num(1.0))), "int");  // 1 and 1.0 are equal numbers
    EXPECT_EQ(*asString(d->objectForKey(num(1LL))), "int");
    EXPECT_EQ(*asString(d->objectForKey(MutableString::make("1"))), "text");
    EXPECT_EQ(d->objectForKey(str("2")), nullptr);
    // Looking up a null key just finds nothing, whereas setting or removing with one raises.
    EXPECT_EQ(d->objectForKey(nullptr), nullptr);
}

TEST(Dictionary, CopiesMutableKeys) {
    auto key = MutableString::make("k");
    auto d = MutableDictionary::dictionary();
    // The dictionary has to store its own copy of the key. Were the caller's object kept,
    // setString would change the key's hash under the table and the entry could no longer be
    // found.
    d->setObject(num(1), key);
    key->setString("changed");
    EXPECT_NE((*d)["k"], nullptr);
    EXPECT_EQ((*d)["changed"], nullptr);
}

TEST(Dictionary, RefusesNilKeysAndValues) {
    auto d = MutableDictionary::dictionary();
    struct Case {
        const char* what;
        std::function<void()> call;
    } cases[] = {
        {"nil value", [&] { d->setObject(nullptr, "k"); }},
        {"nil key", [&] { d->setObject(num(1), Id()); }},
        {"nil removal key", [&] { d->removeObjectForKey(Id()); }},
        {"literal with nil",
         [&] {
             Dictionary::withStringPairs({{"a", nullptr}});
         }},
    };
    // A call that returns normally reaches ADD_FAILURE, and an exception of an unrelated type
    // escapes the loop and fails the test, so each case must raise exactly this kind.
    for (auto& c : cases) {
        try {
            c.call();
            ADD_FAILURE() << c.what << " did not raise";
        } catch (const Exception& e) {
            EXPECT_EQ(e.name(), "NSInvalidArgumentException") << c.what;
        }
    }
    d->setValue(num(1), "k");
    d->setValue(nullptr, "k");  // setValue with nil removes instead of raising
    EXPECT_EQ(d->count(), 0u);
}

TEST(Dictionary, DetectsMutationDuringEnumeration) {
    auto d = MutableDictionary::dictionary();
    d->setObject(num(1), "a");
    d->setObject(num(2), "b");
    // Adding "ax" while the loop stands on "a" must raise somewhere before the loop ends. The
    // second check does the same for a removal made inside the enumeration callback.
    EXPECT_THROW(
        {
            for (const Id& k : *d) d->setObject(num(3), std::string(*asString(k)) + "x");
        },
        Exception);
    EXPECT_THROW(d->enumerateKeysAndObjects([&](const Id&, const Id&, bool&) { d->removeObjectForKey("a"); }),
                 Exception);
}

TEST(Dictionary, EqualityHashAndCopies) {
    auto a = Dictionary::withStringPairs({{"x", num(1)}, {"y", arr({str("a"), num(2.5)})}});
    auto b = MutableDictionary::dictionary();
    b->setObject(arr({str("a"), num(2.5)}), "y");
    b->setObject(num(1), "x");
    EXPECT_TRUE(a->isEqual(*b));  // order does not matter for equality
    EXPECT_EQ(a->hash(), b->hash());
    // PairDictionary also has two entries under x and y, so the count and keys match; the
    // differing value of y has to decide.
    EXPECT_TRUE(a->isEqual(PairDictionary{}) == false);

    Id frozen = b->copy();
    EXPECT_EQ(as<MutableDictionary>(frozen), nullptr);
    EXPECT_TRUE(frozen->isEqual(*b));
    b->removeObjectForKey("x");
    EXPECT_EQ(as<Dictionary>(frozen)->count(), 2u);  // the copy is independent
    // This compares pointers, not contents, so a copy that was merely equal would fail.
    EXPECT_EQ(a->copy(), a);                         // an immutable copy is the object itself
    Id thawed = a->mutableCopy();
    // ASSERT rather than EXPECT, because the next line dereferences the cast result.
    ASSERT_NE(as<MutableDictionary>(thawed), nullptr);
    as<MutableDictionary>(thawed)->setObject(num(9), "z");
    EXPECT_EQ(a->count(), 2u);
}

TEST(Dictionary, SubclassOverPrimitivesGetsTheWholeInterface) {
    PairDictionary p;
    EXPECT_EQ(keysInOrder(p), "xy");
    EXPECT_TRUE(isEqual(p["y"], num(2)));
    EXPECT_EQ(p.allValues()->componentsJoinedByString(","), "1,2");
    auto m = asRef<MutableDictionary>(p.mutableCopy());
    ASSERT_TRUE(m);
    m->setObject(num(3), "z");
    EXPECT_EQ(keysInOrder(*m), "xyz");
    // The custom class is on the left here, so its inherited isEqual must work through the
    // overridden primitives against a built-in dictionary.
    EXPECT_TRUE(p.isEqual(*asRef<Dictionary>(Dictionary::withStringPairs({{"x", num(1)}, {"y", num(2)}}))));
}

// The array holds one element, so index 1 is the first bad one for reading. Inserting at 1 would
// still append, which is why that case uses 2, and the range {1, 1} starts at the end but asks for
// one element more.
TEST(Array, RaisesThePlatformsExceptions) {
    auto a = MutableArray::array();
    a->addObject(num(1));
    struct Case {
        const char* what;
        std::function<void()> call;
        const char* name;
    } cases[] = {
        {"index past end", [&] { a->objectAtIndex(1); }, "NSRangeException"},
        {"insert past end", [&] { a->insertObject(num(2), 2); }, "NSRangeException"},
        {"remove past end", [&] { a->removeObjectAtIndex(5); }, "NSRangeException"},
        {"subarray past end",
         [&] {
             a->subarrayWithRange({1, 1});
         },
         "NSRangeException"},
        {"add nil", [&] { a->addObject(nullptr); }, "NSInvalidArgumentException"},
        {"insert nil", [&] { a->insertObject(nullptr, 0); }, "NSInvalidArgumentException"},
        {"literal with nil",
         [&] {
             arr({num(1), nullptr});
         },
         "NSInvalidArgumentException"},
    };
    for (auto& c : cases) {
        try {
            c.call();
            ADD_FAILURE() << c.what << " did not raise";
        } catch (const Exception& e) {
            EXPECT_EQ(e.name(), c.name) << c.what;
        }
    }
    // The failed calls above must have left the array as it was, with no half-made insert or
    // removal.
    EXPECT_EQ(a->count(), 1u);
    a->removeLastObject();
    a->removeLastObject();  // removing from an empty array is harmless
    EXPECT_EQ(a->lastObject(), nullptr);
}

TEST(Array, DetectsMutationDuringEnumeration) {
    auto a = MutableArray::withVector({num(1), num(2)});
    // Each pass appends an element, so without the mutation check the loop could keep chasing its
    // own additions.
    EXPECT_THROW(
        {
            for (const Id& o : *a) a->addObject(o);
        },
        Exception);
    auto b = MutableArray::withVector({num(1), num(2)});
    int seen = 0;
    for (const Id& o : *b) seen += as<Number>(o)->intValue();  // reading is fine
    EXPECT_EQ(seen, 3);
}

TEST(Array, EqualityCopiesAndSearch) {
    auto a = arr({str("b"), num(1), Null::null()});
    auto m = asRef<MutableArray>(a->mutableCopy());
    ASSERT_TRUE(m);
    EXPECT_TRUE(a->isEqual(*m));
    m->addObject(str("x"));
    EXPECT_FALSE(a->isEqual(*m));
    // The search goes by value: 1.0 equals the stored 1, so it is found at index 1.
    EXPECT_EQ(a->indexOfObject(num(1.0)), 1u);
    EXPECT_EQ(a->indexOfObject(str("zz")), NotFound);
    EXPECT_TRUE(a->containsObject(Null::null()));
    EXPECT_EQ(as<MutableArray>(m->copy()), nullptr);
    ThreeArray t;
    EXPECT_EQ(t.componentsJoinedByString("-"), "0-1-2");
    EXPECT_TRUE(t.isEqual(*arr({num(0), num(1), num(2)})));
}

TEST(Array, SortsStablyByComparatorAndByCompare) {
    auto pairs =
        arr({arr({num(2), str("a")}), arr({num(1), str("b")}), arr({num(2), str("c")}), arr({num(1), str("d")})});
    // The comparator sees the number alone, so the letters reveal whether ties keep their order:
    // the 1s give b, d and the 2s give a, c, hence "bdac".
    auto sorted = pairs->sortedArrayUsingComparator([](const Id& x, const Id& y) {
        return compare(as<Array>(x)->objectAtIndex(0), as<Array>(y)->objectAtIndex(0));
    });
    std::string order;
    for (const Id& p : *sorted) order += *asString(as<Array>(p)->objectAtIndex(1));
    EXPECT_EQ(order, "bdac");

    // The escapes are U+1F600 and U+FF41. Ordered by code point or by UTF-8 bytes, the first would
    // come last; its leading surrogate D83D puts it before FF41.
    auto words = arr({str("b"), str("B"), str("a"), str("中"), str("\xF0\x9F\x98\x80"), str("\xEF\xBD\x81")});
    // UTF-16 order: an astral character (surrogates D83D...) sorts before U+FF41.
    EXPECT_EQ(words->sortedArrayUsingCompare()->componentsJoinedByString(" "),
              "B a b 中 \xF0\x9F\x98\x80 \xEF\xBD\x81");
    // A string and a number have no common order, so sorting them raises instead of returning an
    // arbitrary result.
    EXPECT_THROW(arr({str("a"), num(1)})->sortedArrayUsingCompare(), Exception);
}

TEST(Collections, DescribeThemselvesAsThePlatformPrints) {
    auto d =
        Dictionary::withStringPairs({{"name", str("中 x")}, {"list", arr({num(1), str("a b")})}, {"n", Null::null()}});
    // Strings with a space or a non-ASCII character are quoted, and the latter is escaped as
    // \U4e2d; plain keys and numbers stay bare. Nested containers indent by four more spaces, and
    // entries follow insertion order.
    EXPECT_EQ(
        d->description(),
        "{\n    name = \"\\U4e2d x\";\n    list = (\n        1,\n        \"a b\"\n    );\n    n = \"<null>\";\n}");
    EXPECT_EQ(arr({})->description(), "(\n)");
}

// Releasing a deep nest of containers takes no native stack per level, and what is still shared
// elsewhere survives intact.
TEST(Collections, DeepNestsAreReleasedWithoutRecursionKeepingSharedParts) {
    constexpr int kDepth = 200000;
    // Weak references watch the objects without keeping them alive, so expired() tells when the
    // last strong owner has gone.
    Weak<Object> innermost, middleWeak;
    Id middle;
    // The small stack makes the test strict: a destructor that recursed once per level would
    // exhaust it long before 200000 levels.
    td::test::runOnSmallStack([&] {
        Id root = str("leaf");
        innermost = root;
        // The four cases take turns, so a release has to pass between mutable and immutable arrays
        // and dictionaries, not just through one kind.
        for (int i = 0; i < kDepth; ++i) {
            switch (i % 4) {
                case 0:
                    root = Array::withObjects({root, num(1LL)});
                    break;
                case 1:
                    root = MutableArray::withVector({str("x"), root});
                    break;
                case 2:
                    root = Dictionary::withStringPairs({{"k", root}});
                    break;
                default: {
                    auto d = MutableDictionary::dictionary();
                    d->setObject(root, "k");
                    root = d;
                }
            }
            // Taken at i = 100000, this second owner splits the nest: clearing root frees the
            // layers above it and must stop here.
            if (i == kDepth / 2) middle = root;
        }
        middleWeak = middle;
        root = nullptr;
    });
    ASSERT_FALSE(middleWeak.expired());
    ASSERT_FALSE(innermost.expired());  // held through the shared middle
    int depth = 0;
    for (Id o = middle; o && !as<String>(o); ++depth) {
        // Array::withObjects put the child first with a number after it, and
        // MutableArray::withVector put it last after "x". A number in last place therefore tells
        // the walk to go to the first element.
        if (auto* a = as<Array>(o))
            o = a->lastObject() && as<Number>(a->lastObject()) ? a->firstObject() : a->lastObject();
        else
            o = (*as<Dictionary>(o))["k"];
    }
    // The layers from i = 0 to i = 100000 were wrapped around the leaf, which makes 100001.
    EXPECT_EQ(depth, kDepth / 2 + 1);
    // The walk's own reference ended with its loop, so middle is the last strong owner and the
    // whole remaining half is freed on the small stack.
    td::test::runOnSmallStack([&] { middle = nullptr; });
    EXPECT_TRUE(middleWeak.expired());
    EXPECT_TRUE(innermost.expired());
}
