// Owning wrapper of an engine bitmap record: creation, loading from bitmap and PNG files, size and pixel
// access. The destructor deletes an owned bitmap (one still selected into a context lives on there).
#pragma once

#include "engine/base/CVString.h"
#include "engine/platform/draw/CVGdiObject.h"

namespace zazengine {

class CVBitmap : public CVGdiHandle<tagVBitmap, DeleteBitmap> {
  public:
    /// A 32-bit bitmap whatever bit count is asked, pixels copied or zeroed; only while none is held.
    int CreateBitmap(int width, int height, int planes, int bits, const void* pixels);
    int CreateBitmap(const CVSize& size);
    /// A bitmap file: "BM" files must be 32 bits per pixel, "BE" files are refused. Only while none is held.
    int LoadBitmap(const CVString& path);
    /// A PNG file, decoded whole. Only while none is held.
    int LoadImage(const CVString& path);
    CVSize GetBitmapSize() const;
    void* GetBits() const;
    /// The 40-byte info header and one colour-table entry (44 bytes); 0 without a bitmap.
    int GetBitmapInfo(void* out44) const;
};

}  // namespace zazengine
