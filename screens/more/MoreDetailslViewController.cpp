/*
 * Loads one entry from the server and shows it as an optional picture above an HTML text.
 * viewDidLoad starts loadData, whose answer runs through requestFinished into dicData, and
 * reloadData then builds the views from that record. The picture's size has to be known first,
 * because the text is placed below it. The text's own height is known only after the web view has
 * rendered, so webViewDidFinishLoad completes the layout. nameStr, strInfoType and strInfoId must
 * be set before the view loads.
 */
#include "screens/more/MoreDetailslViewController.h"

#include <cstdio>

#include "screens/base/CheckNetwork.h"
#include "core/MySingleton.h"
#include "core/SettingsManager.h"
#include "images/WebCache.h"
#include "net/ZRHTTPRequest.h"
#include "platform/ns/Bundle.h"
#include "platform/ns/Coercion.h"
#include "platform/ns/Log.h"
#include "platform/ns/URL.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/system/Application.h"
#include "platform/ui/system/Screen.h"
#include "screens/common/ListPaging.h"
#include "screens/common/ServerAnswer.h"
#include "screens/common/PushRouting.h"
#include "widgets/toast/ZTAlertCenter.h"

namespace {

// Keeps the override in a function-local static and hands out a reference, so the setter and
// reloadData work on the same value. While it is empty, reloadData reads with default-constructed
// limits.
std::optional<cg::ImageSourceURLLimits>& pictureLimits() {
    static std::optional<cg::ImageSourceURLLimits> limits;
    return limits;
}

constexpr double kPictureWidth = 300, kUnreadHeight = 202;

}  // namespace

void MoreDetailslViewController::setPictureLimitsForTesting(const std::optional<cg::ImageSourceURLLimits>& limits) {
    pictureLimits() = limits;
}

std::shared_ptr<MoreDetailslViewController> MoreDetailslViewController::me() {
    return std::static_pointer_cast<MoreDetailslViewController>(shared_from_this());
}

// Missing sides are filled in before scaling, each on its own: no properties give 300 x 202, and a
// width of 0 beside a known height becomes 300 with that height kept. Only a width above 300 is
// scaled, so small pictures keep their size. A 640 x 480 picture gives 300 / (640 / 480) = 225,
// hence 300 x 225.
cg::Size MoreDetailslViewController::fittedPictureSize(const std::optional<cg::ImageProperties>& properties) {
    float w = properties ? float(properties->pixelWidth) : 0;
    float h = properties ? float(properties->pixelHeight) : 0;
    // Filled before the ratio below, where a height of 0 would make the quotient infinite and the
    // fitted height 0.
    if (h == 0) h = float(kUnreadHeight);
    if (w == 0) w = float(kPictureWidth);
    if (w > kPictureWidth) {
        // Through its text with six decimals, as the height was always rounded.
        char text[64];
        std::snprintf(text, sizeof text, "%f", kPictureWidth / (double(w) / double(h)));
        h = ns::floatValue(std::string_view(text));
        w = float(kPictureWidth);
    }
    return {double(w), double(h)};
}

void MoreDetailslViewController::viewDidLoad() {
    ZMBaseViewController::viewDidLoad();
    loadData();
    initNavigationBar();
    setTitle(nameStr);
    std::weak_ptr<MoreDetailslViewController> weak = me();
    addLeftBarButtonItem(
        [weak](ui::Control&, ui::Event*) {
            if (auto s = weak.lock()) s->doBack();
        },
        "return.png", "returnhighlighted.png", std::nullopt, false);
    view()->setBackgroundColor(SettingsManager::sharedSettingsManager().detailsPageBackgroundColor());
    MySingleton::getInstance().pushTypeView = 200;
    screens::observePushes(*this, [weak](const ns::Ref<ns::Dictionary>& info) {
        if (auto s = weak.lock()) s->realMessage(info);
    });
}

std::string MoreDetailslViewController::detailAddress() const {
    auto& settings = SettingsManager::sharedSettingsManager();
    auto localized = ns::Bundle::mainBundle()->localizedInfoDictionary();
    auto version = localized ? ns::stringValue(localized->objectForStringKey("CFBundleVersion")) : std::nullopt;
    const std::string null = "(null)";
    return MySingleton::getInstance().severURLString() +
           "/app/getMoresDetails.do?tenantid=" + settings.tenantId().value_or(null) +
           "&infotype=" + strInfoType.value_or(null) + "&infoid=" + strInfoId.value_or(null) +
           "&systype=ios&apkversion=" + version.value_or(null) + "&unpackid=" + settings.unpackId().value_or(null);
}

// Gives up without a request when the address does not parse or there is no network; reloadData is
// then not reached and the page stays without its views.
void MoreDetailslViewController::loadData() {
    const std::string address = detailAddress();
    auto url = ns::URL::withString(address);
    if (!url) {
        ns::log("MoreDetailslViewController: not an address: " + address);
        return;
    }
    if (!CheckNetwork::isExistenceNetwork()) return;
    request_ = ZRHTTPRequest::requestWithURL(url);
    // The request keeps its blocks, so a strong reference to itself inside one would be a cycle.
    // The screen is held weakly for the same reason, as it owns the request through request_.
    ns::Weak<ZRHTTPRequest> weakRequest = request_;
    std::weak_ptr<MoreDetailslViewController> weak = me();
    request_->setCompletionBlock([weak, weakRequest] {
        if (auto s = weak.lock()) s->requestFinished(weakRequest.lock());
    });
    request_->setFailedBlock([weak, weakRequest] {
        auto s = weak.lock();
        auto r = weakRequest.lock();
        if (s && r && r->error()) s->ZMBaseViewController::requestFailed(r);
    });
    request_->startAsynchronous();
}

