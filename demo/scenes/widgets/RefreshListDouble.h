// The list screen's side of the pull-to-refresh header, as every list screen does it, for the demo
// scene, tests and the benchmark: it places the header above the table's first row, forwards the two
// scroll events, starts its reload by a delayed perform of 1.0 s when the header triggers, answers
// "loading" with its flag and "last updated" with the current date, and finishes through
// doneLoadingTableViewData. Main thread only.
#pragma once
#include "platform/ui/TableView.h"
#include "widgets/refresh/ZORefreshTableHeaderView.h"

class RefreshListDouble : public ns::Object,
                          public ui::TableViewDataSource,
                          public ui::TableViewDelegate,
                          public ZORefreshTableHeaderDelegate {
  public:
    /// Delay of the reload after the trigger.
    static constexpr double kReloadDelay = 1.0;

    /// Makes the double for a table of `rows` rows, becomes its data source and delegate, and adds the
    /// header. `answerAfter`: seconds from the reload to the answer (then doneLoadingTableViewData
    /// runs); negative: the owner calls it.
    static ns::Ref<RefreshListDouble> attach(const ns::Ref<ui::TableView>& table, long rows, double answerAfter);

    void doneLoadingTableViewData();
    /// What the delayed perform runs.
    void reloadTableViewDataSource();

    ZORefreshTableHeaderView* header() const { return header_.get(); }
    bool reloading() const { return reloading_; }
    int triggers() const { return triggers_; }
    int reloads() const { return reloads_; }

    long numberOfRowsInSection(ui::TableView&, long) override { return rows_; }
    ns::Ref<ui::TableViewCell> cellForRowAtIndexPath(ui::TableView& table, const ui::IndexPath& p) override;
    void scrollViewDidScroll(ui::ScrollView& s) override { header_->zoRefreshScrollViewDidScroll(s); }
    void scrollViewDidEndDragging(ui::ScrollView& s, bool) override { header_->zoRefreshScrollViewDidEndDragging(s); }

    void zoRefreshTableHeaderDidTriggerRefresh(ZORefreshTableHeaderView&) override;
    bool zoRefreshTableHeaderDataSourceIsLoading(ZORefreshTableHeaderView&) override { return reloading_; }
    bool implementsDataSourceLastUpdated() const override { return true; }
    ns::Ref<ns::Date> zoRefreshTableHeaderDataSourceLastUpdated(ZORefreshTableHeaderView&) override {
        return ns::Date::date();
    }

  private:
    ns::Weak<ui::TableView> table_;
    ns::Ref<ZORefreshTableHeaderView> header_;
    long rows_ = 0;
    double answerAfter_ = -1;
    bool reloading_ = false;
    int triggers_ = 0, reloads_ = 0;
};
