#include "screens/supply/TradeListViewController.h"

#include <cmath>

#include "screens/base/CheckNetwork.h"
#include "core/MySingleton.h"
#include "net/ZRHTTPRequest.h"
#include "net/ZRHTTPRequestError.h"
#include "platform/ns/Bundle.h"
#include "platform/ns/Coercion.h"
#include "platform/ns/Date.h"
#include "platform/ns/Format.h"
#include "platform/ns/Log.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/graphics/Font.h"
#include "platform/ui/graphics/Image.h"
#include "platform/ui/system/Application.h"
#include "platform/ui/system/Screen.h"
#include "screens/common/ListPaging.h"
#include "screens/common/PushRouting.h"
#include "screens/common/ServerAnswer.h"
#include "screens/supply/TradeRecord.h"
#include "widgets/drawer/ViewControllerZMDrawerController.h"
#include "widgets/drawer/ZMDrawerController.h"
#include "widgets/toast/ZTAlertCenter.h"

namespace {

void setY(ui::View& v, double y) {
    cg::Rect f = v.frame();
    f.origin.y = y;
    v.setFrame(f);
}

double bottom(const ui::View& v) { return v.frame().origin.y + v.frame().size.height; }

}  // namespace

void TradeListViewController::setInFlight(bool inFlight) {
    if (inFlight == inFlight_) return;
    inFlight_ = inFlight;
    waiting_ = inFlight ? ns::Activity::begin("trade lists waiting") : ns::Activity::Token();
}

TradeListViewController::~TradeListViewController() { setInFlight(false); }

std::shared_ptr<TradeListViewController> TradeListViewController::me() {
    return std::static_pointer_cast<TradeListViewController>(shared_from_this());
}

ui::Control::Action TradeListViewController::tagAction(void (TradeListViewController::*method)(long)) {
    std::weak_ptr<TradeListViewController> weak = me();
    return [weak, method](ui::Control& sender, ui::Event*) {
        if (auto s = weak.lock()) ((*s).*method)(sender.tag());
    };
}

ns::Ref<ui::Button> TradeListViewController::barButton(const char* image, const char* highlighted, long tag) {
    const cg::Size size = trade::halfSize(image);
    auto button = ui::Button::buttonWithType(ui::ButtonType::Custom);
    button->setFrame(cg::makeRect(0, 0, size.width, size.height));
    button->setImage(ui::Image::imageNamed(image), ui::ControlStateNormal);
    button->setImage(ui::Image::imageNamed(highlighted), ui::ControlStateHighlighted);
    button->setTag(tag);
    button->addTarget(shared_from_this(), "clickButtons:", ui::ControlEventTouchUpInside,
                      tagAction(&TradeListViewController::clickButtons));
    return button;
}

void TradeListViewController::viewDidLoad() {
    ZMBaseViewController::viewDidLoad();
    initNavigationBar();
    std::weak_ptr<TradeListViewController> weak = me();
    addLeftBarButtonItem(
        [weak](ui::Control&, ui::Event*) {
            if (auto s = weak.lock()) s->leftDrawerButtonPress();
        },
        kind_.drawerImage, kind_.drawerImageHighlighted, "", true);
    // The first right item stands outermost: the province button, then the search button.
    navigationItem()->setRightBarButtonItems(
        {ui::BarButtonItem::itemWithCustomView(barButton("Province.png", "ProvinceHighlighted.png", 2)),
         ui::BarButtonItem::itemWithCustomView(barButton("search_button.png", "search_button_press.png", 1))});
    NaviBarShowLogo();

    listArray = ns::MutableArray::array();
    searchArray = ns::MutableArray::array();
    categoryArray = ns::MutableArray::array();

    const auto screen = ui::Screen::mainScreen()->bounds();
    const double width = screen.size.width;
    tableView = ui::makeView<ui::TableView>(cg::makeRect(0, 32, width, screen.size.height - 20 - 44 - 32),
                                            ui::TableViewStyle::Plain);
    tableView->setSeparatorStyle(ui::TableViewCellSeparatorStyle::None);
    tableView->setBackgroundColor(ui::Color::clearColor());
    tableView->setDelegate(me());
    tableView->setDataSource(me());
    view()->addSubview(tableView);

    promptLabel = screens::addEmptyListPrompt(*view(), tableView->frame());

    initCatalogView();

    blackBtn = ui::Button::buttonWithType(ui::ButtonType::Custom);
    blackBtn->setFrame(cg::makeRect(0, searchBarImageView->frame().size.height, width, view()->bounds().size.height));
    blackBtn->setBackgroundColor(ui::Color::blackColor());
    blackBtn->setAlpha(0.6);
    blackBtn->setHidden(true);
    blackBtn->addTarget(shared_from_this(), "hiddenSearchTextField", ui::ControlEventTouchUpInside,
                        [weak](ui::Control&, ui::Event*) {
                            if (auto s = weak.lock()) s->hiddenSearchTextField();
                        });
    view()->addSubview(blackBtn);

    const double tableHeight = tableView->frame().size.height;
    refreshHeaderView =
        ui::makeView<ZORefreshTableHeaderView>(cg::makeRect(0, -tableHeight, view()->bounds().size.width, tableHeight));
    refreshHeaderView->setDelegate(me());
    tableView->addSubview(refreshHeaderView);
    refreshHeaderView->refreshLastUpdatedDate();

    requestPageData();
    screens::observePushes(*this, [weak](const ns::Ref<ns::Dictionary>& info) {
        if (auto s = weak.lock()) s->realMessage(info);
    });
}

