/*
 * Runs a merchant list that is filtered by category, province or search text and loaded page by
 * page. Loading the view asks for the categories first; whether they arrive or fail, a first page
 * is then queued, and its answer either replaces or extends businessList_ or leaves it alone on
 * failure. title_, currentType, currentCatagoryID and provinceid hold the filter in force, which
 * later pages reuse, while cursor_ tracks the paging. Type 1 is a text search and type 2 a plain
 * listing. Input is locked when a request is sent and unlocked by the answer that ends it. Both
 * requests go through commonModel, where a new one replaces the old.
 */
#include "screens/merchants/BusinessViewController.h"

#include "screens/base/CheckNetwork.h"
#include "core/MySingleton.h"
#include "images/WebCache.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/ns/ResetHooks.h"
#include "platform/ns/String.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/TapGestureRecognizer.h"
#include "platform/ui/graphics/Font.h"
#include "platform/ui/graphics/Image.h"
#include "platform/ui/system/Screen.h"
#include "screens/common/PushRouting.h"
#include "screens/common/ServerAnswer.h"
#include "screens/merchants/BusinessDetailViewController.h"
#include "screens/merchants/BusinessViewCell.h"
#include "widgets/drawer/ViewControllerZMDrawerController.h"
#include "widgets/drawer/ZMDrawerController.h"
#include "widgets/toast/ZTAlertCenter.h"

namespace {

// Held inside a function so that it is constructed on first use, whatever order the program's
// other statics are set up in.
ns::Ref<BusinessViewController>& sharedTab() {
    static ns::Ref<BusinessViewController> tab;
    return tab;
}

// Used both as the size asked for and as the test for a full page in requestBusinessSucess, so the
// two cannot drift apart.
constexpr long kPageSize = 10;
constexpr double kStatusBarHeight = 20, kNavigationBarHeight = 44;

}  // namespace

// Creates a controller only when none is held; viewDidLoad later puts whichever instance loads its
// view in this place.
ns::Ref<BusinessViewController> BusinessViewController::shareBusinessViewController() {
    if (!sharedTab()) sharedTab() = ui::makeViewController<BusinessViewController>();
    return sharedTab();
}

// The 30 must match the starting value in rememberedOffset, or a reset would differ from a fresh
// start.
void BusinessViewController::resetForTesting() {
    sharedTab() = nullptr;
    rememberedOffset() = 30;
}

// The list offset at which willDisplayCell last took note of a scroll. It is static, so it
// outlives a single controller, and it is returned by reference for writing.
int& BusinessViewController::rememberedOffset() {
    static int offset = 30;
    return offset;
}

std::shared_ptr<BusinessViewController> BusinessViewController::me() {
    return std::static_pointer_cast<BusinessViewController>(shared_from_this());
}

