/*
 * Shows a paged list of items in one of three row styles, under a strip of categories and an
 * optional banner set as the table's header. Loading is a chain: the categories' answer asks for
 * the banner, and the banner's answer asks for the headline's first page. After that a category
 * tap, a search or a pull normally asks for a list page alone. pages_ follows the page and the
 * list held, while generation_ numbers the lists asked for, so that a late answer for an abandoned
 * list is dropped. Requests are counted in requestsInFlight, where each increment needs one
 * matching decrement.
 */
#include "screens/information/InformationViewController.h"

#include <mutex>

#include "screens/base/CheckNetwork.h"
#include "screens/base/DetailScreenFactory.h"
#include "core/MySingleton.h"
#include "core/SettingsManager.h"
#include "net/ZRHTTPRequest.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/ns/RunLoop.h"
#include "platform/ns/Activity.h"
#include "platform/ns/Coercion.h"
#include "platform/ns/Date.h"
#include "platform/ns/Log.h"
#include "platform/ns/NotificationCenter.h"
#include "platform/ns/Number.h"
#include "platform/ns/PercentEscapes.h"
#include "platform/ns/String.h"
#include "platform/ns/Thread.h"
#include "platform/ns/URL.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/graphics/Font.h"
#include "platform/ui/graphics/Image.h"
#include "platform/ui/system/Screen.h"
#include "screens/common/ListPaging.h"
#include "screens/common/PushRouting.h"
#include "screens/common/ServerAnswer.h"
#include "screens/information/InfoDetailsViewController.h"
#include "screens/information/InformationCells.h"
#include "widgets/drawer/ViewControllerZMDrawerController.h"
#include "widgets/drawer/ZMDrawerController.h"
#include "widgets/toast/ZTAlertCenter.h"

namespace {

// Indexed by style_, which viewDidLoad holds to 1, 2 or 3; a new style needs an entry here and a
// wider check there.
constexpr double kRecordRowHeights[] = {0, 91, 0, 99};  // by style (style 2 below)
constexpr double kFullStyleTwoRow = 186, kPartStyleTwoRow = 96.5, kLoadMoreRow = 50;
// The list the start-up chain and the menu's refresh end in.
const screens::ListFilter kHeadlineList{InformationViewController::kHeadlineKind, 0, 0, ""};

// Replaces each "%@" and "%d" of the format, in order, with the next value; surplus values are ignored,
// a conversion without a value stays as it is.
std::string formatAddress(const std::string& format, const std::vector<std::string>& values) {
    // The result is built apart from the format, so a "%@" inside an inserted value is not
    // replaced in turn. For example "%@/list?c=%d" with "S" and "7" gives "S/list?c=7".
    std::string out;
    std::size_t next = 0;
    for (std::size_t i = 0; i < format.size(); ++i) {
        if (format[i] == '%' && i + 1 < format.size() && (format[i + 1] == '@' || format[i + 1] == 'd') &&
            next < values.size()) {
            // Both characters of the conversion are consumed: the second by this extra step, the
            // first by the loop's own.
            out += values[next++];
            ++i;
        } else {
            out += format[i];
        }
    }
    return out;
}

// Requests asked for and not yet answered or failed, over every information list.
// Requests of information lists asked for and not yet answered or failed, from any thread; one token
// while any is, for a run to wait on.
struct RequestsInFlight {
    // Guards count and token together, since startRequest may count down on a dispatch queue while
    // the main thread counts up.
    std::mutex lock;
    int count = 0;
    ns::Activity::Token token;
    RequestsInFlight& operator++() {
        std::lock_guard g(lock);
        // The old value is compared, so just the step from 0 to 1 takes the token; a second
        // request finds 1 and adds to the count alone.
        if (count++ == 0) token = ns::Activity::begin("information list requests");
        return *this;
    }
    RequestsInFlight& operator--() {
        std::lock_guard g(lock);
        // The new value is compared here, so the token goes with the last request, on the step
        // from 1 to 0.
        if (--count == 0) token.reset();
        return *this;
    }
};
RequestsInFlight& requestsInFlight = *new RequestsInFlight;  // never destroyed: queues may still count

// The stored id passes through an integer, so the address carries plain decimal digits whatever
// else the setting's text held.
std::string tenantIdText() {
    return std::to_string(
        ns::intValue(std::string_view(SettingsManager::sharedSettingsManager().tenantId().value_or(""))));
}

}  // namespace

// Works once a shared_ptr owns the screen, so it must not be called from the constructor.
std::shared_ptr<InformationViewController> InformationViewController::me() {
    return std::static_pointer_cast<InformationViewController>(shared_from_this());
}

