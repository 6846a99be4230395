/*
 * Shows one merchant: a header with contact buttons and three tabs, above either the introduction
 * as a web page or a table of supplies or purchase requests. Loading runs as a chain: the
 * merchant's answer builds the views, the supply request follows, and its first outcome starts the
 * purchase requests. Each list has its own cursor, current request and answered and failed flags,
 * while businessDetailInfoType decides which list the table reads. The merchant's id must be set
 * before the view loads, because loading starts there.
 */
#include "screens/merchants/BusinessDetailViewController.h"

#include "screens/base/CheckNetwork.h"
#include "core/MySingleton.h"
#include "core/SettingsManager.h"
#include "images/WebCache.h"
#include "net/ZRHTTPRequest.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/ns/Coercion.h"
#include "platform/ns/ResetHooks.h"
#include "platform/ns/String.h"
#include "platform/ns/URL.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Layer.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/graphics/Font.h"
#include "platform/ui/graphics/Image.h"
#include "platform/ui/system/Application.h"
#include "screens/buying/BuyingCells.h"
#include "screens/common/PushRouting.h"
#include "screens/common/ServerAnswer.h"
#include "screens/map/MapViewController.h"
#include "screens/supply/BuyingAndSupplyDetailsViewController.h"
#include "screens/supply/SupplyCells.h"
#include "widgets/hud/ZMProgressHUD.h"
#include "widgets/toast/ZTAlertCenter.h"

namespace {

// Holds the shared page with a strong reference, so the page outlives its time on the navigation
// stack until another replaces it or the reset clears it.
ns::Ref<BusinessDetailViewController>& sharedDetail() {
    static ns::Ref<BusinessDetailViewController> detail;
    return detail;
}

// Sent with both list requests and used again in listFinished to judge whether more pages remain,
// so the two uses must stay equal.
constexpr long kPageSize = 10;

// Half the image's reported size; a missing image gives zero, which lets the layout go on.
cg::Size halfSize(const ns::Ref<ui::Image>& image) {
    return image ? cg::Size{image->size().width / 2, image->size().height / 2} : cg::Size{0, 0};
}

// The view takes its size from the image and sits at the origin; callers read that size and then
// set the real position.
ns::Ref<ui::ImageView> picture(const std::string& name) {
    auto image = ui::Image::imageNamed(name);
    auto view = ui::makeView<ui::ImageView>(cg::Rect{{0, 0}, halfSize(image)});
    view->setImage(image);
    view->setUserInteractionEnabled(true);
    return view;
}

// One level from 0 to 255 for the three channels: 185 gives about 0.73 in each, fully opaque.
ns::Ref<ui::Color> grey(double level) { return ui::Color::colorWithRed(level / 255, level / 255, level / 255, 1); }

// The dialler for a phone number; nothing without one.
void dial(const std::string& phone) {
    if (!phone.empty()) ui::Application::sharedApplication()->openURL("tel:" + phone);
}

}  // namespace

ns::Ref<BusinessDetailViewController> BusinessDetailViewController::shareBusinessDetailViewController() {
    if (!sharedDetail()) sharedDetail() = ui::makeViewController<BusinessDetailViewController>();
    return sharedDetail();
}

void BusinessDetailViewController::resetForTesting() { sharedDetail() = nullptr; }

// Works only while a shared pointer already owns the controller, so it must not be called from a
// constructor.
std::shared_ptr<BusinessDetailViewController> BusinessDetailViewController::me() {
    return std::static_pointer_cast<BusinessDetailViewController>(shared_from_this());
}

void BusinessDetailViewController::viewDidLoad() {
    ZMBaseViewController::viewDidLoad();
    // The page loaded last becomes the shared one, even if it was made without the shared
    // accessor.
    sharedDetail() = me();
    MySingleton::getInstance().pushTypeView = 108;
    view()->setBackgroundColor(SettingsManager::sharedSettingsManager().detailsPageBackgroundColor());
    initNavigationBar();
    setTitle("商家详情");
    // The buttons and the push observer keep their handlers, so these hold the page weakly and do
    // nothing after it has gone.
    std::weak_ptr<BusinessDetailViewController> weak = me();
    addLeftBarButtonItem(
        [weak](ui::Control&, ui::Event*) {
            if (auto s = weak.lock()) s->doBack();
        },
        "return.png", "returnhighlighted.png", "", false);
    if (MySingleton::getInstance().hideShareBtn)
        addRightBarButtonItem(
            [weak](ui::Control&, ui::Event*) {
                if (auto s = weak.lock()) s->shareBtn();
            },
            "share.png", "sharehighlighted.png", "");
    requestBusinessDetail();
    screens::observePushes(*this, [weak](const ns::Ref<ns::Dictionary>& info) {
        if (auto s = weak.lock()) s->realMessage(info);
    });
}

