// The supply tab: the tenant's supply offers page by page, one a row (list style 1) or two a row
// (every other style), filtered by category and province, with a keyword search. A tap opens the
// offer's detail; the phone button sends "DH01" and dials. One instance per process, reached by the
// side menu and the province picker through shareSupplyViewController. Main thread.
#pragma once

#include "screens/supply/TradeListViewController.h"

class SupplyViewController : public TradeListViewController {
  public:
    SupplyViewController();
    std::string className() const override { return "SupplyViewController"; }
    /// The shared instance, made when there is none.
    static ns::Ref<SupplyViewController> shareSupplyViewController();
    /// Forgets the shared instance and the class's search-bar offset (tests).
    static void resetForTesting();

    void viewDidLoad() override;
    void reloadSupply(int province) override { reloadWithProvince(province); }
    void requestSupplyList() { requestList(); }
    /// A tile's button: opens the record at its tag.
    void clickButtonToDetailsPage(long index) { openDetail(index); }

    /// Whether the tenant lays out one record a row.
    static bool oneARow();

  protected:
    void sendCategoryRequest(FatherModel::Callback success, FatherModel::Callback failure) override;
    void sendListRequest(const std::string& title, long categoryID, long provinceID, long type, long page,
                         FatherModel::Callback success, FatherModel::Callback failure) override;
    long recordRows(long n) const override;
    double rowHeight() const override;
    ns::Ref<ui::TableViewCell> recordCell(ui::TableView& table, long row) override;
    void didSelectRecordRow(long row) override;
    ns::Ref<ui::ViewController> makeDetail(long infoId) override;
};
