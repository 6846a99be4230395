// The PNG, JPEG and GIF decoders and the PNG and JPEG encoders behind ImageSource and the image
// representations. Internal to cg; each call is independent, so any thread may call.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

typedef struct _cairo_surface cairo_surface_t;

namespace cg {

class Image;

enum class ImageFormat { Unknown, PNG, JPEG, GIF };

ImageFormat sniffFormat(const uint8_t* data, std::size_t length);

/// The pixel size from the header alone; false while the header is incomplete or invalid.
bool readImageHeader(ImageFormat f, const uint8_t* data, std::size_t length, std::size_t* width, std::size_t* height);

struct DecodeResult {
    cairo_surface_t* surface = nullptr;  // owned by the caller; the header's size, partial or not
    std::size_t rows = 0;                // rows decoded; those below stay transparent
    bool complete = false;               // the data was read to the format's end
    bool failed = false;                 // the data is damaged (as opposed to cut short)
};

/// Decodes what `data` holds; with partial data, the rows decoded so far (none for interlaced PNG
/// or progressive JPEG until they complete). Neither complete nor failed: the data ends early.
DecodeResult decodePng(const uint8_t* data, std::size_t length);
DecodeResult decodeJpeg(const uint8_t* data, std::size_t length);
/// Frame `index` composited on the logical screen; `frameCount` receives the frames found.
DecodeResult decodeGif(const uint8_t* data, std::size_t length, std::size_t index, std::size_t* frameCount);
/// Counts frames without decoding pixels.
std::size_t countGifFrames(const uint8_t* data, std::size_t length);

std::vector<uint8_t> encodePng(const Image& image);
/// `quality` 0..1.
std::vector<uint8_t> encodeJpeg(const Image& image, double quality);

}  // namespace cg