void BusinessDetailViewController::doBack() {
    if (auto* navigation = navigationController()) navigation->popViewControllerAnimated(true);
}

// Passing true allows input and false blocks it. The checks are needed because the first call
// comes before the table is built. Blocking also puts up the progress display, but allowing does
// not take it down: callers dismiss it themselves, with the ending that fits.
void BusinessDetailViewController::requestBidden(bool enabled) {
    if (detailTableView) detailTableView->setAllowsSelection(enabled);
    if (catalogBgView) catalogBgView->setUserInteractionEnabled(enabled);
    if (auto item = navigationItem()->rightBarButtonItem()) item->setEnabled(enabled);
    if (!enabled) {
        ZMProgressHUD::setPresentationStyle(1);
        ZMProgressHUD::showWithTitle("数据加载", "请稍后...");
    }
}

// ---- the merchant ----

void BusinessDetailViewController::requestBusinessDetail() {
    // Returns before anything is locked or marked as in flight, so there is nothing to undo.
    if (!CheckNetwork::isExistenceNetwork()) return;
    requestBidden(false);
    merchantInFlight_ = true;
    std::weak_ptr<BusinessDetailViewController> weak = me();
    commonModel->getBusinessDetail(
        ns::integerValue(merchantid),
        [weak](const ns::Ref<ZRHTTPRequest>& r) {
            if (auto s = weak.lock()) s->getRequestBusinessDetailSuccess(r);
        },
        [weak](const ns::Ref<ZRHTTPRequest>& r) {
            if (auto s = weak.lock()) s->getRequestBusinessDetailFailed(r);
        });
}

void BusinessDetailViewController::getRequestBusinessDetailSuccess(const ns::Ref<ZRHTTPRequest>& request) {
    // A refused or unreadable answer, or one without the merchant, is a failed call: no empty header.
    auto answer = screens::answerObject(*this, request);
    if (!screens::holdsRecord(answer)) {
        merchantFailure();
        return;
    }
    merchantInFlight_ = false;
    // Stored before initTitle, which fills the header from this record.
    businessInfo_ = answer;
    initTitle();
    // On success this method neither unlocks the controls nor dismisses the progress display. Both
    // carry over into the supply request, whose listFinished or listFailure ends them.
    later([](BusinessDetailViewController& s) { s.requestSupplyList(); });
}

void BusinessDetailViewController::getRequestBusinessDetailFailed(const ns::Ref<ZRHTTPRequest>& request) {
    // A replaced request must not run the failure path, which would raise an alert and unlock the
    // controls.
    if (screens::wasReplaced(request)) return;
    merchantFailure();
}

void BusinessDetailViewController::merchantFailure() {
    merchantInFlight_ = false;
    // This enables the right button along with the rest, so the line that disables it has to come
    // afterwards.
    requestBidden(true);
    // Nothing arrived to share: the share button would send an empty merchant.
    if (auto item = navigationItem()->rightBarButtonItem()) item->setEnabled(false);
    ZMProgressHUD::dismiss();
    ZTAlertCenter::defaultCenter()->postAlertWithMessage("网络连接失败");
}

// ---- the lists ----

void BusinessDetailViewController::later(void (*step)(BusinessDetailViewController&)) {
    // Runs a step on a later turn of the main queue, after the current callback has finished. The
    // step is a plain function pointer and cannot capture anything, so it is given the page as its
    // argument.
    ++pending_;
    std::weak_ptr<BusinessDetailViewController> weak = me();
    dispatch::async(dispatch::mainQueue(), [weak, step] {
        auto s = weak.lock();
        if (!s) return;
        // Counted down before the step runs, so a step that queues another leaves the count right:
        // 1, then 0, then 1 again.
        --s->pending_;
        step(*s);
    });
}

void BusinessDetailViewController::requestSupplyList() { requestList(true, false); }
void BusinessDetailViewController::requestBuyingList() { requestList(false, false); }

