// The course of one route from start to end: for a transit plan its walks and rides in turn, for a
// driving or walking route the steps of its first route, between a start row and an end row. Opened
// by the map screen for a driving or walking result and by the plans list for one transit plan, which
// give it the texts and the route before the push. Main thread.
#pragma once

#include <optional>
#include <string>
#include <utility>

#include "mapsdk/ZAZSearchResults.h"
#include "platform/ns/Array.h"
#include "screens/map/RouteListScreen.h"

class UIRouteViewController : public RouteListScreen {
  public:
    std::string className() const override { return "UIRouteViewController"; }
    static constexpr int kScreenCode = 112;
    static constexpr double kRowHeight = 44;

    /// The route's length as shown under the start and end ("12.34公里").
    void setDistanceText(std::optional<std::string> text) { distanceText_ = std::move(text); }
    const std::optional<std::string>& distanceText() const { return distanceText_; }
    /// ZAZRoute: a transit plan's walks, or a driving or walking result's routes (the first is listed).
    void setRoutes(const ZAZList& routes) { routes_ = routes; }
    const ZAZList& routes() const { return routes_; }
    /// ZAZLine: a transit plan's rides; nil for driving and walking.
    void setLines(const ZAZList& lines) { lines_ = lines; }
    const ZAZList& lines() const { return lines_; }

    /// The back button: pops this screen.
    void routeViewDoBack() { popScreen(); }

    ns::Ref<ui::Label> distanceLabel;

    /// Which item of a transit plan the middle row shows (0 is the row after the start): a walk
    /// (true) or a line, and its index. Every walk and line of the plan gets one row, each read only
    /// within its list.
    static std::pair<bool, long> transitItem(long walks, long lines, long middle);

    // Table.
    long numberOfRowsInSection(ui::TableView&, long) override;
    ns::Ref<ui::TableViewCell> cellForRowAtIndexPath(ui::TableView&, const ui::IndexPath&) override;
    std::optional<double> heightForRowAtIndexPath(ui::TableView&, const ui::IndexPath&) override { return kRowHeight; }

  protected:
    // The steps list's header button wears the header's own picture.
    Look look() const override { return {"线路", kScreenCode, "bg_table_head.png"}; }
    void addHeaderTexts(ui::ImageView& header) override;

  private:
    std::optional<std::string> distanceText_;
    ZAZList routes_, lines_;
};