void InformationViewController::viewDidLoad() {
    ZMBaseViewController::viewDidLoad();
    MySingleton& s = MySingleton::getInstance();
    // The same number realMessage hands to answerPush; cilckRefresh sets it again.
    s.pushTypeView = 100;
    const int given = s.informationTableViewStyle;
    // Styles 2 and 3 are kept and anything else becomes 1, so a stored 0 or 7 gives style 1. The
    // result is written back, so the shared setting and the screen agree.
    style_ = given == 2 || given == 3 ? given : 1;
    s.informationTableViewStyle = style_;
    pages_ = screens::PageCursor{};
    // The cursor must stand on the headline before the first request goes out, because the
    // banner's answer reads the page number from it.
    pages_.restart(kHeadlineList);
    allDataArray = ns::MutableArray::array();

    initNavigationBar();
    NaviBarShowLogo();
    std::weak_ptr<InformationViewController> weak = me();
    addLeftBarButtonItem(
        [weak](ui::Control&, ui::Event*) {
            if (auto self = weak.lock()) self->leftDrawerButtonPress();
        },
        "NavigationInfomation.png", "NavigationInfomationHighlighted.png", std::nullopt, true);
    addRightBarButtonItem(
        [weak](ui::Control&, ui::Event*) {
            if (auto self = weak.lock()) self->MoveAnimations();
        },
        "search_button.png", "search_button_press.png", std::nullopt);
    initCatalogView();

    const double width = view()->bounds().size.width;
    // The table starts right below the category strip; viewFeameCalculation later moves its origin
    // but leaves this height as it is.
    tableViewContent = ui::makeView<ui::TableView>(
        cg::makeRect(0, catalogBgView->frame().size.height, width, ui::Screen::mainScreen()->bounds().size.height - 96),
        ui::TableViewStyle::Plain);
    tableViewContent->setBackgroundColor(colorWithHexString("fafafa"));
    tableViewContent->setSeparatorStyle(ui::TableViewCellSeparatorStyle::None);
    auto self = me();
    // The pointer shares the screen's ownership block but points at its delegate base, so the weak
    // reference lapses with the screen and the table does not keep its owner alive.
    tableViewContent->setDelegate(ns::Weak<ui::TableViewDelegate>(std::shared_ptr<ui::TableViewDelegate>(self, this)));
    tableViewContent->setDataSource(
        ns::Weak<ui::TableViewDataSource>(std::shared_ptr<ui::TableViewDataSource>(self, this)));
    view()->addSubview(tableViewContent);

    disappearButton = ui::Button::buttonWithType(ui::ButtonType::Custom);
    // The dimming layer starts below the search bar and is added after the table, so it lies over
    // the list. It stays hidden until MoveAnimations opens the search, and a tap on it closes the
    // search.
    disappearButton->setFrame(
        cg::makeRect(0, searchBarImageView->frame().size.height, width, view()->bounds().size.height));
    disappearButton->setBackgroundColor(ui::Color::blackColor()->colorWithAlphaComponent(0.6));
    disappearButton->setHidden(true);
    // The handler holds the screen weakly: the screen owns the button, and a strong capture would
    // make a cycle that is never freed.
    disappearButton->addTarget(shared_from_this(), "hiddenSearchTextField", ui::ControlEventTouchUpInside,
                               [weak](ui::Control&, ui::Event*) {
                                   if (auto s = weak.lock()) s->hiddenSearchTextField();
                               });
    view()->addSubview(disappearButton);
    // The search bar slides in above the strip and the list.
    view()->bringSubviewToFront(searchBarImageView.get());

    // First link of the loading chain; requestFinished sends the banner and list requests as the
    // answers come in.
    infoTypeList(kCategoriesFormat, "", 0, 0, 0);

    if (!_refreshHeaderView) {
        const cg::Rect t = tableViewContent->frame();
        // Placed one table height above the content, at y -400 for a table 400 high, so it comes
        // into sight just when the list is pulled down past its top.
        _refreshHeaderView = ZORefreshTableHeaderView::make(
            cg::makeRect(0, -t.size.height, t.size.width, t.size.height), "blueArrow.png",
            ui::Color::colorWithRed(87 / 255.0, 108 / 255.0, 137 / 255.0, 1));
        _refreshHeaderView->setDelegate(
            ns::Weak<ZORefreshTableHeaderDelegate>(std::shared_ptr<ZORefreshTableHeaderDelegate>(self, this)));
        tableViewContent->addSubview(_refreshHeaderView);
    }
    _refreshHeaderView->refreshLastUpdatedDate();

    std::weak_ptr<InformationViewController> pushed = me();
    screens::observePushes(*this, [pushed](const ns::Ref<ns::Dictionary>& info) {
        if (auto s = pushed.lock()) s->realMessage(info);
    });
}

