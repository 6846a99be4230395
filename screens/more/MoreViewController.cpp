/*
 * Shows the tenant's page in a web view and turns certain links on it into app actions. initData
 * locks the input, raises the overlay and loads the page; webViewDidFinishLoad or
 * didFailLoadWithError unlocks and closes the overlay again. While the page is up,
 * shouldStartLoadWithRequest decides for each navigation whether it leaves the app, opens a
 * detail, starts checkVersion or loads in place. The version check uses the same lock and overlay,
 * and may end in an alert whose button opens the address kept in strUpdateUrl.
 */
#include "screens/more/MoreViewController.h"

#include "core/MySingleton.h"
#include "core/SettingsManager.h"
#include "core/VersionCompare.h"
#include "json/zjson/ZJsonParsing.h"
#include "net/ZRHTTPRequest.h"
#include "platform/ns/Bundle.h"
#include "platform/ns/Coercion.h"
#include "platform/ns/Format.h"
#include "platform/ns/Log.h"
#include "platform/ns/String.h"
#include "platform/ns/StringUtils.h"
#include "platform/ns/URL.h"
#include "platform/ns/URLRequest.h"
#include "platform/ns/URLResponse.h"
#include "platform/ns/Unicode.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/system/Application.h"
#include "screens/common/ListPaging.h"
#include "screens/common/PushRouting.h"
#include "screens/common/ServerAnswer.h"
#include "screens/common/TenantAnswers.h"
#include "screens/more/ZepLink.h"
#include "widgets/drawer/ViewControllerZMDrawerController.h"
#include "widgets/drawer/ZMDrawerController.h"
#include "widgets/hud/ZMProgressHUD.h"

namespace {

void showUpToDate() {
    ui::AlertView::alertWithTitle(ns::localizedString("提示"), ns::localizedString("已是最新版本"), nullptr,
                                  ns::localizedString("知道了"))
        ->show();
}

// The text as a JavaScript string literal in single quotes.
std::string scriptLiteral(const std::string& text) {
    std::string out = "'";
    for (char c : text) {
        // A quote would end the literal and a backslash would swallow the character after it, so
        // both get a backslash in front: the text a'b becomes 'a\'b'. The character itself is
        // appended below.
        if (c == '\\' || c == '\'') out += '\\';
        // A JavaScript string in single quotes cannot hold a raw line break, so it is written as a
        // backslash and an n; the carriage return is treated likewise.
        if (c == '\n') {
            out += "\\n";
            continue;
        }
        if (c == '\r') {
            out += "\\r";
            continue;
        }
        out += c;
    }
    return out + "'";
}

// The page's time-out in seconds (the web view's, in real time): 60, shorter only in tests.
double& pageTimeOut() {
    static double seconds = 60;
    return seconds;
}

}  // namespace

// Takes effect at the next initData, which reads the value when it builds its request.
void MoreViewController::setPageTimeOutForTesting(std::optional<double> seconds) {
    pageTimeOut() = seconds.value_or(60);
}

std::shared_ptr<MoreViewController> MoreViewController::me() {
    return std::static_pointer_cast<MoreViewController>(shared_from_this());
}

std::string MoreViewController::pageAddress() {
    return MySingleton::getInstance().severURLString() +
           "/app/getMores.do?tenantid=" + SettingsManager::sharedSettingsManager().tenantId().value_or("(null)") +
           "&systype=ios";
}

void MoreViewController::viewDidLoad() {
    ZMBaseViewController::viewDidLoad();
    initNavigationBar();
    std::weak_ptr<MoreViewController> weak = me();
    addLeftBarButtonItem(
        [weak](ui::Control&, ui::Event*) {
            if (auto s = weak.lock()) s->leftDrawerButtonPress();
        },
        "NavigationMore.png", "NavigationMoreHighlighted.png", std::nullopt, false);
    addRightBarButtonItem(
        [weak](ui::Control&, ui::Event*) {
            if (auto s = weak.lock()) s->refershClick();
        },
        "refresh.png", "refreshHighlighted.png", std::nullopt);

    moreWebView = ui::makeView<ui::WebView>(cg::makeRect(0, 0, 320, view()->bounds().size.height));
    moreWebView->setScalesPageToFit(false);
    moreWebView->setOpaque(false);
    moreWebView->setDataDetectorTypes(ui::DataDetectorTypeNone);
    moreWebView->setAutoresizingMask(ui::ViewAutoresizingFlexibleWidth | ui::ViewAutoresizingFlexibleHeight);
    moreWebView->setBackgroundColor(ui::Color::clearColor());
    view()->addSubview(moreWebView);
    NaviBarShowLogo();
    EnabledWebViewScroll(*moreWebView);

    // Comes after moreWebView is made: without it initData returns and no page is asked for.
    initData();
    screens::observePushes(*this, [weak](const ns::Ref<ns::Dictionary>& info) {
        if (auto s = weak.lock()) s->realMessage(info);
    });
}

