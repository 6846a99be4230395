/*
 * Shows the service's authorise page and picks the result out of the addresses it moves through.
 * The owner sets the address, then the view loads and starts the request; before a load the web
 * view asks shouldStartLoadWithRequest, which tests the address against the redirect address found
 * in the page's own query. A match goes to the delegate, which decides how the page closes. The
 * other load callbacks only drive the spinner, so a failed load leaves the page open.
 */
#include "social/sina/SinaLoginViewController.h"

#include "platform/ns/Bundle.h"
#include "platform/ns/Log.h"
#include "platform/ns/RunLoop.h"
#include "platform/ns/URL.h"
#include "platform/ns/URLRequest.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/graphics/Font.h"
#include "platform/ui/graphics/Image.h"
#include "platform/ui/system/Screen.h"
#include "social/sina/NSString+WBEncode.h"
#include "social/sina/ShareBarButton.h"

namespace {

double gPageTimeout = 60.0;

// The value of the first query parameter named exactly `name`; nothing when absent or empty.
std::optional<std::string> queryValue(std::string_view query, std::string_view name) {
    std::size_t start = 0;
    // The test is <= because start may equal the size: after "a=1&" the last piece is empty, find
    // and substr still accept that start, and the step to size + 1 ends the loop.
    while (start <= query.size()) {
        std::size_t end = query.find('&', start);
        if (end == std::string_view::npos) end = query.size();
        std::string_view piece = query.substr(start, end - start);
        std::size_t eq = piece.find('=');
        if (eq != std::string_view::npos && piece.substr(0, eq) == name) {
            std::string_view value = piece.substr(eq + 1);
            // The first match decides: "code=&code=x" gives nothing, as the later one is not
            // looked at.
            if (value.empty()) return std::nullopt;
            return std::string(value);
        }
        start = end + 1;
    }
    return std::nullopt;
}

// The redirect address the page was opened with: the authorise page carries it as "redirect_uri".
std::string redirectURIOf(const std::string& pageAddress) {
    std::size_t q = pageAddress.find('?');
    if (q == std::string::npos) return {};
    // For "p?a=1#f" q is 1 and "#" is at 5, so the count is 3 and the query "a=1". Without a "#"
    // the count stays huge and substr cuts it to the end.
    std::string query = pageAddress.substr(q + 1, pageAddress.find('#', q) - q - 1);
    auto params = parseURLQueryString(query);
    auto* uri = ns::as<ns::String>(params->objectForKey(ns::str("redirect_uri")));
    return uri ? uri->str() : std::string();
}

}  // namespace

std::optional<std::string> authorizeCodeFromAddress(const std::string& address, const std::string& redirectURI) {
    // Only the service's redirect to the app counts: pages of the login flow may carry look-alike
    // fields ("verifycode=") that are not the authorisation code.
    if (redirectURI.empty() || address.compare(0, redirectURI.size(), redirectURI) != 0) return std::nullopt;
    std::size_t q = address.find('?');
    if (q == std::string::npos) return std::nullopt;
    std::string_view query = std::string_view(address).substr(q + 1);
    query = query.substr(0, query.find('#'));
    // An empty "code" counts as absent, so "code=&error_code=21330" yields "21330".
    if (auto code = queryValue(query, "code")) return code;
    return queryValue(query, "error_code");
}

double SinaLoginViewController::pageTimeoutInterval() { return gPageTimeout; }
void SinaLoginViewController::setPageTimeoutIntervalForTesting(double seconds) { gPageTimeout = seconds; }

SinaLoginViewController::~SinaLoginViewController() {
    if (webView_) {
        // Cut first, so that stopping the load cannot call back into a page already being
        // destroyed. webView_ is null when the view never loaded.
        webView_->setDelegate(nullptr);
        webView_->stopLoading();
    }
}

void SinaLoginViewController::initWithNibName(const std::optional<std::string>& nibName, const ns::Id& bundle) {
    ui::ViewController::initWithNibName(nibName, bundle);
    setTitle(ns::localizedString("新浪用户登录"));
}

void SinaLoginViewController::viewDidLoad() {
    ui::ViewController::viewDidLoad();
    auto self = std::static_pointer_cast<SinaLoginViewController>(shared_from_this());
    ns::Weak<SinaLoginViewController> weak = self;
    // The delegate pointer shares ownership with self but points at the WebViewDelegate base. The
    // cancel callback holds the page weakly and does nothing once it is gone.
    webView_ = installLoginPage(
        *this, std::shared_ptr<ui::WebViewDelegate>(self, static_cast<ui::WebViewDelegate*>(this)),
        [weak] {
            if (auto page = weak.lock()) page->cancelAction();
        },
        true);

    indicator_ = ui::ActivityIndicatorView::withStyle(ui::ActivityIndicatorViewStyle::Gray);
    // Half of the web view's width of 320; added after the web view, the spinner lies over it.
    indicator_->setCenter(cg::Point{160, 200});
    view()->addSubview(indicator_);

    // urlString_ must be set before the view loads. A later change starts no load, yet it does
    // change the redirect address that shouldStartLoadWithRequest compares with.
    auto address = ns::URL::withString(urlString_);
    if (!address) {
        ns::log("SinaLoginViewController: the page address is not valid: " + urlString_);
        return;
    }
    webView_->loadRequest(
        ns::URLRequest::requestWithURL(address, ns::URLRequestCachePolicy::ReloadIgnoringLocalCacheData, gPageTimeout));
}

bool SinaLoginViewController::shouldAutorotateToInterfaceOrientation(ui::InterfaceOrientation o) {
    return o == ui::InterfaceOrientation::Portrait;
}

void SinaLoginViewController::cancelAction() { dismissViewControllerAnimated(true); }

void SinaLoginViewController::loginSuccessAction() {
    if (auto* nav = navigationController()) nav->popViewControllerAnimated(false);
}

bool SinaLoginViewController::shouldStartLoadWithRequest(ui::WebView&, const ns::Ref<ns::URLRequest>& request,
                                                         ui::WebViewNavigationType) {
    if (!request || !request->url) return true;
    auto code = authorizeCodeFromAddress(request->url->absoluteString(), redirectURIOf(urlString_));
    if (!code) return true;
    // The delegate pops or dismisses this page, which may drop the last hold on it and on the web view
    // that is still asking: both stay until the run loop turns.
    auto keep = shared_from_this();
    if (auto d = delegate.lock()) d->authorizeWebViewDidReceiveAuthorizeCode(*this, *code);
    ns::RunLoop::main()->perform([keep] {}, {ns::kRunLoopCommonModes});
    // The redirect itself is let through as well; handing on the code does not stop the load.
    return true;
}

void SinaLoginViewController::webViewDidStartLoad(ui::WebView&) {
    if (indicator_) indicator_->startAnimating();
}

void SinaLoginViewController::webViewDidFinishLoad(ui::WebView&) {
    if (indicator_) indicator_->stopAnimating();
}

void SinaLoginViewController::didFailLoadWithError(ui::WebView&, const ns::Ref<ns::Error>&) {
    if (indicator_) indicator_->stopAnimating();
}
