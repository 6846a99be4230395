// One merchant: a header with name, logo, VIP badge and the phone, map and web-site buttons, and three
// tabs below: the overview (HTML), the merchant's own supply offers and its own purchase requests,
// each list paged by 10 with pull-to-refresh. The merchant comes through the screen's model; the two
// lists through request objects of their own (10 s), which neither cancel the model's request nor
// are cancelled by it. The header and tabs are built when the merchant arrives. Main thread.
#pragma once

#include <optional>
#include <string>

#include "screens/base/ZMBaseViewController.h"
#include "net/ZRHTTPRequest.h"
#include "platform/ns/Array.h"
#include "platform/ui/Label.h"
#include "platform/ui/TableView.h"
#include "platform/ui/web/WebView.h"
#include "screens/common/ListPaging.h"
#include "screens/common/PullToRefresh.h"
#include "screens/merchants/ComposeButton.h"

class BusinessDetailViewController : public ZMBaseViewController,
                                     public ui::TableViewDataSource,
                                     public ui::TableViewDelegate,
                                     public screens::PullToRefresh {
  public:
    std::string className() const override { return "BusinessDetailViewController"; }
    /// The detail whose view loaded last; one is made (not loaded) when none has.
    static ns::Ref<BusinessDetailViewController> shareBusinessDetailViewController();
    static void resetForTesting();
    /// Tabs.
    static constexpr long kOverview = 200, kPurchaseRequests = 201, kSupplies = 202;

    void viewDidLoad() override;

    void requestBusinessDetail();
    void requestSupplyList();
    void requestBuyingList();
    void initTitle();
    void detailBtnClick(ui::Control& sender);
    void hidDetailWebView(bool webHidden, bool tableHidden);
    void composeBtnClick(ui::Control& sender);
    void callUp(ui::Control& sender);
    void shareBtn();
    void doBack();
    void requestBidden(bool enabled);
    void realMessage(const ns::Ref<ns::Dictionary>& userInfo);
    void reloadTableViewDataSource();
    void doneLoadingTableViewData();

    // Table.
    long numberOfRowsInSection(ui::TableView&, long) override;
    ns::Ref<ui::TableViewCell> cellForRowAtIndexPath(ui::TableView&, const ui::IndexPath&) override;
    std::optional<double> heightForRowAtIndexPath(ui::TableView&, const ui::IndexPath&) override { return 81; }
    void willDisplayCell(ui::TableView&, ui::TableViewCell&, const ui::IndexPath&) override;
    void didSelectRowAtIndexPath(ui::TableView&, const ui::IndexPath&) override;
    void scrollViewDidScroll(ui::ScrollView&) override;
    void scrollViewDidEndDragging(ui::ScrollView&, bool) override;

    /// Set by the opener before the push: a string or a number; its integer value is sent.
    ns::Id merchantid;

    // State, as the tests read it.
    const ns::Ref<ns::Dictionary>& businessInfo() const { return businessInfo_; }
    long businessDetailInfoType = kOverview;
    ns::Ref<ns::MutableArray> supplyArray = ns::MutableArray::array();
    ns::Ref<ns::MutableArray> buyingArray = ns::MutableArray::array();
    long supplyPageNo() const { return supplies_.cursor.page(); }
    long pageNo() const { return buyings_.cursor.page(); }
    bool isSupplyNeedLoadMore() const { return supplies_.cursor.hasMore(); }
    bool isNeedLoadMore() const { return buyings_.cursor.hasMore(); }
    bool isRequestInFlight() const {
        return supplies_.request || buyings_.request || merchantInFlight_ || pending_ > 0;
    }

    ns::Ref<ui::View> titleView;
    ns::Ref<ui::Label> titleLable;
    ns::Ref<ui::ImageView> showImageView;
    ns::Ref<ui::ImageView> vipImageView;
    ns::Ref<ui::ImageView> lineImageView;
    ns::Ref<ComposeButton> contactBtn, comAdressBtn, comWebSite;
    ns::Ref<ui::WebView> comDetailWebView;
    ns::Ref<ui::TableView> detailTableView;
    ns::Ref<ui::Label> promptLabel;

  private:
    struct List {
        screens::PageCursor cursor;
        ns::Ref<ZRHTTPRequest> request;
        bool answered = false;  // a page came: an empty list is then known to be empty
        bool failed = false;    // the last answer of this list failed: its empty tab says so
    };
    std::shared_ptr<BusinessDetailViewController> me();
    void getRequestBusinessDetailSuccess(const ns::Ref<ZRHTTPRequest>& request);
    void getRequestBusinessDetailFailed(const ns::Ref<ZRHTTPRequest>& request);
    void requestList(bool supplies, bool nextPage);
    void listFinished(bool supplies, const ns::Ref<ZRHTTPRequest>& request);
    void listFailed(bool supplies, const ns::Ref<ZRHTTPRequest>& request);
    /// The failure paths, for a dropped connection and for a refused or unreadable answer.
    void merchantFailure();
    void listFailure(bool supplies);
    void AddCallOutBtn();
    void AddBusinessDetailInfoButton();
    void showSelectedList();
    ns::Ref<ns::MutableArray> selectedList() const;
    std::string text(std::string_view key) const { return businessInfo_->stringForKey(key); }
    /// Runs the step on the main queue after the current handler has returned.
    void later(void (*step)(BusinessDetailViewController&));
    ui::TableView* refreshedTable() const override { return detailTableView.get(); }
    void reloadAfterPull() override { reloadTableViewDataSource(); }

    ns::Ref<ns::Dictionary> businessInfo_ = ns::Dictionary::dictionary();
    List supplies_, buyings_;
    bool buyingsChained_ = false;
    bool merchantInFlight_ = false;
    int pending_ = 0;  // list requests queued to start after the current handler
};
