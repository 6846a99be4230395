// Text drawing and measurement on pango with the one pinned font: fonts by family, size and weight,
// line breaking by word or character (text without spaces, such as Chinese, breaks between any two
// characters), truncation, alignment. Text is laid out in a user space whose y grows downwards, as the
// UI draws. Pango is not thread-safe, so every call here holds one lock; any thread may call.
#pragma once

#include <string>
#include <vector>

#include "platform/cg/Context.h"
#include "platform/cg/Geometry.h"

namespace cg {

enum class LineBreakMode {
    WordWrap = 0,
    CharacterWrap = 1,
    Clip = 2,
    HeadTruncation = 3,
    TailTruncation = 4,
    MiddleTruncation = 5
};
enum class TextAlignment { Left = 0, Center = 1, Right = 2, Justified = 3 };

/// Points the text machinery at a fontconfig file (before the first text call). Without one, the
/// FONTCONFIG_FILE environment variable, then bundledFontConfigFile() is used; when that file is
/// missing too, a log line says so and the system's own font configuration draws the text.
void setFontConfigFile(const std::string& path);
/// The fonts file that travels with the program: resources/fonts/fonts.conf beside the folder that
/// holds the running executable (the main bundle's place; the build puts it there).
std::string bundledFontConfigFile();

class Font final : public ns::Object {
  public:
    /// Nil (and a log line) for a size that is not finite or not positive.
    static ns::Ref<Font> create(const std::string& family, double size, bool bold);
    const std::string& family() const { return family_; }
    double pointSize() const { return size_; }
    bool isBold() const { return bold_; }
    /// Metrics in points.
    double ascender() const;
    /// Negative, as the platform reports it.
    double descender() const;
    double lineHeight() const;

    Font(std::string family, double size, bool bold) : family_(std::move(family)), size_(size), bold_(bold) {}

  private:
    friend double lineHeightLocked(const Font& font);
    std::string family_;
    double size_;
    bool bold_;
    mutable double lineHeight_ = -1;  // measured once, under the text lock
};

/// The size the text takes when laid out within `constraint` (width for wrapping, height for the
/// number of lines; 0 or infinity means unlimited): the widest line by the lines that fit (at least
/// one), rounded up to whole points. A nil font or non-finite constraint gives zero size.
Size measureText(const std::string& text, const ns::Ref<Font>& font, Size constraint, LineBreakMode mode);

/// Draws the text inside `rect` (top-left origin, y downwards) with the context's fill colour and
/// shadow; returns the size used. Lines beyond the rectangle's height are left out.
Size drawText(Context& ctx, const std::string& text, const ns::Ref<Font>& font, const Rect& rect, LineBreakMode mode,
              TextAlignment alignment);

/// Where a caret stands before the byte `index` of the text (clamped to the text, moved back to a
/// character's start) when the text is laid out `width` wide (0: one line) from the origin: a
/// rectangle of zero width, one line high. Empty text gives the first line's place.
Rect caretRect(const std::string& text, const ns::Ref<Font>& font, double width, LineBreakMode mode,
               TextAlignment alignment, std::size_t index);

/// A caret's place in laid-out text: before the byte `index`. `lineEnd` marks a caret at the end of a
/// line that wraps there: the same index also starts the next line, and the caret stands after the
/// first line's last character instead.
struct CaretPosition {
    std::size_t index = 0;
    bool lineEnd = false;
    bool operator==(const CaretPosition&) const = default;
};

/// caretRect for a position that may stand at a wrapped line's end.
Rect caretRect(const std::string& text, const ns::Ref<Font>& font, double width, LineBreakMode mode,
               TextAlignment alignment, CaretPosition position);

/// The caret position nearest `point` (layout coordinates, as caretRect's): the boundary between
/// character clusters closest to it on the line under it (points above the text fall on the first
/// line, below it on the last).
CaretPosition caretPositionAtPoint(const std::string& text, const ns::Ref<Font>& font, double width, LineBreakMode mode,
                                   TextAlignment alignment, Point point);

/// The byte indexes where a caret may stand, in order: 0, each character cluster's start (a base
/// letter with its marks, an emoji sequence, one CJK character) and the text's size.
std::vector<std::size_t> caretStops(const std::string& text);

/// The laid-out line that holds a caret: where a caret stands at its start and at its end. `end` is
/// before a hard line break, or at the text's end, or (with `wraps`) the index that starts the next
/// line, shown with CaretPosition::lineEnd.
struct LineSpan {
    std::size_t start = 0, end = 0;
    bool wraps = false;
};
LineSpan lineSpanAt(const std::string& text, const ns::Ref<Font>& font, double width, LineBreakMode mode,
                    TextAlignment alignment, CaretPosition position);

/// Draws one line at `point` (its top-left), no wider than `width` (0: unlimited).
Size drawTextAtPoint(Context& ctx, const std::string& text, const ns::Ref<Font>& font, Point point, double width,
                     LineBreakMode mode);

}  // namespace cg
