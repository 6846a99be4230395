/*
 * Loads bitmaps from files or bytes, wraps them with a scale and orientation, and draws them into
 * the current context. Loading by name tries the cache, then candidate files, and ends in
 * imageWithCGImage, which corrects bad scales and orientations. Drawing either cuts the bitmap
 * into nine parts when there are caps, or turns the whole of it by its orientation. The named
 * cache is the shared state here; its mutex is released while files are read and decoded.
 */
#include "platform/ui/graphics/Image.h"

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <mutex>

#include "platform/cg/ImageSource.h"
#include "platform/cg/Log.h"
#include "platform/ns/Bundle.h"
#include "platform/ns/ResetHooks.h"
#include "platform/ui/graphics/ImageContext.h"
#include "platform/ui/graphics/ScreenScale.h"

namespace ui {

namespace {

// The mutex guards both the folder and the map. Keys are the names as callers gave them, so "icon"
// and "icon.png" are separate entries even when they load the same file.
struct NamedCache {
    std::mutex mutex;
    std::string folder;
    std::map<std::string, ns::Ref<Image>> images;
};
// Built on first use, so it can be reached during static initialisation, whatever order the source
// files are initialised in.
NamedCache& cache() {
    static NamedCache c;
    return c;
}

ns::Ref<ns::Data> readFile(const std::string& path) {
    std::error_code ec;
    // Turns away directories and missing paths before a stream is opened; the error_code form
    // reports failure without throwing.
    if (!std::filesystem::is_regular_file(path, ec)) return nullptr;
    std::ifstream in(path, std::ios::binary);
    if (!in) return nullptr;
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return ns::Data::make(std::move(bytes));
}

// "name@2x" (before the extension) marks a double-resolution file.
double scaleFromPath(const std::string& path) {
    std::string stem = std::filesystem::path(path).stem().string();
    return stem.size() >= 3 && stem.compare(stem.size() - 3, 3, "@2x") == 0 ? 2.0 : 1.0;
}

ns::Ref<Image> loadFile(const std::string& path) {
    auto data = readFile(path);
    if (!data) return nullptr;
    auto cgImage = cg::decodeImage(data);
    if (!cgImage) {
        cg::logLine("image: " + path + " is not an image");
        return nullptr;
    }
    // The scale comes from the file actually read, not from the screen, so a "@2x" file shown on a
    // scale-1 screen still measures half its pixels in points.
    return Image::imageWithCGImage(cgImage, scaleFromPath(path), ImageOrientation::Up);
}

}  // namespace

void Image::setResourceFolderForTesting(const std::string& folder) {
    std::lock_guard lock(cache().mutex);
    cache().folder = folder;
    // Entries are keyed by name alone, so pictures from the previous folder would otherwise still
    // be returned.
    cache().images.clear();
}

void Image::clearNamedCacheForTesting() {
    std::lock_guard lock(cache().mutex);
    cache().images.clear();
}

// The lock is taken twice, for the lookup and for the store, and not held while decoding. Two
// threads may therefore load the same name at once; the later store replaces the earlier one, and
// both callers hold a usable image. Failures are not cached, so a missing name is searched for
// again on the next call.
ns::Ref<Image> Image::imageNamed(const std::string& name) {
    if (name.empty()) return nullptr;
    std::string folder;
    {
        std::lock_guard lock(cache().mutex);
        auto it = cache().images.find(name);
        if (it != cache().images.end()) return it->second;
        folder = cache().folder;
    }
    if (folder.empty()) {
        if (auto bundle = ns::Bundle::mainBundle()) folder = bundle->resourcePath();
    }
    std::filesystem::path p(name);
    std::string ext = p.has_extension() ? p.extension().string() : ".png";
    // Keeps a directory part of the name: "icons/a.png" gives the stem "icons/a" and the extension
    // ".png".
    std::string stem = (p.parent_path() / p.stem()).string();
    std::vector<std::string> candidates;
    bool hasSuffix = stem.size() >= 3 && stem.compare(stem.size() - 3, 3, "@2x") == 0;
    if (!hasSuffix && mainScreenScale() >= 2) candidates.push_back(stem + "@2x" + ext);
    candidates.push_back(stem + ext);
    if (!hasSuffix && mainScreenScale() < 2) candidates.push_back(stem + "@2x" + ext);
    for (const auto& c : candidates) {
        std::string path = folder.empty() ? c : (std::filesystem::path(folder) / c).string();
        std::error_code ec;
        if (!std::filesystem::is_regular_file(path, ec)) continue;
        auto image = loadFile(path);
        // The first candidate that exists decides: if it cannot be decoded, the search stops
        // without trying the other resolution.
        if (!image) return nullptr;
        std::lock_guard lock(cache().mutex);
        cache().images[name] = image;
        return image;
    }
    return nullptr;
}

ns::Ref<Image> Image::imageWithContentsOfFile(const std::string& path) {
    if (path.empty()) return nullptr;
    if (mainScreenScale() >= 2 && scaleFromPath(path) < 2) {
        std::filesystem::path p(path);
        std::string hi = ((p.parent_path() / p.stem()).string()) + "@2x" + p.extension().string();
        std::error_code ec;
        if (std::filesystem::is_regular_file(hi, ec)) return loadFile(hi);
    }
    return loadFile(path);
}

ns::Ref<Image> Image::imageWithData(const ns::Ref<ns::Data>& data, double scale) {
    auto cgImage = cg::decodeImage(data);
    return cgImage ? imageWithCGImage(cgImage, scale, ImageOrientation::Up) : nullptr;
}

ns::Ref<Image> Image::imageWithCGImage(const ns::Ref<cg::Image>& image, double scale, ImageOrientation o) {
    if (!image) return nullptr;
    // The scale is a divisor in size(), so zero, negative and non-finite values must not get
    // through.
    if (!std::isfinite(scale) || scale <= 0) scale = 1.0;
    int oi = static_cast<int>(o);
    if (oi < 0 || oi > 7) o = ImageOrientation::Up;
    return std::make_shared<Image>(image, scale, o);
}

ns::Ref<Image> Image::animatedImageWithImages(const std::vector<ns::Ref<Image>>& images, double duration) {
    std::vector<ns::Ref<Image>> frames;
    for (const auto& i : images) {
        // Null frames are dropped here, so readers of images() need no null check.
        if (i) frames.push_back(i);
    }
    if (frames.empty()) return nullptr;
    auto first = frames.front();
    // The first remaining frame supplies the bitmap, scale and orientation, so size() and drawing
    // treat the animation as that still picture. A duration that is not finite or not positive
    // becomes 0.
    auto img = std::make_shared<Image>(first->cg_, first->scale_, first->orientation_);
    img->frames_ = std::move(frames);
    img->duration_ = std::isfinite(duration) && duration > 0 ? duration : 0;
    return img;
}

ns::Ref<Image> Image::stretchableImage(int leftCapWidth, int topCapHeight) const {
    auto img = std::make_shared<Image>(cg_, scale_, orientation_);
    cg::Size s = size();
    // Caps are limited to the whole points of the oriented size: for a picture 10.5 points wide, a
    // requested cap of 20 becomes 10 and a negative one becomes 0.
    img->leftCap_ = std::clamp(leftCapWidth, 0, static_cast<int>(s.width));
    img->topCap_ = std::clamp(topCapHeight, 0, static_cast<int>(s.height));
    img->frames_ = frames_;
    img->duration_ = duration_;
    return img;
}

// A bitmap of 40 by 20 pixels at scale 2 measures 20 by 10 points upright, and 10 by 20 when the
// orientation is a quarter turn.
cg::Size Image::size() const {
    double w = double(cg_->width()) / scale_, h = double(cg_->height()) / scale_;
    switch (orientation_) {
        case ImageOrientation::Left:
        case ImageOrientation::Right:
        case ImageOrientation::LeftMirrored:
        case ImageOrientation::RightMirrored:
            return {h, w};
        default:
            return {w, h};
    }
}

void drawImageUpright(cg::Context& ctx, const ns::Ref<cg::Image>& image, const cg::Rect& rect) {
    ctx.saveGState();
    // Moves the origin to the rectangle's bottom edge and turns y upwards, because the bitmap is
    // drawn y-up. With y 10 and height 40, the picture's y 0 lands at 50 and its y 40 at 10.
    ctx.translateCTM(rect.origin.x, rect.origin.y + rect.size.height);
    ctx.scaleCTM(1, -1);
    ctx.drawImage(cg::Rect(0, 0, rect.size.width, rect.size.height), image);
    ctx.restoreGState();
}

void Image::drawAtPoint(cg::Point point) const { drawInRect(cg::Rect(point, size())); }

void Image::drawInRect(const cg::Rect& rect) const { drawInRect(rect, 1.0); }

void Image::drawInRect(const cg::Rect& rect0, double alpha) const {
    auto ctx = graphicsGetCurrentContext();
    if (!ctx) {
        cg::logLine("image: drawing without a current context");
        return;
    }
    if (!cg::isFinite(rect0)) {
        cg::logLine("image: drawing into a rectangle that is not finite");
        return;
    }
    // Makes negative widths and heights positive first, so the zero test and the edge arithmetic
    // below can rely on sizes that are not negative.
    cg::Rect rect = cg::rectStandardize(rect0);
    if (rect.size.width == 0 || rect.size.height == 0) return;
    // From here each way out must restore the state, or the alpha and transform would leak into
    // the caller's later drawing.
    ctx->saveGState();
    ctx->setAlpha(alpha);
    if (leftCap_ > 0 || topCap_ > 0) {
        // Nine parts: caps keep their size, the one-point middle stretches.
        cg::Size s = size();
        double l = leftCap_, t = topCap_;
        // The far cap is what remains after the near cap and one middle point: width 21 with a
        // left cap of 10 leaves 10 on the right. An axis without a cap gets zero at both ends, so
        // its whole length is the middle and stretches.
        double r = leftCap_ > 0 ? std::max(0.0, s.width - l - 1) : 0;
        double b = topCap_ > 0 ? std::max(0.0, s.height - t - 1) : 0;
        // Shrinks both caps alike when the rectangle is too small for them. Caps of 10 and 10 in a
        // width of 10 give 0.5, so each is drawn 5 wide; in a width of 100 the factor stays 1. The
        // tiny floor avoids dividing by zero when there are no caps on the axis.
        double sx = std::min(1.0, rect.size.width / std::max(1e-9, l + r));
        double sy = std::min(1.0, rect.size.height / std::max(1e-9, t + b));
        double dl = l * sx, dr = r * sx, dt = t * sy, db = b * sy;
        // Four edges bound three columns or rows. For width 21 with caps of 10, drawn 100 wide
        // from x 0, the source edges are 0, 10, 11, 21 and the target edges 0, 10, 90, 100.
        double srcX[4] = {0, l, s.width - r, s.width};
        double srcY[4] = {0, t, s.height - b, s.height};
        double dstX[4] = {rect.origin.x, rect.origin.x + dl, cg::rectGetMaxX(rect) - dr, cg::rectGetMaxX(rect)};
        double dstY[4] = {rect.origin.y, rect.origin.y + dt, cg::rectGetMaxY(rect) - db, cg::rectGetMaxY(rect)};
        for (int row = 0; row < 3; ++row) {
            for (int col = 0; col < 3; ++col) {
                double sw = srcX[col + 1] - srcX[col], sh = srcY[row + 1] - srcY[row];
                double dw = dstX[col + 1] - dstX[col], dh = dstY[row + 1] - dstY[row];
                // Skips empty cells, such as the cap columns when only a top cap is set, or the
                // middle when shrunken caps fill the rectangle.
                if (sw <= 0 || sh <= 0 || dw <= 0 || dh <= 0) continue;
                // Edges are in points but the bitmap is cut in pixels, hence the factor: a middle
                // column at 10, one point wide, is cut at pixel 20, two wide, at scale 2.
                auto part = cg_->createWithImageInRect(
                    cg::Rect(srcX[col] * scale_, srcY[row] * scale_, sw * scale_, sh * scale_));
                if (part) drawImageUpright(*ctx, part, cg::Rect(dstX[col], dstY[row], dw, dh));
            }
        }
        ctx->restoreGState();
        return;
    }
    // Into a y-up box of the rectangle, then turned as the orientation says.
    double w = rect.size.width, h = rect.size.height;
    ctx->translateCTM(rect.origin.x, rect.origin.y + h);
    ctx->scaleCTM(1, -1);
    cg::AffineTransform t = cg::kAffineTransformIdentity;
    bool transposed = false;
    // A turn about the origin moves the picture out of the box, so each one is paired with a shift
    // that brings it back. For Left in a box 30 wide and 40 high, the picture is drawn 40 by 30
    // and its point (40, 30) lands at (0, 40).
    switch (orientation_) {
        case ImageOrientation::Down:
        case ImageOrientation::DownMirrored:
            t = cg::affineTransformTranslate(t, w, h);
            t = cg::affineTransformRotate(t, M_PI);
            break;
        case ImageOrientation::Left:
        case ImageOrientation::LeftMirrored:
            t = cg::affineTransformTranslate(t, w, 0);
            t = cg::affineTransformRotate(t, M_PI_2);
            transposed = true;
            break;
        case ImageOrientation::Right:
        case ImageOrientation::RightMirrored:
            t = cg::affineTransformTranslate(t, 0, h);
            t = cg::affineTransformRotate(t, -M_PI_2);
            transposed = true;
            break;
        default:
            break;
    }
    // Mirroring comes second in the build-up, so it acts on the picture before the turn. The shift
    // is therefore along the picture's own width, which is h for the quarter turns and w
    // otherwise.
    switch (orientation_) {
        case ImageOrientation::UpMirrored:
        case ImageOrientation::DownMirrored:
            t = cg::affineTransformTranslate(t, w, 0);
            t = cg::affineTransformScale(t, -1, 1);
            break;
        case ImageOrientation::LeftMirrored:
        case ImageOrientation::RightMirrored:
            t = cg::affineTransformTranslate(t, h, 0);
            t = cg::affineTransformScale(t, -1, 1);
            break;
        default:
            break;
    }
    ctx->concatCTM(t);
    ctx->drawImage(transposed ? cg::Rect(0, 0, h, w) : cg::Rect(0, 0, w, h), cg_);
    ctx->restoreGState();
}

ns::Ref<ns::Data> imagePNGRepresentation(const ns::Ref<Image>& image) {
    return image ? cg::pngRepresentation(image->cgImage()) : nullptr;
}

ns::Ref<ns::Data> imageJPEGRepresentation(const ns::Ref<Image>& image, double quality) {
    return image ? cg::jpegRepresentation(image->cgImage(), quality) : nullptr;
}

}  // namespace ui

// Empties the cached images only; a folder set for tests stays in place.
TD_RESET_HOOK("ui::Image named cache", &ui::Image::clearNamedCacheForTesting);
