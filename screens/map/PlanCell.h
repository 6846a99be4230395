// A row of the transit plans list: the plan's number on the left in blue, its lines in the middle
// and its total distance under them in gray. The owner fills the texts. Main thread.
#pragma once

#include <optional>
#include <string>

#include "platform/ui/Label.h"
#include "platform/ui/TableViewCell.h"

class PlanCell : public ui::TableViewCell {
  public:
    explicit PlanCell(ui::TableViewCellStyle style = ui::TableViewCellStyle::Value1,
                      std::optional<std::string> reuseIdentifier = std::nullopt)
        : ui::TableViewCell(style, std::move(reuseIdentifier)) {}
    std::string className() const override { return "PlanCell"; }
    void initWithFrame(const cg::Rect& frame) override;
    /// A cell of the style and identifier, 320 x 44 until the table places it.
    static ns::Ref<PlanCell> cell(ui::TableViewCellStyle style, std::optional<std::string> reuseIdentifier);

    ns::Ref<ui::Label> planNameLabel;
    ns::Ref<ui::Label> planLabel;
    ns::Ref<ui::Label> distanceLabel;
};
