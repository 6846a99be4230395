// The merchants tab: the tenant's merchants ten a page, narrowed by the category strip, the province
// picker or a title search; a row opens the merchant's detail. Everything the tab decides (request
// parameters, paging, the empty-state text) lives here; the cells only show it. Main thread.
#pragma once

#include <optional>
#include <string>

#include "screens/base/ZMBaseViewController.h"
#include "net/ZRHTTPRequest.h"
#include "platform/ns/Array.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/Label.h"
#include "platform/ui/TableView.h"
#include "screens/common/ListPaging.h"
#include "screens/common/PullToRefresh.h"
#include "screens/menu/SectionScreen.h"

class BusinessViewController : public ZMBaseViewController,
                               public ui::TableViewDataSource,
                               public ui::TableViewDelegate,
                               public screens::PullToRefresh,
                               public ui::GestureRecognizerDelegate,
                               public menu::SectionScreen {
  public:
    std::string className() const override { return "BusinessViewController"; }
    /// The tab whose view loaded last; one is made (not loaded) when none has.
    static ns::Ref<BusinessViewController> shareBusinessViewController();
    static void resetForTesting();

    void viewDidLoad() override;

    // Called by the side menu and the province picker.
    void cilckRefresh() override;
    void getBusinessListForprovinceID(int provinceID) override;
    void getBussinessSortList() override;

    /// Page 1 of the given filter, or (nextPage) the page after the current one with the filter kept.
    void getBussinessList(const std::string& title, long type, long categoryid, bool nextPage = false);

    void requestBidden(bool enabled);
    void reloadTableView();
    void MoveAnimations();
    void hidenDisappearBtn();
    void btnClick(ui::Control& sender);
    void selectSortButton(ui::Control& sender) override;
    void leftDrawerButtonPress();
    void cellSelectd(ui::GestureRecognizer& recognizer);
    void realMessage(const ns::Ref<ns::Dictionary>& userInfo);
    void reloadTableViewDataSource();
    void doneLoadingTableViewData();

    // Table.
    long numberOfRowsInSection(ui::TableView&, long) override;
    ns::Ref<ui::TableViewCell> cellForRowAtIndexPath(ui::TableView&, const ui::IndexPath&) override;
    std::optional<double> heightForRowAtIndexPath(ui::TableView&, const ui::IndexPath&) override;
    void willDisplayCell(ui::TableView&, ui::TableViewCell&, const ui::IndexPath&) override;
    void didSelectRowAtIndexPath(ui::TableView&, const ui::IndexPath&) override;
    void scrollViewDidScroll(ui::ScrollView&) override;
    void scrollViewDidEndDragging(ui::ScrollView&, bool) override;
    // Text field.
    bool textFieldShouldReturn(ui::TextField& field) override;
    void textFieldDidBeginEditing(ui::TextField& field) override;
    // Cell taps recognise together with the table's own recognisers.
    bool gestureRecognizerShouldRecognizeSimultaneouslyWith(ui::GestureRecognizer&, ui::GestureRecognizer&) override {
        return true;
    }

    // State, as the tests read it.
    ns::Ref<ns::MutableArray> businessList() const { return businessList_; }
    long currentPageNum() const { return cursor_.page(); }
    /// A request of the tab on its way, or one about to be sent.
    bool isRequestInFlight() const { return cursor_.inFlight() || sortInFlight_ || firstPagePending_; }
    bool isLoadMore() const { return cursor_.hasMore(); }
    /// Whether the footer offers a next page that failed again.
    bool isNextPageFailed() const { return pageFailed_; }
    long currentType = 2;
    long currentCatagoryID = 0;
    long provinceid = 0;
    bool isSearchBtnClick() const { return isSearchBtnClick_; }
    ns::Ref<ui::TableView> businessTableView;
    ns::Ref<ui::Label> promptLabel;
    ns::Ref<ui::Button> disappearButton;
    /// The scroll offset the search bar's hiding compares with, shared by every merchants tab.
    static int& rememberedOffset();

  private:
    std::shared_ptr<BusinessViewController> me();
    void send(long page);
    void requestBusinessSucess(const ns::Ref<ZRHTTPRequest>& request);
    void requestBusinessFail(const ns::Ref<ZRHTTPRequest>& request);
    void requestBusinessSortSucess(const ns::Ref<ZRHTTPRequest>& request);
    void requestBusinessSortFail(const ns::Ref<ZRHTTPRequest>& request);
    void requestFirstPageLater();
    /// The failure path of each call, for a dropped connection and for a refused or unreadable answer.
    void sortFailure();
    void listFailure();
    void hideSearchBarIfShown();
    void showEmpty();
    ui::TableView* refreshedTable() const override { return businessTableView.get(); }
    void reloadAfterPull() override { reloadTableViewDataSource(); }

    ns::Ref<ns::MutableArray> businessList_ = ns::MutableArray::array();
    screens::PageCursor cursor_;
    // The filter the pages in flight and the next ones repeat: a search keeps its text.
    std::string title_;
    bool isSearchBtnClick_ = true;
    bool sortInFlight_ = false;
    bool firstPagePending_ = false;
    bool pageFailed_ = false;  // the last next page failed and waits for a tap on the footer
};
