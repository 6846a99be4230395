// The plans of the last transit search, one row each ("方案1:", its lines, its total distance);
// a row opens that plan's steps. The map screen makes it, gives it the plans and the texts, and
// pushes it. Main thread.
#pragma once

#include <string>

#include "mapsdk/ZAZSearchResults.h"
#include "platform/ns/Array.h"
#include "screens/map/RouteListScreen.h"

class UIPlansViewController : public RouteListScreen {
  public:
    std::string className() const override { return "UIPlansViewController"; }
    static constexpr int kScreenCode = 111;
    static constexpr double kRowHeight = 64;

    /// ZAZTransitRoutePlan (others show no lines), in the result's order.
    void setPlans(const ZAZList& plans) { plans_ = plans; }
    const ZAZList& plans() const { return plans_; }

    /// The back button: pops this screen.
    void plansViewDoBack() { popScreen(); }

    /// The titles of a transit plan's lines without their trailing "(...)", joined by "→"; the empty
    /// text for another plan or one without lines.
    static std::string planText(const ns::Id& plan);
    /// "总距离: 13.0公里": the metres in whole kilometres, halves away from zero.
    static std::string totalDistanceText(long long metres);
    /// "12.34公里", as the steps list shows it.
    static std::string stepsDistanceText(long long metres);

    // Table.
    long numberOfRowsInSection(ui::TableView&, long) override;
    ns::Ref<ui::TableViewCell> cellForRowAtIndexPath(ui::TableView&, const ui::IndexPath&) override;
    std::optional<double> heightForRowAtIndexPath(ui::TableView&, const ui::IndexPath&) override { return kRowHeight; }
    void didSelectRowAtIndexPath(ui::TableView&, const ui::IndexPath&) override;

  protected:
    Look look() const override { return {"方案选择", kScreenCode, "btn_text.png"}; }
    void addHeaderTexts(ui::ImageView& header) override;

  private:
    ZAZList plans_;
};
