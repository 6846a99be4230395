/*
 * Loads messages from the server a page at a time and shows them in a table whose last row can ask
 * for more. Each load goes through requesrMessageList, which keeps one request in request_; its
 * answer changes messageListArray and cursor_, and the table's rows are worked out from those two.
 * The same class serves as the tab and, with mold_ set to 1, as the history screen pushed from it,
 * so mold_ has to be set before the view loads.
 */
#include "screens/messages/UIMessageViewController.h"

#include "screens/base/CheckNetwork.h"
#include "screens/base/DetailScreenFactory.h"
#include "core/MySingleton.h"
#include "core/SettingsManager.h"
#include "net/ZRHTTPRequest.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/ns/Coercion.h"
#include "platform/ns/PercentEscapes.h"
#include "platform/ns/String.h"
#include "platform/ns/URL.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/graphics/Font.h"
#include "platform/ui/graphics/Image.h"
#include "platform/ui/system/Screen.h"
#include "screens/common/PushRouting.h"
#include "screens/common/ServerAnswer.h"
#include "widgets/drawer/ViewControllerZMDrawerController.h"
#include "widgets/drawer/ZMDrawerController.h"
#include "widgets/hud/ZMProgressHUD.h"
#include "widgets/toast/ZTAlertCenter.h"

namespace {

// The rows' titles are set in the CJK face the system pins (the one the platform installs).
ns::Ref<ui::Font> titleFont() { return ui::Font::fontWithName("WenQuanYi Micro Hei", 15); }

ns::Ref<ui::Label> rowLabel(const cg::Rect& frame, const ns::Ref<ui::Font>& font, const ns::Ref<ui::Color>& colour) {
    auto label = ui::makeView<ui::Label>(frame);
    label->setFont(font);
    label->setTextColor(colour);
    label->setBackgroundColor(ui::Color::clearColor());
    return label;
}

}  // namespace

// Works only while a shared_ptr owns the screen, so it can't be called from the constructor or the
// destructor.
std::shared_ptr<UIMessageViewController> UIMessageViewController::me() {
    return std::static_pointer_cast<UIMessageViewController>(shared_from_this());
}

// The page size of 10 written here belongs with the count test in requestFinished; change both
// together. The tenant id passes through intValue, so only a number reaches the query. If escaping
// fails, the plain address is used.
std::string UIMessageViewController::messageListAddress(long type, long page) {
    const std::string tenant = SettingsManager::sharedSettingsManager().tenantId().value_or("");
    const std::string address = MySingleton::getInstance().severURLString() +
                                "/app/getMsgList.do?tenantid=" + std::to_string(ns::intValue(tenant)) +
                                "&type=" + std::to_string(type) + "&pageNo=" + std::to_string(page) +
                                "&pageSize=10&time=0";
    return ns::stringByAddingPercentEscapesUsingEncoding(address, ns::UTF8StringEncoding).value_or(address);
}

std::string UIMessageViewController::timeText(const ns::Id& createtime) { return screens::minuteText(createtime); }

// The request's blocks hold the screen weakly, so it can go away in the middle of a load. No
// callback would then take the overlay down, so it is dismissed here. A null request_ means no
// load is running, and an overlay that another screen may be showing is left alone.
UIMessageViewController::~UIMessageViewController() {
    if (!request_) return;
    request_->clearDelegatesAndCancel();
    ZMProgressHUD::dismiss();
}

