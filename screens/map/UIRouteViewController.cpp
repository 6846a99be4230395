#include "screens/map/UIRouteViewController.h"

#include <algorithm>

#include "mapsdk/BundleImages.h"
#include "platform/ui/graphics/Color.h"
#include "platform/ui/graphics/Font.h"
#include "platform/ui/graphics/Image.h"

namespace {

constexpr const char* kCellIdentifier = "Cell";

std::string shownText(const ZAZText& text) { return text ? text->str() : ""; }

/// A picture of the map SDK's bundle ("images/icon_nav_start.png"); nil without the bundle or the file.
ns::Ref<ui::Image> bundleImage(const std::string& relative) {
    auto path = BundleFilePath(relative);
    return path ? ui::Image::imageWithContentsOfFile(*path) : nullptr;
}

}  // namespace

std::pair<bool, long> UIRouteViewController::transitItem(long walks, long lines, long middle) {
    // A plan holds one walk more than its rides: walk 0, line 0, walk 1, ..., line L-1, walk L. When a
    // result holds fewer or more walks, what is left of the longer list follows the pairs: row r / 2 of
    // each list alone would read past the end of the shorter one.
    const long pairs = std::min(walks, lines);
    if (middle < 2 * pairs) return {middle % 2 == 0, middle / 2};
    return {walks > pairs, pairs + (middle - 2 * pairs)};
}

void UIRouteViewController::addHeaderTexts(ui::ImageView& header) {
    startToEndLabel = headerLabel(cg::makeRect(44, 5, 181, 20), startToEndText());
    header.addSubview(startToEndLabel);
    distanceLabel = headerLabel(cg::makeRect(44, 30, 181, 20), distanceText_.value_or(""));
    header.addSubview(distanceLabel);
}

long UIRouteViewController::numberOfRowsInSection(ui::TableView&, long) {
    if (lines_) return countOf(routes_) + countOf(lines_) + 2;
    // The start, every step but the last, and the end.
    if (routes_) {
        auto first = itemAt<ZAZRoute>(routes_, 0);
        return first ? countOf(first->steps()) + 1 : 0;
    }
    return 0;
}

ns::Ref<ui::TableViewCell> UIRouteViewController::cellForRowAtIndexPath(ui::TableView& table,
                                                                        const ui::IndexPath& path) {
    auto cell = table.dequeueReusableCellWithIdentifier(kCellIdentifier);
    if (!cell) {
        cell = ui::TableViewCell::cell(ui::TableViewCellStyle::Subtitle, kCellIdentifier);
        cell->setSelectionStyle(ui::TableViewCellSelectionStyle::Gray);
        auto* label = cell->textLabel();
        label->setFont(ui::Font::systemFontOfSize(17));
        label->setNumberOfLines(0);
        label->setLineBreakMode(ui::LineBreakMode::WordWrap);
        label->setBackgroundColor(ui::Color::clearColor());
    }
    const long row = path.row;
    const long rows = numberOfRowsInSection(table, path.section);
    std::string text;
    ns::Ref<ui::Image> picture;
    if (row == 0) {
        text = startName().value_or("");
        picture = bundleImage("images/icon_nav_start.png");
    } else if (row == rows - 1) {
        text = endName().value_or("");
        picture = bundleImage("images/icon_nav_end.png");
    } else if (lines_) {
        const auto [walk, index] = transitItem(countOf(routes_), countOf(lines_), row - 1);
        if (walk) {
            auto segment = itemAt<ZAZRoute>(routes_, index);
            text = segment ? shownText(segment->tip()) : "";
            picture = ui::Image::imageNamed("icon_routesearch_seg_foot");
        } else {
            auto line = itemAt<ZAZLine>(lines_, index);
            text = line ? shownText(line->tip()) : "";
            picture = bundleImage(line && line->type() != 0 ? "images/icon_nav_rail.png" : "images/icon_nav_bus.png");
        }
    } else {
        auto first = itemAt<ZAZRoute>(routes_, 0);
        auto step = first ? itemAt<ZAZStep>(first->steps(), row - 1) : nullptr;
        text = step ? shownText(step->content()) : "";
        picture = ui::Image::imageNamed("icon_dot_inactive");
    }
    cell->textLabel()->setText(text);
    cell->imageView()->setImage(picture);
    return cell;
}