// ---- requests ----

void TradeListViewController::requestPageData() {
    // The menu may ask before the view has loaded (the purchase-request row asks before it shows the
    // tab): the view's own set-up makes the full reload then.
    if (!isViewLoaded()) return;
    if (!CheckNetwork::isExistenceNetwork()) return;
    // The category call replaces a page still out: that page never came.
    abandonPageInFlight();
    leaveSearchMode();
    isNeedRefresh = true;
    provinceID = 0;
    std::weak_ptr<TradeListViewController> weak = me();
    auto success = [weak](const ns::Ref<ZRHTTPRequest>& r) {
        if (auto s = weak.lock()) s->categorySucceeded(r);
    };
    auto failure = [weak](const ns::Ref<ZRHTTPRequest>& r) {
        if (auto s = weak.lock()) s->categoryFailed(r);
    };
    // The purchase-request tab turns the busy state on before its category call, the supply tab after.
    if (kind_.busyBeforeCategoryCall) requestHiddin(false);
    setInFlight(true);
    sendCategoryRequest(success, failure);
    if (!kind_.busyBeforeCategoryCall) requestHiddin(false);
}

void TradeListViewController::categorySucceeded(const ns::Ref<ZRHTTPRequest>& request) {
    // A refused or unreadable answer is a failed call, not an empty category list: the strip keeps
    // its buttons and the user hears of it.
    const auto answer = screens::answerObject(*this, request);
    if (!answer) {
        categoryFailure();
        return;
    }
    categoryArray->removeAllObjects();
    if (auto list = screens::arrayIn(answer, kind_.categoryKey))
        for (std::size_t i = 0; i < list->count(); ++i) categoryArray->addObject(list->objectAtIndex(i));
    auto all = ns::MutableDictionary::dictionary();
    all->setObject(ns::str("全部"), "categoryname");
    all->setObject(ns::str("0"), "id");
    categoryArray->insertObject(all, 0);
    createSortButtons(categoryArray);
    selectedCategoryID = screens::recordAt(categoryArray, 0)->integerForKey("id");
    requestList();
}

void TradeListViewController::categoryFailed(const ns::Ref<ZRHTTPRequest>& request) {
    // A request this screen replaced itself ends here too: the replacement is running.
    if (screens::wasReplaced(request)) return;
    categoryFailure();
}

void TradeListViewController::categoryFailure() {
    setInFlight(false);
    // The full reload has put the list back to every province: rows held for another province are not
    // paged on with this one (a next page would join its rows to theirs) until a first page comes.
    if (!listPages_.holds(liveFilter(false))) listPages_.setHasMore(false);
    isNeedLoadMore = listPages_.hasMore();
    ZTAlertCenter::defaultCenter()->postAlertWithMessage("网络连接失败");
    reloading = false;
    refreshHeaderView->zoRefreshScrollViewDataSourceDidFinishedLoading(*tableView);
    requestHiddin(true);
}

screens::ListFilter TradeListViewController::liveFilter(bool search) const {
    if (search) return {1, 0, provinceID, searchTextField->text()};
    return {2, selectedCategoryID, provinceID, ""};
}

void TradeListViewController::abandonPageInFlight() {
    auto& cursor = pages(requestIsSearch_);
    if (inFlight_ && cursor.inFlight()) cursor.failed();
}

