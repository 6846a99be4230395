// PNG through libpng: memory input bounded by the data's length, header checks before any pixel buffer is
// allocated, and row conversion by pixel depth. Failures inside libpng jump back to runPng; everything the
// decode owns lives in the Job, which the entry point frees, so no object with a destructor spans setjmp.
#include <png.h>

#include <csetjmp>
#include <cstring>

#include "engine/base/VMem.h"
#include "engine/platform/draw/VImageDecode.h"

namespace zazengine {

namespace {

struct Job {
    const uint8_t* data;
    size_t size;
    size_t pos;
    png_structp png;
    png_infop info;
    png_infop endInfo;
    uint8_t* row;
    uint8_t* out;
    size_t outSize;
    uint32_t width;
    uint32_t height;
    bool alpha;
};

void readFromMemory(png_structp png, png_bytep out, size_t length) {
    auto* job = static_cast<Job*>(png_get_io_ptr(png));
    if (length > job->size - job->pos) png_error(png, "truncated");
    std::memcpy(out, job->data + job->pos, length);
    job->pos += length;
}

void onError(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void onWarning(png_structp, png_const_charp) {}

inline uint32_t rgb(uint32_t r, uint32_t g, uint32_t b) { return 0xFF000000u | r << 16 | g << 8 | b; }

// One decoded row at `depth` bits per pixel into 32-bit pixels (and the alpha plane row for RGBA).
void convertRow(const uint8_t* in, uint32_t* px, uint8_t* alpha, uint32_t width, int depth, const png_color* palette,
                int paletteSize, int bitDepth) {
    switch (depth) {
        case 32:
            for (uint32_t x = 0; x < width; ++x, in += 4) {
                px[x] = rgb(in[0], in[1], in[2]);
                alpha[x] = in[3];
            }
            return;
        case 24:
            for (uint32_t x = 0; x < width; ++x, in += 3) px[x] = rgb(in[0], in[1], in[2]);
            return;
        case 16:
            for (uint32_t x = 0; x < width; ++x, in += 2) px[x] = in[0] * 0x010101u + 0xFF000000u;
            return;
        default:
            break;
    }
    // 8, 4, 2 or 1 bits: palette indices or grey levels, packed from the high bits.
    int perByte = 8 / depth;
    uint32_t mask = (1u << depth) - 1;
    uint32_t maxLevel = (1u << bitDepth) - 1;
    for (uint32_t x = 0; x < width; ++x) {
        uint32_t v = (in[x / perByte] >> ((perByte - 1 - int(x % perByte)) * depth)) & mask;
        if (palette) {
            px[x] = int(v) < paletteSize ? rgb(palette[v].red, palette[v].green, palette[v].blue) : 0xFF000000u;
        } else {
            uint32_t grey = maxLevel == 255 ? v : v * 255 / maxLevel;
            px[x] = grey * 0x010101u + 0xFF000000u;
        }
    }
}

bool runPng(Job* job) {
    if (setjmp(png_jmpbuf(job->png))) return false;
    png_set_read_fn(job->png, job, readFromMemory);
    png_set_keep_unknown_chunks(job->png, PNG_HANDLE_CHUNK_ALWAYS, nullptr, 0);
    png_read_info(job->png, job->info);
    png_uint_32 width = 0, height = 0;
    int bitDepth = 0, colourType = 0, interlace = 0, compression = 0, filter = 0;
    if (!png_get_IHDR(job->png, job->info, &width, &height, &bitDepth, &colourType, &interlace, &compression, &filter))
        return false;
    if (width == 0 || height == 0 || width > kVMaxImageSide || height > kVMaxImageSide ||
        uint64_t(width) * height > kVMaxImagePixels)
        return false;
    // 16-bit colour (48 and 64 bits per pixel) is not turned into images. A 16-bit grey sample keeps its
    // high byte, as reading its pixel as 8-bit grey and alpha would; 16-bit grey and alpha is read as 8-bit
    // grey and alpha (alpha dropped) instead of as a 32-bit colour pixel with its bytes shuffled.
    bool grey = colourType == PNG_COLOR_TYPE_GRAY || colourType == PNG_COLOR_TYPE_GRAY_ALPHA;
    if (bitDepth > 8 && !grey) return false;
    int sourceDepth = bitDepth * png_get_channels(job->png, job->info);
    if (bitDepth > 8) png_set_strip_16(job->png);
    int passes = png_set_interlace_handling(job->png);
    png_read_update_info(job->png, job->info);
    bitDepth = png_get_bit_depth(job->png, job->info);
    int depth = bitDepth * png_get_channels(job->png, job->info);
    if (depth != 32 && depth != 24 && depth != 16 && depth != 8 && depth != 4 && depth != 2 && depth != 1) return false;
    if (passes > 1 && sourceDepth != 8) return false;
    png_colorp palette = nullptr;
    int paletteSize = 0;
    if (colourType == PNG_COLOR_TYPE_PALETTE && !png_get_PLTE(job->png, job->info, &palette, &paletteSize))
        return false;

    job->width = width, job->height = height;
    job->alpha = depth == 32;
    size_t stride = size_t(width) * 4;
    job->outSize = stride * height + (job->alpha ? size_t(width) * height : 0);
    job->out = static_cast<uint8_t*>(VMalloc(job->outSize));
    if (!job->out) return false;
    uint8_t* plane = job->alpha ? job->out + stride * height : nullptr;

    if (passes > 1) {
        // The passes land in one index image; it is converted once complete.
        job->row = static_cast<uint8_t*>(VMalloc(size_t(width) * height));
        if (!job->row) return false;
        std::memset(job->row, 0, size_t(width) * height);
        for (int p = 0; p < passes; ++p)
            for (uint32_t y = 0; y < height; ++y) png_read_row(job->png, job->row + size_t(y) * width, nullptr);
        for (uint32_t y = 0; y < height; ++y)
            convertRow(job->row + size_t(y) * width, reinterpret_cast<uint32_t*>(job->out + y * stride), nullptr, width,
                       8, palette, paletteSize, bitDepth);
        return true;
    }
    job->row = static_cast<uint8_t*>(VMalloc(png_get_rowbytes(job->png, job->info)));
    if (!job->row) return false;
    for (uint32_t y = 0; y < height; ++y) {
        png_read_row(job->png, job->row, nullptr);
        convertRow(job->row, reinterpret_cast<uint32_t*>(job->out + y * stride),
                   plane ? plane + size_t(y) * width : nullptr, width, depth, palette, paletteSize, bitDepth);
    }
    return true;
}

// Decodes into job; on success job->out holds the buffer (owned by the caller).
bool decode(const uint8_t* data, int size, Job* job) {
    std::memset(job, 0, sizeof *job);
    if (!data || size <= 0) return false;
    job->data = data, job->size = size_t(size);
    job->png = png_create_read_struct(PNG_LIBPNG_VER_STRING, job, onError, onWarning);
    if (!job->png) return false;
    job->info = png_create_info_struct(job->png);
    job->endInfo = png_create_info_struct(job->png);
    bool ok = job->info && job->endInfo && runPng(job);
    if (job->info) png_free_data(job->png, job->info, PNG_FREE_UNKN, -1);
    png_destroy_read_struct(&job->png, job->info ? &job->info : nullptr, job->endInfo ? &job->endInfo : nullptr);
    VFree(job->row);
    job->row = nullptr;
    if (!ok) {
        VFree(job->out);
        job->out = nullptr;
    }
    return ok;
}

}  // namespace

uint8_t* DecodePngToBitmap(const uint8_t* data, int* size) {
    if (!size) return nullptr;
    Job job;
    if (!decode(data, *size, &job)) return nullptr;
    *size = int(job.outSize);
    return job.out;
}

tagVBitmap* DecodePngToBitmapRecord(const uint8_t* data, int* size) {
    if (!size) return nullptr;
    Job job;
    if (!decode(data, *size, &job)) return nullptr;
    const uint8_t* alpha = job.alpha ? job.out + size_t(job.width) * 4 * job.height : nullptr;
    tagVBitmap* b = CreateBitmapEx(int(job.width), int(job.height), 32, job.out, alpha);
    VFree(job.out);
    if (b) *size = int(job.outSize);
    return b;
}

}  // namespace zazengine
