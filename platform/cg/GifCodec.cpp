// GIF through giflib's record reader (not its whole-file reader), so that every frame's size is
// checked before memory is given to it.
#include <cairo.h>
#include <gif_lib.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <string>

#include "platform/cg/Codecs.h"
#include "platform/cg/Image.h"
#include "platform/cg/Log.h"

namespace cg {

namespace {

// A cursor over bytes that it borrows. pos never passes length, which keeps the subtraction in
// readBytes from wrapping.
struct Reader {
    const uint8_t* data;
    std::size_t length;
    std::size_t pos = 0;
};

// The callback through which giflib pulls its input. Near the end it returns fewer bytes than
// asked, which giflib takes as a read failure, and pos then equals length.
int readBytes(GifFileType* gif, GifByteType* out, int n) {
    auto* r = static_cast<Reader*>(gif->UserData);
    if (n <= 0) return 0;
    std::size_t take = std::min<std::size_t>(static_cast<std::size_t>(n), r->length - r->pos);
    std::memcpy(out, r->data + r->pos, take);
    r->pos += take;
    return static_cast<int>(take);
}

// Closes the decoder on each way out of walk. It is declared after the reader there, so it is
// destroyed while the reader still exists.
struct GifCloser {
    GifFileType* gif;
    ~GifCloser() {
        int err = 0;
        if (gif) DGifCloseFile(gif, &err);
    }
};

constexpr std::size_t kNoFrame = std::numeric_limits<std::size_t>::max();

// Walks the records to the trailer; decodes and composites frames up to `want` (kNoFrame: only
// counts). Returns false when the walk stops early: *truncated tells data that ends there from data
// that is malformed.
bool walk(const uint8_t* data, std::size_t length, std::size_t want, std::size_t* count, std::vector<uint32_t>* canvas,
          std::size_t* cw, std::size_t* ch, bool* wantedDone, bool* truncated) {
    *wantedDone = false;
    Reader reader{data, length};
    // For failures reported by giflib. If all the input was consumed, the data is taken to end
    // early; if bytes remain, it is malformed.
    auto stop = [&] {
        *truncated = reader.pos >= reader.length;
        return false;
    };
    // For sizes turned down by our own checks, which are malformed even when the reader happens to
    // stand at the end.
    auto malformed = [&] {
        *truncated = false;
        return false;
    };
    int err = 0;
    GifFileType* gif = DGifOpen(&reader, readBytes, &err);
    GifCloser closer{gif};
    // The outputs for size and count are not yet written here, so callers start them at 0.
    if (!gif) return stop();
    std::size_t sw = static_cast<std::size_t>(gif->SWidth), sh = static_cast<std::size_t>(gif->SHeight);
    if (!acceptableImageSize(sw, sh)) {
        logLine("gif: image size out of range " + std::to_string(sw) + "x" + std::to_string(sh));
        return malformed();
    }
    *cw = sw, *ch = sh;
    bool decode = want != kNoFrame;
    std::vector<uint32_t> saved;
    std::vector<GifByteType> line;
    // A graphics control block governs just the next image, so this is put back to its defaults
    // after each frame, skipped or drawn. The default transparent index is -1, which no pixel
    // value matches.
    GraphicsControlBlock gcb{DISPOSAL_UNSPECIFIED, false, 0, NO_TRANSPARENT_COLOR};
    int prevDisposal = DISPOSAL_UNSPECIFIED;
    std::size_t px = 0, py = 0, pw = 0, ph = 0;
    *count = 0;
    GifRecordType type;
    while (true) {
        if (DGifGetRecordType(gif, &type) != GIF_OK) return stop();
        if (type == TERMINATE_RECORD_TYPE) return true;
        if (type == EXTENSION_RECORD_TYPE) {
            int code = 0;
            GifByteType* ext = nullptr;
            if (DGifGetExtension(gif, &code, &ext) != GIF_OK) return stop();
            // Extension blocks carry their length in the first byte, so the content starts at ext
            // + 1.
            if (code == GRAPHICS_EXT_FUNC_CODE && ext && ext[0] >= 4) DGifExtensionToGCB(ext[0], ext + 1, &gcb);
            // The remaining sub-blocks must be drained, or the next record read would start in the
            // middle of this extension.
            while (ext) {
                if (DGifGetExtensionNext(gif, &ext) != GIF_OK) return stop();
            }
            continue;
        }
        if (type != IMAGE_DESC_RECORD_TYPE) continue;
        if (DGifGetImageDesc(gif) != GIF_OK) return stop();
        const GifImageDesc& d = gif->Image;
        if (d.Width <= 0 || d.Height <= 0 || !acceptableImageSize(d.Width, d.Height)) {
            logLine("gif: frame size out of range");
            return malformed();
        }
        // Counted before the pixels are read, so a frame whose data is cut off is still in the
        // count.
        std::size_t index = (*count)++;
        if (!decode || index > want) {
            // Skip the pixel data.
            int codeSize = 0;
            // Steps over the raw compressed blocks, which moves to the next record without the
            // cost of decompressing.
            GifByteType* block = nullptr;
            if (DGifGetCode(gif, &codeSize, &block) != GIF_OK) return stop();
            while (block) {
                if (DGifGetCodeNext(gif, &block) != GIF_OK) return stop();
            }
            gcb = {DISPOSAL_UNSPECIFIED, false, 0, NO_TRANSPARENT_COLOR};
            continue;
        }
        // The canvas is made when the first frame to draw arrives, not on the header's word.
        if (canvas->empty()) canvas->assign(sw * sh, 0);
        // Dispose of the previous frame as it asked.
        if (index > 0 && prevDisposal == DISPOSE_BACKGROUND) {
            for (std::size_t y = py; y < py + ph && y < sh; ++y) {
                for (std::size_t x = px; x < px + pw && x < sw; ++x) (*canvas)[y * sw + x] = 0;
            }
        } else if (index > 0 && prevDisposal == DISPOSE_PREVIOUS && saved.size() == canvas->size()) {
            *canvas = saved;
        }
        // Taken after the previous frame was disposed of and before this one draws, so it holds
        // just what the next frame must get back.
        if (gcb.DisposalMode == DISPOSE_PREVIOUS) saved = *canvas;
        // A frame's own colour table wins over the shared one; with neither, map is null and
        // nothing is drawn.
        const ColorMapObject* map = d.ColorMap ? d.ColorMap : gif->SColorMap;
        std::size_t fw = static_cast<std::size_t>(d.Width), fh = static_cast<std::size_t>(d.Height);
        line.resize(fw);
        // Interlaced rows arrive in four passes. With 10 rows the order is 0, 8, then 4, then 2,
        // 6, then 1, 3, 5, 7, 9, so each row comes exactly once.
        static const int kStart[] = {0, 4, 2, 1}, kStep[] = {8, 8, 4, 2};
        int passes = d.Interlace ? 4 : 1;
        for (int p = 0; p < passes; ++p) {
            std::size_t start = d.Interlace ? kStart[p] : 0, step = d.Interlace ? kStep[p] : 1;
            for (std::size_t y = start; y < fh; y += step) {
                // Rows outside the canvas are read too, because the decoder hands out lines
                // strictly in sequence. A failure here leaves *wantedDone false, so a half-drawn
                // frame is not returned.
                if (DGifGetLine(gif, line.data(), static_cast<int>(fw)) != GIF_OK) return stop();
                std::size_t cy = static_cast<std::size_t>(d.Top) + y;
                if (cy >= sh || !map) continue;
                for (std::size_t x = 0; x < fw; ++x) {
                    std::size_t cx = static_cast<std::size_t>(d.Left) + x;
                    int c = line[x];
                    // A skipped pixel keeps what earlier frames left on the canvas, which is why
                    // all frames before the wanted one are decoded as well.
                    if (cx >= sw || c == gcb.TransparentColor || c >= map->ColorCount) continue;
                    const GifColorType& rgb = map->Colors[c];
                    (*canvas)[cy * sw + cx] =
                        0xff000000u | (uint32_t(rgb.Red) << 16) | (uint32_t(rgb.Green) << 8) | uint32_t(rgb.Blue);
                }
            }
        }
        if (!map) logLine("gif: frame without a colour table");
        // Disposal happens when the next frame arrives, so this frame's mode and rectangle are
        // kept until then.
        prevDisposal = gcb.DisposalMode;
        px = static_cast<std::size_t>(std::max(0, d.Left)), py = static_cast<std::size_t>(std::max(0, d.Top));
        pw = fw, ph = fh;
        gcb = {DISPOSAL_UNSPECIFIED, false, 0, NO_TRANSPARENT_COLOR};
        if (index == want) {
            // Count the rest without decoding.
            *wantedDone = true;
            decode = false;
        }
    }
}

}  // namespace

// Ignores how the walk ended: for cut or malformed data the result is the number of frames met up
// to that point. No canvas is allocated.
std::size_t countGifFrames(const uint8_t* data, std::size_t length) {
    std::size_t count = 0, w = 0, h = 0;
    std::vector<uint32_t> none;
    bool done = false, truncated = false;
    walk(data, length, kNoFrame, &count, &none, &w, &h, &done, &truncated);
    return count;
}

// Composites frames 0 to index and returns the canvas as a surface. If the data breaks off after
// the wanted frame, the surface is still returned with complete false. An index past the last
// frame of a whole file counts as failed, while data that ends before the frame is done gives no
// surface and failed false.
DecodeResult decodeGif(const uint8_t* data, std::size_t length, std::size_t index, std::size_t* frameCount) {
    DecodeResult result;
    std::vector<uint32_t> canvas;
    std::size_t count = 0, w = 0, h = 0;
    bool done = false, truncated = false;
    bool ok = walk(data, length, index, &count, &canvas, &w, &h, &done, &truncated);
    if (frameCount) *frameCount = count;
    // Complete only when the walk reached the trailer; the wanted frame may be whole before that.
    result.complete = ok;
    result.failed = !ok && !truncated;
    if (!ok) logLine(truncated ? "gif: data ends early" : "gif: data is malformed");
    if (!done) {
        result.complete = false;
        result.failed = result.failed || ok;  // the trailer came before the wanted frame
        return result;
    }
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, static_cast<int>(w), static_cast<int>(h));
    // Cairo reports a failed creation through the status of the returned object, not through a
    // null pointer.
    if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(s);
        result.failed = true;
        return result;
    }
    // Cairo requires a flush before its pixels are touched directly and a mark_dirty afterwards,
    // so that it does not work from stale content.
    cairo_surface_flush(s);
    uint8_t* base = cairo_image_surface_get_data(s);
    // Cairo chooses the stride, which need not be w * 4, so rows are copied one at a time. The
    // canvas words already have ARGB32's native-endian layout.
    std::size_t stride = static_cast<std::size_t>(cairo_image_surface_get_stride(s));
    // Pixels are either opaque or fully transparent, so they are already premultiplied.
    for (std::size_t y = 0; y < h; ++y) std::memcpy(base + y * stride, canvas.data() + y * w, w * 4);
    cairo_surface_mark_dirty(s);
    // The surface reference leaves with the result; it is not released here.
    result.surface = s;
    result.rows = h;
    return result;
}

}  // namespace cg