// True gives the input back and false takes it away, whatever the name suggests. Taking it away
// also raises the overlay. Giving it back does not close the overlay, so the code that ends a load
// or a check dismisses it itself.
void MoreViewController::requestBidden(bool enabled) {
    if (catalogBgView) catalogBgView->setUserInteractionEnabled(enabled);
    if (auto item = navigationItem()->rightBarButtonItem()) item->setEnabled(enabled);
    if (!enabled) {
        ZMProgressHUD::setPresentationStyle(1);
        ZMProgressHUD::showWithTitle(ns::localizedString("数据加载"), ns::localizedString("请稍后..."));
    }
}

void MoreViewController::initData() {
    if (!moreWebView) return;  // the view's own load asks for the page
    requestBidden(false);
    auto request = ns::URLRequest::requestWithURL(ns::URL::withString(pageAddress()),
                                                  ns::URLRequestCachePolicy::UseProtocolCachePolicy, pageTimeOut());
    // Set before the load starts, since the delegate methods of this class filter the answer and
    // release the lock taken above.
    moreWebView->setDelegate(me());
    moreWebView->loadRequest(request);
}

// Reloads nothing: it puts 105, the code realMessage answers pushes with, into pushTypeView and
// hides the news mark, which may not exist yet.
void MoreViewController::cilckRefresh() {
    MySingleton::getInstance().pushTypeView = 105;
    if (newsTipImageView) newsTipImageView->setHidden(true);
}

void MoreViewController::leftDrawerButtonPress() {
    deleteNewsImage();
    if (ZMDrawerController* drawer = zm_drawerController(*this)) drawer->toggleDrawerSide(1, true);
}

void MoreViewController::realMessage(const ns::Ref<ns::Dictionary>& userInfo) {
    addHintNotification("");
    newsTipImageView->setHidden(false);
    screens::answerPush(*this, 105, userInfo);
}

// ---- the page ----

bool MoreViewController::shouldShowResponse(ui::WebView&, const ns::Ref<ns::URLResponse>& response) {
    if (!response) return true;  // a page given as text
    if (auto http = std::dynamic_pointer_cast<ns::HTTPURLResponse>(response); http && http->statusCode() >= 400)
        return false;
    // An answer that says it has no body is no page: the one shown stays and the load fails.
    if (response->expectedContentLength() == 0) return false;
    // A missing type counts as HTML, and case is ignored: "Text/HTML" passes, "application/json"
    // does not.
    const std::string mime = ns::lowercaseString(response->MIMEType().value_or("text/html"));
    return mime == "text/html" || mime == "application/xhtml+xml";
}

void MoreViewController::webViewDidStartLoad(ui::WebView&) {
    ui::Application::sharedApplication()->setNetworkActivityIndicatorVisible(true);
}

void MoreViewController::webViewDidFinishLoad(ui::WebView& webView) {
    ui::Application::sharedApplication()->setNetworkActivityIndicatorVisible(false);
    webView.stringByEvaluatingJavaScriptFromString(
        "document.getElementsByTagName('body')[0].style.webkitTextSizeAdjust= '100%'");
    requestBidden(true);
    ZMProgressHUD::dismissWithSuccess(ns::localizedString("加载完成"));
}

// A failed load unlocks the screen as well, so the refresh button can be used to try again.
void MoreViewController::didFailLoadWithError(ui::WebView&, const ns::Ref<ns::Error>&) {
    ui::Application::sharedApplication()->setNetworkActivityIndicatorVisible(false);
    requestBidden(true);
    ZMProgressHUD::dismissWithError(ns::localizedString(kLoadFailedText));
}

// Returns true to let the web view load the address itself. Tapped outside links are sorted out
// first, then the app's own links; whatever matches neither loads in place.
bool MoreViewController::shouldStartLoadWithRequest(ui::WebView&, const ns::Ref<ns::URLRequest>& request,
                                                    ui::WebViewNavigationType type) {
    auto url = request ? request->url : nullptr;
    if (!url) return true;
    const std::string scheme = ns::lowercaseString(url->scheme().value_or(""));
    // Only a tap counts. The load begun by initData goes through here too, and with an http
    // address it would be sent out of the app if the type were not checked.
    if ((scheme == "http" || scheme == "https" || scheme == "mailto") &&
        type == ui::WebViewNavigationType::LinkClicked) {
        // Outside the app; the page loads it only when nothing takes it.
        return !ui::Application::sharedApplication()->openURL(url->absoluteString());
    }
    const std::string& address = url->absoluteString();
    if (address.compare(0, more::kZepScheme.size(), more::kZepScheme) == 0) {
        // The page's script engine undoes the percent escapes. The address goes in as a quoted
        // literal, so that a quote or backslash in it cannot break the expression.
        const std::string decoded =
            moreWebView->stringByEvaluatingJavaScriptFromString("decodeURIComponent(" + scriptLiteral(address) + ")");
        const auto link = more::splitZepLink(decoded);
        if (link.kind == more::ZepLink::Kind::Malformed) return true;
        if (link.kind == more::ZepLink::Kind::TooFewParts) {
            ns::log("MoreViewController: a link without its three parts is not followed: " + address);
            return false;
        }
        if (link.kind != more::ZepLink::Kind::Link) return false;
        if (link.infotype == "9") {
            checkVersion();
        } else {
            // The three values are set before the push because the detail's viewDidLoad builds its
            // title and address from them. The field keeps the last detail alive after it is
            // popped, until the next link replaces it.
            moreDetailsViewController = ui::makeViewController<MoreDetailslViewController>();
            moreDetailsViewController->nameStr = link.title;
            moreDetailsViewController->strInfoType = link.infotype;
            moreDetailsViewController->strInfoId = link.infoid;
            if (auto* navigation = navigationController())
                navigation->pushViewController(moreDetailsViewController, true);
        }
        return false;
    }
    return true;
}