void BusinessViewController::viewDidLoad() {
    ZMBaseViewController::viewDidLoad();
    // The instance on screen becomes the shared one, even if it was not made by
    // shareBusinessViewController.
    sharedTab() = me();
    businessList_ = ns::MutableArray::array();

    initNavigationBar();
    NaviBarShowLogo();
    // The handlers below hold the controller weakly: the controller owns the views that keep them,
    // and a strong pointer would form a cycle.
    std::weak_ptr<BusinessViewController> weak = me();
    addLeftBarButtonItem(
        [weak](ui::Control&, ui::Event*) {
            if (auto s = weak.lock()) s->leftDrawerButtonPress();
        },
        "NavigationBusiness.png", "NavigationBusinessHighlighted.png", "", true);
    auto entry = [](const char* image, const char* highlighted) -> ns::Id {
        auto d = ns::MutableDictionary::dictionary();
        d->setObject(ns::str(image), "imageName");
        d->setObject(ns::str(highlighted), "highlightedImageName");
        return d;
    };
    addRightBarButtonItems(
        [weak](ui::Control& c, ui::Event*) {
            if (auto s = weak.lock()) s->btnClick(c);
        },
        ns::Array::withObjects(
            {entry("search_button.png", "search_button_press.png"), entry("Province.png", "ProvinceHighlighted.png")}));

    // True means the search bar is away, false that it is open; MoveAnimations flips it.
    isSearchBtnClick_ = true;
    initCatalogView();
    // The strip must exist before the table, whose top and height depend on it: on a 568-point
    // screen with a 40-point strip the table gets 568 - 44 - 40 - 20 = 464.
    const double strip = catalogBgView->frame().size.height;
    const double screenHeight = ui::Screen::mainScreen()->bounds().size.height;
    businessTableView = ui::makeView<ui::TableView>(cg::makeRect(
        0, strip, view()->bounds().size.width, screenHeight - kNavigationBarHeight - strip - kStatusBarHeight));
    businessTableView->setBackgroundColor(ui::Color::clearColor());
    businessTableView->setSeparatorStyle(ui::TableViewCellSeparatorStyle::None);
    auto self = me();
    // The aliasing constructor yields a pointer to the interface part of this object that shares
    // the controller's own ownership count; a separate shared_ptr made from this would delete it
    // twice.
    businessTableView->setDataSource(std::shared_ptr<ui::TableViewDataSource>(self, this));
    businessTableView->setDelegate(std::shared_ptr<ui::TableViewDelegate>(self, this));
    view()->addSubview(businessTableView);
    getBussinessSortList();

    addRefreshHeader(*businessTableView);

    // A dark, see-through button that covers the list while the search bar is open. It starts
    // below the bar, so the field stays reachable, and touching it closes the bar.
    disappearButton = ui::Button::buttonWithType(ui::ButtonType::Custom);
    disappearButton->setFrame(cg::makeRect(0, searchBarImageView->frame().size.height,
                                           ui::Screen::mainScreen()->bounds().size.width,
                                           view()->bounds().size.height));
    disappearButton->setBackgroundColor(ui::Color::blackColor());
    disappearButton->setAlpha(0.6);
    disappearButton->setHidden(true);
    disappearButton->addTarget(shared_from_this(), "MoveAnimations", ui::ControlEventTouchUpInside,
                               [weak](ui::Control&, ui::Event*) {
                                   if (auto s = weak.lock()) s->MoveAnimations();
                               });
    view()->addSubview(disappearButton);

    promptLabel = screens::addEmptyListPrompt(*view(), businessTableView->frame());

    screens::observePushes(*this, [weak](const ns::Ref<ns::Dictionary>& info) {
        if (auto s = weak.lock()) s->realMessage(info);
    });
}

// 103 is the same number that realMessage hands to answerPush. The tip may not have been made yet,
// hence the check.
void BusinessViewController::cilckRefresh() {
    MySingleton::getInstance().pushTypeView = 103;
    if (newsTipImageView) newsTipImageView->setHidden(true);
}

// ---- requests ----

void BusinessViewController::requestBidden(bool enabled) {
    // False locks row selection, the category strip and the bar button while a request runs; true
    // frees them. Each is checked because this can run before it exists. An exit path that ends a
    // request without calling this with true leaves the tab locked.
    if (businessTableView) businessTableView->setAllowsSelection(enabled);
    if (catalogView) catalogView->setUserInteractionEnabled(enabled);
    if (auto item = navigationItem()->rightBarButtonItem()) item->setEnabled(enabled);
}

void BusinessViewController::getBussinessSortList() {
    if (!isViewLoaded()) return;  // the view's own load asks for the categories
    // Starts over from the defaults: no province, no search text, category 0 and a plain listing.
    cursor_ = screens::PageCursor{};
    provinceid = 0;
    currentSeletedTag = 0;
    currentType = 2;
    title_.clear();
    if (!CheckNetwork::isExistenceNetwork()) {
        // Without a network no request follows, not even for a first page, so the pull header has
        // to be ended here.
        endReloadingLater();
        return;
    }
    requestBidden(false);
    sortInFlight_ = true;
    std::weak_ptr<BusinessViewController> weak = me();
    commonModel->getBussinessSortList(
        [weak](const ns::Ref<ZRHTTPRequest>& r) {
            if (auto s = weak.lock()) s->requestBusinessSortSucess(r);
        },
        [weak](const ns::Ref<ZRHTTPRequest>& r) {
            if (auto s = weak.lock()) s->requestBusinessSortFail(r);
        });
}