void InformationViewController::viewWillAppear(bool animated) {
    ZMBaseViewController::viewWillAppear(animated);
    // The result is not used here; the call is made for what the check itself does. Methods that
    // open or load something on a tap test the result instead.
    CheckNetwork::isExistenceNetwork();
}

// ---- requests ----

std::weak_ptr<ZRHTTPRequestDelegate> InformationViewController::requestDelegate() {
    // Weak on purpose: a block waiting on a queue can carry it without keeping a closed screen
    // alive, and startRequest finds out by locking it.
    return std::shared_ptr<ZRHTTPRequestDelegate>(me(), static_cast<ZRHTTPRequestDelegate*>(this));
}

// The values fill the format by position: server, tenant, title, category, type, page. A format
// must name its conversions in this order, and one with fewer of them takes the leading values.
// Returns nothing when the address cannot be escaped, so callers count a request only after this
// succeeds.
std::optional<std::string> InformationViewController::addressFor(const std::string& format, const std::string& title,
                                                                 int category, int type, int page) const {
    const std::string address =
        formatAddress(format, {MySingleton::getInstance().severURLString(), tenantIdText(), title,
                               std::to_string(category), std::to_string(type), std::to_string(page)});
    auto escaped = ns::stringByAddingPercentEscapesUsingEncoding(address, ns::UTF8StringEncoding);
    if (!escaped) ns::log("InformationViewController: cannot escape " + address);
    return escaped;
}

// Runs on the main thread or on a dispatch queue, so it works from its arguments and the locked
// counter and reads no field of the screen. The caller has already counted the request: the early
// returns here take it back, otherwise requestFinished or requestFailed does.
void InformationViewController::startRequest(const std::string& address,
                                             const std::weak_ptr<ZRHTTPRequestDelegate>& delegate, int generation,
                                             int page) {
    auto url = ns::URL::withString(address);
    if (!url) {
        ns::log("InformationViewController: not an address: " + address);
        --requestsInFlight;
        return;
    }
    auto d = delegate.lock();
    if (!d) {  // the screen is gone: nobody would hear the answer
        --requestsInFlight;
        return;
    }
    auto request = ZRHTTPRequest::requestWithURL(url);
    request->setDelegate(d);
    // Generation 0 marks the categories and banner requests, which carry no user info. List pages
    // have a generation of at least 1, and isSuperseded and failure tell the two kinds apart by
    // this.
    if (generation > 0) {
        auto info = ns::MutableDictionary::dictionary();
        info->setObject(ns::num(generation), "generation");
        info->setObject(ns::num(page), "page");
        request->setUserInfo(info);
    }
    request->startAsynchronous();
    // Off the main thread this may be the screen's last holder (it was let go meanwhile): the screen
    // and its views are freed on the main thread, never on the queue's.
    if (!ns::Thread::isMainThread()) dispatch::async(dispatch::mainQueue(), [d = std::move(d)] {});
}

// For requests outside the list's generations: both zeros passed to startRequest leave the answer
// untagged, so a later list choice does not make it stale.
void InformationViewController::infoTypeList(const std::string& format, const std::string& title, int category,
                                             int type, int page) {
    if (auto address = addressFor(format, title, category, type, page)) {
        ++requestsInFlight;
        startRequest(*address, requestDelegate(), 0, 0);
    }
}

// The filter the user's present choice stands for. A search wins over the chosen category, whose
// tag stays in currentSeletedTag meanwhile, so searchText_ must be reset before a category can
// take effect.
screens::ListFilter InformationViewController::liveFilter() const {
    if (searchText_) return {kSearchKind, 0, 0, *searchText_};
    if (currentSeletedTag != kHeadlineTag) return {kCategoryKind, currentSeletedTag, 0, ""};
    return kHeadlineList;
}

void InformationViewController::sendListPage(int page, bool newList) {
    // A next page joins the rows held, so it asks their list, whatever has been chosen since.
    const screens::ListFilter filter = !newList && pages_.heldFilter() ? *pages_.heldFilter() : liveFilter();
    // A new list gets a new number, which makes pages still on their way for the old one stale. A
    // next page keeps the number, since it belongs to the rows held. The test for 0 keeps a list
    // page from going out untagged.
    if (newList || generation_ == 0) ++generation_;
    if (auto address = addressFor(kListFormat, filter.title, int(filter.category), int(filter.type), page)) {
        ++requestsInFlight;
        startRequest(*address, requestDelegate(), generation_, page);
    } else {
        pages_.failed();  // nothing went out: the list stays where it was
    }
}

