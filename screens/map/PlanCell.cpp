/*
 * Lays out a transit plan row as three labels at fixed frames that share one look and differ only
 * in colour.
 */
#include "screens/map/PlanCell.h"

#include "platform/ui/graphics/Color.h"
#include "platform/ui/graphics/Font.h"

namespace {

ns::Ref<ui::Label> makePlanLabel(const cg::Rect& frame, const ns::Ref<ui::Color>& colour) {
    auto label = ui::makeView<ui::Label>(frame);
    label->setTextColor(colour);
    label->setFont(ui::Font::systemFontOfSize(15));
    label->setTextAlignment(ui::TextAlignment::Center);
    // Clear because the distance label starts at y 35, inside the plan label's frame, which ends
    // at 37 (10 + 27).
    label->setBackgroundColor(ui::Color::clearColor());
    return label;
}

}  // namespace

ns::Ref<PlanCell> PlanCell::cell(ui::TableViewCellStyle style, std::optional<std::string> reuseIdentifier) {
    return ui::makeView<PlanCell>(cg::makeRect(0, 0, 320, 44), style, std::move(reuseIdentifier));
}

void PlanCell::initWithFrame(const cg::Rect& frame) {
    ui::TableViewCell::initWithFrame(frame);
    planNameLabel = makePlanLabel(cg::makeRect(0, 10, 63, 27), ui::Color::blueColor());
    addSubview(planNameLabel);
    planLabel = makePlanLabel(cg::makeRect(70, 10, 244, 27), ui::Color::blackColor());
    addSubview(planLabel);
    // Ends at y 56 (35 + 21), past the initial height of 44, so the table's rows need 56 points.
    distanceLabel = makePlanLabel(cg::makeRect(70, 35, 230, 21), ui::Color::grayColor());
    addSubview(distanceLabel);
}
