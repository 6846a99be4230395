// Bitmap records, reference counts and selection, blits, stretches and raw rows, and the engine window.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "engine/platform/PlatformHooks.h"
#include "engine/platform/draw/CVBitmap.h"
#include "engine/platform/draw/CVWnd.h"
#include "tests/engine/draw/DrawFixture.h"

using namespace zazengine;

TEST(Bitmap, RecordLayout) {
    uint32_t px[6] = {1, 2, 3, 4, 5, 6};
    uint8_t alpha[6] = {9, 8, 7, 6, 5, 4};
    tagVBitmap* b = CreateBitmapEx(3, 2, 32, px, alpha);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->width, 3);
    EXPECT_EQ(b->height, 2);
    // 3 pixels of 4 bytes each, so the two rows take 24 bytes.
    EXPECT_EQ(b->stride, 12);
    EXPECT_EQ(b->useCount, 1);
    EXPECT_EQ(b->bits, 32);
    // The record is one block addressed by offsets: the info starts at 24 and takes 44 bytes, the
    // pixels start at 68, and the alpha plane follows the 24 pixel bytes at 92.
    EXPECT_EQ(b->infoOffset, 24u);
    EXPECT_EQ(b->pixelsOffset, 68u);
    EXPECT_EQ(b->alphaOffset, 68u + 24u);
    EXPECT_EQ(std::memcmp(VBitmapPixels(b), px, sizeof px), 0);
    EXPECT_EQ(std::memcmp(VBitmapAlpha(b), alpha, sizeof alpha), 0);
    uint8_t info[44];
    ASSERT_EQ(GetBitmapInfo(b, info), 1);
    uint32_t words[11];
    std::memcpy(words, info, sizeof words);
    EXPECT_EQ(words[0], 40u);
    EXPECT_EQ(words[1], 3u);
    EXPECT_EQ(words[2], 2u);
    EXPECT_EQ(words[5], 24u);  // image size: stride x height
    EXPECT_EQ(DeleteBitmap(b), 1);

    struct Case {
        int w, h, bits;
        bool made;
        int stride;
    } cases[] = {{0, 5, 32, false, 0},        {5, 0, 32, false, 0}, {-1, 5, 32, false, 0}, {16384, 1, 32, false, 0},
                 {16383, 1, 32, true, 65532}, {3, 1, 24, true, 12}, {5, 1, 16, true, 12},  {7, 1, 8, true, 8}};
    // Rows are padded to a multiple of 4 bytes: 3 pixels at 24 bits are 9 bytes and become 12, and
    // 7 at 8 bits become 8. At 32 bits a width of 16383 is the widest accepted here, with a stride
    // of 65532.
    for (const Case& k : cases) {
        SCOPED_TRACE(std::to_string(k.w) + "x" + std::to_string(k.h) + "@" + std::to_string(k.bits));
        tagVBitmap* m = CreateBitmapEx(k.w, k.h, k.bits, nullptr, nullptr);
        EXPECT_EQ(m != nullptr, k.made);
        if (m) {
            EXPECT_EQ(m->stride, k.stride);
        }
        // Also runs for the refused sizes, so DeleteBitmap gets null there.
        DeleteBitmap(m);
    }
    // CreateBitmap makes 32-bit bitmaps whatever depth is asked.
    tagVBitmap* m = CreateBitmap(2, 2, 16, nullptr);
    EXPECT_EQ(m->bits, 32);
    DeleteBitmap(m);
}

