/*
 * Fills the list of route plans and opens the steps of the one that is tapped. The row count, the
 * cells and the tap all read plans_ by the same index, so the order of that list decides which
 * plan a row stands for. The local helpers try the transit type first and the road type second,
 * which lets the row and tap code handle both kinds without branching.
 */
#include "screens/map/UIPlansViewController.h"

#include <cmath>
#include <cstdio>

#include "app/core/StringHelpers.h"
#include "platform/ui/NavigationController.h"
#include "screens/map/PlanCell.h"
#include "screens/map/UIRouteViewController.h"

namespace {

constexpr const char* kCellIdentifier = "Cell";

// The pattern must hold exactly one conversion, for a double. Text longer than 63 bytes is cut by
// snprintf rather than written past the buffer.
std::string format(const char* pattern, double value) {
    char text[64];
    std::snprintf(text, sizeof text, pattern, value);
    return text;
}

/// The distance of either kind of plan (0 for anything else).
long long planDistance(const ns::Id& plan) {
    if (auto transit = ns::asRef<ZAZTransitRoutePlan>(plan)) return transit->distance();
    if (auto road = ns::asRef<ZAZRoutePlan>(plan)) return road->distance();
    return 0;
}

// Any other kind of plan gives a null list, for which the steps screen shows no rows.
ZAZList planRoutes(const ns::Id& plan) {
    if (auto transit = ns::asRef<ZAZTransitRoutePlan>(plan)) return transit->routes();
    if (auto road = ns::asRef<ZAZRoutePlan>(plan)) return road->routes();
    return nullptr;
}

}  // namespace

std::string UIPlansViewController::planText(const ns::Id& plan) {
    auto transit = ns::asRef<ZAZTransitRoutePlan>(plan);
    const ZAZList lines = transit ? transit->lines() : nullptr;
    if (!lines) return "";
    std::string text;
    const std::size_t count = lines->count();
    for (std::size_t i = 0; i < count; ++i) {
        auto line = ns::asRef<ZAZLine>(lines->objectAtIndex(i));
        // A line without a title still adds an empty piece, so the number of arrows stays one less
        // than the number of lines.
        const std::string title = line && line->title() ? line->title()->str() : "";
        // "12路(东站-西站)" shows as "12路".
        text += stringByReplacingRegexPattern(title, "^(.*)\\(.*\\)$", "$1").value_or(title);
        if (i + 1 < count) text += "→";
    }
    return text;
}

std::string UIPlansViewController::totalDistanceText(long long metres) {
    // Rounding comes before formatting, so the decimal is always 0: 12500 metres become 12.5, then
    // 13, and read "13.0公里".
    return format("总距离: %.1f公里", std::round(double(metres) / 1000));
}

std::string UIPlansViewController::stepsDistanceText(long long metres) {
    // No rounding to whole kilometres here: 12340 metres read "12.34公里", where the plan's own row
    // shows "12.0公里".
    return format("%.2f公里", double(float(metres) / 1000.0f));
}

void UIPlansViewController::addHeaderTexts(ui::ImageView& header) {
    startToEndLabel = headerLabel(cg::makeRect(44, 11, 181, 43), startToEndText());
    header.addSubview(startToEndLabel);
}

long UIPlansViewController::numberOfRowsInSection(ui::TableView&, long) { return countOf(plans_); }

ns::Ref<ui::TableViewCell> UIPlansViewController::cellForRowAtIndexPath(ui::TableView& table,
                                                                        const ui::IndexPath& path) {
    auto cell = ns::asRef<PlanCell>(table.dequeueReusableCellWithIdentifier(kCellIdentifier));
    if (!cell) {
        cell = PlanCell::cell(ui::TableViewCellStyle::Value1, kCellIdentifier);
        // Set once, because it stays with a reused cell; the three texts below differ by row and
        // are written every time.
        cell->planLabel->setNumberOfLines(0);
    }
    const auto plan = itemAt<ns::Object>(plans_, path.row);
    cell->planNameLabel->setText("方案" + std::to_string(path.row + 1) + ":");
    cell->planLabel->setText(planText(plan));
    cell->distanceLabel->setText(totalDistanceText(planDistance(plan)));
    return cell;
}

void UIPlansViewController::didSelectRowAtIndexPath(ui::TableView& table, const ui::IndexPath& path) {
    const auto plan = itemAt<ns::Object>(plans_, path.row);
    auto steps = ui::makeViewController<UIRouteViewController>();
    steps->setStartName(startName());
    steps->setEndName(endName());
    steps->setImageName("icon_routesearch_seg_bus");
    steps->setDistanceText(stepsDistanceText(planDistance(plan)));
    steps->setRoutes(planRoutes(plan));
    // The steps screen picks its layout by whether it has lines: with them it alternates walks and
    // rides, without them it lists the steps of the first route. All of this must be set before
    // the push, since the header texts are built from the stored values.
    if (auto transit = ns::asRef<ZAZTransitRoutePlan>(plan)) steps->setLines(transit->lines());
    table.reloadData();
    if (auto* navigation = navigationController()) navigation->pushViewController(steps, true);
}
