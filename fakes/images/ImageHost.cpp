/*
 * Serves pictures over HTTP, most of them drawn on demand, so that image loading can be exercised
 * without stored files. A request goes from answer to picture, which looks in a cache shared by
 * all hosts and otherwise has makePicture draw raw pixels and encode them as PNG or JPEG. An empty
 * string means "no such picture" all along this path: it makes answer turn to the files folder and
 * then to a 404. Query parameters do not alter the picture; they replace the reply or change how
 * it is sent.
 */
#include "fakes/images/ImageHost.h"

#include <cairo.h>
#include <png.h>
#include <zlib.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>

#include "fakes/kit/JpegWriter.h"

namespace fakes {

namespace {

// Unpremultiplied RGBA rows, top first.
struct Pixels {
    int width = 0, height = 0;
    std::vector<uint8_t> rgba;
};

// A picture that tells itself apart: a diagonal gradient from the seed's colours, a disc and a band,
// translucent when `alpha` is set.
Pixels drawPicture(int width, int height, unsigned seed, bool alpha) {
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    cairo_t* cr = cairo_create(surface);
    // The multiplication spreads neighbouring seeds over all 32 bits, so pictures 1 and 2 do not
    // look alike. Each channel lands between 40/255 and 239/255, which avoids pure black and
    // white: for seed 1, channel(1) gives 85 + 40 = 125, about 0.49.
    uint32_t mixed = seed * 2654435761u;
    auto channel = [mixed](unsigned k) { return (((mixed >> (k * 4)) ^ (mixed >> 24)) % 200 + 40) / 255.0; };
    cairo_pattern_t* gradient = cairo_pattern_create_linear(0, 0, width, height);
    cairo_pattern_add_color_stop_rgba(gradient, 0, channel(1), channel(2), channel(3), alpha ? 0.5 : 1);
    cairo_pattern_add_color_stop_rgba(gradient, 1, channel(4), channel(5), channel(6), 1);
    cairo_set_source(cr, gradient);
    cairo_paint(cr);
    cairo_pattern_destroy(gradient);
    double r = std::min(width, height) * 0.3;
    cairo_arc(cr, width * 0.35, height * 0.5, r, 0, 2 * M_PI);
    cairo_set_source_rgba(cr, 1 - channel(1), 1 - channel(2), 1 - channel(3), alpha ? 0.7 : 1);
    cairo_fill(cr);
    cairo_set_source_rgba(cr, 1, 1, 1, 0.8);
    // At least one pixel wide, since 6% of a tiny picture would be almost nothing: 120 × 90 gets
    // 5.4, 1 × 1 gets 1.
    cairo_set_line_width(cr, std::max(1.0, std::min(width, height) * 0.06));
    cairo_move_to(cr, width * 0.6, 0);
    cairo_line_to(cr, width, height * 0.6);
    cairo_stroke(cr);
    cairo_destroy(cr);
    // Cairo may still hold back drawing; the flush must come before the pixel memory is read
    // directly.
    cairo_surface_flush(surface);

    Pixels px{width, height, std::vector<uint8_t>(std::size_t(width) * height * 4)};
    const uint8_t* data = cairo_image_surface_get_data(surface);
    // Rows are found through cairo's stride, which may be larger than width * 4; the output has no
    // such padding.
    int stride = cairo_image_surface_get_stride(surface);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            uint32_t v;
            // Cairo stores a pixel as one native-endian 32-bit number with alpha on top, so
            // reading it whole and shifting gives the right channels on any byte order.
            std::memcpy(&v, data + y * stride + x * 4, 4);
            uint8_t a = v >> 24;
            uint8_t* out = &px.rgba[(std::size_t(y) * width + x) * 4];
            for (int c = 0; c < 3; ++c) {
                uint8_t premultiplied = (v >> (16 - 8 * c)) & 0xFF;
                // Undoes cairo's premultiplication, which PNG does not use: 64 stored at alpha 128
                // becomes 64 * 255 / 128 = 127. Alpha 0 has no colour to recover and would divide
                // by zero, hence the plain 0.
                out[c] = a ? uint8_t(std::min(255, premultiplied * 255 / a)) : 0;
            }
            out[3] = a;
        }
    }
    cairo_surface_destroy(surface);
    return px;
}