TEST(Bitmap, FromDibFlipsRowsAndWidens555) {
    // A 40-byte header and two rows of 4 bytes; two 16-bit pixels fill a row exactly, so no
    // padding is needed.
    std::vector<uint8_t> dib(40 + 2 * 4);
    tagVBitmapInfoHeader info{40, 2, 2, 1, 16, 0, 8, 0, 0, 0, 0};
    std::memcpy(dib.data(), &info, 40);
    uint16_t rows[4] = {0x7C00, 0x001F, 0x03E0, 0x7FFF};  // bottom row first: red, blue / green, white
    std::memcpy(dib.data() + 40, rows, sizeof rows);
    tagVBitmap* b = CreateBitmapFromDIB(dib.data(), dib.size());
    ASSERT_NE(b, nullptr);
    auto* px = reinterpret_cast<uint16_t*>(VBitmapPixels(b));
    // The stored second row comes out first. Green 0x03E0 is 31 in five bits and becomes 62 in
    // six, which is 0x07C0. The lowest green bit stays clear, so white turns into 0xFFDF and not
    // 0xFFFF.
    EXPECT_EQ(px[0], 0x07C0);  // green, now 5-6-5
    EXPECT_EQ(px[1], 0xFFDF);
    EXPECT_EQ(px[2], 0xF800);  // red
    EXPECT_EQ(px[3], 0x001F);
    DeleteBitmap(b);
    EXPECT_EQ(CreateBitmapFromDIB(dib.data(), dib.size() - 1), nullptr);  // rows cut short
    // Only the depth changes here, so the refusal is due to the 8 bits per pixel.
    info.biBitCount = 8;
    std::memcpy(dib.data(), &info, 40);
    EXPECT_EQ(CreateBitmapFromDIB(dib.data(), dib.size()), nullptr);
}

TEST(Bitmap, UseCountsKeepSelectedRecordsAlive) {
    tagVDC* dc = CreateDC();
    ASSERT_NE(dc, nullptr);
    EXPECT_EQ(dc->textColour, 0xFF000000u);
    EXPECT_EQ(dc->bkColour, 0xFFFFFFFFu);
    // A new context already has a pen, a 1-pixel-wide bitmap and a font selected, so drawing calls
    // find each of them set.
    EXPECT_EQ(dc->pen->width, 1);
    EXPECT_EQ(dc->bitmap->width, 1);
    EXPECT_STREQ(dc->font->face, "MSYH.TTF");
    tagVBitmap* b = CreateBitmap(4, 4, 32, nullptr);
    tagVBitmap* old = SelectBitmap(dc, b);
    ASSERT_NE(old, nullptr);
    // Selecting hands the previous bitmap back, and the caller then has to delete it. The result 1
    // means that nothing else held it.
    EXPECT_EQ(DeleteBitmap(old), 1);
    // One use for the creator and one for the context. Selecting the same bitmap again must not
    // add a third, or the record would outlive the context.
    EXPECT_EQ(b->useCount, 2);
    // The clip follows the size of the newly selected bitmap.
    EXPECT_EQ(dc->clip.right, 4);
    EXPECT_EQ(SelectBitmap(dc, b), nullptr);  // already selected: nothing to hand back
    EXPECT_EQ(b->useCount, 2);
    EXPECT_EQ(DeleteBitmap(b), 0);  // still selected: refused, the context keeps it
    // A 16-bit bitmap cannot replace the 32-bit one.
    tagVBitmap* b16 = CreateBitmapEx(4, 4, 16, nullptr, nullptr);
    EXPECT_EQ(SelectBitmap(dc, b16), nullptr);
    EXPECT_EQ(dc->bitmap, b);
    DeleteBitmap(b16);
    // Setters return the value they replace. With a null context they return a marker instead:
    // 0xFFFFFFFF for a colour, -1 for a position.
    EXPECT_EQ(SetTextColor(dc, 0xFF112233), 0xFF000000u);
    EXPECT_EQ(GetTextColor(dc), 0xFF112233u);
    EXPECT_EQ(SetTextColor(nullptr, 1), 0xFFFFFFFFu);
    _VPoint p = MoveTo(dc, 3, 4);
    EXPECT_EQ(p.x, 0);
    EXPECT_EQ(MoveTo(nullptr, 1, 1).x, -1);
    EXPECT_EQ(DeleteDC(dc), 1);  // frees b with it (asan checks for leaks)
}

