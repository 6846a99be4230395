// The drawer's right side: the tenant's provinces from the "Configuration". The supply, purchase-request
// and merchant tabs open it; a choice marks the row, closes the drawer and hands the province's code to
// the tab that opened it (by the app state's chooseProvinceFromPage: 0 merchants, 1 purchase requests,
// 2 supply) when that tab is the one on show. The drawer's picker is the shared instance. Main thread.
#pragma once

#include <string>

#include "screens/base/ZMBaseViewController.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TableViewCell.h"

namespace ui {
class Label;
}

/// One province: its name, the mark of the chosen row and a separator line.
class ChooseProvinceCell : public ui::TableViewCell {
  public:
    using ui::TableViewCell::TableViewCell;
    std::string className() const override { return "ChooseProvinceCell"; }
    void initWithFrame(const cg::Rect& frame) override;

    ns::Ref<ui::Label> provinceNameLabel;
    ns::Ref<ui::ImageView> selectedProvinceImageView;
};

class ChooseProvinceViewController : public ZMBaseViewController,
                                     public ui::TableViewDataSource,
                                     public ui::TableViewDelegate {
  public:
    static constexpr double kWidth = 130;
    static constexpr double kRowHeight = 41;

    /// The picker whose view loaded last; one made with init when there is none.
    static ns::Ref<ChooseProvinceViewController> shareChooseProvinceViewController();
    static void resetForTesting();

    std::string className() const override { return "ChooseProvinceViewController"; }
    void viewDidLoad() override;

    long numberOfRowsInSection(ui::TableView&, long) override;
    ns::Ref<ui::TableViewCell> cellForRowAtIndexPath(ui::TableView& table, const ui::IndexPath& p) override;
    std::optional<double> heightForRowAtIndexPath(ui::TableView&, const ui::IndexPath&) override { return kRowHeight; }
    void didSelectRowAtIndexPath(ui::TableView& table, const ui::IndexPath& p) override;

    const ns::Ref<ui::TableView>& provinceTableView() const { return provinceTableView_; }
    void setProvinceTableView(const ns::Ref<ui::TableView>& t) { provinceTableView_ = t; }
    int selectedCellRow() const { return selectedCellRow_; }
    void setSelectedCellRow(int row) { selectedCellRow_ = row; }

  private:
    ns::Ref<ui::TableView> provinceTableView_;
    int selectedCellRow_ = 0;
};
