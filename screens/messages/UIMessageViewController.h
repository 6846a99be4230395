// The messages the tenant pushed, ten a page, and their history: one class, two molds. Mold 0 is the
// tab in the drawer's centre (current messages, type 0); its right bar button pushes mold 1, the
// history (type 1), which its left button pops. A row opens the message's detail. Main thread.
#pragma once

#include <optional>
#include <string>

#include "screens/base/ZMBaseViewController.h"
#include "platform/ns/Array.h"
#include "platform/ui/Label.h"
#include "platform/ui/TableView.h"
#include "screens/common/ListPaging.h"
#include "screens/common/PullToRefresh.h"
#include "screens/menu/SectionScreen.h"

class UIMessageViewController : public ZMBaseViewController,
                                public ui::TableViewDataSource,
                                public ui::TableViewDelegate,
                                public screens::PullToRefresh,
                                public menu::SectionScreen {
  public:
    std::string className() const override { return "UIMessageViewController"; }
    static constexpr long kPageSize = 10;

    /// A screen that goes (the history popped) with its page out cancels it and closes the overlay the
    /// page opened: nobody would hear its end, and the overlay would stand over the tab for good.
    ~UIMessageViewController() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;

    long mold() const { return mold_; }
    void setMold(long mold) { mold_ = mold; }

    /// The side menu's refresh: page 1 of the screen's kind.
    void refreshMessage() override;
    /// The address of a page of the kind (0 current, 1 history).
    static std::string messageListAddress(long type, long page);
    void HistoryNews();
    void leftDrawerButtonPress();
    void realMessage(const ns::Ref<ns::Dictionary>& userInfo);
    void doneLoadingTableViewData();
    /// "createtime" seconds with "800" appended, read as milliseconds, as local "yyyy-MM-dd HH:mm".
    static std::string timeText(const ns::Id& createtime);

    // Table.
    long numberOfRowsInSection(ui::TableView&, long) override;
    std::optional<double> heightForRowAtIndexPath(ui::TableView&, const ui::IndexPath&) override;
    ns::Ref<ui::TableViewCell> cellForRowAtIndexPath(ui::TableView&, const ui::IndexPath&) override;
    void didSelectRowAtIndexPath(ui::TableView&, const ui::IndexPath&) override;
    void scrollViewDidScroll(ui::ScrollView&) override;
    void scrollViewDidEndDragging(ui::ScrollView&, bool) override;

    // State, as the tests read it.
    long pageNo() const { return cursor_.page(); }
    bool isRequestInFlight() const { return request_ != nullptr; }
    bool Refresh() const { return cursor_.hasMore(); }
    ns::Ref<ns::MutableArray> messageListArray = ns::MutableArray::array();
    ns::Ref<ui::TableView> messageTableView;
    ns::Ref<ui::Label> promptLabel;

  private:
    std::shared_ptr<UIMessageViewController> me();
    void requesrMessageList(long page);
    void requestFinished(const ns::Ref<ZRHTTPRequest>& request);
    void listFailed(const ns::Ref<ZRHTTPRequest>& request);
    /// The failure path, for a dropped connection and for a refused or unreadable answer.
    void listFailure();
    long type() const { return mold_ == 1 ? 1 : 0; }
    ui::TableView* refreshedTable() const override { return messageTableView.get(); }
    void reloadAfterPull() override;

    long mold_ = 0;
    screens::PageCursor cursor_;
    ns::Ref<ZRHTTPRequest> request_;
};