// Compares the number the request was sent with to the current one: a page sent as generation 4 is
// stale once a category tap has raised generation_ to 5.
bool InformationViewController::isSuperseded(const ns::Ref<ZRHTTPRequest>& request) const {
    auto info = request ? request->userInfo() : nullptr;
    if (!info || !info->objectForStringKey("generation")) return false;  // categories and banner
    return info->intForKey("generation") != generation_;
}

// Touches stay off from here until handleListPage or failure turns them on again, so during the
// chain they are off through the categories and banner answers too.
void InformationViewController::requestStarted(const ns::Ref<ZRHTTPRequest>&) { requestBidden(false); }

// Tells the answers apart by the key they hold: "infotypeList" for categories, "advList" for the
// banner, anything else is taken as a list page.
void InformationViewController::requestFinished(const ns::Ref<ZRHTTPRequest>& request) {
    // Counted down before the stale check, because a superseded request was counted as well and
    // would otherwise hold the token for good.
    --requestsInFlight;
    if (isSuperseded(request)) return;
    // A refused or unreadable answer (categories, banner or list) is a failed call: the rows shown stay
    // and the user hears of it, as for a dropped connection.
    auto answer = screens::answerObject(*this, request);
    if (!answer) {
        failure(request);
        return;
    }
    if (auto categories = screens::arrayIn(answer, "infotypeList")) {
        // A copy, because the headline entry is put in front of the server's categories and the
        // answer itself should stay unchanged.
        auto list = ns::asRef<ns::MutableArray>(categories->mutableCopy());
        auto headline = ns::MutableDictionary::dictionary();
        headline->setObject(ns::str("头条"), "categoryname");
        headline->setObject(ns::str("10001"), "id");
        list->insertObject(headline, 0);
        createSortButtons(list);
        // The values are read here; the block only makes and starts the request.
        if (auto address = addressFor(kBannerFormat, "", 0, 0, 0)) {
            auto delegate = requestDelegate();
            ++requestsInFlight;
            dispatch::async(dispatch::queueCreate("test"),
                            [address = *address, delegate] { startRequest(address, delegate, 0, 0); });
        }
        return;
    }
    if (auto banners = screens::arrayIn(answer, "advList")) {
        // A banner already in place is kept on a refresh. infomationAdvView goes on holding the
        // view after the header is taken off, which lets selectSortButton put it back.
        if (!tableViewContent->tableHeaderView() && banners->count() > 0) {
            infomationAdvView = InfomationAdvView::initWithFrameRect(
                cg::makeRect(0, 0, view()->bounds().size.width, 150), banners, banners);
            infomationAdvView->setDelegate(
                std::shared_ptr<ZScrollerViewDelegate>(me(), static_cast<ZScrollerViewDelegate*>(this)));
            tableViewContent->setTableHeaderView(infomationAdvView);
        }
        if (auto address = addressFor(kListFormat, "", 0, kHeadlineKind, pageNo())) {
            // Generation and page are read now and copied into the block, which runs on another
            // queue. Raising the generation also makes any list page still under way stale.
            const int generation = ++generation_;
            const int page = pageNo();
            auto delegate = requestDelegate();
            ++requestsInFlight;
            dispatch::async(dispatch::queueCreate("test"), [address = *address, delegate, generation, page] {
                startRequest(address, delegate, generation, page);
            });
        }
        return;
    }
    handleListPage(answer);
}

