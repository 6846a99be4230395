// Reads images out of encoded bytes (PNG, JPEG, GIF): the pixel size before decoding, the frame
// count, and images decoded whole or, for an incremental source fed partial data, of the rows
// decoded so far. A source belongs to one thread at a time; its images may go anywhere.
#pragma once

#include <optional>

#include "platform/cg/Codecs.h"
#include "platform/cg/Image.h"
#include "platform/ns/Data.h"

namespace cg {

enum class ImageSourceStatus {
    UnexpectedEOF = -5,
    InvalidData = -4,
    UnknownType = -3,
    ReadingHeader = -2,
    Incomplete = -1,
    Complete = 0,
};

struct ImageProperties {
    std::size_t pixelWidth = 0;
    std::size_t pixelHeight = 0;
};

class ImageSource final : public ns::Object {
  public:
    /// A source over complete data; nil for nil or empty data.
    static ns::Ref<ImageSource> createWithData(const ns::Ref<ns::Data>& data);
    /// A source that is given its data later, as it arrives.
    static ns::Ref<ImageSource> createIncremental();

    /// Replaces the data with `data` (everything received so far); `final` when nothing more comes.
    void updateData(const ns::Ref<ns::Data>& data, bool final);

    /// Before the pixel size is known: ReadingHeader while more may come, UnexpectedEOF once final.
    /// After it, while data may still come: Incomplete. Once final, the data is decoded (once) to
    /// tell Complete data from data that ends early (Incomplete) or is damaged (InvalidData: a
    /// checksum error in a critical PNG chunk, a malformed record).
    ImageSourceStatus status() const;
    /// Frames: 1 for PNG and JPEG once their header is readable, the frames of a GIF (0 until whole).
    std::size_t count() const;
    /// Pixel size of image `index`, read from the header only.
    std::optional<ImageProperties> propertiesAtIndex(std::size_t index) const;
    /// The image, nil when there is none (yet) or the final data is damaged. A partial image has the
    /// size the header states and holds the rows decoded so far; the rest is transparent.
    ns::Ref<Image> createImageAtIndex(std::size_t index) const;

    ImageSource() = default;

  private:
    ImageFormat format() const;
    DecodeResult decode(ImageFormat f, std::size_t index) const;
    ns::Ref<ns::Data> data_;
    bool final_ = true;
    mutable std::optional<ImageSourceStatus> decodedStatus_;  // of final data, found by decoding it
};

/// One-call helpers: the first image of the data, or nil (with a log line) when it is no image.
ns::Ref<Image> decodeImage(const ns::Ref<ns::Data>& data);
/// PNG bytes of an image (empty for nil).
ns::Ref<ns::Data> pngRepresentation(const ns::Ref<Image>& image);
/// JPEG bytes at `quality` 0..1 (clamped; NaN counts as 1).
ns::Ref<ns::Data> jpegRepresentation(const ns::Ref<Image>& image, double quality);

}  // namespace cg