void TradeListViewController::requestList() {
    std::weak_ptr<TradeListViewController> weak = me();
    if (isNeedRefresh && requestIsSearch_ != isSearch) abandonPageInFlight();
    auto& cursor = pages(isSearch);
    // A first page asks the filter as it stands now; a next page asks the filter of the rows it joins
    // (a search keeps its text, whatever the field has been given since).
    screens::ListFilter filter = liveFilter(isSearch);
    if (isNeedRefresh) {
        cursor.restart(filter);
    } else if (cursor.heldFilter()) {
        filter = *cursor.heldFilter();
    }
    requestIsSearch_ = isSearch;
    requestIsMore_ = !isNeedRefresh;
    setInFlight(true);
    sendListRequest(
        filter.title, filter.category, filter.province, filter.type, cursor.page(),
        [weak](const ns::Ref<ZRHTTPRequest>& r) {
            if (auto s = weak.lock()) s->listSucceeded(r);
        },
        [weak](const ns::Ref<ZRHTTPRequest>& r) {
            if (auto s = weak.lock()) s->listFailed(r);
        });
}

void TradeListViewController::listSucceeded(const ns::Ref<ZRHTTPRequest>& request) {
    // A refused or unreadable answer is a failed call: the rows shown and the paging stay, where an
    // empty answer would hide them behind "暂无内容".
    const auto answer = screens::answerObject(*this, request);
    if (!answer) {
        listFailure();
        return;
    }
    setInFlight(false);
    requestHiddin(true);
    ns::log(std::string(className()) + ": " + ns::description(answer));
    blackBtn->setHidden(true);
    reloading = false;
    refreshHeaderView->zoRefreshScrollViewDataSourceDidFinishedLoading(*tableView);

    // A count that is missing (the answer check takes out one that is null or of another kind) tells
    // nothing: the records that came decide whether the list is empty, and pages come until one
    // without records, rather than "暂无内容" over the ten records of a page.
    const bool counted = answer->objectForStringKey("totalcount") != nullptr;
    const long t = answer->integerForKey("totalcount");
    // The answer belongs to the mode that asked for it, even when the user has left that mode since.
    const bool searchAnswer = requestIsSearch_;
    const bool shown = searchAnswer == isSearch;
    auto& records = searchAnswer ? searchArray : listArray;
    const std::size_t added = screens::appendPage(*records, screens::arrayIn(answer, kind_.listKey), isNeedRefresh);
    pages(searchAnswer).settle();
    const bool empty = counted ? t == 0 : records->count() == 0;
    if (!searchAnswer) totalCount = counted ? t : long(records->count());
    if (shown) {
        tableView->setHidden(empty);
        promptLabel->setHidden(!empty);
    }
    if (empty && shown) {
        // The prompt names the text this answer was asked for: the field takes typing while it comes.
        const auto& asked = searchPages_.heldFilter();
        const std::string text = asked ? asked->title : searchTextField->text();
        promptLabel->setText(searchAnswer ? ns::format(ns::localizedString("未查找到与“%@”相关的内容"), text)
                                          : ns::localizedString("暂无内容"));
    }
    // Counts compare unsigned, as the server's count is taken; a page without records ends paging,
    // whatever the count promises.
    bool more = !counted || records->count() < static_cast<unsigned long>(t);
    if (added == 0) more = false;
    pages(searchAnswer).setHasMore(more);
    if (shown) isNeedLoadMore = more;
    if (!more && isNeedRefresh && shown) tableView->setContentOffset({0, 0}, false);
    tableView->reloadData();
}

void TradeListViewController::listFailed(const ns::Ref<ZRHTTPRequest>& request) {
    if (screens::wasReplaced(request)) return;
    listFailure();
}

void TradeListViewController::listFailure() {
    setInFlight(false);
    // The page that failed is asked for again by the next load-more; a first page that failed (a refresh)
    // leaves the pages shown, so the counter goes back to the last of them and the next load-more does
    // not fetch rows the list already holds.
    // A first page of another filter than the rows held leaves those rows without paging: the next
    // page would be the new filter's, shown under the old filter's rows.
    auto& cursor = pages(requestIsSearch_);
    cursor.failed();
    if (requestIsSearch_ == isSearch && !cursor.hasMore()) isNeedLoadMore = false;
    reloading = false;
    refreshHeaderView->zoRefreshScrollViewDataSourceDidFinishedLoading(*tableView);
    requestHiddin(true);
    ZTAlertCenter::defaultCenter()->postAlertWithMessage("网络连接失败");
}