// Takes in one list page that is known to be current. The page number decides whether the rows are
// replaced or added to, so it is read before finished can change the cursor.
void InformationViewController::handleListPage(const ns::Ref<ns::Dictionary>& answer) {
    pages_.settle();
    const bool firstPage = pageNo() == 1;
    // The old rows go when the new first page has arrived, not when it is asked for, so a failed
    // refresh still leaves a list to show.
    if (firstPage) allDataArray->removeAllObjects();
    auto page = screens::arrayIn(answer, "informationList");
    if (page && page->count() == 0) {
        if (firstPage) {
            ZTAlertCenter::defaultCenter()->postAlertWithMessage(currentSeletedTag == kHeadlineTag ? "头条列表内容为空"
                                                                                                   : "内容是空的");
        } else {
            // The server has nothing after the pages shown, whatever its total promised: the last row
            // stops offering more, and the counter stays on the last page that held records.
            pages_.finished(0);
        }
        tableViewContent->reloadData();
        requestBidden(true);
        // Closes the pull-down header a second later; the call is made for pages not started by a
        // pull as well.
        afterDelay(1.0, [](InformationViewController& s) { s.doneLoadingTableViewData(); });
        return;
    }
    const bool held = screens::appendPage(*allDataArray, page, false) > 0;
    // More is offered until the rows held match the server's total: with a totalcount of 45, 20
    // rows held leave it on and 45 turn it off. A page that added nothing leaves the flag alone.
    if (held) pages_.setHasMore(answer->integerForKey("totalcount") != long(allDataArray->count()));
    afterDelay(1.0, [](InformationViewController& s) { s.doneLoadingTableViewData(); });
    tableViewContent->reloadData();
    requestBidden(true);
    // Must follow reloadData, and needs at least one record added, since row 0 does not exist in
    // an empty table.
    if (firstPage && held)
        tableViewContent->scrollToRowAtIndexPath(ui::IndexPath::indexPathForRow(0, 0),
                                                 ui::TableViewScrollPosition::Bottom, true);
}

// A stale request fails silently: the newer one will report its own outcome and turn touches back
// on.
void InformationViewController::requestFailed(const ns::Ref<ZRHTTPRequest>& request) {
    --requestsInFlight;
    if (isSuperseded(request)) return;
    failure(request);
}

// Shared end for dropped connections and for answers requestFinished could not use. It puts the
// page cursor back, frees the touches, closes the refresh header and tells the user.
void InformationViewController::failure(const ns::Ref<ZRHTTPRequest>& request) {
    // A next page that did not come is asked for again by the next tap; a first page that did not come
    // (a refresh) leaves the pages shown, and the counter goes back to the last of them.
    if (auto info = request ? request->userInfo() : nullptr) {
        // The cursor is taken back just when the failed page is the one it stands on.
        if (info->intForKey("page") == pageNo()) pages_.failed();
    } else if (pages_.inFlight() && pageNo() == 1) {
        // The categories or the banner ahead of a refresh's first page: that page will not be asked.
        pages_.failed();
    }
    requestBidden(true);
    afterDelay(1.0, [](InformationViewController& s) { s.doneLoadingTableViewData(); });
    ZTAlertCenter::defaultCenter()->postAlertWithMessage("网络连接失败");
}

// True allows, false blocks. Row selection and the category strip are switched, not the table as a
// whole, so the list can still be scrolled while a request runs.
void InformationViewController::requestBidden(bool enabled) {
    tableViewContent->setAllowsSelection(enabled);
    if (catalogBgView) catalogBgView->setUserInteractionEnabled(enabled);
}

// Runs fn on the main run loop if the screen still exists by then; fn receives the screen as an
// argument so that callers need not capture it. The common modes let the delay run out while the
// user is scrolling too.
void InformationViewController::afterDelay(double seconds, std::function<void(InformationViewController&)> fn) {
    std::weak_ptr<InformationViewController> weak = me();
    ns::RunLoop::main()->performAfterDelay(
        [weak, fn = std::move(fn)] {
            if (auto s = weak.lock()) fn(*s);
        },
        seconds, {ns::kRunLoopCommonModes}, ns::PerformTarget(weak));
}

// ---- categories, pages, refresh ----

void InformationViewController::cilckRefresh() {
    // Starts the whole chain afresh, categories included, and takes away the tip that realMessage
    // showed.
    MySingleton::getInstance().pushTypeView = 100;
    newsTipImageView->setHidden(true);
    // The chain ends in the headline's first page: should a step of it fail while the rows held are
    // another list's, they are not paged on as the headline.
    pages_.restart(kHeadlineList);
    searchText_.reset();
    infoTypeList(kCategoriesFormat, "", 0, 0, 0);
}

