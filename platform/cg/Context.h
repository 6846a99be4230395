// A drawing context over a bitmap: graphics state (colours, line style, shadow, clip, transform),
// the current path, and the drawing calls. The default user space of a bitmap context has its origin
// at the bottom-left with y growing upwards, as the platform's; images drawn into a rectangle come out
// upright in it. A context belongs to one thread at a time.
#pragma once

#include <functional>
#include <vector>

#include "platform/cg/Color.h"
#include "platform/cg/Geometry.h"
#include "platform/cg/Gradient.h"
#include "platform/cg/Image.h"
#include "platform/cg/Path.h"

typedef struct _cairo cairo_t;
typedef struct _cairo_surface cairo_surface_t;

namespace cg {

enum class LineCap { Butt = 0, Round = 1, Square = 2 };
enum class LineJoin { Miter = 0, Round = 1, Bevel = 2 };
enum class PathDrawingMode { Fill = 0, EOFill = 1, Stroke = 2, FillStroke = 3, EOFillStroke = 4 };
enum class InterpolationQuality { Default = 0, None = 1, Low = 2, High = 3, Medium = 4 };
enum class BlendMode { Normal = 0, Multiply = 1, Screen = 2, Overlay = 3, Clear = 16, Copy = 17 };

class Context final : public ns::Object {
  public:
    /// A bitmap context: 8 bits per component, 32 bits per pixel, device RGB, with a bitmap info whose
    /// alpha is premultiplied first or last or skipped first or last, in the default, 32-bit little or
    /// 32-bit big byte order. `data` null: the context owns zeroed memory; otherwise it draws into the
    /// caller's buffer (read back in other layouts than the native one through data()). Bytes per row 0
    /// picks width * 4. Nil and a log line for any other combination or an absurd size.
    static ns::Ref<Context> createBitmap(void* data, std::size_t width, std::size_t height,
                                         std::size_t bitsPerComponent, std::size_t bytesPerRow,
                                         const ns::Ref<ColorSpace>& space, uint32_t bitmapInfo);
    ~Context() override;

    // Bitmap facts.
    std::size_t width() const { return width_; }
    std::size_t height() const { return height_; }
    std::size_t bytesPerRow() const { return bytesPerRow_; }
    uint32_t bitmapInfo() const { return bitmapInfo_; }
    /// The pixels in the context's own layout, up to date with what was drawn.
    void* data();
    /// A copy of what was drawn as an image.
    ns::Ref<Image> createImage();

    // Graphics state.
    void saveGState();
    void restoreGState();
    void setFillColor(const ns::Ref<Color>& c);
    void setStrokeColor(const ns::Ref<Color>& c);
    void setRGBFillColor(double r, double g, double b, double a) { setFillColor(Color::makeRGB(r, g, b, a)); }
    void setRGBStrokeColor(double r, double g, double b, double a) { setStrokeColor(Color::makeRGB(r, g, b, a)); }
    void setGrayFillColor(double w, double a) { setFillColor(Color::makeGray(w, a)); }
    void setGrayStrokeColor(double w, double a) { setStrokeColor(Color::makeGray(w, a)); }
    const ns::Ref<Color>& fillColor() const { return g().fill; }
    const ns::Ref<Color>& strokeColor() const { return g().stroke; }
    void setLineWidth(double w);
    double lineWidth() const;
    void setLineCap(LineCap c);
    void setLineJoin(LineJoin j);
    void setMiterLimit(double limit);
    /// A count of 0 (or no lengths) turns dashing off.
    void setLineDash(double phase, const double* lengths, std::size_t count);
    void setAlpha(double a);
    void setBlendMode(BlendMode m);
    void setShouldAntialias(bool on);
    void setInterpolationQuality(InterpolationQuality q);
    InterpolationQuality interpolationQuality() const { return g().interpolation; }
    /// Shadow in the context's base space (offset is not transformed by the CTM); the default colour
    /// is black at one third alpha. A nil colour turns the shadow off.
    void setShadow(Size offset, double blur);
    void setShadowWithColor(Size offset, double blur, const ns::Ref<Color>& color);