// Write callback for libpng: the io pointer is the output string that encodePng registers, so that
// string must live until writing ends.
void appendToString(png_structp png, png_bytep data, png_size_t length) {
    static_cast<std::string*>(png_get_io_ptr(png))->append(reinterpret_cast<const char*>(data), length);
}

enum class PngKind { RGB, RGBA, Grey, Palette };

// The weights add up to 1000, so white stays 255 and the result fits a byte; (100, 200, 50) gives
// 153.
uint8_t luminance(const uint8_t* p) { return uint8_t((p[0] * 299 + p[1] * 587 + p[2] * 114) / 1000); }

std::string encodePng(const Pixels& px, PngKind kind, bool interlaced) {
    std::string out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return {};
    }
    png_set_write_fn(png, &out, appendToString, nullptr);
    int type = kind == PngKind::RGB    ? PNG_COLOR_TYPE_RGB
               : kind == PngKind::RGBA ? PNG_COLOR_TYPE_RGBA
               : kind == PngKind::Grey ? PNG_COLOR_TYPE_GRAY
                                       : PNG_COLOR_TYPE_PALETTE;
    png_set_IHDR(png, info, px.width, px.height, 8, type, interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    // Palette pictures take the top bits of each channel: 2 × 3 × 2 levels.
    std::vector<png_color> palette;
    if (kind == PngKind::Palette) {
        // The loop order fixes the index of each colour as r * 6 + g * 2 + b. The pixel loop below
        // computes the same formula, so both must change together: pixel (200, 100, 30) becomes 6
        // + 2 + 0 = 8, the entry (255, 127, 0).
        for (int r = 0; r < 2; ++r)
            for (int g = 0; g < 3; ++g)
                for (int b = 0; b < 2; ++b) palette.push_back({uint8_t(r * 255), uint8_t(g * 127), uint8_t(b * 255)});
        png_set_PLTE(png, info, palette.data(), int(palette.size()));
    }
    // Writes the header chunks, the palette among them, so everything set on info has to be in
    // place by now.
    png_write_info(png, info);
    int channels = kind == PngKind::RGB ? 3 : kind == PngKind::RGBA ? 4 : 1;
    std::vector<std::vector<uint8_t>> rows(px.height, std::vector<uint8_t>(std::size_t(px.width) * channels));
    for (int y = 0; y < px.height; ++y) {
        for (int x = 0; x < px.width; ++x) {
            const uint8_t* p = &px.rgba[(std::size_t(y) * px.width + x) * 4];
            uint8_t* o = &rows[y][std::size_t(x) * channels];
            // Alpha survives only in RGBA; an RGB copy takes the first three of the four bytes,
            // and the one-byte kinds ignore the fourth.
            if (kind == PngKind::Grey)
                o[0] = luminance(p);
            else if (kind == PngKind::Palette)
                o[0] = uint8_t((p[0] >> 7) * 6 + std::min(2, p[1] / 86) * 2 + (p[2] >> 7));
            else
                std::memcpy(o, p, std::size_t(channels));
        }
    }
    std::vector<png_bytep> pointers;
    for (auto& row : rows) pointers.push_back(row.data());
    // Takes the complete set of rows because Adam7 goes over the picture several times; libpng
    // runs those passes itself here.
    png_write_image(png, pointers.data());
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return out;
}

std::string encodeJpeg(const Pixels& px, bool progressive, bool grey) {
    const int components = grey ? 1 : 3;
    std::vector<uint8_t> rows(std::size_t(px.width) * px.height * components);
    for (std::size_t i = 0; i < std::size_t(px.width) * px.height; ++i) {
        const uint8_t* p = &px.rgba[i * 4];
        if (grey)
            rows[i] = luminance(p);
        else
            std::memcpy(&rows[i * 3], p, 3);
    }
    // The namespace is needed: unqualified, the name would find the helper being defined here,
    // which hides the outer one.
    return fakes::encodeJpeg(rows.data(), px.width, px.height, components, 85, progressive);
}

// The length counts the data alone, while the checksum covers type and data but not the length.
// Numbers are big-endian, as PNG requires: 13 bytes of data start with 00 00 00 0D.
void appendChunk(std::string& out, const char* type, const std::string& data) {
    auto be32 = [&](uint32_t v) {
        for (int s = 24; s >= 0; s -= 8) out.push_back(char((v >> s) & 0xFF));
    };
    be32(uint32_t(data.size()));
    std::string body = std::string(type, 4) + data;
    out += body;
    be32(uint32_t(crc32(0, reinterpret_cast<const Bytef*>(body.data()), uInt(body.size()))));
}