TEST(Bitmap, WrappersOwnAttachAndDetach) {
    CVPen pen;
    EXPECT_EQ(pen.CreatePen(VPS_DOT, 0, 0xFF00FF00), 1);
    // A width of 0 is raised to 1.
    EXPECT_EQ(pen.GetHandle()->width, 1);
    EXPECT_EQ(pen.CreatePen(VPS_DOT, 2, 0), 0);  // already holds one
    EXPECT_EQ(pen.Detach(), nullptr);            // owned handles are not detached
    tagVBrush* foreign = CreateBrush(0xFF0000FF, VBS_SOLID);
    {
        // The inner scope makes the wrapper's destructor run before foreign is read again. Had the
        // wrapper deleted the attached brush, that read would touch freed memory.
        CVBrush brush;
        EXPECT_EQ(brush.Attach(nullptr), 0);
        EXPECT_EQ(brush.Attach(foreign), 1);
        EXPECT_EQ(brush.Attach(foreign), 0);
    }  // not owned: survives
    EXPECT_EQ(foreign->colour, 0xFF0000FFu);
    DeleteBrush(foreign);
    CVFont font;
    EXPECT_EQ(font.CreateFont(0, 12, 0, 0, 400, 0, 0, 0, 0, 0, 0, 0, 0, "face.ttf"), 1);
    EXPECT_EQ(font.GetHandle()->height, 12);  // a missing size takes the other
    CVFont nameless;
    EXPECT_EQ(nameless.CreateFont(12, 12, 0, 0, 400, 0, 0, 0, 0, 0, 0, 0, 0, nullptr), 0);
    CVBitmap bm;
    EXPECT_EQ(bm.GetBitmapSize().cx, 0);
    EXPECT_EQ(bm.CreateBitmap(CVSize(5, 6)), 1);
    EXPECT_EQ(bm.GetBitmapSize().cy, 6);
    // A wrapper that already holds a bitmap refuses to create another, so the first one is not
    // lost.
    EXPECT_EQ(bm.CreateBitmap(CVSize(1, 1)), 0);
}

TEST(Blit, AlphaMaskValues) {
    // Source pixels 0xFF8040C0 through mask values 0, 128, 255 onto white.
    uint32_t src[3] = {0xFF8040C0, 0xFF8040C0, 0xFF8040C0};
    uint8_t mask[3] = {0, 128, 255};
    tagVBitmap* s = CreateBitmapEx(3, 1, 32, src, mask);
    // The target's alpha byte starts at 0, which shows whether a pixel was written at all: drawn
    // pixels get 0xFF there.
    Canvas c(3, 1, 0x00FFFFFF);
    EXPECT_EQ(BitBlt(c.dc, 0, 0, 3, 1, s, 0, 0, 0x008800C6), 0);  // another raster operation draws nothing
    EXPECT_EQ(c.At(2, 0), 0x00FFFFFFu);
    ASSERT_EQ(BitBlt(c.dc, 0, 0, 3, 1, s, 0, 0, SRCCOPY), 1);
    EXPECT_EQ(c.At(0, 0), 0x00FFFFFFu);  // mask 0 keeps the target, alpha byte included
    // The weights add up to 255 but the shift divides by 256, so results come out slightly low.
    // Red at mask 128 is (255 x 127 + 128 x 128) >> 8 = 190.
    auto mix = [](uint32_t t, uint32_t s, uint32_t a) { return (t * (255 - a) + s * a) >> 8; };
    EXPECT_EQ(c.At(1, 0), 0xFF000000u | mix(255, 0x80, 128) << 16 | mix(255, 0x40, 128) << 8 | mix(255, 0xC0, 128));
    // Even a full mask darkens the source a little: 0x80 x 255 >> 8 is 0x7F, so the pixel ends as
    // 0xFF7F3FBF.
    EXPECT_EQ(c.At(2, 0), 0xFF000000u | (0x80u * 255 >> 8) << 16 | (0x40u * 255 >> 8) << 8 | (0xC0u * 255 >> 8));
    DeleteBitmap(s);
}