void UIMessageViewController::viewDidLoad() {
    ZMBaseViewController::viewDidLoad();
    initNavigationBar();
    NaviBarShowLogo();
    // The bar button handlers capture this weak pointer, as a strong one would let the screen's
    // own buttons keep it alive.
    std::weak_ptr<UIMessageViewController> weak = me();
    auto left = [weak](ui::Control&, ui::Event*) {
        if (auto s = weak.lock()) s->leftDrawerButtonPress();
    };
    if (mold_ != 1) {
        addRightBarButtonItem(
            [weak](ui::Control&, ui::Event*) {
                if (auto s = weak.lock()) s->HistoryNews();
            },
            "messageView_RightBtn.png", "messageView_RightBtnHighlighted.png", std::nullopt);
        addLeftBarButtonItem(left, "messageView_LeftBtn.png", "messageView_LeftBtnHighlighted.png", std::nullopt,
                             false);
    } else {
        addLeftBarButtonItem(left, "return.png", "returnhighlighted.png", std::nullopt, false);
    }
    // The list and the cursor are set up before the first request, since its answer is written
    // into both. The table and the prompt are made after it starts, so the answer must not be
    // handled until this method has returned.
    messageListArray = ns::MutableArray::array();
    cursor_ = screens::PageCursor{};
    requesrMessageList(cursor_.restart());

    const double height = ui::Screen::mainScreen()->bounds().size.height - 64;
    messageTableView = ui::makeView<ui::TableView>(cg::makeRect(0, 0, view()->bounds().size.width, height));
    messageTableView->setBackgroundColor(colorWithHexString("fafafa"));
    messageTableView->setSeparatorStyle(ui::TableViewCellSeparatorStyle::None);
    auto self = me();
    // These pointers share ownership with self but point at the base class the table expects.
    messageTableView->setDelegate(std::shared_ptr<ui::TableViewDelegate>(self, this));
    messageTableView->setDataSource(std::shared_ptr<ui::TableViewDataSource>(self, this));
    view()->addSubview(messageTableView);
    addRefreshHeader(*messageTableView);
    promptLabel = screens::addEmptyListPrompt(*view(), messageTableView->frame());
    promptLabel->setText("暂无内容");

    // Both molds observe from the start: the menu sets the screen code only after the tab loads.
    screens::observePushes(*this, [weak](const ns::Ref<ns::Dictionary>& info) {
        if (auto s = weak.lock()) s->realMessage(info);
    });
}

void UIMessageViewController::viewWillAppear(bool animated) {
    ZMBaseViewController::viewWillAppear(animated);
    (void)CheckNetwork::isExistenceNetwork();
}

void UIMessageViewController::refreshMessage() {
    if (!isViewLoaded()) return;  // the view's own load asks for page 1
    requesrMessageList(cursor_.restart());
}

// Starts the load of one page and drops the one still running, so a pull during a next-page load
// leaves only page 1 on its way. The cursor must already stand on the page given, because
// requestFinished reads the page number from the cursor and not from the request. Callers ensure
// this by passing what restart() or next() returned.
void UIMessageViewController::requesrMessageList(long page) {
    if (request_) request_->clearDelegatesAndCancel();
    auto request = ZRHTTPRequest::requestWithURL(ns::URL::withString(messageListAddress(type(), page)));
    // The request owns the blocks below, so a strong reference to it inside them would be a cycle
    // that never frees it.
    ns::Weak<ZRHTTPRequest> weakRequest = request;
    std::weak_ptr<UIMessageViewController> weak = me();
    // The overlay shown here comes down in requestFinished, listFailure or the destructor. A new
    // way of ending a load has to dismiss it too.
    request->setStartedBlock([] {
        ZMProgressHUD::setPresentationStyle(1);
        ZMProgressHUD::showWithTitle("数据加载", "请稍后...");
    });
    request->setCompletionBlock([weak, weakRequest] {
        if (auto s = weak.lock()) s->requestFinished(weakRequest.lock());
    });
    request->setFailedBlock([weak, weakRequest] {
        if (auto s = weak.lock()) s->listFailed(weakRequest.lock());
    });
    // Stored before the start, because the callbacks compare their request with request_ and
    // ignore one that differs.
    request_ = request;
    request->startAsynchronous();
}

