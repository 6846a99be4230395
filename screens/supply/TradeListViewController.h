// What the supply and purchase-request tabs share: a paged list of trade records with a category
// strip, a province filter, a keyword search and pull to refresh, over the base screen's model. Each
// tab states its own differences in its Kind (answer keys, bar pictures, screen code, the page code
// for the province picker, when the busy state starts on a full reload) and in the overridden
// requests, rows and cells.
//
// Requests replaced by the screen itself end cancelled and change nothing; a failed page puts its page
// number back; no page goes out while another request of the list is in flight; list and search keep
// their own page counters, so leaving a search brings the list's back. Each keeps the filter of the
// rows it holds: a next page asks that filter, and a failed first page of another filter leaves the
// rows without paging until a first page comes. Main thread.
#pragma once

#include <optional>
#include <string>

#include "screens/base/ZMBaseViewController.h"
#include "platform/ns/Activity.h"
#include "platform/ns/Array.h"
#include "platform/ns/NotificationCenter.h"
#include "platform/ui/Label.h"
#include "platform/ui/TableView.h"
#include "screens/common/ListPaging.h"
#include "screens/menu/SectionScreen.h"
#include "widgets/refresh/ZORefreshTableHeaderView.h"

class TradeListViewController : public ZMBaseViewController,
                                public ui::TableViewDataSource,
                                public ui::TableViewDelegate,
                                public ZORefreshTableHeaderDelegate,
                                public menu::SectionScreen {
  public:
    struct Kind {
        long screenCode;          // pushTypeView while the tab is in front
        int provincePage;         // chooseProvinceFromPage when the tab opens the picker
        const char* drawerImage;  // the left bar button's pictures
        const char* drawerImageHighlighted;
        const char* categoryKey;      // where the category answer holds its records
        const char* listKey;          // where the list answer holds its page
        bool busyBeforeCategoryCall;  // whether a full reload turns the busy state on before its category call
        int* hidingOffset;            // the class's remembered offset of the search-bar hiding
    };

    void viewDidLoad() override;

    // ---- entry points ----
    /// Full reload: the province back to 0, the strip rebuilt, the first page.
    void requestPageData() override;
    /// The side menu chose the tab again.
    void cilckRefresh() override;
    /// The province picker chose a province.
    void reloadWithProvince(long province);
    void realMessage(const ns::Ref<ns::Dictionary>& userInfo);

    // ---- actions ----
    /// 1 search, 2 province.
    void clickButtons(long tag);
    void leftDrawerButtonPress();
    void selectSortButton(ui::Control& button) override;
    void hiddenSearchTextField();
    bool textFieldShouldReturn(ui::TextField& field) override;
    void requestList();
    void requestHiddin(bool enabled);
    void callUp(long index);
    /// Opens the detail of the shown record at index.
    void openDetail(long index);

    // ---- model callbacks ----
    void categorySucceeded(const ns::Ref<ZRHTTPRequest>& request);
    void categoryFailed(const ns::Ref<ZRHTTPRequest>& request);
    void listSucceeded(const ns::Ref<ZRHTTPRequest>& request);
    void listFailed(const ns::Ref<ZRHTTPRequest>& request);

    // ---- table ----
    long numberOfRowsInSection(ui::TableView&, long section) override;
    ns::Ref<ui::TableViewCell> cellForRowAtIndexPath(ui::TableView& table, const ui::IndexPath& p) override;
    std::optional<double> heightForRowAtIndexPath(ui::TableView&, const ui::IndexPath&) override;
    void willDisplayCell(ui::TableView& table, ui::TableViewCell& cell, const ui::IndexPath& p) override;
    void didSelectRowAtIndexPath(ui::TableView& table, const ui::IndexPath& p) override;
    void scrollViewDidScroll(ui::ScrollView& scrollView) override;
    void scrollViewDidEndDragging(ui::ScrollView& scrollView, bool decelerate) override;

    // ---- pull to refresh ----
    void zoRefreshTableHeaderDidTriggerRefresh(ZORefreshTableHeaderView&) override;
    bool zoRefreshTableHeaderDataSourceIsLoading(ZORefreshTableHeaderView&) override { return reloading; }
    bool implementsDataSourceLastUpdated() const override { return true; }
    ns::Ref<ns::Date> zoRefreshTableHeaderDataSourceLastUpdated(ZORefreshTableHeaderView&) override;

    /// The array the table shows: the search's records in search mode, else the list's.
    const ns::Ref<ns::MutableArray>& shownArray() const { return isSearch ? searchArray : listArray; }
    /// The row that reads "已全部加载".
    long loadMoreRow() const;
    /// The page number of the mode shown, and of each mode.
    long pageNo() const { return pages(isSearch).page(); }
    long listPageNo() const { return listPages_.page(); }
    long searchPageNo() const { return searchPages_.page(); }
    /// Whether a category or list request of this screen is in flight.
    bool isRequestInFlight() const { return inFlight_; }
    ~TradeListViewController() override;

    static constexpr const char* kLoadMoreIdentifier = "LoadMoreCellIdentifier";
    static constexpr long kPageSize = 10;

    ns::Ref<ui::TableView> tableView;
    ns::Ref<ns::MutableArray> listArray;
    ns::Ref<ns::MutableArray> searchArray;
    ns::Ref<ns::MutableArray> categoryArray;
    ns::Ref<ui::Button> blackBtn;
    ns::Ref<ui::Label> promptLabel;
    bool isSearch = false;
    bool isNeedRefresh = false;
    long selectedCategoryID = 0;
    bool isNeedLoadMore = false;
    long provinceID = 0;
    long totalCount = 0;
    ns::Ref<ZORefreshTableHeaderView> refreshHeaderView;
    bool reloading = false;

  protected:
    explicit TradeListViewController(const Kind& kind) : kind_(kind) {}

    virtual void sendCategoryRequest(FatherModel::Callback success, FatherModel::Callback failure) = 0;
    virtual void sendListRequest(const std::string& title, long categoryID, long provinceID, long type, long page,
                                 FatherModel::Callback success, FatherModel::Callback failure) = 0;
    /// Rows of records for n records (the load-more row comes after them).
    virtual long recordRows(long n) const = 0;
    virtual double rowHeight() const = 0;
    virtual ns::Ref<ui::TableViewCell> recordCell(ui::TableView& table, long row) = 0;
    /// What a tap on a record row does (the row is already deselected).
    virtual void didSelectRecordRow(long row) = 0;
    /// The detail screen for a record of this tab.
    virtual ns::Ref<ui::ViewController> makeDetail(long infoId) = 0;

    /// An action of this screen for a control, passing the control's tag.
    ui::Control::Action tagAction(void (TradeListViewController::*method)(long));

  private:
    std::shared_ptr<TradeListViewController> me();
    void closeSearch();
    /// Search mode ends without closing the search (a full reload, a province): the list shows at once.
    void leaveSearchMode();
    /// The failure path of each call, for a dropped connection and for a refused or unreadable answer.
    void categoryFailure();
    void listFailure();
    void showListState();
    void layOutUnderSearchBar();
    void hideSearchBarWhileScrolling();
    ns::Ref<ui::Button> barButton(const char* image, const char* highlighted, long tag);
    /// The page counter of the list (false) or the search (true).
    screens::PageCursor& pages(bool search) { return search ? searchPages_ : listPages_; }
    const screens::PageCursor& pages(bool search) const { return search ? searchPages_ : listPages_; }
    void setInFlight(bool inFlight);
    /// What a first page of the list (false) or the search (true) asks for now.
    screens::ListFilter liveFilter(bool search) const;
    /// The list request in flight is being replaced by another kind of request: its page never came.
    void abandonPageInFlight();

    Kind kind_;
    bool inFlight_ = false;
    ns::Activity::Token waiting_;  // while inFlight_: a run waits for the answer
    // The mode and page of the list request in flight: its answer goes to that mode's records.
    bool requestIsSearch_ = false;
    bool requestIsMore_ = false;
    screens::PageCursor listPages_;
    screens::PageCursor searchPages_;
};
