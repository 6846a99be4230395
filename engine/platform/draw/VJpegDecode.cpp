// JPEG through libjpeg from memory. The format checks run first; the library's error exit jumps back to
// runJpeg, and everything the decode owns lives in the Job, which the entry point frees.
#include <cstdio>
// jpeglib.h needs size_t and FILE declared first.
#include <jpeglib.h>

#include <csetjmp>
#include <cstring>

#include "engine/base/VMem.h"
#include "engine/platform/draw/VImageDecode.h"

namespace zazengine {

namespace {

struct ErrorManager {
    jpeg_error_mgr pub;
    jmp_buf jump;
};

struct Job {
    jpeg_decompress_struct cinfo;
    ErrorManager err;
    bool created;
    uint8_t* line;
    uint8_t* out;
    size_t outSize;
    int width;
    int height;
};

void onErrorExit(j_common_ptr cinfo) { longjmp(reinterpret_cast<ErrorManager*>(cinfo->err)->jump, 1); }
void onOutputMessage(j_common_ptr) {}

bool runJpeg(Job* job, const uint8_t* data, size_t size) {
    jpeg_decompress_struct* c = &job->cinfo;
    if (setjmp(job->err.jump)) return false;
    jpeg_CreateDecompress(c, JPEG_LIB_VERSION, sizeof *c);
    job->created = true;
    // Hostile headers must not make the library claim unbounded working memory.
    c->mem->max_memory_to_use = 96L << 20;
    jpeg_mem_src(c, data, static_cast<unsigned long>(size));
    if (jpeg_read_header(c, TRUE) != JPEG_HEADER_OK) return false;
    if (c->jpeg_color_space == JCS_RGB) return false;
    // Grey and YCbCr sources decode to RGB; written as B, G, R, 0xFF bytes they are the engine's pixels
    // already, so the library writes them straight into the output rows.
    bool direct = c->jpeg_color_space == JCS_GRAYSCALE || c->jpeg_color_space == JCS_YCbCr;
    if (direct) c->out_color_space = JCS_EXT_BGRA;
    if (c->image_width == 0 || c->image_height == 0 || c->image_width > kVMaxImageSide ||
        c->image_height > kVMaxImageSide || uint64_t(c->image_width) * c->image_height > kVMaxImagePixels)
        return false;
    jpeg_calc_output_dimensions(c);
    int comps = c->out_color_components;
    size_t width = c->output_width, height = c->output_height;
    size_t stride = width * 4;
    // Four-component output (CMYK sources) keeps a further width of bytes per row, zeroed.
    job->outSize = height * (!direct && comps == 4 ? stride + width : stride);
    job->out = static_cast<uint8_t*>(VMalloc(job->outSize));
    if (!job->out) return false;
    if (!direct) {
        job->line = static_cast<uint8_t*>(VMalloc(width * size_t(comps > 0 ? comps : 1)));
        if (!job->line) return false;
        std::memset(job->out, 0, job->outSize);
    }
    jpeg_start_decompress(c);
    comps = c->output_components;
    while (c->output_scanline < c->output_height) {
        size_t y = c->output_scanline;
        JSAMPROW rows[1] = {direct ? job->out + y * stride : job->line};
        if (jpeg_read_scanlines(c, rows, 1) != 1) return false;
        if (direct) continue;
        auto* px = reinterpret_cast<uint32_t*>(job->out + y * stride);
        const uint8_t* in = job->line;
        if (comps == 3 || comps == 4) {
            for (size_t x = 0; x < width; ++x, in += comps)
                px[x] = 0xFF000000u | uint32_t(in[0]) << 16 | uint32_t(in[1]) << 8 | in[2];
        } else if (comps == 2) {
            for (size_t x = 0; x < width; ++x, in += 2) px[x] = in[0] * 0x010101u + 0xFF000000u;
        }
    }
    jpeg_finish_decompress(c);
    job->width = int(width), job->height = int(height);
    return true;
}

}  // namespace

uint8_t* DecodeJpegFromMemory(const uint8_t* data, int* size, int* width, int* height, int* bits) {
    if (!data || !size || *size < 10) return nullptr;
    size_t n = size_t(*size);
    if (data[0] != 0xFF || data[1] != 0xD8 || data[n - 2] != 0xFF || data[n - 1] != 0xD9 ||
        std::memcmp(data + 6, "JFIF", 4) != 0)
        return nullptr;
    auto* job = static_cast<Job*>(VMalloc(sizeof(Job)));
    if (!job) return nullptr;
    std::memset(job, 0, sizeof *job);
    job->cinfo.err = jpeg_std_error(&job->err.pub);
    job->err.pub.error_exit = onErrorExit;
    job->err.pub.output_message = onOutputMessage;
    bool ok = runJpeg(job, data, n);
    if (job->created) jpeg_destroy_decompress(&job->cinfo);
    VFree(job->line);
    uint8_t* out = ok ? job->out : nullptr;
    if (!ok) VFree(job->out);
    if (ok) {
        *size = int(job->outSize);
        if (width) *width = job->width;
        if (height) *height = job->height;
        if (bits) *bits = 32;
    }
    VFree(job);
    return out;
}

}  // namespace zazengine
