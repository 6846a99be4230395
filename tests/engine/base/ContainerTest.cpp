/*
 * Checks the growable array, the linked list and the hash maps for contents, capacity, object
 * lifetime and behaviour when memory runs out. Tracked counts live objects, so array resizing can
 * be matched against construction and destruction. VSetAllocationFailureAfter is shared state: a
 * test arms it just before the call that must fail and passes -1 afterwards, otherwise later
 * allocations would fail as well. The string-keyed map tests run on the EngineBase fixture, since
 * their narrow keys are converted with the code-page tables it loads.
 */
#include <climits>
#include <string>
#include <vector>

#include "EngineBaseFixture.h"
#include "engine/base/CVArray.h"
#include "engine/base/CVList.h"
#include "engine/base/CVMap.h"
#include "engine/base/VMem.h"

using namespace zazengine;

namespace {

// Counts live instances so that tests see construction and destruction.
struct Tracked {
    static int live;
    int value = 0;
    Tracked() { ++live; }
    Tracked(const Tracked& o) : value(o.value) { ++live; }
    // Assignment creates no object, so it leaves the count alone, while the copy constructor above
    // has to raise it.
    Tracked& operator=(const Tracked& o) = default;
    ~Tracked() { --live; }
};
int Tracked::live = 0;

// An empty CVString has a null data pointer, which must not be handed to the std::u16string
// constructor.
std::u16string str(const CVString& s) { return s.IsEmpty() ? u"" : std::u16string(s.GetData(), size_t(s.GetLength())); }

}  // namespace

// An empty array gets exactly the size asked for. The other rows fit a step of size / 8 held
// between 4 and 1024: 32 grows by 4 to 36, 8192 by 1024 to 9216, and 10000 by 1024 rather than
// 1250.
TEST(CVArrayGrowth, CapacityFollowsTheGrowthSteps) {
    struct Case {
        int size;
        int next;
        int capacity;
    } cases[] = {{0, 1, 1}, {1, 2, 5}, {31, 32, 35}, {32, 33, 36}, {8192, 8193, 9216}, {10000, 10001, 11024}};
    for (const Case& c : cases) {
        CVArray<int, int> a;
        if (c.size) {
            ASSERT_EQ(a.SetSize(c.size), 1);
        }
        ASSERT_EQ(a.m_nMaxSize, c.size);
        ASSERT_EQ(a.SetSize(c.next), 1);
        EXPECT_EQ(a.m_nMaxSize, c.capacity) << "from " << c.size;
        EXPECT_EQ(a.GetSize(), c.next);
    }
    CVArray<int, int> fixed;
    // The growth step of 100 given here is remembered, so the next call takes the capacity from 1
    // to 101 rather than to 5.
    fixed.SetSize(1, 100);
    fixed.SetSize(2);
    EXPECT_EQ(fixed.m_nMaxSize, 101);
}

TEST(CVArrayGrowth, ShrinkingKeepsTheBlockAndZeroFreesIt) {
    CVArray<Tracked> a;
    a.SetSize(10);
    EXPECT_EQ(Tracked::live, 10);
    // Shrinking destroys the seven surplus objects at once, but the block keeps room for ten.
    a.SetSize(3);
    EXPECT_EQ(Tracked::live, 3);
    EXPECT_EQ(a.m_nMaxSize, 10);
    a.SetSize(0);
    EXPECT_EQ(a.GetData(), nullptr);
    EXPECT_EQ(a.m_nMaxSize, 0);
    a.SetAtGrow(0, Tracked());
    EXPECT_EQ(a.m_nMaxSize, 1);
}

TEST(CVArrayEdit, SetAtGrowInsertRemove) {
    CVArray<int, int> a;
    a.SetAtGrow(5, 7);
    EXPECT_EQ(a.GetSize(), 6);
    EXPECT_EQ(a.m_nMaxSize, 6);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(a[i], 0);
    EXPECT_EQ(a[5], 7);

    CVArray<int, int> b;
    b.SetAtGrow(0, 1);
    b.InsertAt(3, 9, 2);  // past the end
    ASSERT_EQ(b.GetSize(), 5);
    EXPECT_EQ(std::vector<int>(b.GetData(), b.GetData() + 5), (std::vector<int>{1, 0, 0, 9, 9}));
    b.InsertAt(1, 4, 2);
    EXPECT_EQ(std::vector<int>(b.GetData(), b.GetData() + 7), (std::vector<int>{1, 4, 4, 0, 0, 9, 9}));
    b.RemoveAt(2, 3);
    EXPECT_EQ(std::vector<int>(b.GetData(), b.GetData() + 4), (std::vector<int>{1, 4, 9, 9}));
    b.RemoveAt(3, 5);  // beyond the end: nothing
    EXPECT_EQ(b.GetSize(), 4);
}