// Queues the first page on the main queue, so the model's single request is not replaced while the
// category answer's handler is still running. firstPagePending_ marks the gap in which neither
// request is out. Type and category are read when the block runs, not when it is queued.
void BusinessViewController::requestFirstPageLater() {
    firstPagePending_ = true;
    std::weak_ptr<BusinessViewController> weak = me();
    dispatch::async(dispatch::mainQueue(), [weak] {
        auto s = weak.lock();
        if (!s) return;
        s->firstPagePending_ = false;
        s->getBussinessList("", s->currentType, s->currentCatagoryID);
    });
}

void BusinessViewController::requestBusinessSortSucess(const ns::Ref<ZRHTTPRequest>& request) {
    // A refused or unreadable answer is a failed call, told as a dropped connection is.
    const auto answer = screens::answerObject(*this, request);
    if (!answer) {
        sortFailure();
        return;
    }
    sortInFlight_ = false;
    // A missing or malformed category list is an empty one: the strip still offers "全部".
    auto parsed = screens::arrayIn(answer, "merchantTypeList");
    // The copy keeps the insertion below from changing the array inside the answer.
    auto categories = parsed ? ns::asRef<ns::MutableArray>(parsed->mutableCopy()) : ns::MutableArray::array();
    auto all = ns::MutableDictionary::dictionary();
    all->setObject(ns::str("全部"), "categoryname");
    all->setObject(ns::str("0"), "id");
    categories->insertObject(all, 0);
    createSortButtons(categories);
    // Entry 0 is the one just inserted, so this gives 0, the category number that stands for
    // \"全部\".
    currentCatagoryID = screens::recordAt(categories, 0)->integerForKey("id");
    requestFirstPageLater();
    dismissWaiting();
    requestBidden(true);
}

void BusinessViewController::requestBusinessSortFail(const ns::Ref<ZRHTTPRequest>& request) {
    // A replaced request must not unlock anything or raise an alert: the request that took its
    // place is still running and its own answer does both.
    if (screens::wasReplaced(request)) return;
    sortFailure();
}

// The merchants do not depend on the category list, so the first page is still asked for.
void BusinessViewController::sortFailure() {
    sortInFlight_ = false;
    requestFirstPageLater();
    ZTAlertCenter::defaultCenter()->postAlertWithMessage("网络连接失败");
    dismissWaiting();
    requestBidden(true);
}

// Starts a new list or continues the current one. With nextPage set, the other arguments are
// ignored and the stored filter is used; if the cursor offers no page, nothing is sent. Otherwise
// the arguments become the stored filter and paging restarts under the key of type, category,
// province and text.
void BusinessViewController::getBussinessList(const std::string& title, long type, long categoryid, bool nextPage) {
    long page;
    if (nextPage) {
        auto next = cursor_.next();
        if (!next) return;
        page = *next;
    } else {
        pageFailed_ = false;
        // Kept for the next pages and the pull: a search's later pages stay pages of that search.
        title_ = title;
        currentType = type;
        currentCatagoryID = categoryid;
        // Should this page fail, the rows held stay; when they are another filter's, they are not paged
        // on with this one.
        page = cursor_.restart({type, categoryid, provinceid, title});
    }
    if (!CheckNetwork::isExistenceNetwork()) {
        // The cursor has already been moved by next() or restart(), so it must be told that this
        // page will not come.
        cursor_.failed();
        endReloadingLater();
        return;
    }
    send(page);
}

