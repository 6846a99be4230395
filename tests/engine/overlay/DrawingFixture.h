// A global manager with the code pages loaded and an icon store of the map's icon files, and a canvas of
// 32-bit pixels to draw into.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "engine/base/CVCMMap.h"
#include "engine/base/CVGlobalMan.h"
#include "engine/map/CDataDisp.h"
#include "engine/platform/draw/CVBitmap.h"
#include "engine/platform/draw/CVDC.h"
#include "tests/support/SourceDir.h"

// Gives a drawing test an in-memory picture and a display with its default styles. The canvas
// selects its bitmap into a drawing context, so what is drawn through the context can be read back
// from the bitmap's bits. The fixture initialises the manager, hands it the icon store, registers
// it globally and then loads the styles, undoing the registration first on the way out.
struct Canvas {
    static constexpr uint32_t kBackground = 0xFF000000;
    zazengine::CVBitmap bitmap;
    zazengine::CVDC dc;
    int width;
    int height;

    Canvas(int w = 200, int h = 200) : width(w), height(h) {
        bitmap.CreateBitmap(zazengine::CVSize(w, h));
        dc.CreateDC();
        // The context's previous bitmap comes back from the selection and is deleted here, as
        // nothing else would release it.
        if (zazengine::tagVBitmap* old = dc.SelectBitmap(bitmap.GetHandle())) zazengine::DeleteBitmap(old);
        clear();
    }
    void clear() { dc.FillSolidRect(zazengine::CVRect(0, 0, width, height), kBackground); }
    uint32_t at(int x, int y) const {
        // Probes beyond the edge count as background instead of reading outside the bits.
        if (x < 0 || y < 0 || x >= width || y >= height) return kBackground;
        // Rows follow each other without padding. The top byte is forced to FF, so a pixel stored
        // as 0x0000FF00 reads as 0xFF00FF00 and alpha never decides a comparison.
        return static_cast<const uint32_t*>(bitmap.GetBits())[size_t(y) * width + x] | 0xFF000000;
    }
    std::vector<uint32_t> pixels() const {
        std::vector<uint32_t> out;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) out.push_back(at(x, y));
        return out;
    }
    bool blank() const {
        for (uint32_t p : pixels())
            if (p != kBackground) return false;
        return true;
    }
};

class DrawingTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_EQ(man.Init(nullptr), 1);
        ASSERT_EQ(man.m_pCMMap->Load(), 1);
        store.SetFolder(zazengine::CVString((td::sourceDir() + "/resources/mapicons/").c_str()));
        zazengine::AddDefaultMapIcons(store);
        man.m_pIconStore = &store;
        zazengine::VSetGlobalMan(&man);
        zazengine::LoadDefaultMapStyles(display);
    }
    void TearDown() override {
        // Unregistered before UnInit, so the global pointer never refers to a manager already
        // taken down.
        zazengine::VSetGlobalMan(nullptr);
        man.UnInit();
    }

    zazengine::CVMainGlobalMan man;
    zazengine::CIconStore store;
    zazengine::CDataDisp display;
};