void InformationViewController::selectSortButton(ui::Control& sender) {
    // Checked before anything changes, so without a network the old category stays selected over
    // its own rows.
    if (!CheckNetwork::isExistenceNetwork()) return;
    ZMBaseViewController::selectSortButton(sender);
    const int tag = int(sender.tag());
    if (tag == kHeadlineTag) {
        // The banner belongs to the headline alone; it is put back from the view kept since its
        // answer came, without a new request.
        if (!tableViewContent->tableHeaderView() && infomationAdvView)
            tableViewContent->setTableHeaderView(infomationAdvView);
    } else {
        tableViewContent->setTableHeaderView(nullptr);
    }
    if (tag != currentSeletedTag) {
        // A second tap on the current category skips this step but still reloads its first page
        // below.
        if (auto* old = catalogView ? ns::as<ui::Button>(catalogView->viewWithTag(currentSeletedTag)) : nullptr)
            old->setSelected(false);
        currentSeletedTag = tag;
    }
    // Done even when the tag did not change: a search deselects the button yet keeps the tag, and
    // tapping that category must light it again.
    if (auto* button = ns::as<ui::Button>(&sender)) button->setSelected(true);
    // Has to come before liveFilter, which would otherwise still return the search.
    searchText_.reset();
    // Should this first page fail, the rows held stay; when they are another list's, the next page
    // (this category's) would join them, so paging stops until a first page comes.
    pages_.restart(liveFilter());
    // The previous list may have been read to its end; that must not carry over to this one.
    pages_.setHasMore(true);
    sendListPage(1, true);
}

void InformationViewController::PullUpLoadEnd() {
    // A tap that comes before the screen has heard its request start: with a page out, the list is not
    // settled (a first page will replace the rows, a next page is being joined), and another page asked
    // now would land among the wrong rows or out of order.
    if (pages_.inFlight()) return;
    // The cursor moves on before the request goes out, and failure or an unusable address moves it
    // back. Passing false keeps the generation and asks for the list the rows came from.
    sendListPage(int(pages_.advance()), false);
}

void InformationViewController::loadBranchesData() {
    // The categories never came (their call failed): the pull asks for them again, and the banner and
    // the list follow them.
    if (!catalogView || catalogView->subviews().empty()) {
        pages_.restart(kHeadlineList);
        searchText_.reset();
        infoTypeList(kCategoriesFormat, "", 0, 0, 0);
        return;
    }
    // The usual pull: page 1 of whatever is chosen now, search included, without asking for
    // categories or banner again.
    pages_.restart(liveFilter());
    sendListPage(1, true);
}

// _reloading stays set until doneLoadingTableViewData, which handleListPage and failure schedule
// once the outcome is known.
void InformationViewController::zoRefreshTableHeaderDidTriggerRefresh(ZORefreshTableHeaderView&) {
    _reloading = true;
    afterDelay(1.0, [](InformationViewController& s) { s.loadBranchesData(); });
}

ns::Ref<ns::Date> InformationViewController::zoRefreshTableHeaderDataSourceLastUpdated(ZORefreshTableHeaderView&) {
    // No time of the last load is stored; the header gets the moment at which it asks.
    return ns::Date::date();
}

void InformationViewController::scrollViewDidScroll(ui::ScrollView& scrollView) {
    // Compared by address, so scrolling in any view other than the table does not move the refresh
    // header.
    if (_refreshHeaderView && &scrollView == tableViewContent.get())
        _refreshHeaderView->zoRefreshScrollViewDidScroll(scrollView);
}

void InformationViewController::scrollViewDidEndDragging(ui::ScrollView& scrollView, bool) {
    if (_refreshHeaderView && &scrollView == tableViewContent.get())
        _refreshHeaderView->zoRefreshScrollViewDidEndDragging(scrollView);
}

void InformationViewController::doneLoadingTableViewData() {
    _reloading = false;
    if (_refreshHeaderView) _refreshHeaderView->zoRefreshScrollViewDataSourceDidFinishedLoading(*tableViewContent);
}

// ---- search ----

void InformationViewController::MoveAnimations() {
    // Toggles the search bar. Moving it to -h hides it just above the top edge, so a bar 44 high
    // goes to y -44, and 0 brings it fully in.
    const double h = searchBarImageView->frame().size.height;
    if (searchTextField->isEditing()) {
        searchTextField->resignFirstResponder();
        searchTextField->setText("");
        disappearButton->setHidden(true);
        searchBarMove(-h);
        tableViewContent->reloadData();
    } else {
        searchBarMove(0);
        disappearButton->setHidden(false);
        searchTextField->becomeFirstResponder();
    }
    // Comes last because it reads the frame searchBarMove has just set.
    viewFeameCalculation();
}

// Closes the search whatever its state, so the drawer button can call it without checking whether
// the bar is open. It empties the field, so a caller that needs the text must read it first.
void InformationViewController::hiddenSearchTextField() {
    disappearButton->setHidden(true);
    searchTextField->resignFirstResponder();
    searchTextField->setText("");
    searchBarMove(-searchBarImageView->frame().size.height);
    tableViewContent->reloadData();
    viewFeameCalculation();
}