void BusinessViewController::send(long page) {
    // The model holds one request: a category request still on its way ends here, replaced, and its
    // failure (a replaced one) says nothing, so nothing waits for it any more.
    sortInFlight_ = false;
    requestBidden(false);
    std::weak_ptr<BusinessViewController> weak = me();
    // The filter is taken from the members, so a first page and its later pages are asked for with
    // the same values.
    commonModel->getBussinessList(
        title_, currentCatagoryID, currentType, page, kPageSize, provinceid,
        [weak](const ns::Ref<ZRHTTPRequest>& r) {
            if (auto s = weak.lock()) s->requestBusinessSucess(r);
        },
        [weak](const ns::Ref<ZRHTTPRequest>& r) {
            if (auto s = weak.lock()) s->requestBusinessFail(r);
        });
}

void BusinessViewController::showEmpty() {
    businessList_->removeAllObjects();
    // A search's miss names the text searched: the field takes typing while the answer is on its way.
    const std::string text = currentType == 1 ? title_ : searchTextField->text();
    // With the bar away the plain prompt shows. With it open, a search for abc that finds nothing
    // reads \"未查找到与“abc”相关的内容\".
    promptLabel->setText(isSearchBtnClick_ ? std::string("暂无内容") : "未查找到与“" + text + "”相关的内容");
    promptLabel->setHidden(false);
    businessTableView->setHidden(true);
}

void BusinessViewController::requestBusinessSucess(const ns::Ref<ZRHTTPRequest>& request) {
    // A refused or unreadable answer is a failed call: the list shown and the paging stay, where an
    // empty answer would hide them behind "暂无内容".
    std::size_t entries = 0;
    // entries is filled by this call and is read below to tell a real page from a nearly empty
    // answer.
    auto answer = screens::answerObject(*this, request, entries);
    if (!answer) {
        listFailure();
        return;
    }
    pageFailed_ = false;
    const long page = cursor_.page();
    auto records = screens::arrayIn(answer, "merchantList");
    // An answer of fewer than two entries holds no page. Counted as the server sent it: a count that is
    // null or of another kind, taken out of the answer read here, still makes the page one.
    const std::size_t count = (entries >= 2 && records) ? records->count() : 0;
    cursor_.finished(count);
    if (count == 0) {
        // Only page 1 empties the list; an empty later page just ends paging.
        if (page < 2) showEmpty();
    } else {
        if (page < 2) {
            // The old rows go only now that new ones are in hand, so they stay visible while the
            // request runs and survive its failure.
            businessList_->removeAllObjects();
            // A new first page shows from its top, whatever the list before had been scrolled to.
            businessTableView->setContentOffset({0, 0});
        }
        screens::appendPage(*businessList_, records, false);
        // More is expected only after a full page that has not reached the total. With a total of
        // 23, pages of 10 and 10 leave more to fetch, and the third, with 3, ends it. With a total
        // of 20, the second page is full but 20 rows are held, so paging stops there. This must
        // follow appendPage, since it counts the rows now held.
        cursor_.setHasMore(count >= std::size_t(kPageSize) &&
                           answer->integerForKey("totalcount") != long(businessList_->count()));
        // Undoes showEmpty, which had put the prompt in the table's place.
        promptLabel->setHidden(true);
        businessTableView->setHidden(false);
    }
    endReloadingLater();
    reloadTableView();
    requestBidden(true);
}

void BusinessViewController::requestBusinessFail(const ns::Ref<ZRHTTPRequest>& request) {
    if (screens::wasReplaced(request)) return;
    listFailure();
}

void BusinessViewController::listFailure() {
    // A next page that failed is asked for again from the footer row, which says so.
    if (cursor_.page() > 1) pageFailed_ = true;
    cursor_.failed();
    dismissWaiting();
    ZTAlertCenter::defaultCenter()->postAlertWithMessage("网络连接失败");
    endReloadingLater();
    // The rows are unchanged, but the footer's text depends on pageFailed_ and has to be drawn
    // again.
    reloadTableView();
    requestBidden(true);
}

