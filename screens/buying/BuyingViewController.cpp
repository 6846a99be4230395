/*
 * Supplies the purchase-request list's own requests, cells and detail screen to the paging and
 * filtering run by TradeListViewController, which gets its settings through the Kind built in the
 * constructor. Answers travel from commonModel through the callbacks passed in, and rows are read
 * back from shownArray() when a cell is wanted. The shared instance and the search-bar offset live
 * in function-local statics, so they outlast any single screen. The list style is read afresh on
 * each call, and row height and cell class both depend on it.
 */
#include "screens/buying/BuyingViewController.h"

#include "app/core/MySingleton.h"
#include "platform/ns/ResetHooks.h"
#include "screens/buying/BuyingCells.h"
#include "screens/common/ListPaging.h"
#include "screens/supply/BuyingAndSupplyDetailsViewController.h"
#include "screens/supply/TradeRecord.h"

namespace {

// The constructor hands this int's address to the base class, so it needs static storage. Every
// instance works on the same value, and a new one starts from whatever the last one left.
int& hidingOffset() {
    static int offset = 0;
    return offset;
}

// A strong reference: the controller stays alive, even off screen, until the slot is reset or
// another instance takes it.
ns::Ref<BuyingViewController>& shared() {
    static ns::Ref<BuyingViewController> instance;
    return instance;
}

// The phone button is wired only when a cell is made. A dequeued cell was wired at its own
// creation, so it is returned without a second target.
template <class Cell>
ns::Ref<Cell> reusedCell(ui::TableView& table, TradeListViewController& owner, const ui::Control::Action& callUp) {
    auto cell = ns::asRef<Cell>(table.dequeueReusableCellWithIdentifier(Cell::kIdentifier));
    if (cell) return cell;
    cell = Cell::cell();
    cell->phoneButton->addTarget(owner.shared_from_this(), "callUp:", ui::ControlEventTouchUpInside, callUp);
    return cell;
}

}  // namespace

// Categories come under "infotypeList", the key of the information categories' answer; the busy
// state starts before the category call.
BuyingViewController::BuyingViewController()
    : TradeListViewController(Kind{102, 1, "NavigationBuying.png", "NavigationBuyingHighlighted.png", "infotypeList",
                                   "askbuyList", true, &hidingOffset()}) {}

ns::Ref<BuyingViewController> BuyingViewController::shareBuyingViewController() {
    if (!shared()) shared() = ui::makeViewController<BuyingViewController>();
    return shared();
}

// Gives up only this reference. A controller held elsewhere lives on and sees the zeroed offset,
// since it was given the same address.
void BuyingViewController::resetForTesting() {
    shared().reset();
    hidingOffset() = 0;
}

void BuyingViewController::viewDidLoad() {
    // An instance created without shareBuyingViewController() takes over the slot here. This comes
    // before the base class's loading, so code run from there already finds this instance.
    shared() = std::static_pointer_cast<BuyingViewController>(shared_from_this());
    TradeListViewController::viewDidLoad();
}

bool BuyingViewController::styleOne() { return MySingleton::getInstance().buyingTableViewStyle == 1; }

void BuyingViewController::sendCategoryRequest(FatherModel::Callback success, FatherModel::Callback failure) {
    commonModel->getBuyingCategory(std::move(success), std::move(failure));
}

void BuyingViewController::sendListRequest(const std::string& title, long categoryID, long provinceID, long type,
                                           long page, FatherModel::Callback success, FatherModel::Callback failure) {
    commonModel->getBuyingList(title, categoryID, provinceID, type, page, kPageSize, std::move(success),
                               std::move(failure));
}

// Must use the same test as recordCell(), or a cell of one style would be laid out at the other
// style's height.
double BuyingViewController::rowHeight() const {
    return styleOne() ? BuyingStyleOneCell::kRowHeight : BuyingStyleTwoCell::kRowHeight;
}

ns::Ref<ui::TableViewCell> BuyingViewController::recordCell(ui::TableView& table, long row) {
    // The cell gets a record even for a malformed element: recordAt() then gives one without
    // fields.
    auto record = screens::recordAt(shownArray(), row);
    const auto callUp = tagAction(&TradeListViewController::callUp);
    if (styleOne()) {
        auto cell = reusedCell<BuyingStyleOneCell>(table, *this, callUp);
        cell->showRecord(record, row);
        return cell;
    }
    auto cell = reusedCell<BuyingStyleTwoCell>(table, *this, callUp);
    cell->showRecord(record, row);
    return cell;
}

ns::Ref<ui::ViewController> BuyingViewController::makeDetail(long infoId) {
    return BuyingAndSupplyDetailsViewController::make(true, infoId);
}

TD_RESET_HOOK("BuyingViewController", &BuyingViewController::resetForTesting);
