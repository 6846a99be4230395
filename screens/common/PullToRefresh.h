// What a list screen with a pull-to-refresh header above its table shares: the header itself, the
// "loading" answer and the last-updated time (now) the header asks for, the scrolls handed on to
// it, the reload a release starts one second later, and the header closing when the reload has
// ended (at once or a second later). The delayed steps run only while the screen lives. The screen
// says which table the header sits on and what a pull reloads. Main thread.
#pragma once

#include <memory>

#include "platform/ui/ScrollView.h"
#include "platform/ui/TableView.h"
#include "widgets/refresh/ZORefreshTableHeaderView.h"

namespace screens {

class PullToRefresh : public ZORefreshTableHeaderDelegate {
  public:
    void zoRefreshTableHeaderDidTriggerRefresh(ZORefreshTableHeaderView&) override;
    bool zoRefreshTableHeaderDataSourceIsLoading(ZORefreshTableHeaderView&) override { return reloading_; }
    bool implementsDataSourceLastUpdated() const override { return true; }
    ns::Ref<ns::Date> zoRefreshTableHeaderDataSourceLastUpdated(ZORefreshTableHeaderView&) override;

    ns::Ref<ZORefreshTableHeaderView> refreshHeaderView;

  protected:
    /// Puts the header just above the table's rows, as high as the table, answered by this screen.
    void addRefreshHeader(ui::TableView& table);
    /// The table's scrolls, handed on to the header.
    void refreshHeaderDidScroll(ui::ScrollView& scrollView);
    void refreshHeaderDidEndDragging(ui::ScrollView& scrollView);
    /// The reload has ended: the header closes over the table.
    void endReloading();
    /// The same, one second from now.
    void endReloadingLater();
    /// The table under the header (nil before the view loaded).
    virtual ui::TableView* refreshedTable() const = 0;
    /// What a released pull reloads.
    virtual void reloadAfterPull() = 0;

    bool reloading_ = false;

  private:
    /// The screen object this part belongs to (the class deriving from it is an ns::Object).
    std::shared_ptr<ns::Object> owner();
    /// Runs the step one second from now on the main queue, while the screen lives.
    void inASecond(void (PullToRefresh::*step)());
};

}  // namespace screens