void BusinessViewController::reloadTableView() { businessTableView->reloadData(); }

// ---- filters ----

void BusinessViewController::getBusinessListForprovinceID(int provinceID) {
    // Before the view loads there is no table to fill, and the load would reset the province to 0
    // anyway.
    if (!isViewLoaded()) return;
    provinceid = provinceID;
    // A province lists its merchants, not the last search's: the hidden search text goes.
    getBussinessList("", 2, currentCatagoryID);
}

// The button's tag is sent as the category id. Tapping the category already selected loads it
// again from page 1.
void BusinessViewController::selectSortButton(ui::Control& sender) {
    hideSearchBarIfShown();
    // With paging off, the footer asks for no further page of the rows about to be replaced.
    cursor_.setHasMore(false);
    if (sender.tag() != currentSeletedTag) {
        if (auto* old = catalogView ? ns::as<ui::Button>(catalogView->viewWithTag(currentSeletedTag)) : nullptr)
            old->setSelected(false);
        currentSeletedTag = int(sender.tag());
    }
    // Stands outside the test above because a search deselects the button yet keeps
    // currentSeletedTag; tapping that same category afterwards has to mark it selected again.
    sender.setSelected(true);
    getBussinessList("", 2, sender.tag());
}

// A search runs across all categories, so 0 is sent and no category stays marked.
// currentSeletedTag keeps its value.
bool BusinessViewController::textFieldShouldReturn(ui::TextField& field) {
    hidenDisappearBtn();
    if (auto* selected = catalogView ? ns::as<ui::Button>(catalogView->viewWithTag(currentSeletedTag)) : nullptr)
        selected->setSelected(false);
    getBussinessList(field.text(), 1, 0);
    return field.resignFirstResponder();
}

void BusinessViewController::textFieldDidBeginEditing(ui::TextField& field) {
    ZMBaseViewController::textFieldDidBeginEditing(field);
    // Needed when the field is tapped again after a search: the bar is still open then, but the
    // dark cover was taken away on return.
    disappearButton->setHidden(false);
}

void BusinessViewController::reloadTableViewDataSource() {
    // A refresh repeats what is shown: the search's text and kind, or the selected category.
    getBussinessList(title_, currentType, currentType == 1 ? 0 : currentSeletedTag);
}

// ---- bar buttons and the search bar ----

void BusinessViewController::btnClick(ui::Control& sender) {
    cursor_.setHasMore(false);
    // Tag 1 toggles the search bar; tag 2 closes it if open and toggles the drawer on side 2. The
    // drawer lookup can give null, and then nothing opens.
    if (sender.tag() == 1) {
        MoveAnimations();
    } else if (sender.tag() == 2) {
        hideSearchBarIfShown();
        MySingleton::getInstance().chooseProvinceFromPage = 0;
        if (ZMDrawerController* drawer = zm_drawerController(*this)) drawer->toggleDrawerSide(2, true);
    }
}

void BusinessViewController::leftDrawerButtonPress() {
    deleteNewsImage();
    if (ZMDrawerController* drawer = zm_drawerController(*this)) drawer->toggleDrawerSide(1, true);
    hideSearchBarIfShown();
}

void BusinessViewController::hideSearchBarIfShown() {
    // MoveAnimations is a toggle, so calling it with the bar already away would open it.
    if (!isSearchBtnClick_) MoveAnimations();
}