    // Transform.
    void translateCTM(double tx, double ty);
    void scaleCTM(double sx, double sy);
    void rotateCTM(double angle);
    void concatCTM(const AffineTransform& t);
    AffineTransform getCTM() const;
    /// The base space that shadow offsets and pattern phases use, as a transform from base to user
    /// space at creation. Image contexts of the UI set it so that their shadows fall downwards.
    void setBaseTransform(const AffineTransform& baseToDefault);

    // The current path, in user space at the time of each call.
    void beginPath();
    void moveToPoint(double x, double y);
    void addLineToPoint(double x, double y);
    void addQuadCurveToPoint(double cpx, double cpy, double x, double y);
    void addCurveToPoint(double c1x, double c1y, double c2x, double c2y, double x, double y);
    void addArc(double x, double y, double radius, double startAngle, double endAngle, bool clockwise);
    void addArcToPoint(double x1, double y1, double x2, double y2, double radius);
    void addRect(const Rect& r);
    void addEllipseInRect(const Rect& r);
    void addPath(const Path& p);
    void closePath();
    bool isPathEmpty() const;
    Point getPathCurrentPoint() const;

    // Painting.
    void drawPath(PathDrawingMode mode);
    void fillPath() { drawPath(PathDrawingMode::Fill); }
    void eoFillPath() { drawPath(PathDrawingMode::EOFill); }
    void strokePath() { drawPath(PathDrawingMode::Stroke); }
    void fillRect(const Rect& r);
    void strokeRect(const Rect& r);
    void strokeRectWithWidth(const Rect& r, double width);
    void fillEllipseInRect(const Rect& r);
    void strokeEllipseInRect(const Rect& r);
    /// Pairs of points, each pair one line.
    void strokeLineSegments(const Point* points, std::size_t count);
    /// Makes the rectangle transparent.
    void clearRect(const Rect& r);

    // Clipping (intersects with the current clip; consumes the current path).
    void clip();
    void eoClip();
    void clipToRect(const Rect& r);
    Rect getClipBoundingBox() const;

    /// Draws the image scaled into rect, upright in the default (y-up) space.
    void drawImage(const Rect& rect, const ns::Ref<Image>& image);
    void drawLinearGradient(const ns::Ref<Gradient>& g, Point start, Point end, unsigned options);
    void drawRadialGradient(const ns::Ref<Gradient>& g, Point startCenter, double startRadius, Point endCenter,
                            double endRadius, unsigned options);

    /// Runs `paint` once for the shadow (when one is set) and once for real; `paint` draws on the
    /// cairo context it is given, in the current user space. Used by text drawing.
    void paintWithShadow(const std::function<void(cairo_t*)>& paint);

    cairo_t* cairo() const { return cr_; }
    /// Applies the fill colour (pattern or solid, times the global alpha) as cr's source.
    void applyFillSource(cairo_t* cr) const;

    Context(std::size_t w, std::size_t h, std::size_t bpr, uint32_t info);

  private:
    struct GState {
        ns::Ref<Color> fill, stroke;
        double alpha = 1;
        Size shadowOffset{};
        double shadowBlur = 0;
        ns::Ref<Color> shadowColor;
        InterpolationQuality interpolation = InterpolationQuality::Default;
    };
    GState& g() { return states_.back(); }
    const GState& g() const { return states_.back(); }
    void applyStrokeSource(cairo_t* cr) const;
    void applyColorSource(cairo_t* cr, const ns::Ref<Color>& c) const;
    bool hasShadow() const;

    cairo_surface_t* surface_;
    cairo_t* cr_;
    std::size_t width_, height_, bytesPerRow_;
    uint32_t bitmapInfo_;
    PixelLayout layout_{};
    void* userData_ = nullptr;  // the caller's buffer when it is not in the native layout
    std::vector<uint8_t> converted_;
    std::vector<uint8_t> own_;             // the context's own pixels
    AffineTransform deviceFromDefault_{};  // default user space to device pixels
    AffineTransform baseToDefault_{};
    std::vector<GState> states_;
};

}  // namespace cg