// A well-formed PNG start whose header claims a picture no decoder should try to allocate.
std::string lyingPng(uint32_t side) {
    std::string out("\x89PNG\r\n\x1a\n", 8);
    std::string ihdr;
    // Width and height are both `side`, so 30000 claims 900 million pixels in a file of well under
    // a hundred bytes. Only the size is false: appendChunk adds correct checksums, so a decoder
    // gets as far as reading it.
    for (uint32_t v : {side, side})
        for (int s = 24; s >= 0; s -= 8) ihdr.push_back(char((v >> s) & 0xFF));
    // The explicit length keeps the zero bytes, at which a plain C string would end.
    ihdr += std::string("\x08\x02\x00\x00\x00", 5);
    appendChunk(out, "IHDR", ihdr);
    appendChunk(out, "IDAT", std::string("\x78\x9c\x63\x00\x00\x00\x01\x00\x01", 9));
    appendChunk(out, "IEND", {});
    return out;
}

// A file that cannot be opened and an empty one both give an empty string, which callers take as
// missing.
std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return {};
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Every name has its own fixed size and seed, so a picture comes out the same each time. The
// numbered series starts at seed 100, above the fixed ones; gen/5.jpg and gen/5.png share seed 105
// and thus their colours.
std::string makePicture(const std::string& name) {
    if (name == "rgb.png") return encodePng(drawPicture(120, 90, 1, false), PngKind::RGB, false);
    if (name == "rgba.png") return encodePng(drawPicture(120, 90, 2, true), PngKind::RGBA, false);
    if (name == "grey.png") return encodePng(drawPicture(120, 90, 3, false), PngKind::Grey, false);
    if (name == "palette.png") return encodePng(drawPicture(120, 90, 4, false), PngKind::Palette, false);
    if (name == "interlaced.png") return encodePng(drawPicture(120, 90, 5, false), PngKind::RGB, true);
    if (name == "1x1.png") return encodePng(drawPicture(1, 1, 6, false), PngKind::RGB, false);
    if (name == "baseline.jpg") return encodeJpeg(drawPicture(160, 120, 7, false), false, false);
    if (name == "progressive.jpg") return encodeJpeg(drawPicture(160, 120, 8, false), true, false);
    if (name == "grey.jpg") return encodeJpeg(drawPicture(160, 120, 9, false), false, true);
    if (name == "big.jpg") return encodeJpeg(drawPicture(2048, 1536, 10, false), false, false);
    if (name == "big-progressive.jpg") return encodeJpeg(drawPicture(2048, 1536, 11, false), true, false);
    if (name == "photo@2x.png") return encodePng(drawPicture(80, 60, 12, false), PngKind::RGB, false);
    if (name == "photo@2x.jpeg") return encodeJpeg(drawPicture(80, 60, 13, false), false, false);
    if (name == "huge.png") return lyingPng(30000);
    if (name == "animated.gif") return readFile(std::string(FAKES_IMAGES_FIXTURES_DIR) + "/animated.gif");
    // gen/N.jpg and gen/N.png: series for lists and measurements.
    unsigned n = 0;
    char ext[8] = {};
    // Scanning alone would accept other spellings of a number, so the name is rebuilt and
    // compared: gen/007.jpg reads as 7, becomes gen/7.jpg and is turned down. An extension such as
    // jpeg passes this test but matches neither branch below.
    if (std::sscanf(name.c_str(), "gen/%u.%4s", &n, ext) == 2 && name == "gen/" + std::to_string(n) + "." + ext) {
        if (std::string(ext) == "jpg") return encodeJpeg(drawPicture(640, 480, 100 + n, false), false, false);
        if (std::string(ext) == "png") return encodePng(drawPicture(200, 200, 100 + n, false), PngKind::RGB, false);
    }
    return {};
}

// Goes by the ending of the name, not by the bytes, and is case-sensitive: "A.PNG" is sent as
// octet-stream.
std::string contentTypeOf(const std::string& name) {
    if (name.ends_with(".png")) return "image/png";
    if (name.ends_with(".gif")) return "image/gif";
    if (name.ends_with(".jpg") || name.ends_with(".jpeg")) return "image/jpeg";
    return "application/octet-stream";
}