// Opens or closes the search bar, then stacks the strip and the table beneath it. The flag is
// flipped here and nowhere else after loading.
void BusinessViewController::MoveAnimations() {
    if (isSearchBtnClick_) {
        searchBarMove(0);
        isSearchBtnClick_ = false;
        disappearButton->setHidden(false);
        searchTextField->becomeFirstResponder();
    } else {
        isSearchBtnClick_ = true;
        disappearButton->setHidden(true);
        searchTextField->resignFirstResponder();
        searchBarMove(-searchBarImageView->frame().size.height);
    }
    // Relies on searchBarMove having already set the bar's frame. With a 44-point bar and a
    // 40-point strip, open gives strip y 44 and table y 84; closed puts the bar at -44, the strip
    // at 0 and the table at 40. Only the origins change, not the heights.
    const cg::Rect bar = searchBarImageView->frame();
    cg::Rect strip = catalogBgView->frame();
    strip.origin.y = bar.origin.y + bar.size.height;
    catalogBgView->setFrame(strip);
    cg::Rect table = businessTableView->frame();
    table.origin.y = strip.origin.y + strip.size.height;
    businessTableView->setFrame(table);
}

void BusinessViewController::hidenDisappearBtn() {
    // The cover goes only if the field really gives up the keyboard; if it refuses, the cover
    // stays.
    disappearButton->setHidden(searchTextField->resignFirstResponder());
}

// ---- table ----

long BusinessViewController::numberOfRowsInSection(ui::TableView&, long) {
    const long n = long(businessList_->count());
    // The extra row is the footer: 10 merchants make 11 rows, with the footer at index 10. An
    // empty list has no footer.
    return n == 0 ? 0 : n + 1;
}

std::optional<double> BusinessViewController::heightForRowAtIndexPath(ui::TableView&, const ui::IndexPath&) {
    // Must follow the same style test as cellForRowAtIndexPath, since each layout is drawn for its
    // own height. The footer gets this height too.
    return MySingleton::getInstance().businessTableViewStyle == 1 ? 81 : 99;
}

ns::Ref<ui::TableViewCell> BusinessViewController::cellForRowAtIndexPath(ui::TableView&, const ui::IndexPath& p) {
    if (p.row >= long(businessList_->count())) {
        auto cell = ui::TableViewCell::cell(ui::TableViewCellStyle::Default, std::nullopt);
        // After a next page failed the footer offers it again instead of saying all is loaded.
        cell->textLabel()->setText(pageFailed_ && cursor_.hasMore() ? "点击获取更多" : "已全部加载");
        cell->textLabel()->setTextAlignment(ui::TextAlignment::Center);
        cell->textLabel()->setFont(ui::Font::systemFontOfSize(12));
        cell->textLabel()->setTextColor(ui::Color::colorWithRed(185 / 255.0, 185 / 255.0, 185 / 255.0, 1));
        cell->setSelectionStyle(ui::TableViewCellSelectionStyle::None);
        cell->setBackgroundColor(ui::Color::clearColor());
        return cell;
    }
    // A new cell for every row, made without a reuse identifier: one would only have the table hoard
    // every cell that scrolled away, since none is ever taken back.
    ns::Ref<BusinessViewCell> cell;
    if (MySingleton::getInstance().businessTableViewStyle == 1)
        cell = BusinessViewSytleOneCell::make(std::nullopt);
    else
        cell = BusinessViewSytleTwoCell::make(std::nullopt);
    cell->setAccessoryType(ui::TableViewCellAccessoryType::None);
    cell->setSelectionStyle(ui::TableViewCellSelectionStyle::None);
    cell->setBackgroundColor(ui::Color::clearColor());
    auto record = screens::recordAt(businessList_, std::size_t(p.row));
    auto logo = record->optionalStringForKey("logo");
    // A record without a logo passes an empty address along with the waiting picture.
    setImageWithURL(*cell->showImageView, logo ? WebImageURL(*logo) : WebImageURL(),
                    ui::Image::imageNamed("SupplyStyleOneWaitingImage.png"));
    cell->titleLable->setText(record->stringForKey("title"));
    cell->titleLable->setTextColor(colorWithHexString("000000"));
    cell->contentLable->setText(flattenHTML(record->stringForKey("intro")));
    cell->contentLable->setTextColor(colorWithHexString("808080"));
    cell->vipImageView->setHidden(record->integerForKey("headline") != 1);
    // Merchant rows open through this recognizer. The footer cell returned above has none, so a
    // tap there reaches didSelectRowAtIndexPath through the table itself.
    auto tap = std::make_shared<ui::TapGestureRecognizer>();
    tap->setDelegate(std::shared_ptr<ui::GestureRecognizerDelegate>(me(), this));
    std::weak_ptr<BusinessViewController> weak = me();
    tap->addTarget(nullptr, "cellSelectd:", [weak](ui::GestureRecognizer& g) {
        if (g.state() != ui::GestureRecognizerState::Ended) return;
        if (auto s = weak.lock()) s->cellSelectd(g);
    });
    cell->addGestureRecognizer(tap);
    return cell;
}

