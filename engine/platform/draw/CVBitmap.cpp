/*
 * Fills a bitmap wrapper from raw pixels, a bitmap file or a PNG file. Both loaders read the whole
 * file into a temporary engine allocation, have a new record built from it and free the buffer
 * before returning. Every new record passes through adopt, which takes ownership and turns a null
 * record into the 0 that callers see. Creating and loading are refused while a handle is held,
 * since adopt would overwrite that handle without releasing it.
 */
#include "engine/platform/draw/CVBitmap.h"

#include <cstdio>
#include <cstring>

#include "engine/base/VMem.h"
#include "engine/platform/CVFile.h"
#include "engine/platform/draw/VImageDecode.h"

namespace zazengine {

namespace {

// The whole file through the engine allocator; null when it cannot be read or is implausibly large.
uint8_t* readFile(const CVString& path, size_t* size) {
    CVFile file;
    if (!file.Open(path, CVFile::modeRead)) return nullptr;
    long length = file.GetLength();
    if (length <= 0 || size_t(length) > kVMaxAllocation) return nullptr;
    auto* data = static_cast<uint8_t*>(VMalloc(size_t(length)));
    if (!data) return nullptr;
    // A short read counts as failure, and the buffer is freed here because the caller receives
    // only null.
    if (file.Read(data, unsigned(length)) != unsigned(length)) {
        VFree(data);
        return nullptr;
    }
    *size = size_t(length);
    return data;
}

}  // namespace

int CVBitmap::CreateBitmap(int width, int height, int /*planes*/, int bits, const void* pixels) {
    return m_handle ? 0 : adopt(zazengine::CreateBitmap(width, height, bits, pixels));
}

int CVBitmap::CreateBitmap(const CVSize& size) { return CreateBitmap(size.cx, size.cy, 1, 32, nullptr); }

int CVBitmap::LoadBitmap(const CVString& path) {
    if (m_handle) return 0;
    size_t size = 0;
    uint8_t* data = readFile(path, &size);
    if (!data) return 0;
    int ok = 0;
    if (size > 14 + sizeof(tagVBitmapInfoHeader)) {
        tagVBitmapInfoHeader info;
        // Copied out instead of cast, because offset 14 is not a multiple of 4 and the header
        // could be misaligned.
        std::memcpy(&info, data + 14, sizeof info);
        bool refused =
            (data[0] == 'B' && data[1] == 'E') || (data[0] == 'B' && data[1] == 'M' && info.biBitCount != 32);
        if (!refused) ok = adopt(CreateBitmapFromDIB(data + 14, size - 14));
    }
    VFree(data);
    return ok;
}

int CVBitmap::LoadImage(const CVString& path) {
    if (m_handle) return 0;
    size_t size = 0;
    uint8_t* data = readFile(path, &size);
    if (!data) return 0;
    // The decoder takes its length as an int, so a larger file skips decoding and adopt(nullptr)
    // returns 0.
    int n = size > INT32_MAX ? 0 : int(size);
    tagVBitmap* b = n ? DecodePngToBitmapRecord(data, &n) : nullptr;
    VFree(data);
    return adopt(b);
}

CVSize CVBitmap::GetBitmapSize() const { return m_handle ? CVSize(m_handle->width, m_handle->height) : CVSize(); }

void* CVBitmap::GetBits() const { return m_handle ? VBitmapPixels(m_handle) : nullptr; }

int CVBitmap::GetBitmapInfo(void* out44) const { return zazengine::GetBitmapInfo(m_handle, out44); }

}  // namespace zazengine
