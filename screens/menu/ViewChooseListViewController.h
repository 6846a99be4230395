// The drawer's left side: the six sections of the app. Its set-up, which runs while the drawer is
// made, puts the information list into the drawer's centre; choosing a row puts that section's
// navigation controller (made on first choice and kept) into the centre, asks the screen to load or
// refresh and closes the menu. The messages row carries a marker while a pushed message waits
// unread (the persistent view state). Main thread.
#pragma once

#include <array>
#include <string>

#include "screens/base/ZMBaseViewController.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TableViewCell.h"
#include "screens/menu/SectionScreen.h"

namespace ui {
class Label;
class NavigationController;
}  // namespace ui

/// One row of the menu: its icon and its title, on a clear background.
class ChooseItemCell : public ui::TableViewCell {
  public:
    using ui::TableViewCell::TableViewCell;
    std::string className() const override { return "ChooseItemCell"; }
    void initWithFrame(const cg::Rect& frame) override;

    ns::Ref<ui::ImageView> chooseItemImage;
    ns::Ref<ui::Label> chooseItemTitle;
};

class ViewChooseListViewController : public ZMBaseViewController,
                                     public ui::TableViewDataSource,
                                     public ui::TableViewDelegate {
  public:
    static constexpr double kDrawerWidth = 130;
    static constexpr double kRowHeight = 50;

    std::string className() const override { return "ViewChooseListViewController"; }
    void viewDidLoad() override;

    long numberOfRowsInSection(ui::TableView&, long) override;
    ns::Ref<ui::TableViewCell> cellForRowAtIndexPath(ui::TableView& table, const ui::IndexPath& p) override;
    std::optional<double> heightForRowAtIndexPath(ui::TableView&, const ui::IndexPath&) override { return kRowHeight; }
    void didSelectRowAtIndexPath(ui::TableView& table, const ui::IndexPath& p) override;

    /// "kMessageNotification": the marker shows.
    void realMessage();
    /// "kNotificationFrame": the table reloads.
    void tableViewReload();

    /// The rows: "title", "image" and "type" of each.
    const ns::Ref<ns::Array>& chooseArray() const { return chooseArray_; }
    /// A section's screen and its navigation controller; nil until first made.
    const ns::Ref<ui::ViewController>& sectionViewController(int type) const;
    const ns::Ref<ui::NavigationController>& sectionNavigationController(int type) const;

  private:
    void chooseSection(int type);
    /// Makes the section's screen and navigation controller when they are missing.
    void makeSection(int type);
    bool isCentre(int type) const;
    void makeCentre(int type, bool animated);

    ns::Ref<ns::Array> chooseArray_;
    std::array<ns::Ref<ui::ViewController>, menu::kSectionCount> screens_;
    std::array<ns::Ref<ui::NavigationController>, menu::kSectionCount> navigations_;
};
