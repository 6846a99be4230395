/*
 * Runs the cycle between the refresh header and the screen below it. A release sets reloading_ and
 * schedules reloadAfterPull(); the screen then has to call endReloading() or endReloadingLater(),
 * because the header is told that loading goes on until the flag is cleared.
 */
#include "screens/common/PullToRefresh.h"

#include "platform/dispatch/Dispatch.h"
#include "platform/ns/Date.h"
#include "platform/ns/RunLoop.h"

namespace screens {

std::shared_ptr<ns::Object> PullToRefresh::owner() {
    // This class is not an ns::Object itself, so the cast goes sideways to the deriving screen's
    // object. It gives null if that screen is none.
    auto* object = dynamic_cast<ns::Object*>(this);
    return object ? object->shared_from_this() : nullptr;
}

void PullToRefresh::addRefreshHeader(ui::TableView& table) {
    const cg::Rect bounds = table.bounds();
    refreshHeaderView = ui::makeView<ZORefreshTableHeaderView>(
        cg::makeRect(0, -bounds.size.height, bounds.size.width, bounds.size.height));
    // The aliasing constructor shares the screen's reference count while pointing at this delegate
    // part, so no second owner of the same object arises.
    refreshHeaderView->setDelegate(std::shared_ptr<ZORefreshTableHeaderDelegate>(owner(), this));
    table.addSubview(refreshHeaderView);
    refreshHeaderView->refreshLastUpdatedDate();
}

void PullToRefresh::refreshHeaderDidScroll(ui::ScrollView& scrollView) {
    if (refreshHeaderView) refreshHeaderView->zoRefreshScrollViewDidScroll(scrollView);
}

void PullToRefresh::refreshHeaderDidEndDragging(ui::ScrollView& scrollView) {
    if (refreshHeaderView) refreshHeaderView->zoRefreshScrollViewDidEndDragging(scrollView);
}

void PullToRefresh::inASecond(void (PullToRefresh::*step)()) {
    std::weak_ptr<ns::Object> owner = this->owner();
    // Tied to the owner: once it is gone the step never runs (and counts as nothing left behind).
    ns::RunLoop::main()->performAfterDelay(
        [owner, this, step] {
            // The raw this is valid only because the locked pointer keeps the whole screen alive
            // while the step runs.
            if (auto alive = owner.lock()) (this->*step)();
        },
        1.0, {ns::kRunLoopCommonModes}, ns::PerformTarget(owner));
}

void PullToRefresh::zoRefreshTableHeaderDidTriggerRefresh(ZORefreshTableHeaderView&) {
    reloading_ = true;
    inASecond(&PullToRefresh::reloadAfterPull);
}

ns::Ref<ns::Date> PullToRefresh::zoRefreshTableHeaderDataSourceLastUpdated(ZORefreshTableHeaderView&) {
    return ns::Date::date();
}

void PullToRefresh::endReloading() {
    // Cleared before the header is told, so if it asks about loading while closing, it hears
    // false.
    reloading_ = false;
    ui::TableView* table = refreshedTable();
    if (refreshHeaderView && table) refreshHeaderView->zoRefreshScrollViewDataSourceDidFinishedLoading(*table);
}

void PullToRefresh::endReloadingLater() { inASecond(&PullToRefresh::endReloading); }

}  // namespace screens
