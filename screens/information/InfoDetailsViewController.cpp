/*
 * Loads and shows one information item or message. viewDidLoad builds the views and starts one
 * asynchronous request; requestFinished fills the title and time and gives the body to the web
 * view, and webViewDidFinishLoad then measures the laid-out page and stretches the web view and
 * the scroll content around it. infoid, type and infoType must be set before the view loads, since
 * viewDidLoad reads them. Sharing draws on what these steps leave behind: the stored answer, the
 * title and the page's text.
 */
#include "screens/information/InfoDetailsViewController.h"

#include "app/base/CheckNetwork.h"
#include "app/core/MySingleton.h"
#include "app/core/SettingsManager.h"
#include "net/ZRHTTPRequest.h"
#include "platform/ns/Coercion.h"
#include "platform/ns/Log.h"
#include "platform/ns/NotificationCenter.h"
#include "platform/ns/PercentEscapes.h"
#include "platform/ns/String.h"
#include "platform/ns/URL.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/graphics/Font.h"
#include "platform/ui/graphics/StringDrawing.h"
#include "platform/ui/system/Screen.h"
#include "screens/common/ListPaging.h"
#include "screens/common/PushRouting.h"
#include "screens/common/ServerAnswer.h"
#include "screens/information/InformationCells.h"
#include "widgets/hud/ZMProgressHUD.h"

namespace {

double bottom(const ns::Ref<ui::View>& v) { return v->frame().origin.y + v->frame().size.height; }

}  // namespace

void InfoDetailsViewController::viewDidLoad() {
    ZMBaseViewController::viewDidLoad();
    MySingleton::getInstance().pushTypeView = 107;
    view()->setBackgroundColor(colorWithHexString("fafafa"));
    setTitle("资讯详情");
    // The handlers hold the screen weakly: the screen owns its buttons, and a strong pointer in
    // them would keep both alive.
    std::weak_ptr<InfoDetailsViewController> weak =
        std::static_pointer_cast<InfoDetailsViewController>(shared_from_this());
    addLeftBarButtonItem(
        [weak](ui::Control&, ui::Event*) {
            if (auto s = weak.lock()) s->doBackInfoList();
        },
        "return.png", "returnhighlighted.png", std::nullopt, false);
    if (infoType && MySingleton::getInstance().hideShareBtn)
        addRightBarButtonItem(
            [weak](ui::Control&, ui::Event*) {
                if (auto s = weak.lock()) s->shareClick();
            },
            "share.png", "sharehighlighted.png", std::nullopt);

    const double width = view()->bounds().size.width;
    scrollView =
        ui::makeView<ui::ScrollView>(cg::makeRect(0, 0, width, ui::Screen::mainScreen()->bounds().size.height - 64));
    view()->addSubview(scrollView);
    // These frames are only a start: 15 + 18 + 7.5 puts the time at y 40.5 and the body at 60.5.
    // requestFinished moves the time once the title's real height is known, and
    // webViewDidFinishLoad moves the body.
    titleLabel = ui::makeView<ui::Label>(cg::makeRect(10, 15, 300, 18));
    titleLabel->setFont(ui::Font::systemFontOfSize(18));
    titleLabel->setBackgroundColor(ui::Color::clearColor());
    titleLabel->setLineBreakMode(ui::LineBreakMode::WordWrap);
    titleLabel->setNumberOfLines(0);
    titleLabel->setTextAlignment(ui::TextAlignment::Left);
    scrollView->addSubview(titleLabel);
    timeLabel = ui::makeView<ui::Label>(cg::makeRect(10, bottom(titleLabel) + 7.5, 300, 10));
    timeLabel->setFont(ui::Font::systemFontOfSize(10));
    timeLabel->setBackgroundColor(ui::Color::clearColor());
    timeLabel->setTextColor(colorWithHexString("b9b9b9"));
    timeLabel->setTextAlignment(ui::TextAlignment::Left);
    scrollView->addSubview(timeLabel);
    // The page's body keeps the web view's 8-point margin: the view reaches that far past the text
    // column (x 10, 300 wide) on each side, so the body, and a picture fitted to 300 points, fill
    // the column exactly (at x 10 and 305 wide the picture stood 18 points in and ran out on the right).
    detailsWebView = ui::makeView<ui::WebView>(cg::makeRect(
        10 - kPageMargin, bottom(timeLabel) + 10, 300 + 2 * kPageMargin,
        scrollView->frame().size.height - titleLabel->frame().size.height - timeLabel->frame().size.height));
    detailsWebView->setDelegate(
        std::shared_ptr<ui::WebViewDelegate>(std::static_pointer_cast<InfoDetailsViewController>(shared_from_this()),
                                             static_cast<ui::WebViewDelegate*>(this)));
    detailsWebView->setBackgroundColor(ui::Color::clearColor());
    detailsWebView->setOpaque(false);
    // The outer scroll view does the scrolling: the web view is later made as tall as its page, so
    // title, time and body move together.
    detailsWebView->scrollView().setScrollEnabled(false);
    scrollView->addSubview(detailsWebView);

    if (isMessage()) setTitle("详情");
    // An address that can't be escaped or parsed starts no request, so none of the request
    // callbacks run and the labels stay empty.
    const auto escaped = ns::stringByAddingPercentEscapesUsingEncoding(detailAddress(), ns::UTF8StringEncoding);
    auto url = escaped ? ns::URL::withString(*escaped) : nullptr;
    if (url) {
        auto request = ZRHTTPRequest::requestWithURL(url);
        request->setDelegate(std::shared_ptr<ZRHTTPRequestDelegate>(
            std::static_pointer_cast<InfoDetailsViewController>(shared_from_this()),
            static_cast<ZRHTTPRequestDelegate*>(this)));
        request->startAsynchronous();
    } else {
        ns::log("InfoDetailsViewController: no address for item " + std::to_string(infoid.load()));
    }

    std::weak_ptr<InfoDetailsViewController> pushed =
        std::static_pointer_cast<InfoDetailsViewController>(shared_from_this());
    screens::observePushes(*this, [pushed](const ns::Ref<ns::Dictionary>& info) {
        if (auto s = pushed.lock()) s->realMessage(info);
    });
}

