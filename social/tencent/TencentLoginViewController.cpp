/*
 * Drives a web login from the authorise page to a stored token. Loading the view opens the page
 * for the request token held by the application's OAuthTokenHolder, and each navigation is then
 * examined for a verifier. When one turns up, the exchange, the hand-over to the holder, the
 * keychain write and the pop run in that order inside the navigation callback, since the write
 * reads what the hand-over put in the holder.
 */
#include "social/tencent/TencentLoginViewController.h"

#include "core/MySingleton.h"
#include "core/OAuthTokenHolder.h"
#include "platform/ns/Bundle.h"
#include "platform/ns/Coercion.h"
#include "platform/ns/Log.h"
#include "platform/ns/RunLoop.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/system/Screen.h"
#include "social/sina/NSString+WBEncode.h"
#include "social/sina/ShareBarButton.h"
#include "social/tencent/QWeiboSyncApi.h"

std::string TencentLoginViewController::keychainServiceName(const std::string& appKey) {
    return "wb" + appKey + "_WeiBoUserInfo_Tencent";
}

TencentLoginViewController::~TencentLoginViewController() {
    // No web view exists when the view was never loaded. Otherwise the delegate goes first, so
    // that stopping the load cannot call back into a page being destroyed.
    if (webView_) {
        webView_->setDelegate(nullptr);
        webView_->stopLoading();
    }
}

void TencentLoginViewController::initWithNibName(const std::optional<std::string>& nibName, const ns::Id& bundle) {
    ui::ViewController::initWithNibName(nibName, bundle);
    setTitle(ns::localizedString("腾讯用户登录"));
}

void TencentLoginViewController::viewDidLoad() {
    ui::ViewController::viewDidLoad();
    auto self = std::static_pointer_cast<TencentLoginViewController>(shared_from_this());
    // The button's closure holds the page weakly: a strong hold would keep the page alive for as
    // long as the closure exists.
    ns::Weak<TencentLoginViewController> weak = self;
    webView_ = installLoginPage(
        *this, std::shared_ptr<ui::WebViewDelegate>(self, static_cast<ui::WebViewDelegate*>(this)),
        [weak] {
            if (auto page = weak.lock()) page->cancelAction();
        },
        false);

    OAuthTokenHolder* holder = OAuthTokenOwner::ofApplication();
    // A missing holder or token leaves the parameter empty, and the page is still requested.
    const std::string address =
        QWeiboSyncApi::authorizeURL() + "?oauth_token=" + (holder ? holder->tokenKey.value_or("") : "");
    auto url = ns::URL::withString(address);
    if (!url) {
        ns::log("TencentLoginViewController: the authorise page's address is not valid: " + address);
        return;
    }
    webView_->loadRequest(ns::URLRequest::requestWithURL(url));
}

bool TencentLoginViewController::shouldAutorotateToInterfaceOrientation(ui::InterfaceOrientation o) {
    return o == ui::InterfaceOrientation::Portrait;
}

void TencentLoginViewController::cancelAction() {
    if (OAuthTokenHolder* holder = OAuthTokenOwner::ofApplication()) holder->clearLoginInfo();
    dismissViewControllerAnimated(true);
}

void TencentLoginViewController::saveDefaultKey() {
    OAuthTokenHolder* holder = OAuthTokenOwner::ofApplication();
    if (!holder) return;
    // An exchange that brought no token leaves nothing to keep; storing nil would only wipe the items.
    if (!holder->tokenKey || !holder->tokenSecret) {
        ns::log("TencentLoginViewController: the access-token answer held no token; nothing stored");
        return;
    }
    holder->saveShareUserInfo(keychainServiceName(MySingleton::getInstance().tencentKeyString()));
}

bool TencentLoginViewController::shouldStartLoadWithRequest(ui::WebView&, const ns::Ref<ns::URLRequest>& request,
                                                            ui::WebViewNavigationType) {
    if (!request || !request->url) return true;
    auto query = parseURLQueryString(request->url->query().value_or(""));
    // Pages on the way to approval carry no verifier and load normally; an empty one counts as
    // absent.
    const std::string verifier = ns::stringValue((*query)["oauth_verifier"]).value_or("");
    if (verifier.empty()) return true;

    auto keep = shared_from_this();
    OAuthTokenHolder* holder = OAuthTokenOwner::ofApplication();
    auto& state = MySingleton::getInstance();
    // The exchange needs the request token and its secret, so both are read before the answer is
    // parsed into the holder.
    auto answer = std::make_shared<QWeiboSyncApi>()->getAccessTokenWithConsumerKey(
        state.tencentKeyString(), state.tencentSecertString(), holder ? holder->tokenKey : std::nullopt,
        holder ? holder->tokenSecret : std::nullopt, verifier);
    if (holder) holder->parseTokenKeyWithResponse(answer);
    saveDefaultKey();
    if (auto* nav = navigationController()) nav->popViewControllerAnimated(false);
    // The pop may drop the last hold on this page and on the web view still asking: both stay until
    // the run loop turns.
    ns::RunLoop::main()->perform([keep] {}, {ns::kRunLoopCommonModes});
    // Refusing the load keeps the redirect address itself from being opened; its verifier has been
    // used by now.
    return false;
}
