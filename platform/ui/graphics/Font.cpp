/*
 * Pairs a requested name with the one installed face, regular or bold. The factories and
 * fontWithSize go through make, which asks cg for the face and keeps the name beside it. After
 * that the name serves resizing, equality and description, while metrics come from the cg font.
 */
#include "platform/ui/graphics/Font.h"

#include <cstdio>
#include <functional>

#include "platform/cg/Log.h"

namespace ui {

namespace {
constexpr const char* kFamily = "WenQuanYi Micro Hei";
constexpr const char* kSystemRegular = "SystemFont-Regular";
constexpr const char* kSystemBold = "SystemFont-Bold";

ns::Ref<Font> make(const std::string& name, double size, bool bold) {
    auto f = cg::Font::create(kFamily, size, bold);
    return f ? std::make_shared<Font>(name, f) : nullptr;
}
}  // namespace

ns::Ref<Font> Font::systemFontOfSize(double size) { return make(kSystemRegular, size, false); }
ns::Ref<Font> Font::boldSystemFontOfSize(double size) { return make(kSystemBold, size, true); }

ns::Ref<Font> Font::fontWithName(const std::string& name, double size) {
    std::string family = kFamily;
    // The faces the screens ask for by name (the overlay box's two, the search field's "Arial", which
    // the phone carries) stand for the installed face's weights.
    if (name == kSystemRegular || name == family || name == "HelveticaNeue-Light" || name == "Arial")
        return make(name, size, false);
    if (name == kSystemBold || name == family + "-Bold" || name == "HelveticaNeue-Bold") return make(name, size, true);
    cg::logLine("font: no font named " + name);
    return nullptr;
}

// Takes the weight from the existing face, so the stored name need not be matched again.
ns::Ref<Font> Font::fontWithSize(double size) const { return make(name_, size, isBold()); }

std::string Font::familyName() const {
    return name_ == kSystemRegular || name_ == kSystemBold ? "System" : std::string(kFamily);
}

// Compares names, not faces: "Arial" and "SystemFont-Regular" at 12 points use the same regular
// face yet are unequal. hash must keep to these same two fields, or equal fonts could hash apart.
bool Font::isEqual(const ns::Object& other) const {
    auto* o = dynamic_cast<const Font*>(&other);
    return o && o->name_ == name_ && o->pointSize() == pointSize();
}

std::size_t Font::hash() const { return std::hash<std::string>()(name_) ^ std::hash<double>()(pointSize()); }

std::string Font::description() const {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%gpt", pointSize());
    return "<Font: " + name_ + " " + buf + ">";
}

}  // namespace ui