// Loads a page of one list, either the next one or, after a restart, the first. A list has at most
// one current request: a new one cancels the old and takes its place in list.request, which the
// callbacks compare against.
void BusinessDetailViewController::requestList(bool supplies, bool nextPage) {
    List& list = supplies ? supplies_ : buyings_;
    long page;
    if (nextPage) {
        auto next = list.cursor.next();
        // With no next page the call ends here, before the running request could be cancelled.
        if (!next) return;
        page = *next;
    } else {
        page = list.cursor.restart();
    }
    const long mid = ns::integerValue(merchantid);
    // The model returns an address here; the request itself is made and started below.
    const std::string address = supplies ? commonModel->getMySupplyList("", 0, 3, page, kPageSize, mid, 0)
                                         : commonModel->getMyBuyingList("", 0, 3, page, kPageSize, mid, 0);
    if (list.request) list.request->clearDelegatesAndCancel();
    // Forgotten before the network check, so that the cancelled request is not left as the current
    // one if the method returns early.
    list.request = nullptr;
    if (!CheckNetwork::isExistenceNetwork()) {
        // The page was already taken from the cursor above, so the cursor must be told that
        // nothing came of it.
        list.cursor.failed();
        ZMProgressHUD::dismiss();
        endReloadingLater();
        return;
    }
    auto request = ZRHTTPRequest::requestWithURL(ns::URL::withString(address));
    // The request stores these blocks, so a strong reference to it inside them would keep it alive
    // through itself.
    ns::Weak<ZRHTTPRequest> weakRequest = request;
    std::weak_ptr<BusinessDetailViewController> weak = me();
    request->setStartedBlock([weak] {
        if (auto s = weak.lock()) s->requestBidden(false);
    });
    request->setCompletionBlock([weak, weakRequest, supplies] {
        if (auto s = weak.lock()) s->listFinished(supplies, weakRequest.lock());
    });
    request->setFailedBlock([weak, weakRequest, supplies] {
        if (auto s = weak.lock()) s->listFailed(supplies, weakRequest.lock());
    });
    // Stored before the start: a callback whose request is not the stored one is dropped as
    // outdated.
    list.request = request;
    request->startAsynchronous();
}

void BusinessDetailViewController::listFinished(bool supplies, const ns::Ref<ZRHTTPRequest>& request) {
    List& list = supplies ? supplies_ : buyings_;
    // An answer to a replaced request is dropped here. The cursor and the records now belong to
    // the newer request.
    if (request != list.request) return;
    list.request = nullptr;
    // A refused or unreadable answer is a failed call: the list keeps its records and its paging.
    auto answer = screens::answerObject(*this, request);
    if (!answer) {
        listFailure(supplies);
        return;
    }
    list.answered = true;
    list.failed = false;
    // Read before the cursor is told the outcome, so that the number still belongs to the page
    // just received.
    const long page = list.cursor.page();
    auto records = screens::arrayIn(answer, supplies ? "supplyList" : "askbuyList");
    const std::size_t count = records ? records->count() : 0;
    list.cursor.finished(count);
    if (records) {
        auto& shown = supplies ? supplyArray : buyingArray;
        // The flag marks page one, where a reload starts the list over, as opposed to a later page
        // that extends it.
        screens::appendPage(*shown, records, page == 1);
        const long total = answer->integerForKey("totalcount");
        // An empty later page skips this step, so its totals do not decide whether more follows.
        if (count > 0 || page == 1) {
            // Supplies go by the server's total: with 25 in all and 10 shown there is more, and at
            // 25 shown there is not; a total of 8 never asks for a second page. Purchase requests
            // go by the size of the page instead: 10 records with 20 of 25 shown means more, while
            // a page of 5 ends the list.
            if (supplies)
                list.cursor.setHasMore(total >= kPageSize && total != long(shown->count()));
            else
                list.cursor.setHasMore(count >= std::size_t(kPageSize) && total != long(shown->count()));
        }
        // The purchase requests follow the first supply answer, once: asked again after every supply
        // page, the page of them on show would be appended a second time.
        if (supplies && !buyingsChained_) {
            buyingsChained_ = true;
            later([](BusinessDetailViewController& s) { s.requestBuyingList(); });
        }
    }
    // On the overview tab the prompt speaks for the introduction, so a list arriving in the
    // background must leave it alone.
    if (businessDetailInfoType != kOverview) showSelectedList();
    endReloadingLater();
    // Reloaded whichever tab is chosen, since the table takes its rows from the selected list and
    // not from the one that arrived.
    if (detailTableView) detailTableView->reloadData();
    requestBidden(true);
    ZMProgressHUD::dismissWithSuccess("加载完成");
}

