/*
 * Plays one refresh cycle as a chain of delayed performs: the header's trigger raises the loading
 * flag and schedules the reload, the reload schedules the answer, and the answer lowers the flag,
 * reloads the rows and tells the header that loading has finished. The table and the pending
 * blocks refer to the object weakly, so the caller has to keep the returned reference for as long
 * as the list is to work.
 */
#include "demo/scenes/widgets/RefreshListDouble.h"

#include <string>

#include "platform/ns/RunLoop.h"
#include "platform/ui/TableViewCell.h"

ns::Ref<RefreshListDouble> RefreshListDouble::attach(const ns::Ref<ui::TableView>& table, long rows,
                                                     double answerAfter) {
    auto list = std::make_shared<RefreshListDouble>();
    list->table_ = table;
    list->rows_ = rows;
    list->answerAfter_ = answerAfter;
    const cg::Size size = table->bounds().size;
    // The header has the table's own size and ends exactly at y 0: a 320 by 480 table puts it from
    // y -480 to 0, out of sight until the list is pulled down.
    list->header_ = ui::makeView<ZORefreshTableHeaderView>(cg::makeRect(0, -size.height, size.width, size.height));
    list->header_->setDelegate(ns::Weak<ZORefreshTableHeaderDelegate>(list));
    table->addSubview(list->header_);
    list->header_->refreshLastUpdatedDate();
    table->setDataSource(ns::Weak<ui::TableViewDataSource>(list));
    table->setDelegate(ns::Weak<ui::TableViewDelegate>(list));
    return list;
}

ns::Ref<ui::TableViewCell> RefreshListDouble::cellForRowAtIndexPath(ui::TableView& table, const ui::IndexPath& p) {
    auto cell = table.dequeueReusableCellWithIdentifier("row");
    if (!cell) cell = ui::TableViewCell::cell(ui::TableViewCellStyle::Default, "row");
    cell->textLabel()->setText("第 " + std::to_string(p.row + 1) + " 条资讯");
    return cell;
}

void RefreshListDouble::zoRefreshTableHeaderDidTriggerRefresh(ZORefreshTableHeaderView&) {
    ++triggers_;
    reloading_ = true;
    ns::Weak<RefreshListDouble> weak = std::static_pointer_cast<RefreshListDouble>(shared_from_this());
    ns::performAfterDelay(
        ns::PerformTarget(weak), ns::Selector("reloadTableViewDataSource"),  // never runs once the list is gone
        [weak] {
            if (auto self = weak.lock()) self->reloadTableViewDataSource();
        },
        kReloadDelay);
}

void RefreshListDouble::reloadTableViewDataSource() {
    ++reloads_;
    // With a negative delay the flag stays up until the owner calls doneLoadingTableViewData.
    if (answerAfter_ < 0) return;
    ns::Weak<RefreshListDouble> weak = std::static_pointer_cast<RefreshListDouble>(shared_from_this());
    ns::performAfterDelay(
        ns::PerformTarget(weak), ns::Selector("doneLoadingTableViewData"),
        [weak] {
            if (auto self = weak.lock()) self->doneLoadingTableViewData();
        },
        answerAfter_);
}

void RefreshListDouble::doneLoadingTableViewData() {
    // Lowered before the header is told, so a loading query made from there gets false.
    reloading_ = false;
    if (auto table = table_.lock()) {
        table->reloadData();
        header_->zoRefreshScrollViewDataSourceDidFinishedLoading(*table);
    }
}
