// The purchase-request tab: the tenant's purchase requests page by page, one a row in every list
// style (BuyingStyleOneCell for style 1, BuyingStyleTwoCell otherwise), filtered by category and
// province, with a keyword search. A row tap opens the request's detail in every style; the phone
// button sends "DH01" and dials. One instance per process, reached by the side menu and the province
// picker through shareBuyingViewController. Main thread.
#pragma once

#include "screens/supply/TradeListViewController.h"

class BuyingViewController : public TradeListViewController {
  public:
    BuyingViewController();
    std::string className() const override { return "BuyingViewController"; }
    /// The shared instance, made when there is none.
    static ns::Ref<BuyingViewController> shareBuyingViewController();
    /// Forgets the shared instance and the class's search-bar offset (tests).
    static void resetForTesting();

    void viewDidLoad() override;
    void reloadBuying(int province) override { reloadWithProvince(province); }
    void requestBuyingList() { requestList(); }

    /// Whether the tenant's list style picks BuyingStyleOneCell.
    static bool styleOne();

  protected:
    void sendCategoryRequest(FatherModel::Callback success, FatherModel::Callback failure) override;
    void sendListRequest(const std::string& title, long categoryID, long provinceID, long type, long page,
                         FatherModel::Callback success, FatherModel::Callback failure) override;
    long recordRows(long n) const override { return n; }
    double rowHeight() const override;
    ns::Ref<ui::TableViewCell> recordCell(ui::TableView& table, long row) override;
    void didSelectRecordRow(long row) override { openDetail(row); }
    ns::Ref<ui::ViewController> makeDetail(long infoId) override;
};