void BusinessDetailViewController::listFailed(bool supplies, const ns::Ref<ZRHTTPRequest>& request) {
    List& list = supplies ? supplies_ : buyings_;
    // The same test as in listFinished: a replaced request must not mark the list as failed while
    // its successor is running.
    if (request != list.request) return;
    list.request = nullptr;
    listFailure(supplies);
}

void BusinessDetailViewController::listFailure(bool supplies) {
    List& list = supplies ? supplies_ : buyings_;
    list.cursor.failed();
    // The answered flag keeps its value. A list that once came back empty and then fails on a pull
    // therefore reads as failed, because showSelectedList looks at this flag too.
    list.failed = true;
    // The purchase requests follow the first supply answer, a failed one too: left unasked, their
    // tab would read "暂无内容" for a list nobody asked for.
    if (supplies && !buyingsChained_) {
        buyingsChained_ = true;
        later([](BusinessDetailViewController& s) { s.requestBuyingList(); });
    }
    if (businessDetailInfoType != kOverview) showSelectedList();
    // The failure's own mark: "加载失败" under the success tick would contradict itself.
    ZMProgressHUD::dismissWithError("加载失败");
    endReloadingLater();
    requestBidden(true);
}

// ---- the header ----

void BusinessDetailViewController::initTitle() {
    // Lays the header out from top to bottom, each frame derived from the one above. The title
    // runs from 10 to 25, the logo from 35 to 85, the line starts at 95 and the tabs fill 105 to
    // 135, the full height of the header. Changing one height means changing the 135 as well.
    const double viewWidth = view()->bounds().size.width;
    titleView = ui::makeView<ui::View>(cg::makeRect(0, 0, 320, 135));
    titleView->setBackgroundColor(ui::Color::clearColor());
    view()->addSubview(titleView);

    vipImageView = picture("BuyingVIPOne.png");
    const cg::Size vip = vipImageView->frame().size;
    vipImageView->setFrame(cg::makeRect(viewWidth - vip.width - 10, 10, vip.width, vip.height));

    // The title stops 10 points short of the badge: in a 320-point view a badge 30 wide starts at
    // 280, so the title is 260 wide and ends at 270. The badge's frame is used even when the badge
    // itself is not added.
    titleLable = ui::makeView<ui::Label>(cg::makeRect(10, 10, vipImageView->frame().origin.x - 20, 15));
    titleLable->setFont(ui::Font::systemFontOfSize(15));
    titleLable->setBackgroundColor(ui::Color::clearColor());
    titleLable->setTextColor(colorWithHexString("000000"));
    titleLable->setLineBreakMode(ui::LineBreakMode::TailTruncation);
    titleLable->setText(text("title"));

    const cg::Rect title = titleLable->frame();
    showImageView = ui::makeView<ui::ImageView>(cg::makeRect(10, title.origin.y + title.size.height + 10, 75, 50));
    // Without a logo an empty address is passed along with the waiting picture.
    auto logo = businessInfo_->optionalStringForKey("logo");
    setImageWithURL(*showImageView, logo ? WebImageURL(*logo) : WebImageURL(),
                    ui::Image::imageNamed("SupplyStyleOneWaitingImage.png"));
    showImageView->layer()->setBorderWidth(0.5);
    showImageView->layer()->setBorderColor(cg::Color::makeRGB(216 / 255.0, 216 / 255.0, 216 / 255.0, 1));

    lineImageView = picture("line");
    const cg::Rect logoFrame = showImageView->frame();
    lineImageView->setFrame(cg::makeRect(10, logoFrame.origin.y + logoFrame.size.height + 10,
                                         lineImageView->frame().size.width, lineImageView->frame().size.height));

    // Called after the logo has its frame, from which the buttons are placed, and before
    // comAdressBtn is used just below.
    AddCallOutBtn();
    // Without both coordinates the map button would open a map of nowhere.
    const bool located = !businessInfo_->textForKey("x").empty() && !businessInfo_->textForKey("y").empty();
    comAdressBtn->setHidden(!located);
    titleView->addSubview(lineImageView);
    titleView->addSubview(showImageView);
    titleView->addSubview(titleLable);
    if (businessInfo_->integerForKey("headline") == 1) titleView->addSubview(vipImageView);
    // Needs the line's frame, so it must stay after that has been set.
    AddBusinessDetailInfoButton();

    const double top = titleView->frame().size.height;
    // The body takes what the header leaves: in a view 460 high it starts at 135 and is 325 high.
    const cg::Rect body = cg::makeRect(0, top, 320, view()->bounds().size.height - top);
    comDetailWebView = ui::makeView<ui::WebView>(body);
    comDetailWebView->setBackgroundColor(ui::Color::clearColor());
    comDetailWebView->loadHTMLString(text("intro"), nullptr);
    EnabledWebViewScroll(*comDetailWebView);

    detailTableView = ui::makeView<ui::TableView>(body);
    auto self = me();
    detailTableView->setDelegate(std::shared_ptr<ui::TableViewDelegate>(self, this));
    detailTableView->setDataSource(std::shared_ptr<ui::TableViewDataSource>(self, this));
    detailTableView->setBackgroundColor(ui::Color::clearColor());
    detailTableView->setSeparatorStyle(ui::TableViewCellSeparatorStyle::None);
    // The table goes in before the web view, which has the same frame and so covers it. That is
    // why the overview shows first although the table is not hidden here.
    view()->addSubview(detailTableView);
    view()->addSubview(comDetailWebView);

    addRefreshHeader(*detailTableView);

    // Added after both body views, so the prompt lies above them.
    promptLabel = screens::addEmptyListPrompt(*view(), detailTableView->frame());
    promptLabel->setText("暂无内容");
}