void BusinessViewController::cellSelectd(ui::GestureRecognizer& recognizer) {
    auto* cell = dynamic_cast<ui::TableViewCell*>(recognizer.view());
    if (!cell || !businessTableView) return;
    // The row is looked up at the time of the tap, so it is the cell's present place; a cell no
    // longer in the table has no path and is ignored.
    if (auto path = businessTableView->indexPathForCell(cell)) didSelectRowAtIndexPath(*businessTableView, *path);
}

// Does two jobs as rows appear: closes an open search bar once the list has scrolled far enough,
// and asks for the next page when the footer comes into view.
void BusinessViewController::willDisplayCell(ui::TableView& table, ui::TableViewCell&, const ui::IndexPath& p) {
    if (!isSearchBtnClick_) {
        const int y = static_cast<int>(table.contentOffset().y);
        int& remembered = rememberedOffset();
        // From a remembered 30, reaching 61 is a move of 31: 61 is stored and the bar closes.
        // Going back from 61 to 30 only stores 30, so the next downward move is measured from
        // there.
        if (y - remembered >= 31) {
            remembered = y;
            MoveAnimations();
        } else if (remembered - y >= 31) {
            remembered = y;
        }
    }
    // A page that failed is asked for again by a tap on the footer, not each time the footer shows
    // (the failure itself redraws it).
    if (p.row == long(businessList_->count()) && cursor_.hasMore() && !pageFailed_)
        getBussinessList(title_, currentType, currentCatagoryID, true);
}

// Handles both a tap on the footer, which retries a failed page, and a tap on a merchant, which
// opens its detail. pageFailed_ stays set until a page succeeds or a new list starts, so a retry
// that fails can be tapped again.
void BusinessViewController::didSelectRowAtIndexPath(ui::TableView&, const ui::IndexPath& p) {
    if (p.row == long(businessList_->count()) && pageFailed_ && cursor_.hasMore()) {
        getBussinessList(title_, currentType, currentCatagoryID, true);
        return;
    }
    // Also catches the footer when there is nothing to retry.
    if (p.row < 0 || p.row >= long(businessList_->count())) return;
    auto record = screens::recordAt(businessList_, std::size_t(p.row));
    auto detail = ui::makeViewController<BusinessDetailViewController>();
    detail->merchantid = record->objectForStringKey("id");
    if (auto* navigation = navigationController()) navigation->pushViewController(detail, true);
}

void BusinessViewController::scrollViewDidScroll(ui::ScrollView& scrollView) { refreshHeaderDidScroll(scrollView); }

void BusinessViewController::scrollViewDidEndDragging(ui::ScrollView& scrollView, bool) {
    refreshHeaderDidEndDragging(scrollView);
}

// ---- pull to refresh ----

void BusinessViewController::doneLoadingTableViewData() { endReloading(); }

// ---- pushes ----

void BusinessViewController::realMessage(const ns::Ref<ns::Dictionary>& userInfo) {
    // Has to come first: newsTipImageView is used unchecked on the next line.
    addHintNotification("");
    newsTipImageView->setHidden(false);
    screens::answerPush(*this, 103, userInfo);
}

// Registers the reset so that the shared tab and the remembered offset do not carry over into the
// next run.
TD_RESET_HOOK("BusinessViewController", &BusinessViewController::resetForTesting);
