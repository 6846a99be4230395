// The UI's image: a bitmap with a scale (pixels per point) and an orientation, drawn upright in the
// UI's y-down space; stretchable images with caps, and animated images made of frames. Images never
// change after they are made; any thread.
#pragma once

#include <string>
#include <vector>

#include "platform/cg/Context.h"
#include "platform/cg/Image.h"
#include "platform/ns/Data.h"

namespace ui {

enum class ImageOrientation {
    Up = 0,
    Down = 1,
    Left = 2,
    Right = 3,
    UpMirrored = 4,
    DownMirrored = 5,
    LeftMirrored = 6,
    RightMirrored = 7,
};

class Image final : public ns::Object {
  public:
    /// A resource of the app by name, with or without ".png" (other extensions are kept): "@2x" files
    /// are preferred on a scale-2 screen and get scale 2. Cached by name. Nil when missing or not an image.
    static ns::Ref<Image> imageNamed(const std::string& name);
    /// A file; a name ending in "@2x" gives scale 2. Nil when missing or not an image.
    static ns::Ref<Image> imageWithContentsOfFile(const std::string& path);
    static ns::Ref<Image> imageWithData(const ns::Ref<ns::Data>& data, double scale = 1.0);
    /// Nil for a nil image. A scale that is not finite or not positive counts as 1.
    static ns::Ref<Image> imageWithCGImage(const ns::Ref<cg::Image>& image, double scale = 1.0,
                                           ImageOrientation orientation = ImageOrientation::Up);
    /// An image whose frames play over `duration` seconds; its size is the first frame's.
    static ns::Ref<Image> animatedImageWithImages(const std::vector<ns::Ref<Image>>& images, double duration);

    /// Where imageNamed looks instead of the main bundle's resources (tests); empty: the bundle's.
    static void setResourceFolderForTesting(const std::string& folder);
    static void clearNamedCacheForTesting();

    /// The same picture with caps (points) that keep their size while the middle stretches.
    ns::Ref<Image> stretchableImage(int leftCapWidth, int topCapHeight) const;

    /// Size in points: pixels divided by the scale, width and height swapped for the turned orientations.
    cg::Size size() const;
    double scale() const { return scale_; }
    ImageOrientation imageOrientation() const { return orientation_; }
    const ns::Ref<cg::Image>& cgImage() const { return cg_; }
    int leftCapWidth() const { return leftCap_; }
    int topCapHeight() const { return topCap_; }
    const std::vector<ns::Ref<Image>>& images() const { return frames_; }
    double duration() const { return duration_; }

    /// Draws upright into `rect` of the current context (nothing without one).
    void drawInRect(const cg::Rect& rect) const;
    void drawAtPoint(cg::Point point) const;
    void drawInRect(const cg::Rect& rect, double alpha) const;

    Image(ns::Ref<cg::Image> cg, double scale, ImageOrientation o)
        : cg_(std::move(cg)), scale_(scale), orientation_(o) {}

  private:
    ns::Ref<cg::Image> cg_;
    double scale_;
    ImageOrientation orientation_;
    int leftCap_ = 0, topCap_ = 0;
    std::vector<ns::Ref<Image>> frames_;
    double duration_ = 0;
};

/// PNG bytes, or nil for a nil image.
ns::Ref<ns::Data> imagePNGRepresentation(const ns::Ref<Image>& image);
/// JPEG bytes at quality 0..1, or nil for a nil image.
ns::Ref<ns::Data> imageJPEGRepresentation(const ns::Ref<Image>& image, double quality);

/// Draws a bitmap upright into a rectangle of a y-down user space.
void drawImageUpright(cg::Context& ctx, const ns::Ref<cg::Image>& image, const cg::Rect& rect);

}  // namespace ui