void BusinessDetailViewController::AddCallOutBtn() {
    auto box = picture("box");
    // The box starts 25 points right of the logo, at 10 + 75 + 25 = 110. Its width is shared
    // equally by the three buttons, so a box 180 wide gives 60 to each.
    const cg::Rect logo = showImageView->frame();
    box->setFrame(cg::makeRect(logo.origin.x + logo.size.width + 25, logo.origin.y + 3, box->frame().size.width,
                               box->frame().size.height));
    titleView->addSubview(box);
    const cg::Rect b = box->frame();
    std::weak_ptr<BusinessDetailViewController> weak = me();
    struct Spec {
        // Points at the member that is to hold the button, which lets one loop fill three
        // different members.
        ns::Ref<ComposeButton>* button;
        const char *title, *image, *highlighted;
        long tag;
    };
    // composeBtnClick switches on these tags, so the numbers must match there.
    const Spec specs[] = {{&contactBtn, "联系方式", "call-out", "call-out_highlighted", 300},
                          {&comAdressBtn, "公司地址", "location", "locationHighlighted", 301},
                          {&comWebSite, "公司网址", "adresse", "adresseHighlighted", 302}};
    double x = b.origin.x;
    for (const auto& spec : specs) {
        auto button = ui::makeView<ComposeButton>(cg::makeRect(x, b.origin.y + 3, b.size.width / 3, b.size.height));
        button->composeBtn(
            spec.title, spec.image, spec.highlighted, shared_from_this(),
            [weak](ui::Control& c, ui::Event*) {
                if (auto s = weak.lock()) s->composeBtnClick(c);
            },
            spec.tag);
        button->btnTitleLabel->setTextColor(colorWithHexString("b9b9b9"));
        x += button->frame().size.width;
        *spec.button = button;
    }
    // Added after the box, so the buttons lie above the picture.
    titleView->addSubview(contactBtn);
    titleView->addSubview(comWebSite);
    titleView->addSubview(comAdressBtn);
}