void MoreDetailslViewController::requestFinished(const ns::Ref<ZRHTTPRequest>& request) {
    // An error status, a body that is no JSON object, or an entry without its text is a failed load:
    // it says so as a dropped connection does, instead of showing an empty page.
    const auto answer = screens::answerObject(*this, request);
    auto entry = answer ? ns::asRef<ns::Dictionary>(answer->objectForStringKey("showzepinfo")) : nullptr;
    // Type 10 carries its text under "intro" and is shown without a picture; the other types use
    // "infointro". reloadData makes the same choice, and the two must agree, or the check here
    // would pass a text that is not the one shown.
    const bool introOnly = ns::intValue(strInfoType.value_or("")) == 10;
    if (!entry || !ns::asString(entry->objectForStringKey(introOnly ? "intro" : "infointro"))) {
        ui::Application::sharedApplication()->setNetworkActivityIndicatorVisible(false);
        ZTAlertCenter::defaultCenter()->postAlertWithMessage("网络连接失败");
        return;
    }
    // Stored first, since reloadData reads the record from here.
    dicData = entry;
    reloadData();
}

void MoreDetailslViewController::reloadData() {
    // A second call replaces the page: the old scroll view leaves with the picture and text inside
    // it.
    if (backScr) backScr->removeFromSuperview();
    backScr = ui::makeView<ui::ScrollView>(cg::makeRect(0, 0, 320, view()->bounds().size.height));
    backScr->setPagingEnabled(false);
    backScr->setTag(1000);
    backScr->setBounces(true);
    backScr->setBackgroundColor(ui::Color::clearColor());
    backScr->setShowsHorizontalScrollIndicator(false);
    backScr->setShowsVerticalScrollIndicator(false);
    view()->addSubview(backScr);

    auto record = screens::recordOf(dicData);
    const bool introOnly = ns::intValue(strInfoType.value_or("")) == 10;
    std::string body = record->stringForKey(introOnly ? "intro" : "infointro");
    // Cleared so that a rebuild without a picture does not place the text by the height of the
    // previous one.
    headView = nullptr;
    if (!introOnly) {
        const std::string address = record->stringForKey("showpic");
        auto url = address.empty() ? nullptr : ns::URL::withString(address);
        if (url) {
            // Read within a time and size bound: past them the picture takes the unread size.
            const auto size =
                fittedPictureSize(cg::imagePropertiesAtURL(url, pictureLimits().value_or(cg::ImageSourceURLLimits{})));
            headView = ui::makeView<ui::ImageView>(cg::makeRect(10, 0, size.width, size.height));
            setImageWithURL(*headView, WebImageURL(url));
            headView->setTag(1000);
            backScr->addSubview(headView);
        }
    }
    const double pictureHeight = headView ? headView->frame().size.height : 0;
    const auto mode = ui::Screen::mainScreen()->currentMode();
    const double height = (mode.size.width == 640 && mode.size.height == 1136) ? 514 : 426;
    // The text starts 5 points under the picture, or at 5 without one: a 225-point picture puts it
    // at 230. The height, 514 on a 640 x 1136 screen and 426 otherwise, is provisional until
    // webViewDidFinishLoad.
    bodyWebView = ui::makeView<ui::WebView>(cg::makeRect(10, headView ? pictureHeight + 5 : 5, 300, height));
    bodyWebView->setBackgroundColor(ui::Color::clearColor());
    bodyWebView->setOpaque(false);
    bodyWebView->setDelegate(me());
    bodyWebView->setUserInteractionEnabled(true);
    bodyWebView->setDataDetectorTypes(ui::DataDetectorTypeAll);
    EnabledWebViewScroll(*bodyWebView);
    bodyWebView->loadHTMLString(body, nullptr);
    backScr->addSubview(bodyWebView);
}

void MoreDetailslViewController::webViewDidFinishLoad(ui::WebView& webView) {
    // The page reports its full height as text. The web view is grown to it, so that the outer
    // scroll view moves picture and text as one page.
    const double height = ns::floatValue(
        std::string_view(webView.stringByEvaluatingJavaScriptFromString("eval(document.body.scrollHeight)")));
    cg::Rect frame = webView.frame();
    frame.size.height = height;
    webView.setFrame(frame);
    const double pictureHeight = headView ? headView->frame().size.height : 0;
    if (backScr) backScr->setContentSize({320, height + pictureHeight});
}

bool MoreDetailslViewController::shouldAutorotateToInterfaceOrientation(ui::InterfaceOrientation o) {
    return o == ui::InterfaceOrientation::Portrait;
}

void MoreDetailslViewController::doBack() {
    if (auto* navigation = navigationController()) navigation->popViewControllerAnimated(true);
}

void MoreDetailslViewController::realMessage(const ns::Ref<ns::Dictionary>& userInfo) {
    // The more tab keeps the detail it opened last, and the detail's code stays the app state's after
    // it was closed: closed, it is in no navigation stack, and a message offered or opened from here
    // would open nowhere ("查看详情" doing nothing).
    if (!navigationController()) return;
    // The same code that viewDidLoad put in pushTypeView.
    screens::answerPush(*this, 200, userInfo);
}