TEST(CVArrayEdit, InsertingAnOwnElementSurvivesTheMove) {
    CVArray<CVString> a;
    a.SetAtGrow(0, CVString(u"first"));
    // The argument is a reference into the array's own block. Each insert at 0 shifts the
    // elements, and some also move the block, so the value must be copied before either happens.
    for (int i = 0; i < 40; ++i) a.InsertAt(0, a[a.GetSize() - 1]);
    EXPECT_EQ(a.GetSize(), 41);
    EXPECT_EQ(str(a[0]), u"first");
}

// An element of the array itself, given to SetAtGrow while the block must grow (at the end, or past it),
// is copied before the old block goes.
TEST(CVArrayEdit, AnOwnElementSetAtAGrowingIndexSurvivesTheMove) {
    struct Case {
        const char* name;
        int gap;  // indexes left between the end and the one set
    } cases[] = {{"appended", 0}, {"past the end", 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CVArray<CVString> a;
        a.SetAtGrow(0, CVString(u"first"));
        for (int i = 0; i < 40; ++i) ASSERT_EQ(a.SetAtGrow(a.GetSize() + c.gap, a[0]), 1);
        EXPECT_EQ(a.GetSize(), 1 + 40 * (c.gap + 1));
        // With a gap of 3 the first index set is 4 and the next 8, so stepping by 4 visits just
        // the elements that were set.
        for (int i = 0; i < a.GetSize(); i += c.gap + 1) EXPECT_EQ(str(a[i]), u"first") << i;
    }
}

TEST(CVArrayEdit, CopyAndAppendOfStrings) {
    CVArray<CVString> a, b;
    a.SetAtGrow(0, CVString(u"x"));
    a.SetAtGrow(1, CVString(u"y"));
    b.SetAtGrow(0, CVString(u"z"));
    EXPECT_EQ(b.Append(a), 1);
    ASSERT_EQ(b.GetSize(), 3);
    EXPECT_EQ(str(b[2]), u"y");
    // Append returns the index of the first appended element. Appending an array to itself must
    // fix the count of 2 before growing, or the copy would chase its own end.
    EXPECT_EQ(a.Append(a), 2);
    EXPECT_EQ(str(a[3]), u"y");
    CVArray<CVString> c;
    c.Copy(b);
    EXPECT_EQ(c.GetSize(), 3);
    EXPECT_EQ(str(c[0]), u"z");
}

TEST(CVArrayFailure, HostileSizesAndFailedAllocationsChangeNothing) {
    CVArray<double, double> a;
    a.SetAtGrow(0, 1.5);
    struct Case {
        const char* what;
        std::function<int(CVArray<double, double>&)> op;
        int failure;
    } cases[] = {
        {"SetSize beyond the allocator", [](auto& x) { return x.SetSize(INT_MAX); }, 0},
        {"negative size", [](auto& x) { return x.SetSize(-1); }, 0},
        {"SetAtGrow at INT_MAX", [](auto& x) { return x.SetAtGrow(INT_MAX, 2.0); }, 0},
        {"InsertAt overflowing the count", [](auto& x) { return x.InsertAt(0, 2.0, INT_MAX); }, 0},
        {"negative index", [](auto& x) { return x.SetAtGrow(-1, 2.0); }, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.op(a), c.failure) << c.what;
        EXPECT_EQ(a.GetSize(), 1) << c.what;
        EXPECT_EQ(a[0], 1.5) << c.what;
    }
    CVArray<double, double> other;
    other.SetSize(3);
    VSetAllocationFailureAfter(0);
    EXPECT_EQ(a.SetSize(100), 0);
    // Failure is -1 here and not 0, because 0 is a valid first index when appending to an empty
    // array.
    EXPECT_EQ(a.Append(other), -1);
    VSetAllocationFailureAfter(-1);
    EXPECT_EQ(a.GetSize(), 1);
    EXPECT_EQ(a[0], 1.5);
}

TEST(CVListTest, AddRemoveIterateAndReuseBlocks) {
    CVList<int, int> l(2);
    for (int i = 1; i <= 5; ++i) ASSERT_NE(l.AddTail(i), nullptr);
    std::vector<int> seen;
    // GetNext returns the element and moves p on, leaving it null after the tail, so the loop
    // needs no step of its own.
    for (VPOSITION p = l.GetHeadPosition(); p;) seen.push_back(l.GetNext(p));
    EXPECT_EQ(seen, (std::vector<int>{1, 2, 3, 4, 5}));
    EXPECT_EQ(l.RemoveHead(), 1);
    EXPECT_EQ(l.GetCount(), 4);
    l.RemoveAll();
    EXPECT_TRUE(l.IsEmpty());
    l.AddTail(8);
    EXPECT_EQ(l.RemoveHead(), 8);
    EXPECT_EQ(l.GetHeadPosition(), nullptr);
    VSetAllocationFailureAfter(0);
    // That this fails shows the emptied list kept no spare node and has to allocate again.
    EXPECT_EQ(l.AddTail(1), nullptr);
    VSetAllocationFailureAfter(-1);
    EXPECT_EQ(l.GetCount(), 0);
}

TEST(CVMapWordToPtrTest, BucketsCollideAndBothAreFound) {
    CVMapWordToPtr m;
    int a = 1, b = 2;
    m[0x0010] = &a;
    m.SetAt(0x0121, &b);
    void* v = nullptr;
    ASSERT_EQ(m.Lookup(0x0010, v), 1);
    EXPECT_EQ(v, &a);
    ASSERT_EQ(m.Lookup(0x0121, v), 1);
    EXPECT_EQ(v, &b);
    EXPECT_EQ(m.Lookup(0x0011, v), 0);
    EXPECT_EQ(m.RemoveKey(0x0010), 1);
    EXPECT_EQ(m.RemoveKey(0x0010), 0);
    EXPECT_EQ(m.RemoveKey(0x0121), 1);
    EXPECT_EQ(m.Lookup(0x0121, v), 0);
    EXPECT_EQ(m.GetCount(), 0);
}

using StringMaps = EngineBase;

TEST_F(StringMaps, IterationRunsByBucketThenNewestFirst) {
    CVMapStringToPtr m(10);
    // "a" lands in bucket 12, "b" in 13; "r" (114 mod 17 = 12) shares a's bucket and comes after it.
    m[CVString("b")] = reinterpret_cast<void*>(2);
    m[CVString("a")] = reinterpret_cast<void*>(1);
    m[CVString("r")] = reinterpret_cast<void*>(3);
    std::vector<std::u16string> keys;
    CVString key;
    void* value;
    for (VPOSITION p = m.GetStartPosition(); p;) {
        m.GetNextAssoc(p, key, value);
        keys.push_back(str(key));
    }
    EXPECT_EQ(keys, (std::vector<std::u16string>{u"r", u"a", u"b"}));
}

TEST_F(StringMaps, RemovingTheLastKeyFreesTheTable) {
    CVMapStringToPtr m(10);
    // The table size can be chosen only while the map is empty, so this comes before the first
    // key.
    m.InitHashTable(101, 1);
    m[CVString("k")] = &m;
    void* v;
    EXPECT_EQ(m.InitHashTable(7), 0) << "resizing a non-empty map would lose its keys";
    EXPECT_EQ(m.RemoveKey(CVString("k")), 1);
    EXPECT_EQ(m.Lookup(CVString("k"), v), 0);
    EXPECT_EQ(m.GetStartPosition(), nullptr);
    m[CVString("k")] = nullptr;  // a fresh table of the recorded size
    EXPECT_EQ(m.Lookup(CVString("k"), v), 1);
    EXPECT_EQ(m.GetHashTableSize(), 101u);
}

TEST_F(StringMaps, StringToStringCopiesValues) {
    CVMapStringToString m;
    for (int i = 0; i < 50; ++i) {
        CVString k, val;
        k.Format(u"key%d", i);
        val.Format(u"%s%d", "\xD6\xD0", i);
        m[k] = val;
    }
    EXPECT_EQ(m.GetCount(), 50);
    CVString out;
    ASSERT_EQ(m.Lookup(CVString("key7"), out), 1);
    // The literal is split because "\xD07" would be read as one hex escape.
    EXPECT_EQ(out.Compare("\xD6\xD0"
                          "7"),
              0);
    EXPECT_EQ(m.Lookup(CVString(""), out), 0);
    m.RemoveAll();
    EXPECT_EQ(m.GetCount(), 0);
}

TEST_F(StringMaps, FailedInsertLeavesTheMapAsItWas) {
    CVMapStringToPtr m(1);
    m.SetAt(CVString("a"), &m);
    // The key is built before failures are armed, since converting its text allocates too.
    CVString key("b");
    VSetAllocationFailureAfter(0);
    EXPECT_EQ(m.SetAt(key, &m), 0);
    // The index operator has to return a reference even when it cannot add an entry, so this write
    // must land somewhere harmless.
    m[key] = &m;  // a scratch slot, not an entry
    VSetAllocationFailureAfter(-1);
    void* v;
    EXPECT_EQ(m.Lookup(key, v), 0);
    EXPECT_EQ(m.GetCount(), 1);
}