void UIMessageViewController::requestFinished(const ns::Ref<ZRHTTPRequest>& request) {
    // An answer to a request that has since been replaced is dropped, so an old page can't be
    // mixed into a newer list.
    if (request != request_) return;
    request_ = nullptr;
    // A refused or unreadable answer is a failed call: the messages shown stay, where an empty answer
    // would hide them behind "暂无内容".
    auto answer = screens::answerObject(*this, request);
    if (!answer) {
        listFailure();
        return;
    }
    const long page = cursor_.page();
    auto records = screens::arrayIn(answer, "msglist");
    const std::size_t count = screens::appendPage(*messageListArray, records, page == 1);
    // An empty next page ends paging: a load-more row that stayed would bring nothing on every tap.
    cursor_.finished(count);
    // Ten records make a full page and keep the load-more row; seven mean the end. With 20
    // messages in all, page 2 is still full, so page 3 is asked for and comes back empty. Neither
    // branch runs then, and what finished() left in the cursor stands.
    if (count > 0) {
        cursor_.setHasMore(count > 9);
    } else if (page == 1) {
        cursor_.setHasMore(false);
    }
    // This looks at the whole list and not at the page just received, so an empty page 3 after 20
    // messages leaves the prompt hidden.
    if (messageListArray->count() == 0) {
        promptLabel->setHidden(false);
        cursor_.setHasMore(false);
    } else {
        promptLabel->setHidden(true);
    }
    // Must come after the changes to both the list and the cursor, as the number of rows depends
    // on both.
    messageTableView->reloadData();
    endReloadingLater();
    ZMProgressHUD::dismissWithSuccess("加载完成");
}

// Handles a request that failed outright; an answer that can't be used reaches listFailure from
// requestFinished instead. Both clear request_ first.
void UIMessageViewController::listFailed(const ns::Ref<ZRHTTPRequest>& request) {
    if (request != request_) return;
    request_ = nullptr;
    listFailure();
}

// The list, the prompt and the table are left as they were, so a failed next page costs no rows.
void UIMessageViewController::listFailure() {
    cursor_.failed();
    // The overlay goes without its own failure mark, which would stand over the toast that says why.
    ZMProgressHUD::dismiss();
    endReloadingLater();
    ZTAlertCenter::defaultCenter()->postAlertWithMessage("网络连接失败");
}

// ---- table ----

long UIMessageViewController::numberOfRowsInSection(ui::TableView&, long) {
    // With 10 messages and more to come there are 11 rows: 0 to 9 are messages and 10 is the
    // load-more row. The height, cell and selection methods tell the two apart by comparing the
    // row with the message count, so they must stay in step.
    return long(messageListArray->count()) + (cursor_.hasMore() ? 1 : 0);
}

// The 90 of a message row is repeated in the separator's position in cellForRowAtIndexPath.
std::optional<double> UIMessageViewController::heightForRowAtIndexPath(ui::TableView&, const ui::IndexPath& p) {
    return p.row < long(messageListArray->count()) ? 90 : 50;
}

ns::Ref<ui::TableViewCell> UIMessageViewController::cellForRowAtIndexPath(ui::TableView&, const ui::IndexPath& p) {
    if (p.row >= long(messageListArray->count())) {
        auto cell = ui::TableViewCell::cell(ui::TableViewCellStyle::Default, std::nullopt);
        cell->textLabel()->setText("点击获取更多");
        cell->textLabel()->setTextAlignment(ui::TextAlignment::Center);
        cell->textLabel()->setTextColor(colorWithHexString("b9b9b9"));
        cell->textLabel()->setFont(ui::Font::systemFontOfSize(12));
        cell->setBackgroundColor(ui::Color::clearColor());
        return cell;
    }
    auto record = screens::recordAt(messageListArray, std::size_t(p.row));
    // A new cell for every row and none kept for reuse (none is ever taken back).
    auto cell = ui::TableViewCell::cell(ui::TableViewCellStyle::Default, std::nullopt);
    cell->setAccessoryType(ui::TableViewCellAccessoryType::None);
    cell->setSelectionStyle(ui::TableViewCellSelectionStyle::None);
    cell->setBackgroundColor(ui::Color::clearColor());

    auto title = rowLabel(cg::makeRect(10, 10, 300, 15), titleFont(), ui::Color::blackColor());
    title->setNumberOfLines(1);
    title->setTextAlignment(ui::TextAlignment::Left);
    title->setText(record->stringForKey("title"));
    const cg::Rect t = title->frame();
    // Each label starts 2 below the one before it: the title spans 10 to 25, the memo 27 to 67 and
    // the time 69 to 84, which leaves 6 of the row's 90 at the bottom.
    auto memo = rowLabel(cg::makeRect(10, t.origin.y + t.size.height + 2, 300, 40), ui::Font::systemFontOfSize(12),
                         colorWithHexString("808080"));
    memo->setNumberOfLines(2);
    memo->setLineBreakMode(ui::LineBreakMode::TailTruncation);
    memo->setText(record->stringForKey("memo"));  // a missing memo shows nothing
    const cg::Rect m = memo->frame();
    auto time = rowLabel(cg::makeRect(10, m.origin.y + m.size.height + 2, 300, 15), ui::Font::systemFontOfSize(12),
                         colorWithHexString("808080"));
    time->setTextAlignment(ui::TextAlignment::Right);
    time->setText(timeText(record->objectForStringKey("createtime")));
    auto lineImage = ui::Image::imageNamed("line");
    const double lineHeight = lineImage ? lineImage->size().height / 2 : 0;
    auto separator = ui::makeView<ui::ImageView>(cg::makeRect(10, 90 - lineHeight, 300, lineHeight));
    separator->setImage(lineImage);
    for (const auto& v : std::initializer_list<ns::Ref<ui::View>>{title, memo, time, separator})
        cell->contentView()->addSubview(v);
    return cell;
}