TEST(Blit, ClippingOnBothSides) {
    std::vector<uint32_t> src(16);
    // Each pixel carries its own index, row x 4 + column, so a copied value tells which source
    // pixel it came from.
    for (int i = 0; i < 16; ++i) src[i] = 0xFF000000u | uint32_t(i);
    tagVBitmap* s = CreateBitmap(4, 4, 32, src.data());
    struct Case {
        const char* name;
        int x, y, w, h, sx, sy;
        int result;
        int atX, atY;
        uint32_t want;
    } cases[] = {
        {"whole copy", 0, 0, 4, 4, 0, 0, 1, 3, 3, 15},
        {"target off the left edge", -2, 0, 4, 4, 0, 0, 1, 0, 0, 2},
        {"source off the top", 1, 1, 4, 4, 0, -1, 1, 1, 2, 0},
        {"nothing left", 6, 0, 4, 4, 0, 0, 0, 0, 0, 0xFFAAAAAA},
        {"zero size", 0, 0, 0, 4, 0, 0, 0, 0, 0, 0xFFAAAAAA},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        Canvas c(6, 6, 0xFFAAAAAA);
        // Cutting one side shifts the other by the same amount. With x = -2 the first visible
        // column shows source column 2, hence the value 2. With a source top of -1 the first row
        // is dropped, so target row 2 gets source row 0.
        EXPECT_EQ(BitBlt(c.dc, k.x, k.y, k.w, k.h, s, k.sx, k.sy, SRCCOPY), k.result);
        EXPECT_EQ(c.At(k.atX, k.atY), k.want | 0xFF000000u);
    }
    Canvas c(4, 4, 0xFFAAAAAA);
    // Raster operations other than a plain copy draw nothing.
    EXPECT_EQ(BitBlt(c.dc, 0, 0, 4, 4, s, 0, 0, 0x00EE0086), 0);
    // The same refusal for a rectangle that lies wholly inside the target.
    EXPECT_EQ(BitBlt(c.dc, 1, 1, 2, 2, s, 0, 0, 0x00EE0086), 0);
    EXPECT_EQ(c.At(1, 1), 0xFFAAAAAAu);
    DeleteBitmap(s);
}

TEST(StretchBlt, ClipStretchBltWorkedExample) {
    _VRect s, t;
    // The arguments are the source and target rectangles, then the source and target bounds. The
    // scale is 200 / 100 = 2, so the 25 source columns cut at the left move the target's left edge
    // by 50, and the right edges stay where they were.
    ASSERT_EQ(ClipStretchBlt({-25, 0, 75, 100}, {0, 0, 200, 200}, {0, 0, 300, 100}, {0, 0, 320, 480}, &s, &t), 1);
    EXPECT_EQ(s.left, 0);
    EXPECT_EQ(s.right, 75);
    EXPECT_EQ(s.bottom, 100);
    EXPECT_EQ(t.left, 50);
    EXPECT_EQ(t.top, 0);
    EXPECT_EQ(t.right, 200);
    EXPECT_EQ(t.bottom, 200);
    // Entirely outside the source, or the target: nothing to draw.
    EXPECT_EQ(ClipStretchBlt({400, 0, 500, 100}, {0, 0, 200, 200}, {0, 0, 300, 100}, {0, 0, 320, 480}, &s, &t), 0);
    EXPECT_EQ(ClipStretchBlt({0, 0, 100, 100}, {400, 0, 600, 200}, {0, 0, 300, 100}, {0, 0, 320, 480}, &s, &t), 0);
}

TEST(StretchBlt, NearestNeighbourFromBothEdges) {
    uint32_t src[3] = {0xFF000001, 0xFF000002, 0xFF000003};
    tagVBitmap* s = CreateBitmap(3, 1, 32, src);
    struct Case {
        int w;
        std::vector<uint32_t> row;
    } cases[] = {
        {6, {1, 1, 2, 2, 3, 3}},
        {5, {1, 1, 2, 3, 3}},  // the middle pixel takes the source reached from the left
        {3, {1, 2, 3}},
        {2, {1, 3}},
    };
    // Columns are filled from both ends toward the middle, which keeps the first and last source
    // pixels at the edges. For width 2 the row is 1, 3; stepping from the left alone, 1 x 3 / 2 =
    // 1 would pick pixel 2 for the second column.
    for (const Case& k : cases) {
        SCOPED_TRACE(k.w);
        Canvas c(k.w, 2);
        ASSERT_EQ(StretchBlt(c.dc, 0, 0, k.w, 2, s, 0, 0, 3, 1, SRCCOPY), 1);
        for (int x = 0; x < k.w; ++x) {
            // The table holds only the low byte, so the opaque alpha bits are added here.
            EXPECT_EQ(c.At(x, 0), 0xFF000000u | k.row[size_t(x)]) << x;
            // The single source row is stretched over both target rows.
            EXPECT_EQ(c.At(x, 1), 0xFF000000u | k.row[size_t(x)]) << x;
        }
    }
    DeleteBitmap(s);
}

