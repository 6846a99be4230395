#include "platform/ui/ScaledPictureCache.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

namespace ui {

namespace {

// Places within a pixel are told apart to this fraction of a pixel: finer than the sampler's weights
// (a 128th of a source pixel), coarser than the rounding left by offsets summed frame after frame.
constexpr double kPhaseSteps = 4096;
constexpr std::size_t kBudgetBytes = 6u << 20;
constexpr int kLargestSide = 2048;

struct Key {
    ns::Ref<cg::Image> image;  // held, so that the address stays this picture's
    double width, height;      // `into`, points
    double xx, yy;             // pixels per point
    long phaseX, phaseY;       // place of `into`'s origin within a pixel, in kPhaseSteps
    bool operator==(const Key& o) const {
        return image == o.image && width == o.width && height == o.height && xx == o.xx && yy == o.yy &&
               phaseX == o.phaseX && phaseY == o.phaseY;
    }
};

struct Copy {
    Key key;
    cairo_surface_t* surface;  // owned; device pixels from one pixel left of and above `into`'s pixel
    std::size_t bytes;
};

struct Kept {
    std::vector<Copy> copies;  // most recent first
    std::size_t bytes = 0;
    void dropLast() {
        bytes -= copies.back().bytes;
        cairo_surface_destroy(copies.back().surface);
        copies.pop_back();
    }
    ~Kept() {
        while (!copies.empty()) dropLast();
    }
};

Kept& kept() {
    thread_local Kept k;
    return k;
}

// The pattern that spreads the picture's pixels over `into`, as the layer paints it.
cairo_pattern_t* spreadPattern(const cg::Image& image, const cg::Rect& into) {
    cairo_matrix_t m;
    cairo_matrix_init_scale(&m, static_cast<double>(image.width()) / into.size.width,
                            static_cast<double>(image.height()) / into.size.height);
    cairo_matrix_translate(&m, -into.origin.x, -into.origin.y);
    cairo_pattern_t* pat = cairo_pattern_create_for_surface(image.surface());
    cairo_pattern_set_matrix(pat, &m);
    cairo_pattern_set_filter(pat, CAIRO_FILTER_GOOD);
    cairo_pattern_set_extend(pat, CAIRO_EXTEND_PAD);
    return pat;
}

// Samples the picture spread over `w` x `h` points at `xx` x `yy` pixels per point onto the device, its
// origin at (1 + phaseX, 1 + phaseY) pixels of a surface of `pw` x `ph`: a function of the key alone,
// so that a picture looks the same wherever and whenever it is drawn.
cairo_surface_t* sample(const Key& key, int pw, int ph) {
    const cg::Image& image = *key.image;
    const cairo_format_t format = cairo_image_surface_get_format(image.surface()) == CAIRO_FORMAT_RGB24
                                      ? CAIRO_FORMAT_RGB24
                                      : CAIRO_FORMAT_ARGB32;
    cairo_surface_t* s = cairo_image_surface_create(format, pw, ph);
    cairo_t* c = cairo_create(s);
    cairo_matrix_t ctm;
    cairo_matrix_init(&ctm, key.xx, 0, 0, key.yy, 1 + static_cast<double>(key.phaseX) / kPhaseSteps,
                      1 + static_cast<double>(key.phaseY) / kPhaseSteps);
    cairo_set_matrix(c, &ctm);
    cairo_pattern_t* pat = spreadPattern(image, cg::makeRect(0, 0, key.width, key.height));
    cairo_set_source(c, pat);
    cairo_pattern_destroy(pat);
    cairo_set_operator(c, CAIRO_OPERATOR_SOURCE);
    cairo_paint(c);
    const bool ok = cairo_status(c) == CAIRO_STATUS_SUCCESS;
    cairo_destroy(c);
    if (!ok || cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(s);
        return nullptr;
    }
    cairo_surface_flush(s);
    return s;
}

}  // namespace

bool ScaledPictureCache::paint(cairo_t* cr, const ns::Ref<cg::Image>& image, const cg::Rect& into) {
    if (!image || !image->surface() || image->width() == 0 || image->height() == 0) return false;
    if (!(into.size.width > 0) || !(into.size.height > 0)) return false;
    cairo_matrix_t ctm;
    cairo_get_matrix(cr, &ctm);
    if (ctm.xy != 0 || ctm.yx != 0 || !(ctm.xx > 0) || !(ctm.yy > 0)) return false;
    double dx = into.origin.x, dy = into.origin.y;
    cairo_user_to_device(cr, &dx, &dy);
    const double dw = into.size.width * ctm.xx, dh = into.size.height * ctm.yy;
    if (!std::isfinite(dx) || !std::isfinite(dy) || !std::isfinite(dw) || !std::isfinite(dh)) return false;
    // The origin to the nearest step, and its whole pixel and place within it.
    const double sx = std::round(dx * kPhaseSteps) / kPhaseSteps, sy = std::round(dy * kPhaseSteps) / kPhaseSteps;
    const double ix = std::floor(sx), iy = std::floor(sy);
    const long px = std::lround((sx - ix) * kPhaseSteps), py = std::lround((sy - iy) * kPhaseSteps);
    // Unscaled on whole pixels the picture is copied as it is: nothing to keep.
    if (px == 0 && py == 0 && dw == static_cast<double>(image->width()) && dh == static_cast<double>(image->height()))
        return false;
    // A pixel to spare on every side: `into` lands inside whatever its rounding.
    const double w = std::ceil(sx - ix + dw) + 2, h = std::ceil(sy - iy + dh) + 2;
    if (w > kLargestSide || h > kLargestSide || std::abs(ix) > 1e6 || std::abs(iy) > 1e6) return false;
    const auto bytes = static_cast<std::size_t>(w * h * 4);
    if (bytes > kBudgetBytes / 4) return false;

    Kept& k = kept();
    Key key{image, into.size.width, into.size.height, ctm.xx, ctm.yy, px, py};
    cairo_surface_t* copy = nullptr;
    for (std::size_t i = 0; i < k.copies.size(); ++i)
        if (k.copies[i].key == key) {
            std::rotate(k.copies.begin(), k.copies.begin() + static_cast<std::ptrdiff_t>(i),
                        k.copies.begin() + static_cast<std::ptrdiff_t>(i) + 1);
            copy = k.copies.front().surface;
            break;
        }
    if (!copy) {
        copy = sample(key, static_cast<int>(w), static_cast<int>(h));
        if (!copy) return false;
        while (!k.copies.empty() && k.bytes + bytes > kBudgetBytes) k.dropLast();
        k.copies.insert(k.copies.begin(), Copy{std::move(key), copy, bytes});
        k.bytes += bytes;
    }
    // The same rectangle filled as before, from the copy locked to device pixels.
    cairo_save(cr);
    cairo_new_path(cr);
    cairo_rectangle(cr, into.origin.x, into.origin.y, into.size.width, into.size.height);
    cairo_identity_matrix(cr);
    cairo_pattern_t* pat = cairo_pattern_create_for_surface(copy);
    cairo_matrix_t at;
    cairo_matrix_init_translate(&at, -(ix - 1), -(iy - 1));
    cairo_pattern_set_matrix(pat, &at);
    cairo_pattern_set_filter(pat, CAIRO_FILTER_NEAREST);
    cairo_pattern_set_extend(pat, CAIRO_EXTEND_PAD);
    cairo_set_source(cr, pat);
    cairo_pattern_destroy(pat);
    cairo_fill(cr);
    cairo_restore(cr);
    return true;
}

void ScaledPictureCache::clear() {
    Kept& k = kept();
    while (!k.copies.empty()) k.dropLast();
}

std::size_t ScaledPictureCache::keptCopies() { return kept().copies.size(); }

}  // namespace ui
