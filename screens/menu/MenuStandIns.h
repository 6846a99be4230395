// Stand-ins for the side menu and the province picker until the directory's own screens arrive.
// The menu, when its view loads inside the drawer's constructor, sets the drawer up as the real menu
// will (a white centre, widths 130, shadow on, centre mode 0, animation types 2, the open mask's bit 2
// flipped); its rows retitle the centre. The picker registers itself as the shared instance.
#pragma once

#include <string>
#include <vector>

#include "platform/ui/TableView.h"
#include "platform/ui/ViewController.h"

namespace menu {

/// A plain list of titles; choosing a row calls chose(row).
class RowsList : public ui::ViewController, public ui::TableViewDataSource, public ui::TableViewDelegate {
  public:
    explicit RowsList(std::vector<std::string> rows) : rows_(std::move(rows)) {}
    void viewDidLoad() override;
    long numberOfRowsInSection(ui::TableView&, long) override { return long(rows_.size()); }
    ns::Ref<ui::TableViewCell> cellForRowAtIndexPath(ui::TableView& table, const ui::IndexPath& p) override;
    void didSelectRowAtIndexPath(ui::TableView& table, const ui::IndexPath& p) override;
    const std::vector<std::string>& rows() const { return rows_; }

  protected:
    virtual void chose(long row) = 0;
    virtual ns::Ref<ui::Color> backgroundColor() const = 0;
    virtual ns::Ref<ui::Color> textColor() const = 0;
    /// The table's frame inside the view (the drawer shows only its own width of it).
    virtual cg::Rect tableFrame() const = 0;
    /// The right drawer's view narrows from its right edge: its table keeps to that edge.
    unsigned tableMargin_ = ui::ViewAutoresizingNone;

  private:
    std::vector<std::string> rows_;
};

class ViewChooseListViewController : public RowsList {
  public:
    ViewChooseListViewController();
    std::string className() const override { return "ViewChooseListViewController"; }
    void viewDidLoad() override;
    static constexpr double kDrawerWidth = 130;

  protected:
    void chose(long row) override;
    ns::Ref<ui::Color> backgroundColor() const override;
    ns::Ref<ui::Color> textColor() const override;
    cg::Rect tableFrame() const override;
};

class ChooseProvinceViewController : public RowsList {
  public:
    ChooseProvinceViewController();
    std::string className() const override { return "ChooseProvinceViewController"; }
    void viewDidLoad() override;
    /// The picker made last whose view has loaded; null before.
    static ns::Ref<ChooseProvinceViewController> shared();

  protected:
    void chose(long row) override;
    ns::Ref<ui::Color> backgroundColor() const override;
    ns::Ref<ui::Color> textColor() const override;
    cg::Rect tableFrame() const override;
};

}  // namespace menu
