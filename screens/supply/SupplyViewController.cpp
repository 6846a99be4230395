/*
 * Fills in the supply offers' part of the trade list: which requests to send, how records map to
 * rows and cells, and which detail screen a record opens. The layout setting is read afresh by the
 * row count, the row height, the cell builder and the selection handler, so these must agree on
 * it, and a change of layout needs the table reloaded. One instance is shared and held by a static
 * reference.
 */
#include "screens/supply/SupplyViewController.h"

#include "app/core/MySingleton.h"
#include "platform/ns/ResetHooks.h"
#include "screens/common/ListPaging.h"
#include "screens/supply/BuyingAndSupplyDetailsViewController.h"
#include "screens/supply/SupplyCells.h"
#include "screens/supply/TradeRecord.h"

namespace {

// Lives outside the controller because the constructor passes its address to the base class; the
// value therefore outlasts any one instance.
int& hidingOffset() {
    static int offset = 0;
    return offset;
}

ns::Ref<SupplyViewController>& shared() {
    static ns::Ref<SupplyViewController> instance;
    return instance;
}

}  // namespace

SupplyViewController::SupplyViewController()
    : TradeListViewController(Kind{101, 2, "NavigationSupply.png", "NavigationSupplyHighlighted.png", "supplyTypeList",
                                   "supplyList", false, &hidingOffset()}) {}

ns::Ref<SupplyViewController> SupplyViewController::shareSupplyViewController() {
    if (!shared()) shared() = ui::makeViewController<SupplyViewController>();
    return shared();
}

// Dropping the reference frees the controller only if nobody else holds it. The offset is set to
// zero in place, so a surviving controller's pointer to it stays valid.
void SupplyViewController::resetForTesting() {
    shared().reset();
    hidingOffset() = 0;
}

// Whichever instance loads its view becomes the shared one, even if it was made elsewhere. This
// comes before the base class's loading, so code run from there already gets this instance.
void SupplyViewController::viewDidLoad() {
    shared() = std::static_pointer_cast<SupplyViewController>(shared_from_this());
    TradeListViewController::viewDidLoad();
}

// Any setting other than 1 means two offers a row.
bool SupplyViewController::oneARow() { return MySingleton::getInstance().supplyTableViewStyle == 1; }

void SupplyViewController::sendCategoryRequest(FatherModel::Callback success, FatherModel::Callback failure) {
    commonModel->getSupplyCategory(std::move(success), std::move(failure));
}

void SupplyViewController::sendListRequest(const std::string& title, long categoryID, long provinceID, long type,
                                           long page, FatherModel::Callback success, FatherModel::Callback failure) {
    commonModel->getSupplyList(title, categoryID, provinceID, type, page, kPageSize, std::move(success),
                               std::move(failure));
}

// Rounds up so that an odd last record gets its own row: 5 records give (5 + 1) / 2 = 3 rows, 4
// give 2, none give 0.
long SupplyViewController::recordRows(long n) const { return oneARow() ? n : (n + 1) / 2; }

double SupplyViewController::rowHeight() const {
    return oneARow() ? SupplyStyleOneCell::kRowHeight : SupplyStyleTwoCell::kRowHeight;
}

// Each layout has its own reuse identifier, so a cell left from the other layout is not dequeued
// here. Buttons are wired only on creation; showRecord then renews their tags.
ns::Ref<ui::TableViewCell> SupplyViewController::recordCell(ui::TableView& table, long row) {
    const auto& records = shownArray();
    if (oneARow()) {
        auto cell =
            ns::asRef<SupplyStyleOneCell>(table.dequeueReusableCellWithIdentifier(SupplyStyleOneCell::kIdentifier));
        if (!cell) {
            cell = SupplyStyleOneCell::cell();
            cell->phoneButton->addTarget(shared_from_this(), "callUp:", ui::ControlEventTouchUpInside,
                                         tagAction(&TradeListViewController::callUp));
        }
        cell->showRecord(screens::recordAt(records, row), row);
        return cell;
    }
    auto cell = ns::asRef<SupplyStyleTwoCell>(table.dequeueReusableCellWithIdentifier(SupplyStyleTwoCell::kIdentifier));
    if (!cell) {
        cell = SupplyStyleTwoCell::cell();
        cell->setSelectionStyle(ui::TableViewCellSelectionStyle::None);
        for (auto* tile : {cell->btnOne.get(), cell->btnTwo.get()})
            tile->clickButton->addTarget(shared_from_this(), "clickButtonToDetailsPage:", ui::ControlEventTouchUpInside,
                                         tagAction(&TradeListViewController::openDetail));
    }
    // Row 2 shows records 4 and 5. With 5 records, index 5 is past the end, so the second tile is
    // hidden and no record is read for it.
    const long first = 2 * row, second = 2 * row + 1;
    cell->btnOne->showRecord(screens::recordAt(records, first), first);
    const bool hasSecond = second < long(records->count());
    cell->btnTwo->setHidden(!hasSecond);
    if (hasSecond) cell->btnTwo->showRecord(screens::recordAt(records, second), second);
    return cell;
}

void SupplyViewController::didSelectRecordRow(long row) {
    // Two a row, each tile's own button opens its record.
    if (oneARow()) openDetail(row);
}

ns::Ref<ui::ViewController> SupplyViewController::makeDetail(long infoId) {
    return BuyingAndSupplyDetailsViewController::make(false, infoId);
}

TD_RESET_HOOK("SupplyViewController", &SupplyViewController::resetForTesting);
