/*
 * Recognises PNG, JPEG and GIF by their leading bytes, reads sizes without decoding, and turns
 * encoded data into images and back. A source holds either final data or data that updateData
 * replaces as more arrives, and its answers depend on which. Each query sniffs the format afresh,
 * then reads the header or runs the matching decoder. Status and image creation share a cached
 * verdict on the first frame of final data, so asking for status after making that image needs no
 * second decode.
 */
#include "platform/cg/ImageSource.h"

#include <cairo.h>

#include <cmath>
#include <cstring>
#include <string>

#include "platform/cg/Log.h"

namespace cg {

// Each length test precedes its comparison, so short data is never read past its end and simply
// comes back as Unknown.
ImageFormat sniffFormat(const uint8_t* d, std::size_t n) {
    if (!d) return ImageFormat::Unknown;
    if (n >= 8 && std::memcmp(d, "\x89PNG\r\n\x1a\n", 8) == 0) return ImageFormat::PNG;
    if (n >= 3 && d[0] == 0xFF && d[1] == 0xD8 && d[2] == 0xFF) return ImageFormat::JPEG;
    if (n >= 6 && (std::memcmp(d, "GIF87a", 6) == 0 || std::memcmp(d, "GIF89a", 6) == 0)) return ImageFormat::GIF;
    return ImageFormat::Unknown;
}

namespace {
uint32_t be32(const uint8_t* p) {
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
}

// What decoding final data found.
ImageSourceStatus finalStatus(const DecodeResult& r) {
    // Completeness is tested first, so `failed` only matters for a picture that was not finished.
    if (r.complete) return ImageSourceStatus::Complete;
    return r.failed ? ImageSourceStatus::InvalidData : ImageSourceStatus::Incomplete;
}

// Walks the marker segments, starting after the two-byte start marker, until a frame header gives
// the size. False covers both malformed data and data that stops too early.
bool jpegSize(const uint8_t* d, std::size_t n, std::size_t* w, std::size_t* h) {
    std::size_t i = 2;
    while (i + 4 <= n) {
        if (d[i] != 0xFF) return false;
        uint8_t marker = d[i + 1];
        if (marker == 0xFF) {
            ++i;  // fill byte
            continue;
        }
        // These markers stand alone with no length field, so only their own two bytes are skipped.
        if (marker == 0xD8 || (marker >= 0xD0 && marker <= 0xD7) || marker == 0x01) {
            i += 2;
            continue;
        }
        // The length is big-endian and counts its own two bytes but not the marker. A segment at
        // offset 2 with length 16 therefore puts the next marker at 2 + 2 + 16 = 20.
        std::size_t len = (std::size_t(d[i + 2]) << 8) | d[i + 3];
        if (len < 2) return false;
        // C4, C8 and CC lie within the frame header range but are not frame headers, so their
        // contents must not be read as a size.
        bool sof = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
        if (sof) {
            if (i + 9 > n) return false;
            *h = (std::size_t(d[i + 5]) << 8) | d[i + 6];
            *w = (std::size_t(d[i + 7]) << 8) | d[i + 8];
            return *w > 0 && *h > 0;
        }
        // After the end marker or the start of a scan there are no more segments to walk, and a
        // size should have appeared by then.
        if (marker == 0xD9 || marker == 0xDA) return false;
        i += 2 + len;
    }
    return false;
}
}  // namespace

// Expects `d` to have passed sniffFormat for `f`, since the signature is not checked again. On
// false, `w` and `h` may already have been written and must not be used.
bool readImageHeader(ImageFormat f, const uint8_t* d, std::size_t n, std::size_t* w, std::size_t* h) {
    switch (f) {
        case ImageFormat::PNG:
            // The 24 bytes are the 8-byte signature, the chunk length, the name IHDR, and a 4-byte
            // width and height.
            if (n < 24 || std::memcmp(d + 12, "IHDR", 4) != 0) return false;
            *w = be32(d + 16), *h = be32(d + 20);
            return *w > 0 && *h > 0;
        case ImageFormat::JPEG:
            return jpegSize(d, n, w, h);
        case ImageFormat::GIF:
            // GIF sizes are little-endian: bytes 0x40, 0x01 mean 0x0140, or 320.
            if (n < 10) return false;
            *w = d[6] | (std::size_t(d[7]) << 8), *h = d[8] | (std::size_t(d[9]) << 8);
            return *w > 0 && *h > 0;
        default:
            return false;
    }
}

ns::Ref<ImageSource> ImageSource::createWithData(const ns::Ref<ns::Data>& data) {
    if (!data || data->length() == 0) return nullptr;
    auto s = std::make_shared<ImageSource>();
    s->data_ = data;
    s->final_ = true;
    return s;
}

ns::Ref<ImageSource> ImageSource::createIncremental() {
    auto s = std::make_shared<ImageSource>();
    s->final_ = false;
    return s;
}

// The new data replaces the old instead of being appended, so callers pass all bytes received so
// far. The cached verdict belonged to the old bytes and is dropped.
void ImageSource::updateData(const ns::Ref<ns::Data>& data, bool final) {
    data_ = data;
    final_ = final;
    decodedStatus_.reset();
}

ImageFormat ImageSource::format() const {
    return data_ ? sniffFormat(data_->bytes(), data_->length()) : ImageFormat::Unknown;
}

ImageSourceStatus ImageSource::status() const {
    if (!data_ || data_->length() == 0) return ImageSourceStatus::ReadingHeader;
    ImageFormat f = format();
    if (f == ImageFormat::Unknown) {
        // Fewer than 8 bytes may still grow into a PNG signature, so the type is ruled out only at
        // 8 bytes or when no more will come.
        return data_->length() < 8 && !final_ ? ImageSourceStatus::ReadingHeader : ImageSourceStatus::UnknownType;
    }
    std::size_t w = 0, h = 0;
    if (!readImageHeader(f, data_->bytes(), data_->length(), &w, &h)) {
        return final_ ? ImageSourceStatus::UnexpectedEOF : ImageSourceStatus::ReadingHeader;
    }
    if (!final_) return ImageSourceStatus::Incomplete;
    // Only a decode can tell whether final data is whole, so frame 0 is decoded once for its
    // verdict and the surface thrown away. createImageAtIndex fills the same cache.
    if (!decodedStatus_) {
        DecodeResult r = decode(f, 0);
        cairo_surface_destroy(r.surface);
        decodedStatus_ = finalStatus(r);
    }
    return *decodedStatus_;
}

DecodeResult ImageSource::decode(ImageFormat f, std::size_t index) const {
    const uint8_t* d = data_->bytes();
    std::size_t n = data_->length();
    switch (f) {
        case ImageFormat::PNG:
            // PNG and JPEG hold one picture here; other indexes get an empty result.
            return index == 0 ? decodePng(d, n) : DecodeResult{};
        case ImageFormat::JPEG:
            return index == 0 ? decodeJpeg(d, n) : DecodeResult{};
        case ImageFormat::GIF:
            return decodeGif(d, n, index, nullptr);
        default:
            return {};
    }
}

std::size_t ImageSource::count() const {
    ImageFormat f = format();
    // GIF frames are counted only in final data, so an unfinished GIF reports 0 even when its
    // header is readable.
    if (f == ImageFormat::GIF) return final_ ? countGifFrames(data_->bytes(), data_->length()) : 0;
    std::size_t w = 0, h = 0;
    return f != ImageFormat::Unknown && readImageHeader(f, data_->bytes(), data_->length(), &w, &h) ? 1 : 0;
}

std::optional<ImageProperties> ImageSource::propertiesAtIndex(std::size_t index) const {
    ImageFormat f = format();
    std::size_t w = 0, h = 0;
    if (index != 0 && f != ImageFormat::GIF) return std::nullopt;
    // format() returns Unknown when there is no data, so this test also keeps `data_` from being
    // dereferenced while null.
    if (f == ImageFormat::Unknown || !readImageHeader(f, data_->bytes(), data_->length(), &w, &h)) return std::nullopt;
    // Counting frames walks the file, so it is left out for index 0. Each GIF frame reports the
    // size from the file header.
    if (index != 0 && index >= count()) return std::nullopt;
    return ImageProperties{w, h};
}

ns::Ref<Image> ImageSource::createImageAtIndex(std::size_t index) const {
    ImageFormat f = format();
    if (f == ImageFormat::Unknown) return nullptr;
    if (f == ImageFormat::GIF && !final_) return nullptr;  // GIF frames decode whole
    DecodeResult r = decode(f, index);
    // status() speaks for frame 0 alone, so a later frame's result must not overwrite it.
    if (final_ && index == 0) {
        decodedStatus_ = finalStatus(r);
    }
    if (final_ && r.failed) {
        // Damaged data is a decoding error, not a picture: what was decoded before the fault is dropped.
        logLine("image source: data is damaged");
        cairo_surface_destroy(r.surface);
        return nullptr;
    }
    if (final_ && !r.complete)
        logLine(r.surface ? "image source: data ends early; keeping the rows decoded"
                          : "image source: data ends early");
    // Ownership of the decoded surface passes on here, and no surface gives nil. While data is
    // still arriving, this can return a partly decoded picture without a log line.
    return Image::adoptSurface(r.surface);
}

ns::Ref<Image> decodeImage(const ns::Ref<ns::Data>& data) {
    auto src = ImageSource::createWithData(data);
    // A nil result also covers null `data`, which the next test dereferences.
    if (!src) return nullptr;
    // Only the signature: asking the status of whole data would decode it once more before the image.
    if (sniffFormat(data->bytes(), data->length()) == ImageFormat::Unknown) {
        logLine("image: data is not an image of a known type");
        return nullptr;
    }
    return src->createImageAtIndex(0);
}

ns::Ref<ns::Data> pngRepresentation(const ns::Ref<Image>& image) {
    if (!image) return nullptr;
    auto bytes = encodePng(*image);
    // An empty buffer from the encoder is passed on as nil, not as empty data.
    return bytes.empty() ? nullptr : ns::Data::make(std::move(bytes));
}

ns::Ref<ns::Data> jpegRepresentation(const ns::Ref<Image>& image, double quality) {
    if (!image) return nullptr;
    // NaN fails both comparisons below and would reach the encoder unchanged, so it becomes full
    // quality first; 1.5 is then cut to 1 and -0.2 raised to 0.
    if (std::isnan(quality)) quality = 1.0;
    quality = quality < 0 ? 0 : (quality > 1 ? 1 : quality);
    auto bytes = encodeJpeg(*image, quality);
    return bytes.empty() ? nullptr : ns::Data::make(std::move(bytes));
}

}  // namespace cg