void BusinessDetailViewController::AddBusinessDetailInfoButton() {
    struct Spec {
        const char *title, *normal, *selected;
        long tag;
    };
    // The tags are the tab values themselves: detailBtnClick stores a button's tag as the selected
    // tab and later finds the old button by that same value.
    const Spec specs[] = {{"公司概述", "unchecked-left.png", "checked-left.png", kOverview},
                          {"我的供应", "unchecked-mid.png", "checked-mid.png", kSupplies},
                          {"我的求购", "unchecked-right.png", "checked-right.png", kPurchaseRequests}};
    const double y = lineImageView->frame().origin.y + 10;
    std::weak_ptr<BusinessDetailViewController> weak = me();
    std::vector<ns::Ref<ui::Button>> buttons;
    double x = 10;
    for (const auto& spec : specs) {
        auto normal = ui::Image::imageNamed(spec.normal);
        auto button = ui::Button::buttonWithType(ui::ButtonType::Custom);
        // The width comes from the unselected picture, and x grows by it, so the three tabs join
        // without gaps whatever their pictures measure.
        const double width = halfSize(normal).width;
        button->setFrame(cg::makeRect(x, y, width, 30));
        button->setBackgroundImage(normal, ui::ControlStateNormal);
        button->setBackgroundImage(ui::Image::imageNamed(spec.selected), ui::ControlStateSelected);
        button->setTitle(std::string(spec.title), ui::ControlStateNormal);
        button->titleLabel()->setFont(ui::Font::systemFontOfSize(15));
        button->setTitleColor(colorWithHexString("808080"), ui::ControlStateNormal);
        button->setTitleColor(ui::Color::whiteColor(), ui::ControlStateSelected);
        button->setTag(spec.tag);
        button->addTarget(shared_from_this(), "detailBtnClick:", ui::ControlEventTouchUpInside,
                          [weak](ui::Control& c, ui::Event*) {
                              if (auto s = weak.lock()) s->detailBtnClick(c);
                          });
        x += width;
        buttons.push_back(button);
    }
    buttons[0]->setSelected(true);
    // Set together with the selected look of the first button. If they differed, a tap on the tab
    // that looks chosen could be treated as a change.
    businessDetailInfoType = kOverview;
    for (const auto& button : buttons) titleView->addSubview(button);
    // Separators go on the left edges of the second and third tabs. They are added after the
    // buttons, so the button pictures do not cover them.
    for (std::size_t i = 1; i < 3; ++i) {
        auto separator = picture("businessline");
        const cg::Rect middle = buttons[1]->frame();
        separator->setFrame(cg::makeRect(buttons[i]->frame().origin.x, middle.origin.y, 1, middle.size.height));
        titleView->addSubview(separator);
    }
}

// ---- tabs ----

ns::Ref<ns::MutableArray> BusinessDetailViewController::selectedList() const {
    // The overview has no list and gives null, which the table methods treat as having no records.
    if (businessDetailInfoType == kSupplies) return supplyArray;
    if (businessDetailInfoType == kPurchaseRequests) return buyingArray;
    return nullptr;
}

void BusinessDetailViewController::hidDetailWebView(bool webHidden, bool tableHidden) {
    if (comDetailWebView) comDetailWebView->setHidden(webHidden);
    if (detailTableView) detailTableView->setHidden(tableHidden);
    if (!promptLabel) return;
    // This suits the overview, where the prompt stands in for an empty introduction. For the list
    // tabs it is provisional: detailBtnClick calls showSelectedList straight afterwards, which
    // sets the prompt again.
    promptLabel->setHidden(!text("intro").empty());
    promptLabel->setText("暂无内容");
}

void BusinessDetailViewController::showSelectedList() {
    // "暂无内容" only for a list the server answered without records, with the table hidden. A list whose
    // last answer failed says "加载失败" over its table, kept (the prompt takes no touches) so that a pull
    // asks for it again; a list not yet come shows its empty table alone.
    const List* list = businessDetailInfoType == kSupplies           ? &supplies_
                       : businessDetailInfoType == kPurchaseRequests ? &buyings_
                                                                     : nullptr;
    // Records on show outlast a later failure: with a count above 0 both cases below are false, so
    // the table stays visible without a prompt.
    const bool none = list && selectedList() && selectedList()->count() == 0;
    const bool empty = none && list->answered && !list->failed;
    const bool failed = none && list->failed;
    // The table and the prompt are used without a null check, so this must run only after
    // initTitle has made them.
    detailTableView->setHidden(empty);
    promptLabel->setHidden(!empty && !failed);
    promptLabel->setText(failed ? "加载失败" : "暂无内容");
}

