/*
 * Checks the value types, the counted allocator and the global manager that the engine builds on.
 * The allocator tests share one layout: a 32-bit count sits directly before the elements, and
 * VDelete must be given the pointer that VNew returned. The manager test follows one object from
 * Init to UnInit.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "engine/base/CVCMMap.h"
#include "engine/base/CVGlobalMan.h"
#include "engine/base/VMem.h"
#include "engine/base/VTypes.h"

using namespace zazengine;

TEST(VTypesTest, PackedPointsCentresWidthsAndBounds) {
    // The low half of the word is x and the high half is y, both signed 16-bit: 0x00018000 gives x
    // = -32768, y = 1.
    struct Packed {
        uint32_t word;
        int x, y;
    } packed[] = {{0xFFFF0001u, 1, -1}, {0x00018000u, -32768, 1}, {0, 0, 0}};
    for (const Packed& p : packed) {
        CVPoint pt(p.word);
        EXPECT_EQ(pt.x, p.x);
        EXPECT_EQ(pt.y, p.y);
    }
    // The halved sum truncates toward zero, so (-3 + 0) / 2 is -1, not -2.
    EXPECT_TRUE(CVRect(-3, -3, 0, 0).CenterPoint() == CVPoint(-1, -1));
    EXPECT_TRUE(CVRect(0, 0, 3, 3).CenterPoint() == CVPoint(1, 1));
    // INT32_MAX + INT32_MAX does not fit in an int, so the midpoint must not come from a plain int
    // sum.
    EXPECT_TRUE(CVRect(INT32_MAX, 0, INT32_MAX, 0).CenterPoint() == CVPoint(INT32_MAX, 0));
    EXPECT_EQ(CVRect(10, 0, 5, 0).Width(), -5);
    CVSize d = CVPoint(5, 7) - CVPoint(2, 3);
    EXPECT_EQ(d.cx, 3);
    EXPECT_EQ(d.cy, 4);

    tagMBR box{0, 0, 10, 10};
    box.grow_up(CVPoint(5, 5));
    EXPECT_EQ(box.minx, 0);
    EXPECT_EQ(box.maxy, 10);
    box.grow_up(CVPoint(-5, 100));
    EXPECT_EQ(box.minx, -5);
    EXPECT_EQ(box.miny, 0);
    EXPECT_EQ(box.maxx, 10);
    EXPECT_EQ(box.maxy, 100);
}

namespace {
struct Counted {
    static int constructed, destroyed;
    int64_t payload = 1;
    Counted() { ++constructed; }
    ~Counted() { ++destroyed; }
};
int Counted::constructed = 0, Counted::destroyed = 0;
}  // namespace

TEST(VMemTest, CountedArraysKeepTheCountBeforeAlignedElements) {
    Counted* a = VNew<Counted>(3);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(a) % 8, 0u);
    uint32_t count;
    std::memcpy(&count, reinterpret_cast<unsigned char*>(a) - 4, 4);
    EXPECT_EQ(count, 3u);
    EXPECT_EQ(a[2].payload, 1);
    EXPECT_EQ(Counted::constructed, 3);
    VDelete(a);
    EXPECT_EQ(Counted::destroyed, 3);
    // A zero count still yields a real block that has to be released, and no destructor runs for
    // it.
    Counted* none = VNew<Counted>(0);
    ASSERT_NE(none, nullptr);
    VDelete(none);
    EXPECT_EQ(Counted::destroyed, 3);
}

TEST(VMemTest, PlainCountedArraysAreZeroFilled) {
    int64_t* p = VNew<int64_t>(5);
    ASSERT_NE(p, nullptr);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(p[i], 0);
    VDelete(p);
}

TEST(VMemTest, HostileCountsFail) {
    EXPECT_EQ(VNew<int64_t>(size_t(1) << 40), nullptr);
    // The product of the two arguments exceeds SIZE_MAX, so a wrapped size must not reach the
    // allocator.
    EXPECT_EQ(VCountedAlloc(16, SIZE_MAX / 8), nullptr);
    EXPECT_EQ(VMalloc(kVMaxAllocation + 1), nullptr);
}

TEST(CVGlobalManTest, InitCreatesAndUnInitClearsTheSlots) {
    CVMainGlobalMan man;
    void* buffer = VMalloc(64);
    ASSERT_EQ(man.Init(buffer), 1);
    EXPECT_NE(man.m_pCMMap, nullptr);
    EXPECT_NE(man.m_pAllocData, nullptr);
    EXPECT_NE(man.m_pMemData, nullptr);
    EXPECT_EQ(man.m_pMsgMan, nullptr);
    EXPECT_EQ(man.m_pCMMap->RangeCount(1), 0) << "tables stay empty until Load";
    // The test does not free buffer after this call; Init handed it to the manager.
    EXPECT_EQ(man.UnInit(), 1);
    EXPECT_EQ(man.m_pCMMap, nullptr);
    EXPECT_EQ(man.m_pOwnedBuffer, nullptr);
    EXPECT_EQ(man.m_pAllocData, nullptr);
}