// A missing key and a value that is not a number both give 0, so switches need a non-zero number:
// "gzip=1" works, "gzip=yes" does nothing.
long param(const RecordedRequest& r, const std::string& key) {
    auto it = r.params.find(key);
    if (it == r.params.end()) return 0;
    return std::strtol(it->second.c_str(), nullptr, 10);
}

}  // namespace

ImageHost::ImageHost(std::string filesFolder) : filesFolder_(std::move(filesFolder)) {
    // The handler keeps `this`, so the host must stay in place for as long as the server can call
    // it.
    server_.get("/images/*", [this](const RecordedRequest& r) { return answer(r, filesFolder_); });
}

int ImageHost::start() { return server_.start(); }
void ImageHost::stop() { server_.stop(); }

// The name goes into the address unescaped, and the query is given without its question mark.
std::string ImageHost::url(const std::string& name, const std::string& query) const {
    return server_.url("/images/" + name + (query.empty() ? "" : "?" + query));
}

std::size_t ImageHost::requestCount(const std::string& name) const {
    std::size_t n = 0;
    for (auto& r : server_.requests())
        if (r.path == "/images/" + name) ++n;
    return n;
}

// Kept by hand beside makePicture, so a new fixed name goes into both. The gen/ series is
// open-ended and not listed.
const std::vector<std::string>& ImageHost::pictureNames() {
    static const std::vector<std::string> names = {
        "rgb.png",       "rgba.png",        "grey.png",    "palette.png", "interlaced.png",      "1x1.png",
        "baseline.jpg",  "progressive.jpg", "grey.jpg",    "big.jpg",     "big-progressive.jpg", "photo@2x.png",
        "photo@2x.jpeg", "huge.png",        "animated.gif"};
    return names;
}

std::string ImageHost::picture(const std::string& name) {
    // The lock is held while a picture is made, so simultaneous requests for one name encode it
    // once, and requests for other names wait meanwhile. Empty results are kept as well; files
    // from a host's folder are not, so those are read afresh each time.
    static std::mutex mutex;
    static std::map<std::string, std::string> made;
    std::lock_guard lock(mutex);
    auto it = made.find(name);
    if (it != made.end()) return it->second;
    return made[name] = makePicture(name);
}

Response ImageHost::answer(const RecordedRequest& r, const std::string& filesFolder) {
    // The min keeps substr within range for a path shorter than the prefix; the name is then empty
    // and ends as a 404.
    std::string name = r.path.substr(std::min(r.path.size(), std::string("/images/").size()));
    // Comes before any look at the name, so an error can be asked for under any picture; values
    // below 400 are ignored.
    if (long status = param(r, "status"); status >= 400) return Response::text("no picture here", int(status));
    if (param(r, "html")) {
        Response page = Response::text("<html><body><h1>Moved</h1></body></html>");
        page.contentType = "text/html; charset=utf-8";
        return page;
    }
    // Must stay ahead of the folder lookup, which joins the name to a path. It matches two dots
    // anywhere, so "a..png" is refused too.
    if (name.find("..") != std::string::npos) return Response::text("not found", 404);
    std::string body = picture(name);
    // Made pictures win over files of the same name, and a name with a slash never reaches the
    // folder.
    if (body.empty() && !filesFolder.empty() && name.find('/') == std::string::npos)
        body = readFile(filesFolder + "/" + name);
    if (body.empty()) return Response::text("not found", 404);

    Response res = param(r, "gzip") ? Response::gzip(body) : Response::text(body);
    res.contentType = contentTypeOf(name);
    if (long ms = param(r, "delay"); ms > 0) res.delayBeforeHeaders = std::chrono::milliseconds(ms);
    if (long ms = param(r, "slow"); ms > 0) res.delayMidBody = std::chrono::milliseconds(ms);
    // Sets the same field as "slow" and comes later, so with both given the full minute applies.
    if (param(r, "stall")) res.delayMidBody = std::chrono::minutes(1);
    if (long n = param(r, "chunk"); n > 0) res.chunkSize = std::size_t(n);
    if (param(r, "nolength")) res.chunked = true;
    if (long n = param(r, "cut"); n > 0) res.dropAfterBytes = std::size_t(n);
    return res;
}

}  // namespace fakes