void TradeListViewController::requestHiddin(bool enabled) {
    tableView->setAllowsSelection(enabled);
    if (catalogBgView) catalogBgView->setUserInteractionEnabled(enabled);
    for (const auto& item : navigationItem()->leftBarButtonItems()) item->setEnabled(enabled);
    for (const auto& item : navigationItem()->rightBarButtonItems()) item->setEnabled(enabled);
}

// ---- entry points ----

void TradeListViewController::cilckRefresh() {
    MySingleton::getInstance().pushTypeView = int(kind_.screenCode);
    if (newsTipImageView) newsTipImageView->setHidden(true);
}

void TradeListViewController::reloadWithProvince(long province) {
    if (!isViewLoaded()) return;
    provinceID = province;
    isNeedRefresh = true;
    leaveSearchMode();
    requestHiddin(false);
    requestList();
}

void TradeListViewController::realMessage(const ns::Ref<ns::Dictionary>& userInfo) {
    addHintNotification("");
    newsTipImageView->setHidden(false);
    screens::answerPush(*this, kind_.screenCode, userInfo);
}

// ---- search ----

void TradeListViewController::layOutUnderSearchBar() {
    setY(*catalogBgView, bottom(*searchBarImageView));
    setY(*tableView, bottom(*catalogBgView));
}

void TradeListViewController::showListState() {
    // The search's empty answer hid the table behind its own prompt: the list shows what it holds.
    // "暂无内容" only after a list answer without records: a list whose first page never came (it
    // failed) stays shown, empty, so that a pull can ask for it.
    const bool empty = listPages_.heldFilter() && totalCount == 0;
    tableView->setHidden(empty);
    promptLabel->setHidden(!empty);
    if (empty) promptLabel->setText(ns::localizedString("暂无内容"));
}

void TradeListViewController::leaveSearchMode() {
    if (!isSearch) return;
    isSearch = false;
    // The table shows the list at once, not when the next answer comes: were that request to fail, the
    // search's rows would stay over the list's records, and a row or its phone button would act on a
    // record other than the one it shows. The list pages on only once its own filter answers again.
    isNeedLoadMore = false;
    showListState();
    tableView->reloadData();
}

void TradeListViewController::closeSearch() {
    blackBtn->setHidden(true);
    isSearch = false;
    showListState();
    searchTextField->resignFirstResponder();
    searchTextField->setText("");
    searchBarMove(-searchBarImageView->frame().size.height);
    isNeedLoadMore = false;
    tableView->reloadData();
    layOutUnderSearchBar();
}

void TradeListViewController::clickButtons(long tag) {
    if (tag == 2) {
        hiddenSearchTextField();
        MySingleton::getInstance().chooseProvinceFromPage = kind_.provincePage;
        if (auto* drawer = zm_drawerController(*this)) drawer->toggleDrawerSide(2, true);
        return;
    }
    if (tag != 1) return;
    searchArray->removeAllObjects();
    searchPages_.forget();
    if (!searchTextField->isEditing() && blackBtn->isHidden()) {
        searchBarMove(0);
        blackBtn->setHidden(false);
        searchTextField->becomeFirstResponder();
        layOutUnderSearchBar();
        return;
    }
    closeSearch();
}

bool TradeListViewController::textFieldShouldReturn(ui::TextField& field) {
    isSearch = true;
    isNeedRefresh = true;
    requestHiddin(false);
    requestList();
    field.resignFirstResponder();
    return true;
}

void TradeListViewController::hiddenSearchTextField() {
    if (!isSearch && blackBtn->isHidden()) return;
    closeSearch();
}

void TradeListViewController::hideSearchBarWhileScrolling() {
    int& remembered = *kind_.hidingOffset;
    const int y = int(tableView->contentOffset().y);
    if (y - remembered >= 31) {
        remembered = y;
        searchTextField->resignFirstResponder();
        searchBarMove(-searchBarImageView->frame().size.height);
        layOutUnderSearchBar();
    } else if (remembered - y >= 31) {
        remembered = y;
    }
}

// ---- category, province, drawer ----

void TradeListViewController::selectSortButton(ui::Control& button) {
    const long tag = button.tag();
    if (tag == selectedCategoryID) {
        if (!isSearch) return;
        hiddenSearchTextField();
        isSearch = false;
        // Records short of "totalcount", as the last list answer left them; none after a failed first
        // page of another filter.
        isNeedLoadMore = listPages_.hasMore() && listPages_.holds(liveFilter(false));
        tableView->setContentOffset({0, 0}, false);
        tableView->reloadData();
        return;
    }
    hiddenSearchTextField();
    requestHiddin(false);
    if (catalogView)
        for (const auto& v : catalogView->subviews())
            if (auto* old = ns::as<ui::Button>(v); old && old->tag() == selectedCategoryID) old->setSelected(false);
    selectedCategoryID = tag;
    isNeedRefresh = true;
    isSearch = false;
    requestList();
    button.setSelected(true);
}