TEST(StretchBlt, AlphaPlaneBlendsEvenAtZero) {
    uint32_t src[4] = {0xFF000000, 0xFF000000, 0xFF204060, 0xFF204060};
    uint8_t mask[4] = {0, 0, 255, 255};
    tagVBitmap* s = CreateBitmapEx(2, 2, 32, src, mask);
    Canvas c(4, 4, 0xFFFFFFFF);
    // The blend runs for a mask of 0 as well, unlike in BitBlt, where such a pixel is left as it
    // was. White therefore drops from 0xFF to 0xFE under the masked-out half.
    ASSERT_EQ(StretchBlt(c.dc, 0, 0, 4, 4, s, 0, 0, 2, 2, SRCCOPY), 1);
    EXPECT_EQ(c.At(0, 0), 0xFFFEFEFEu);  // (255 x 255) >> 8 under a transparent source
    EXPECT_EQ(c.At(3, 3), 0xFF000000u | (0x20u * 255 >> 8) << 16 | (0x40u * 255 >> 8) << 8 | (0x60u * 255 >> 8));
    DeleteBitmap(s);
}

TEST(DrawDIBits, RowsAsStoredWithOptionalPlane) {
    uint32_t rows[4] = {0xFF0000AA, 0xFF0000BB, 0xFF0000CC, 0xFF0000DD};
    tagVBitmapInfoHeader info{40, 2, 2, 1, 32, 0, 16, 0, 0, 0, 0};
    Canvas c(2, 2);
    // biSizeImage is 16, just the pixels, so there is no plane and they are copied unchanged. Rows
    // are taken top first, so the last stored value lands at (1, 1).
    ASSERT_EQ(DrawDIBits(c.dc, 0, 0, 2, 2, 0, 0, rows, &info), 1);
    EXPECT_EQ(c.At(1, 1), 0xFF0000DDu);
    uint8_t withPlane[16 + 4];
    std::memcpy(withPlane, rows, 16);
    const uint8_t plane[4] = {0, 255, 0, 0};
    std::memcpy(withPlane + 16, plane, 4);
    // 16 pixel bytes plus 4 mask bytes: the larger image size is what announces the plane behind
    // the pixels.
    info.biSizeImage = 20;
    Canvas d(3, 3, 0xFFFFFFFF);
    ASSERT_EQ(DrawDIBits(d.dc, 1, 1, 2, 2, 0, 0, withPlane, &info), 1);
    EXPECT_EQ(d.At(1, 1), 0xFFFFFFFFu);
    EXPECT_EQ(d.At(2, 1), 0xFF0000BAu);  // 0xBB x 255 >> 8
    info.biBitCount = 16;
    EXPECT_EQ(DrawDIBits(d.dc, 0, 0, 2, 2, 0, 0, rows, &info), 0);
}

// Records each posted notification name in posted, so a test can check both that a post happened
// and that none did.
class WindowTest : public ::testing::Test {
  protected:
    void SetUp() override {
        PlatformHooks hooks;
        hooks.postNotification = [this](const std::string& name, const ns::Ref<ns::Dictionary>& info) {
            posted.push_back(name);
            EXPECT_EQ(info, nullptr);
        };
        VSetPlatformHooks(hooks);
    }
    // The hook captures this, so it has to be removed before the fixture is destroyed.
    void TearDown() override { VSetPlatformHooks({}); }
    std::vector<std::string> posted;
};

TEST_F(WindowTest, InvalidatePostsOnlyWhenBound) {
    CVWnd wnd;
    EXPECT_EQ(wnd.Invalidate(), 0);
    EXPECT_TRUE(posted.empty());
    EXPECT_EQ(wnd.Create(nullptr), 0);
    // The window is given only an address here; any non-null pointer serves as the view.
    int view = 0;
    ASSERT_EQ(wnd.Create(&view), 1);
    EXPECT_EQ(wnd.Invalidate(), 1);
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_EQ(posted[0], "NotificationMainMapPaint");
}