void BusinessDetailViewController::detailBtnClick(ui::Control& sender) {
    // A tap on the current tab changes nothing, so the introduction is not loaded again and the
    // table keeps its position.
    if (sender.tag() == businessDetailInfoType) return;
    // The old button is looked up by the old value, so this has to come before the new tag is
    // stored.
    if (auto* old = ns::as<ui::Button>(titleView->viewWithTag(businessDetailInfoType))) old->setSelected(false);
    businessDetailInfoType = sender.tag();
    sender.setSelected(true);
    if (businessDetailInfoType == kOverview) {
        hidDetailWebView(false, true);
        comDetailWebView->loadHTMLString(text("intro"), nullptr);
        EnabledWebViewScroll(*comDetailWebView);
        return;
    }
    // Uncovers the table first; showSelectedList may then hide it again for an empty list.
    hidDetailWebView(true, false);
    showSelectedList();
    detailTableView->reloadData();
}

// ---- table ----

long BusinessDetailViewController::numberOfRowsInSection(ui::TableView&, long) {
    auto list = selectedList();
    // One row more than the records, for the footer: 10 records give 11 rows, with the footer at
    // row 10. An empty list gives no rows, so no footer stands alone.
    return list && list->count() > 0 ? long(list->count()) + 1 : 0;
}

ns::Ref<ui::TableViewCell> BusinessDetailViewController::cellForRowAtIndexPath(ui::TableView& table,
                                                                               const ui::IndexPath& p) {
    auto list = selectedList();
    // A row at or past the count is the footer. The test comes first because recordAt needs a row
    // that has a record.
    if (!list || p.row >= long(list->count())) {
        auto cell = table.dequeueReusableCellWithIdentifier("LoadMoreCellIdentifier");
        if (!cell) cell = ui::TableViewCell::cell(ui::TableViewCellStyle::Default, "LoadMoreCellIdentifier");
        cell->textLabel()->setText("已全部加载");
        cell->textLabel()->setTextAlignment(ui::TextAlignment::Center);
        cell->textLabel()->setFont(ui::Font::systemFontOfSize(12));
        cell->textLabel()->setTextColor(grey(185));
        cell->setSelectionStyle(ui::TableViewCellSelectionStyle::None);
        cell->setBackgroundColor(ui::Color::clearColor());
        return cell;
    }
    auto record = screens::recordAt(list, std::size_t(p.row));
    std::weak_ptr<BusinessDetailViewController> weak = me();
    // Called only for newly made cells. A reused cell still has its target, and adding it again
    // would run callUp twice for one tap.
    auto wire = [&](ui::Button& phone) {
        phone.addTarget(shared_from_this(), "callUp:", ui::ControlEventTouchUpInside,
                        [weak](ui::Control& c, ui::Event*) {
                            if (auto s = weak.lock()) s->callUp(c);
                        });
    };
    if (businessDetailInfoType == kSupplies) {
        auto cell =
            ns::asRef<SupplyStyleOneCell>(table.dequeueReusableCellWithIdentifier(SupplyStyleOneCell::kIdentifier));
        if (!cell) {
            cell = SupplyStyleOneCell::cell();
            wire(*cell->phoneButton);
        }
        // Runs for new and reused cells alike, with the current row, because a reused cell still
        // shows its former record.
        cell->showRecord(record, p.row);
        return cell;
    }
    auto cell = ns::asRef<BuyingStyleOneCell>(table.dequeueReusableCellWithIdentifier(BuyingStyleOneCell::kIdentifier));
    if (!cell) {
        cell = BuyingStyleOneCell::cell();
        wire(*cell->phoneButton);
    }
    cell->showRecord(record, p.row);
    return cell;
}

void BusinessDetailViewController::willDisplayCell(ui::TableView&, ui::TableViewCell&, const ui::IndexPath& p) {
    // The footer coming into view asks for the next page: with 10 records that is row 10. Both
    // tests check the selected tab as well, since the two lists may be equally long.
    if (businessDetailInfoType == kPurchaseRequests && p.row == long(buyingArray->count()) && buyings_.cursor.hasMore())
        requestList(false, true);
    if (businessDetailInfoType == kSupplies && p.row == long(supplyArray->count()) && supplies_.cursor.hasMore())
        requestList(true, true);
}

void BusinessDetailViewController::didSelectRowAtIndexPath(ui::TableView& table, const ui::IndexPath& p) {
    table.deselectRowAtIndexPath(p, true);
    auto list = selectedList();
    // The footer row can be tapped but has no record behind it.
    if (!list || p.row >= long(list->count())) return;
    auto record = screens::recordAt(list, std::size_t(p.row));
    // The first argument tells the detail page which kind of record the id belongs to: true for a
    // purchase request, false for a supply.
    auto detail = BuyingAndSupplyDetailsViewController::make(businessDetailInfoType == kPurchaseRequests,
                                                             record->integerForKey("id"));
    if (auto* navigation = navigationController()) navigation->pushViewController(detail, true);
}