void TradeListViewController::leftDrawerButtonPress() {
    deleteNewsImage();
    hiddenSearchTextField();
    if (auto* drawer = zm_drawerController(*this)) drawer->toggleDrawerSide(1, true);
}

// ---- rows ----

long TradeListViewController::loadMoreRow() const {
    const long n = long(shownArray()->count());
    return n == 0 ? -1 : recordRows(n);
}

long TradeListViewController::numberOfRowsInSection(ui::TableView&, long) {
    const long n = long(shownArray()->count());
    return n == 0 ? 0 : recordRows(n) + 1;
}

std::optional<double> TradeListViewController::heightForRowAtIndexPath(ui::TableView&, const ui::IndexPath&) {
    return rowHeight();
}

ns::Ref<ui::TableViewCell> TradeListViewController::cellForRowAtIndexPath(ui::TableView& table,
                                                                          const ui::IndexPath& p) {
    if (p.row != loadMoreRow()) return recordCell(table, p.row);
    auto cell = table.dequeueReusableCellWithIdentifier(kLoadMoreIdentifier);
    if (!cell) {
        cell = ui::TableViewCell::cell(ui::TableViewCellStyle::Default, std::string(kLoadMoreIdentifier));
        cell->textLabel()->setFont(ui::Font::systemFontOfSize(12));
        cell->textLabel()->setTextColor(trade::grey(185));
        cell->textLabel()->setTextAlignment(ui::TextAlignment::Center);
        cell->textLabel()->setBackgroundColor(ui::Color::clearColor());
        cell->setBackgroundColor(ui::Color::clearColor());
        cell->setSelectionStyle(ui::TableViewCellSelectionStyle::None);
    }
    cell->textLabel()->setText(ns::localizedString("已全部加载"));
    return cell;
}

void TradeListViewController::willDisplayCell(ui::TableView&, ui::TableViewCell&, const ui::IndexPath& p) {
    if (isSearch) hideSearchBarWhileScrolling();
    // One page at a time: a load-more row shown again while its page loads asks for nothing.
    if (!isNeedLoadMore || p.row != loadMoreRow() || inFlight_) return;
    pages(isSearch).advance();
    isNeedRefresh = false;
    requestHiddin(false);
    requestList();
}

void TradeListViewController::didSelectRowAtIndexPath(ui::TableView& table, const ui::IndexPath& p) {
    table.deselectRowAtIndexPath(p, true);
    if (p.row == loadMoreRow()) return;
    didSelectRecordRow(p.row);
}

void TradeListViewController::openDetail(long index) {
    auto record = screens::recordAt(shownArray(), index);
    auto detail = makeDetail(record->integerForKey("id"));
    if (detail && navigationController()) navigationController()->pushViewController(detail, true);
}

void TradeListViewController::callUp(long index) {
    auto record = screens::recordAt(shownArray(), index);
    const std::string phone = record->textForKey("phone");
    commonModel->statEvent("DH01", phone, "", record->textForKey("merchantname"), "", "");
    // Without a number there is nobody to dial.
    if (!phone.empty()) ui::Application::sharedApplication()->openURL("tel:" + phone);
}

// ---- scrolling and pull to refresh ----

void TradeListViewController::scrollViewDidScroll(ui::ScrollView& scrollView) {
    refreshHeaderView->zoRefreshScrollViewDidScroll(scrollView);
}

void TradeListViewController::scrollViewDidEndDragging(ui::ScrollView& scrollView, bool) {
    refreshHeaderView->zoRefreshScrollViewDidEndDragging(scrollView);
}

void TradeListViewController::zoRefreshTableHeaderDidTriggerRefresh(ZORefreshTableHeaderView&) {
    reloading = true;
    // The categories never came (their call failed): the pull asks for them again, and the list follows.
    if (categoryArray->count() == 0) {
        requestPageData();
        if (inFlight_) return;
        reloading = false;
        refreshHeaderView->zoRefreshScrollViewDataSourceDidFinishedLoading(*tableView);
        return;
    }
    isNeedRefresh = true;
    requestList();
    requestHiddin(false);
}

ns::Ref<ns::Date> TradeListViewController::zoRefreshTableHeaderDataSourceLastUpdated(ZORefreshTableHeaderView&) {
    return ns::Date::date();
}