void InfoDetailsViewController::viewWillAppear(bool animated) {
    ZMBaseViewController::viewWillAppear(animated);
    CheckNetwork::isExistenceNetwork();
}

// For tenant 7 and item 42, type 1 asks the message call with tenantid=7&type=1&infoid=42, and
// type 5 the information call with tenantid=7&infoid=42. Both paths must stay as
// answerShapeForPath knows them, or the answer has no description. The tenant id passes through an
// integer, so the address carries a number there whatever the setting holds.
std::string InfoDetailsViewController::detailAddress() const {
    const std::string base = MySingleton::getInstance().severURLString();
    const std::string tenant = std::to_string(
        ns::intValue(std::string_view(SettingsManager::sharedSettingsManager().tenantId().value_or(""))));
    if (isMessage())
        return base + "/app/getMsgDetails.do?tenantid=" + tenant + "&type=" + std::to_string(type.load()) +
               "&infoid=" + std::to_string(infoid.load());
    return base + "/app/infoDetails.do?tenantid=" + tenant + "&infoid=" + std::to_string(infoid.load());
}

// The overlay raised here is taken down by requestFinished or requestFailed, so each way out of
// those two has to end in a dismiss.
void InfoDetailsViewController::requestStarted(const ns::Ref<ZRHTTPRequest>&) {
    ZMProgressHUD::setPresentationStyle(1);
    ZMProgressHUD::showWithTitle("数据加载", "请稍后...");
}

void InfoDetailsViewController::requestFinished(const ns::Ref<ZRHTTPRequest>& request) {
    auto answer = screens::answerObject(*this, request);
    dic = answer;
    if (!screens::holdsRecord(answer)) {
        // Nothing could be shown (a refused or unreadable answer, or no record in it): the overlay
        // says so rather than reporting success.
        ZMProgressHUD::dismissWithError("加载失败");
        return;
    }
    const std::string title = answer->stringForKey("title");
    // The height limit of 1e9 lets the title wrap to as many lines as it needs at 300 points. A
    // title measured 36 high ends at y 51, which puts the time at 58.5.
    const cg::Size size = ui::sizeWithFont(title, titleLabel->font(), cg::Size{300, 1e9}, ui::LineBreakMode::WordWrap);
    titleLabel->setText(title);
    titleLabel->setFrame(cg::makeRect(10, 15, size.width, size.height));
    shareString = title;
    timeLabel->setText(infoTimeText(answer->objectForStringKey("createtime")));
    cg::Rect timeFrame = timeLabel->frame();
    timeFrame.origin.y = bottom(titleLabel) + 7.5;
    timeLabel->setFrame(timeFrame);
    // A record without a body still counts as loaded and shows its title and time. No page is
    // loaded then, so the content size and shareContent, which webViewDidFinishLoad sets, stay as
    // they were.
    if (auto body = answer->optionalStringForKey(bodyKey())) {
        detailsWebView->loadHTMLString(webViewflattenHTML(*body), nullptr);
        EnabledWebViewScroll(*detailsWebView);
    }
    ZMProgressHUD::dismissWithSuccess("加载完成");
}

void InfoDetailsViewController::requestFailed(const ns::Ref<ZRHTTPRequest>&) {
    ZMProgressHUD::dismissWithError("加载失败");
}

// The page's height is known only after layout, so the body and the scroll content get their sizes
// here. With the time ending at 68.5, a page 600 high is placed at y 78.5 and the content becomes
// 678.5 high. The content is no wider than the text column, which leaves nothing to scroll
// sideways.
void InfoDetailsViewController::webViewDidFinishLoad(ui::WebView& webView) {
    const double height = ns::doubleValue(
        std::string_view(webView.stringByEvaluatingJavaScriptFromString("eval(document.body.scrollHeight)")));
    cg::Rect frame = webView.frame();
    frame.size.height = height;
    frame.origin.y = bottom(timeLabel) + 10;
    webView.setFrame(frame);
    scrollView->setContentSize({300, frame.origin.y + frame.size.height});
    shareContent = ns::str(webView.stringByEvaluatingJavaScriptFromString("document.body.innerText"));
}

void InfoDetailsViewController::doBackInfoList() {
    if (auto* navigation = navigationController()) navigation->popViewControllerAnimated(true);
}

// The sheet opens last so that it finds the share fields set. shareString is empty until
// requestFinished has stored a title, and the picture address is empty when the answer has no
// showpic text.
void InfoDetailsViewController::shareClick() {
    shareTitleName = shareString;
    shareImageUrl = screens::recordOf(dic)->optionalStringForKey("showpic");
    shareType = "1";
    shareContentID = std::to_string(infoid.load());
    popUpActionSheet();
}

void InfoDetailsViewController::realMessage(const ns::Ref<ns::Dictionary>& payload) {
    screens::answerPush(*this, 107, payload);
}

// Reaches the button through the bar item's custom view; an item without one, or with a view that
// isn't a ui::Button, is left alone.
void InfoDetailsViewController::requestBidden(bool enabled) {
    if (auto item = navigationItem()->leftBarButtonItem(); item && item->customView())
        if (auto* button = ns::as<ui::Button>(item->customView())) button->setEnabled(enabled);
}