void UIMessageViewController::didSelectRowAtIndexPath(ui::TableView&, const ui::IndexPath& p) {
    // Without a network a tap does nothing further here, whether on a message or on the load-more
    // row.
    if (messageListArray->count() == 0 || !CheckNetwork::isExistenceNetwork()) return;
    if (p.row < long(messageListArray->count())) {
        auto record = screens::recordAt(messageListArray, std::size_t(p.row));
        // Every mold other than 0 is passed on as 1. If the factory returns no screen, or there is
        // no navigation controller, the tap is ignored.
        auto detail = DetailScreenFactory::make(mold_ != 0 ? 1 : 0, record->integerForKey("id"));
        if (detail && navigationController()) navigationController()->pushViewController(detail, true);
        return;
    }
    // Reached only for the row after the last message. With 20 messages from two full pages, a tap
    // on row 20 asks for page 3; when next() gives no page, nothing is sent.
    if (auto next = cursor_.next()) requesrMessageList(*next);
}

void UIMessageViewController::scrollViewDidScroll(ui::ScrollView& scrollView) { refreshHeaderDidScroll(scrollView); }

void UIMessageViewController::scrollViewDidEndDragging(ui::ScrollView& scrollView, bool) {
    refreshHeaderDidEndDragging(scrollView);
}

// ---- pull to refresh ----

void UIMessageViewController::reloadAfterPull() { requesrMessageList(cursor_.restart()); }

void UIMessageViewController::doneLoadingTableViewData() { endReloading(); }

// ---- bar buttons and pushes ----

void UIMessageViewController::HistoryNews() {
    auto history = ui::makeViewController<UIMessageViewController>();
    // Set before the push, because viewDidLoad chooses the bar buttons by it.
    history->setMold(1);
    if (auto* navigation = navigationController()) navigation->pushViewController(history, true);
}

// Serves the left button in both forms: the history screen goes back, while the other toggles the
// drawer, or does nothing when no drawer controller is found.
void UIMessageViewController::leftDrawerButtonPress() {
    if (mold_ == 1) {
        if (auto* navigation = navigationController()) navigation->popViewControllerAnimated(true);
        return;
    }
    if (ZMDrawerController* drawer = zm_drawerController(*this)) drawer->toggleDrawerSide(1, true);
}

void UIMessageViewController::realMessage(const ns::Ref<ns::Dictionary>& userInfo) {
    if (MySingleton::getInstance().pushTypeView != 104) return;
    // Only the screen on top of its navigation stack opens the message.
    auto* navigation = navigationController();
    // The tab stays loaded and observing under a history screen pushed from it, so without this
    // test one push would be handled by both.
    if (!navigation || navigation->topViewController().get() != this) return;
    returnDetailsViewController(screens::recordOf(userInfo)->integerForKey("type"));
}
