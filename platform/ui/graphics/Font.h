// The UI's font: the system font and its bold form at a size, and fonts by name, all drawn with the
// one font installed for this system (bold is emboldened). Fonts never change; any thread.
#pragma once

#include <string>

#include "platform/cg/Text.h"

namespace ui {

class Font final : public ns::Object {
  public:
    /// Nil (and a log line) for a size that is not finite or not positive.
    static ns::Ref<Font> systemFontOfSize(double size);
    static ns::Ref<Font> boldSystemFontOfSize(double size);
    /// The installed family names and the system font names, "-Bold" for the bold forms; nil otherwise.
    static ns::Ref<Font> fontWithName(const std::string& name, double size);
    ns::Ref<Font> fontWithSize(double size) const;

    const std::string& fontName() const { return name_; }
    std::string familyName() const;
    double pointSize() const { return cg_->pointSize(); }
    bool isBold() const { return cg_->isBold(); }
    double ascender() const { return cg_->ascender(); }
    double descender() const { return cg_->descender(); }
    double lineHeight() const { return cg_->lineHeight(); }
    const ns::Ref<cg::Font>& cgFont() const { return cg_; }

    bool isEqual(const ns::Object& other) const override;
    std::size_t hash() const override;
    std::string description() const override;

    Font(std::string name, ns::Ref<cg::Font> f) : name_(std::move(name)), cg_(std::move(f)) {}

  private:
    std::string name_;
    ns::Ref<cg::Font> cg_;
};

}  // namespace ui