// Stacks bar, strip and table from the bar's present position, changing origins and no sizes. With
// a bar 44 high and a strip 35 high, the hidden bar at -44 puts the strip at 0 and the table at
// 35; the open bar at 0 puts them at 44 and 79.
void InformationViewController::viewFeameCalculation() {
    const cg::Rect bar = searchBarImageView->frame();
    cg::Rect strip = catalogBgView->frame();
    strip.origin.y = bar.origin.y + bar.size.height;
    catalogBgView->setFrame(strip);
    cg::Rect table = tableViewContent->frame();
    table.origin.y = strip.origin.y + strip.size.height;
    tableViewContent->setFrame(table);
}

bool InformationViewController::textFieldShouldReturn(ui::TextField& field) {
    // Read before hiddenSearchTextField below, which clears the field.
    auto escaped = ns::stringByAddingPercentEscapesUsingEncoding(field.text(), ns::UTF8StringEncoding);
    // Text that cannot be escaped becomes an empty title, but the optional is still set, so
    // liveFilter treats it as a search and not as the category.
    searchText_ = escaped.value_or("");
    pages_.restart(liveFilter());
    sendListPage(1, true);
    hiddenSearchTextField();
    // Only the button's look changes. currentSeletedTag is kept, and selectSortButton relies on
    // that to light the button again.
    if (auto* button = catalogView ? ns::as<ui::Button>(catalogView->viewWithTag(currentSeletedTag)) : nullptr)
        button->setSelected(false);
    tableViewContent->setTableHeaderView(nullptr);
    field.resignFirstResponder();
    return true;
}

// ---- opening items, pushes, the drawer ----

void InformationViewController::detailsClick(ui::Control& button) {
    // The tag is the item's id, put on the button when infomationStyleCell filled the slot.
    if (CheckNetwork::isExistenceNetwork()) goDetailsViewController(button.tag());
}

void InformationViewController::ZScrollerViewDidClicked(long infomationid) {
    if (CheckNetwork::isExistenceNetwork()) goDetailsViewController(infomationid);
}

// Common way into an item from a row, a style 2 button or the banner. The fields are set before
// the push so the screen has them when it loads. Without a navigation controller nothing opens.
void InformationViewController::goDetailsViewController(long infoid) {
    auto detail = ui::makeViewController<InfoDetailsViewController>();
    detail->infoid = infoid;
    detail->type = 3;
    detail->infoType = true;
    if (auto* navigation = navigationController()) navigation->pushViewController(detail, true);
}

// The tip image shown here stays until cilckRefresh hides it.
void InformationViewController::realMessage(const ns::Ref<ns::Dictionary>& payload) {
    addHintNotification("");
    newsTipImageView->setHidden(false);
    screens::answerPush(*this, 100, payload);
}

// The search is closed first, so the keyboard and the dimming layer are gone when the drawer
// moves. Outside a drawer controller the rest is skipped.
void InformationViewController::leftDrawerButtonPress() {
    deleteNewsImage();
    hiddenSearchTextField();
    if (ZMDrawerController* drawer = zm_drawerController(*this)) drawer->toggleDrawerSide(1, true);
}

// ---- the table ----

ns::Ref<ns::Dictionary> InformationViewController::recordAt(long index) const {
    // The index becomes unsigned, so a negative one would turn into a huge number; callers pass
    // rows ahead of the "load more" row.
    return screens::recordAt(allDataArray, std::size_t(index));
}

// Record rows plus one "load more" row, or none at all for an empty list. Style 2 packs three
// records to a row: 6 records give 2 + 1 = 3 rows, and 7 give 3 + 1 = 4, the third holding a
// single record.
long InformationViewController::numberOfRowsInSection(ui::TableView&, long) {
    const long n = long(allDataArray ? allDataArray->count() : 0);
    if (n == 0) return 0;
    if (style_ != 2) return n + 1;
    return n % 3 == 0 ? n / 3 + 1 : n / 3 + 2;
}

// Index of the last row counted by numberOfRowsInSection; the two must change together. In style
// 2, 6 records give 2 and 7 give 3. An empty list gives -1, which matches no row.
long InformationViewController::loadMoreRow() const {
    const long n = long(allDataArray ? allDataArray->count() : 0);
    if (n == 0) return -1;
    if (style_ != 2) return n;
    return n % 3 == 0 ? n / 3 : n / 3 + 1;
}

