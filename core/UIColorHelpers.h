// Colours from colour texts and back ("rgb(255,128,0)", "rgba(...)", "#RRGGBB", "0xRRGGBBAA"), and
// the process-wide table of named colours (primary, secondary, tertiary and any others a tenant
// file names). The table is made once on first use; reads and writes belong on the main thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/ns/Dictionary.h"
#include "platform/ui/graphics/Color.h"

// UIColor(Helpers): the named colour table.
ns::Ref<ns::MutableDictionary> wt_colors();
ns::Ref<ui::Color> colorNamed(const std::string& name);
/// A nil colour removes the name.
void setColorForName(const ns::Ref<ui::Color>& color, const std::string& name);
ns::Ref<ui::Color> primaryColor();
ns::Ref<ui::Color> secondaryColor();
ns::Ref<ui::Color> tertiaryColor();
void setPrimaryColor(const ns::Ref<ui::Color>& color);
void setSecondaryColor(const ns::Ref<ui::Color>& color);
void setTertiaryColor(const ns::Ref<ui::Color>& color);
/// Every value must be a colour; otherwise false and the table is unchanged.
bool setColors(const ns::Ref<ns::Dictionary>& colors);
/// A ".plist" or ".json" file of name → colour text; false for other extensions or no dictionary.
bool setColorsWithContentsOfFile(const std::string& path);

// UIColor(Helpers): colours from texts and numbers.
ns::Ref<ui::Color> colorWithString(const std::optional<std::string>& text);
ns::Ref<ui::Color> colorWithHexString(const std::optional<std::string>& text);
/// 0xRRGGBB, opaque.
ns::Ref<ui::Color> colorWithHexRGB(uint32_t value);
/// 0xRRGGBBAA.
ns::Ref<ui::Color> colorWithHexRGBA(uint32_t value);
ns::Ref<ui::Color> colorWithRGBAString(const std::optional<std::string>& text);
/// Red, green and blue in 0..255; alpha in 0..1.
ns::Ref<ui::Color> colorWith8BitRGBAColorComponents(const float components[4]);
ns::Ref<ui::Color> colorWith8BitRed(float red, float green, float blue, float alpha);

// UIColor(Helpers): texts from colours (device RGB colours only; otherwise nil).
std::optional<std::string> hexStringValue(const ns::Ref<ui::Color>& color);
std::optional<std::string> RGBAStringValue(const ns::Ref<ui::Color>& color);

// NSString(UIColorHelpers).
/// "0x" and eight hex digits for short texts (alpha "FF"), longer texts unchanged, nil for others.
std::optional<std::string> hexColorString(const std::optional<std::string>& text);
/// The four texts between "(" and ")" (alpha "1.0" added to three), or nil.
std::optional<std::vector<std::string>> RGBColorComponents(const std::optional<std::string>& text);

/// Empties the named colour table.
void resetColorsForTesting();