TEST_F(WindowTest, MoveWindowRebuildsTheBackBuffer) {
    CVWnd wnd;
    CVRect r;
    EXPECT_EQ(wnd.MoveWindow(0, 0, CVSize(10, 10)), 0);  // no view yet
    EXPECT_EQ(wnd.GetClientRect(r), 0);
    int view = 0;
    wnd.Create(&view);
    // An empty size is refused even though a view is bound.
    EXPECT_EQ(wnd.MoveWindow(0, 0, CVSize(0, 10)), 0);
    // The position becomes the origin, while the client rectangle starts from the size alone, so
    // its right edge is 320 and not 325.
    ASSERT_EQ(wnd.MoveWindow(5, 7, CVSize(320, 480)), 1);
    ASSERT_EQ(wnd.GetClientRect(r), 1);
    EXPECT_EQ(r.right, 320);
    EXPECT_EQ(r.bottom, 480);
    EXPECT_EQ(wnd.GetOrigin().x, 5);
    tagVDC* dc = wnd.GetDC()->GetHandle();
    EXPECT_EQ(dc->bitmap->bits, 32);
    EXPECT_EQ(dc->bitmap->stride, 320 * 4);
    ASSERT_EQ(wnd.MoveWindow(0, 0, CVSize(64, 32)), 1);  // the old buffer is freed (asan)
    wnd.GetClientRect(r);
    EXPECT_EQ(r.right, 64);
    EXPECT_EQ(wnd.GetDC()->FillSolidRect(CVRect(0, 0, 64, 32), 0xFF010203), 1);
    EXPECT_EQ(wnd.GetDC()->GetHandle()->bkColour, 0xFFFFFFFFu);  // restored
    // With 64 pixels per row, index 100 is row 1, column 36, so the fill is seen to reach past the
    // first row.
    EXPECT_EQ(reinterpret_cast<uint32_t*>(VBitmapPixels(wnd.GetDC()->GetHandle()->bitmap))[100], 0xFF010203u);
}

TEST(Bitmap, LoadBitmapFileSignatures) {
    // A 2 x 1 file: 14-byte file header, info header, bottom-up rows.
    auto write = [](const std::string& path, const char sig[2], uint16_t bits) {
        tagVBitmapInfoHeader info{40, 2, 1, 1, bits, 0, 0, 0, 0, 0, 0};
        // Apart from the two signature bytes the file header stays zero, so its size and offset
        // fields carry nothing. The 8 pixel bytes suit both depths: two 24-bit pixels take 6 bytes
        // and are padded to 8.
        std::vector<uint8_t> file(14 + 40 + 8, 0);
        file[0] = uint8_t(sig[0]), file[1] = uint8_t(sig[1]);
        std::memcpy(file.data() + 14, &info, 40);
        const uint32_t px[2] = {0xFF102030, 0xFF405060};
        std::memcpy(file.data() + 54, px, 8);
        FILE* f = std::fopen(path.c_str(), "wb");
        std::fwrite(file.data(), 1, file.size(), f);
        std::fclose(f);
    };
    struct Case {
        const char* sig;
        uint16_t bits;
        int loaded;
    } cases[] = {{"BM", 32, 1}, {"BM", 24, 0}, {"BE", 32, 0}, {"XY", 24, 1}};
    std::string path = ::testing::TempDir() + "engine-load-bitmap.bmp";
    // The outcome depends on signature and depth together: "BM" loads at 32 bits but not at 24,
    // while "XY" loads at 24. The same path is rewritten for each case.
    for (const Case& k : cases) {
        SCOPED_TRACE(std::string(k.sig) + " " + std::to_string(k.bits));
        write(path, k.sig, k.bits);
        CVBitmap bm;
        EXPECT_EQ(bm.LoadBitmap(CVString(path.c_str())), k.loaded);
        if (k.loaded) {
            EXPECT_EQ(bm.GetBitmapSize().cx, 2);
        }
    }
    std::remove(path.c_str());
    CVBitmap none;
    EXPECT_EQ(none.LoadBitmap(CVString((path + ".missing").c_str())), 0);
}