// ---- the version check ----

void MoreViewController::checkVersion() {
    requestBidden(false);
    std::weak_ptr<MoreViewController> weak = me();
    commonModel->CheckVersion(
        [weak](const ns::Ref<ZRHTTPRequest>& r) {
            if (auto s = weak.lock()) s->checkVersionRequestSucceed(r);
        },
        [weak](const ns::Ref<ZRHTTPRequest>& r) {
            if (auto s = weak.lock()) s->checkVersionRequestFail(r);
        });
}

namespace {

// The store's answer when it is one: a JSON object under a status below 400, with its count and its
// records, each naming a version (a count or records of another kind is a failed check).
ns::Ref<ns::Dictionary> lookupAnswer(const ns::Ref<ZRHTTPRequest>& request) {
    return screens::answerObject(request, screens::storeLookupShape());
}

}  // namespace

// Ends in one of three ways: the error text, the up-to-date notice or the new-version alert. Input
// is given back before the first exit, so none of them leaves the screen locked.
void MoreViewController::checkVersionRequestSucceed(const ns::Ref<ZRHTTPRequest>& request) {
    requestBidden(true);
    // An error status or a body that is no JSON object is a failed check, never "up to date".
    auto answer = lookupAnswer(request);
    if (!answer) {
        ZMProgressHUD::dismissWithError(ns::localizedString(kLoadFailedText));
        return;
    }
    ZMProgressHUD::dismissWithSuccess(ns::localizedString("加载完成"));
    auto results = screens::arrayIn(answer, "results");
    // Exactly one counted result with a record behind it is needed to go on; a count of 0 or 2, or
    // an empty list, is told as up to date.
    if (storeResultCount(answer->objectForStringKey("resultCount")) != 1 || !results || results->count() == 0) {
        showUpToDate();
        return;
    }
    auto record = screens::recordAt(results, results->count() - 1);
    const auto version = record->optionalStringForKey("version");
    // Kept in a field for the alert's button, which is pressed after this method has returned.
    strUpdateUrl = record->stringForKey("trackViewUrl");
    const auto running =
        ns::stringValue(ns::Bundle::mainBundle()->objectForInfoDictionaryKey("CFBundleShortVersionString"));
    // Only a newer store version is offered; an equal or older one (a rollback, "1.2.0" against "1.2")
    // is up to date rather than offered as a new version.
    if (!version || !isStoreVersionNewer(*version, running.value_or(""))) {
        showUpToDate();
        return;
    }
    // Without notes the alert has just its title. With 1.2 running and 1.3 in the store, that
    // title ends in v1.3.
    const auto notes = record->optionalStringForKey("releaseNotes");
    auto alert =
        ui::AlertView::alertWithTitle(ns::format(ns::localizedString("发现新版本v%@"), *version),
                                      notes ? ns::format(ns::localizedString("更新内容:\n%@"), *notes) : std::string(),
                                      me(), ns::localizedString("以后再说"), {ns::localizedString("马上去试试")});
    alert->setTag(kNewVersionAlertTag);
    newVersionAlert_ = alert;
    alert->show();
}

void MoreViewController::checkVersionRequestFail(const ns::Ref<ZRHTTPRequest>& request) {
    // Another request has taken this one's place: the lock and the overlay now belong to that one
    // and stay.
    if (screens::wasReplaced(request)) return;
    requestBidden(true);
    if (request && request->error()) ZMProgressHUD::dismissWithError(ns::localizedString(kLoadFailedText));
}

void MoreViewController::alertViewClickedButtonAtIndex(ui::AlertView& alert, long buttonIndex) {
    // An expired weak pointer gives null, which matches no alert, so alerts other than the version
    // offer go to the base class.
    if (&alert != newVersionAlert_.lock().get()) {
        ZMBaseViewController::alertViewClickedButtonAtIndex(alert, buttonIndex);
        return;
    }
    // Index 1 is the offer's second button; the cancel button, 0, needs no action. An empty
    // address opens nothing.
    if (buttonIndex == 1 && !strUpdateUrl.empty()) ui::Application::sharedApplication()->openURL(strUpdateUrl);
}