std::optional<double> InformationViewController::heightForRowAtIndexPath(ui::TableView&, const ui::IndexPath& p) {
    if (p.row == loadMoreRow()) return kLoadMoreRow;
    if (style_ != 2) return kRecordRowHeights[style_];
    const long n = long(allDataArray->count());
    // A row is full height when its third record exists. With 8 records, row 1 tests 5 < 8 and
    // gets 186, while row 2 tests 8 < 8 and gets 96.5, as its lower slot stays empty.
    return 3 * p.row + 2 < n ? kFullStyleTwoRow : kPartStyleTwoRow;
}

// Builds a new cell on each call and reuses none, so no text, button or separator from another row
// can be left in it.
ns::Ref<ui::TableViewCell> InformationViewController::cellForRowAtIndexPath(ui::TableView&, const ui::IndexPath& p) {
    const cg::Rect frame = cg::makeRect(0, 0, 320, 44);
    if (p.row == loadMoreRow()) {
        auto cell = ui::makeView<ui::TableViewCell>(frame, ui::TableViewCellStyle::Default, std::string("ViewList"));
        cell->textLabel()->setTextAlignment(ui::TextAlignment::Center);
        cell->setBackgroundColor(ui::Color::clearColor());
        auto lineImage = ui::Image::imageNamed("line");
        // Half the image's height, or 0 when the image cannot be loaded.
        auto line = ui::makeView<ui::ImageView>(cg::makeRect(10, 0, 300, lineImage ? lineImage->size().height / 2 : 0));
        line->setImage(lineImage);
        cell->contentView()->addSubview(line);
        cell->textLabel()->setTextColor(colorWithHexString("b9b9b9"));
        cell->textLabel()->setFont(ui::Font::systemFontOfSize(12));
        // The same test as in didSelectRowAtIndexPath, so the row's text and what a tap does
        // agree.
        if (Refresh()) {
            cell->textLabel()->setText("点击获取更多");
        } else {
            cell->textLabel()->setText("已全部加载");
            cell->setAccessoryType(ui::TableViewCellAccessoryType::None);
            cell->setSelectionStyle(ui::TableViewCellSelectionStyle::None);
        }
        return cell;
    }
    ns::Ref<ui::TableViewCell> cell;
    if (style_ != 2) {
        auto one = ui::makeView<infomationCell>(frame, ui::TableViewCellStyle::Default, std::string("ViewList"));
        one->fill(recordAt(p.row), style_);
        cell = one;
    } else {
        auto three = ui::makeView<infomationStyleCell>(frame, ui::TableViewCellStyle::Default, std::string("ViewList"));
        std::weak_ptr<InformationViewController> weak = me();
        auto open = [weak](ui::Control& button) {
            if (auto s = weak.lock()) s->detailsClick(button);
        };
        // Row 2 starts at record 6. The loop's i doubles as the slot, 0 left, 1 right, 2 lower,
        // and the count check leaves the last row's spare slots unfilled.
        const long first = 3 * p.row;
        for (long i = 0; i < 3 && first + i < long(allDataArray->count()); ++i)
            three->fill(infomationStyleCell::Slot(i), recordAt(first + i), open);
        cell = three;
    }
    cell->setAccessoryType(ui::TableViewCellAccessoryType::None);
    cell->setSelectionStyle(ui::TableViewCellSelectionStyle::None);
    cell->setBackgroundColor(colorWithHexString("fafafa"));
    return cell;
}

void InformationViewController::didSelectRowAtIndexPath(ui::TableView&, const ui::IndexPath& p) {
    if (!CheckNetwork::isExistenceNetwork()) return;
    // Tested before the style, because this row works by selection in style 2 as well. Once the
    // list is read to its end a tap does nothing.
    if (p.row == loadMoreRow()) {
        if (Refresh()) PullUpLoadEnd();
        return;
    }
    if (style_ == 2) return;  // the item buttons open the records
    goDetailsViewController(recordAt(p.row)->intForKey("id"));
}

// Must run before the menu or the detail factory is asked for these screens, since it hands both
// the functions that make them.
void registerInformationScreens() {
    menu::SectionScreens::registerMaker(menu::kInformation,
                                        [] { return ui::makeViewController<InformationViewController>(); });
    DetailScreenFactory::registerMaker([](long type, long infoid) -> std::shared_ptr<ui::ViewController> {
        auto detail = ui::makeViewController<InfoDetailsViewController>();
        detail->type = type;
        detail->infoid = infoid;
        // False for types 0 and 1, true for the others; type 3 gives true, matching what
        // goDetailsViewController sets by hand.
        detail->infoType = type != 0 && type != 1;
        return detail;
    });
}
