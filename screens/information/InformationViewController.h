// The information tab, the first screen: the tenant's news in one list switched between categories
// ("头条", id 10001, first), a banner of featured items over the headline list, a search over
// titles, pull-to-refresh and pages of 10. It formats its own addresses and starts each request
// itself (10 s), so every answer comes to one requestFinished, which tells them apart by their keys:
// categories, then the banner, then the headline page, each answer starting the next. Every list
// request carries the generation of the list it fills: an answer or a failure for a list that a newer
// category, search or refresh replaced changes nothing. A search is kept until a category is chosen
// or the menu refreshes, so the next page and a pull repeat it. Main thread, except the two blocks
// that only make and start the banner and headline requests.
#pragma once

#include <optional>
#include <string>

#include "screens/base/ZMBaseViewController.h"
#include "net/ZRHTTPRequestProtocols.h"
#include "platform/ns/Array.h"
#include "platform/ui/TableView.h"
#include "screens/common/ListPaging.h"
#include "screens/information/InfomationAdvView.h"
#include "screens/menu/SectionScreen.h"
#include "widgets/refresh/ZORefreshTableHeaderView.h"

class InformationViewController : public ZMBaseViewController,
                                  public ui::TableViewDataSource,
                                  public ui::TableViewDelegate,
                                  public ZRHTTPRequestDelegate,
                                  public ZORefreshTableHeaderDelegate,
                                  public ZScrollerViewDelegate,
                                  public menu::SectionScreen {
  public:
    static constexpr int kHeadlineTag = 10001;
    static constexpr const char* kCategoriesFormat = "%@/app/infoTypeList.do?tenantid=%d";
    static constexpr const char* kBannerFormat = "%@/app/advList.do?tenantid=%d";
    static constexpr const char* kListFormat =
        "%@/app/informationList.do?tenantid=%d&title=%@&categoryid=%d&type=%d&pageNo=%d&pageSize=10";
    /// The list kinds' "type".
    static constexpr int kSearchKind = 1, kCategoryKind = 2, kHeadlineKind = 3;

    std::string className() const override { return "InformationViewController"; }
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;

    // menu::SectionScreen
    void cilckRefresh() override;

    /// Formats one address (surplus values are ignored), escapes it and starts its request.
    void infoTypeList(const std::string& format, const std::string& title, int category, int type, int page);
    void requestStarted(const ns::Ref<ZRHTTPRequest>& request) override;
    void requestFinished(const ns::Ref<ZRHTTPRequest>& request) override;
    void requestFailed(const ns::Ref<ZRHTTPRequest>& request) override;
    void requestBidden(bool enabled);

    void selectSortButton(ui::Control& sender) override;
    void skipOneSpace(ui::Control& sender) override { ZMBaseViewController::skipOneSpace(sender); }
    void PullUpLoadEnd();
    void loadBranchesData();

    void MoveAnimations();
    void hiddenSearchTextField();
    void viewFeameCalculation();
    bool textFieldShouldReturn(ui::TextField& field) override;

    void detailsClick(ui::Control& button);
    void ZScrollerViewDidClicked(long infomationid) override;
    void goDetailsViewController(long infoid);
    void realMessage(const ns::Ref<ns::Dictionary>& payload);
    void leftDrawerButtonPress();

    // The table.
    long numberOfRowsInSection(ui::TableView&, long) override;
    std::optional<double> heightForRowAtIndexPath(ui::TableView&, const ui::IndexPath& p) override;
    ns::Ref<ui::TableViewCell> cellForRowAtIndexPath(ui::TableView& table, const ui::IndexPath& p) override;
    void didSelectRowAtIndexPath(ui::TableView& table, const ui::IndexPath& p) override;
    /// The load-more row's index (no rows at all for an empty list).
    long loadMoreRow() const;

    // Pull-to-refresh.
    void zoRefreshTableHeaderDidTriggerRefresh(ZORefreshTableHeaderView&) override;
    bool zoRefreshTableHeaderDataSourceIsLoading(ZORefreshTableHeaderView&) override { return _reloading; }
    bool implementsDataSourceLastUpdated() const override { return true; }
    ns::Ref<ns::Date> zoRefreshTableHeaderDataSourceLastUpdated(ZORefreshTableHeaderView&) override;
    void scrollViewDidScroll(ui::ScrollView& scrollView) override;
    void scrollViewDidEndDragging(ui::ScrollView& scrollView, bool willDecelerate) override;
    void doneLoadingTableViewData();

    /// The list style after normalising: 1, 2 or 3.
    int style() const { return style_; }
    /// The search being shown (escaped once), if any.
    const std::optional<std::string>& searchText() const { return searchText_; }

    /// The page the list has reached (the one in flight while a next page loads).
    int pageNo() const { return int(pages_.page()); }
    /// Whether more items can be loaded: the server's "totalcount" differs from the items held.
    bool Refresh() const { return pages_.hasMore(); }
    void setRefresh(bool more) { pages_.setHasMore(more); }
    ns::Ref<ns::MutableArray> allDataArray;
    ns::Ref<ui::TableView> tableViewContent;
    ns::Ref<InfomationAdvView> infomationAdvView;
    ns::Ref<ZORefreshTableHeaderView> _refreshHeaderView;
    bool _reloading = false;
    ns::Ref<ui::Button> disappearButton;

  private:
    /// Page `page` of a list: a new list (page 1 of another category, a search, a refresh) is the one
    /// chosen now and supersedes the one before; a next page continues the list whose rows are held.
    void sendListPage(int page, bool newList);
    /// The list chosen now: the search when one is kept, else the selected category.
    screens::ListFilter liveFilter() const;
    /// The escaped address (read on the main thread); nullopt when it cannot be escaped.
    std::optional<std::string> addressFor(const std::string& format, const std::string& title, int category, int type,
                                          int page) const;
    /// Makes and starts one request (any thread); a list request (generation > 0) carries its
    /// generation and page.
    static void startRequest(const std::string& address, const std::weak_ptr<ZRHTTPRequestDelegate>& delegate,
                             int generation, int page);
    std::weak_ptr<ZRHTTPRequestDelegate> requestDelegate();
    void handleListPage(const ns::Ref<ns::Dictionary>& answer);
    /// The failure path, for a dropped connection and for a refused or unreadable answer.
    void failure(const ns::Ref<ZRHTTPRequest>& request);
    /// Whether a list answer or failure belongs to a list that was replaced since it was asked for.
    bool isSuperseded(const ns::Ref<ZRHTTPRequest>& request) const;
    void afterDelay(double seconds, std::function<void(InformationViewController&)> fn);
    std::shared_ptr<InformationViewController> me();
    /// The held record at index; past the end or not a dictionary, a record without fields.
    ns::Ref<ns::Dictionary> recordAt(long index) const;

    int style_ = 1;
    std::optional<std::string> searchText_;
    int generation_ = 0;
    // The page counter; an empty or failed first page leaves it alone, as does an empty later page.
    // It knows the list of the rows held: a failed first page of another list stops paging.
    screens::PageCursor pages_;
};

/// Registers the information list as the menu's first section and the detail screen as the one the
/// base screen opens for a pushed message.
void registerInformationScreens();