void BusinessDetailViewController::scrollViewDidScroll(ui::ScrollView& scrollView) {
    refreshHeaderDidScroll(scrollView);
}

void BusinessDetailViewController::scrollViewDidEndDragging(ui::ScrollView& scrollView, bool) {
    refreshHeaderDidEndDragging(scrollView);
}

void BusinessDetailViewController::reloadTableViewDataSource() {
    // A pull restarts the list on show from its first page; the other list keeps its records and
    // its cursor.
    if (businessDetailInfoType == kSupplies) requestList(true, false);
    if (businessDetailInfoType == kPurchaseRequests) requestList(false, false);
    // The overview chosen since the pull: nothing reloads, and no answer would close the header,
    // which would stay loading (refusing every later pull) for good.
    if (businessDetailInfoType == kOverview) endReloading();
}

void BusinessDetailViewController::doneLoadingTableViewData() { endReloading(); }

// ---- contact, calls and share ----

void BusinessDetailViewController::composeBtnClick(ui::Control& sender) {
    // The tags are those given to the buttons in AddCallOutBtn.
    switch (sender.tag()) {
        case 300: {
            // Numbers sent for the phone or the user name read as their decimal text.
            const std::string phone = businessInfo_->textForKey("phone");
            // Recorded even when the phone is empty, in which case dial does nothing.
            commonModel->statEvent("DH01", phone, "", text("title"), businessInfo_->textForKey("username"), "");
            dial(phone);
            break;
        }
        case 301: {
            auto map = ui::makeViewController<MapViewController>();
            // The record's x is used as the latitude and its y as the longitude. initTitle hides
            // this button unless both are present.
            map->setLatitudeKey(businessInfo_->optionalTextForKey("x"));
            map->setLongitudeKey(businessInfo_->optionalTextForKey("y"));
            map->setAddress(text("provincename") + text("address"));
            if (auto* navigation = navigationController()) navigation->pushViewController(map, true);
            break;
        }
        case 302: {
            const std::string url = text("url");
            // The record's address is passed on as it stands; an empty one opens nothing.
            if (!url.empty()) ui::Application::sharedApplication()->openURL(url);
            break;
        }
        default:
            break;
    }
}

void BusinessDetailViewController::callUp(ui::Control& sender) {
    // The overview has no list, so a call arriving on that tab ends at the check below.
    auto list = businessDetailInfoType == kPurchaseRequests ? buyingArray
                : businessDetailInfoType == kSupplies       ? supplyArray
                                                            : nullptr;
    // The button's tag serves as the row index, so a value outside the list as it is now is
    // dropped before a record is read.
    if (!list || sender.tag() < 0 || sender.tag() >= long(list->count())) return;
    auto record = screens::recordAt(list, std::size_t(sender.tag()));
    // Numbers sent for the phone or the name read as their decimal text.
    const std::string phone = record->textForKey("phone");
    // The arguments differ from the header's call: here the merchant's name comes from the record
    // and the user id fills the last place, while the header passes a user name in the fifth.
    commonModel->statEvent("DH01", phone, "", record->textForKey("merchantname"), "", record->textForKey("userid"));
    dial(phone);
}

void BusinessDetailViewController::shareBtn() {
    // The share fields are filled anew at each tap, before the sheet opens, so that it does not
    // offer what an earlier share left behind. The introduction is HTML and is flattened to text
    // first.
    shareTitleName = text("title");
    shareContent = ns::str(flattenHTML(text("intro")));
    shareImageUrl = text("logo");
    shareType = "4";
    shareContentID = businessInfo_->optionalTextForKey("id");
    popUpActionSheet();
}

void BusinessDetailViewController::realMessage(const ns::Ref<ns::Dictionary>& userInfo) {
    // The same number that viewDidLoad stores in pushTypeView for this page; keep the two equal.
    screens::answerPush(*this, 108, userInfo);
}

// Drops the shared page, so the next request for it makes a new one.
TD_RESET_HOOK("BusinessDetailViewController", &BusinessDetailViewController::resetForTesting);
