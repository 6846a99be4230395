/*
 * Shows a login page in a web view and turns the way it ended into at most one delegate call. Each
 * navigation is searched for an access token; when one appears, its text goes into returnCode and
 * the screen closes. A failed load only stores err, and the cancel button only closes. The report
 * waits for viewDidDisappear, where returnCode comes before err and a default error stands in when
 * neither is set.
 */
#include "social/tencent/AutherizeViewController.h"

#include "platform/ns/Dictionary.h"
#include "platform/ns/String.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/system/Screen.h"
#include "social/tencent/TCWBProtocols.h"
#include "social/tencent/WeiboRequest.h"

void AutherizeViewController::viewDidLoad() {
    navigationItem()->setTitle("授权");
    // Weak because the button belongs to this controller's own navigation item; a strong capture
    // would keep the controller alive through itself.
    std::weak_ptr<AutherizeViewController> weak = std::static_pointer_cast<AutherizeViewController>(shared_from_this());
    navigationItem()->setLeftBarButtonItem(ui::BarButtonItem::itemWithTitle("取消", ui::BarButtonItemStyle::Bordered,
                                                                            nullptr, {}, [weak](ui::BarButtonItem&) {
                                                                                if (auto self = weak.lock())
                                                                                    self->onButtonCancel();
                                                                            }));
    // Builds the web view and starts the load, so requestURLString must be set before the view
    // loads.
    redrawSubView(interfaceOrientation());
}

unsigned AutherizeViewController::supportedInterfaceOrientations() { return ui::InterfaceOrientationMaskAll; }

void AutherizeViewController::willAnimateRotationToInterfaceOrientation(ui::InterfaceOrientation to, double) {
    redrawSubView(to);
}

void AutherizeViewController::releaseWebView() {
    if (!webView_) return;
    // Detached before stopLoading(), so that a load cut short here cannot come back as a failure
    // and be stored in err.
    webView_->setDelegate(nullptr);
    webView_->stopLoading();
    webView_->removeFromSuperview();
    webView_ = nullptr;
}

void AutherizeViewController::redrawSubView(ui::InterfaceOrientation orientation) {
    // Rotation also comes through here: the old web view goes and the login page loads again from
    // its start, without what was typed.
    releaseWebView();
    auto bounds = ui::Screen::mainScreen()->bounds();
    double width = bounds.size.width, height = bounds.size.height;
    // Counts on the screen bounds staying in portrait terms: 320 by 480 becomes 480 by 320 for a
    // landscape orientation.
    if (orientation != ui::InterfaceOrientation::Portrait &&
        orientation != ui::InterfaceOrientation::PortraitUpsideDown) {
        std::swap(width, height);
    }
    webView_ = ui::makeView<ui::WebView>(cg::Rect(0, 0, width, height));
    webView_->setDelegate(std::dynamic_pointer_cast<ui::WebViewDelegate>(shared_from_this()));
    // The login's addresses and answers carry the app key and the token: never on disk.
    webView_->setCachesLoads(false);
    view()->addSubview(webView_);
    auto request = ns::URLRequest::requestWithURL(ns::URL::withString(requestURLString),
                                                  ns::URLRequestCachePolicy::ReloadIgnoringLocalCacheData,
                                                  WeiboRequest::timeout());
    webView_->loadRequest(request);
    // Taken out and made anew after the web view is added, so that it lies on top of it.
    if (indicator_) indicator_->removeFromSuperview();
    indicator_ = ui::ActivityIndicatorView::withStyle(ui::ActivityIndicatorViewStyle::Gray);
    indicator_->setCenter(cg::Point{160, 200});
    view()->addSubview(indicator_);
}

void AutherizeViewController::onButtonCancel() { close(); }

void AutherizeViewController::close() {
    // A tap on cancel and a token can both ask to close; only the first dismisses the screen.
    if (closing_) return;
    closing_ = true;
    dismissViewControllerAnimated(true);
}

bool AutherizeViewController::shouldStartLoadWithRequest(ui::WebView&, const ns::Ref<ns::URLRequest>& request,
                                                         ui::WebViewNavigationType) {
    std::string url = request && request->url ? request->url->absoluteString() : "";
    if (url.find("access_token=") == std::string::npos) return true;
    std::size_t hash = url.find('#');
    // Without a fragment the query holds the pairs: hand over what follows "?".
    if (hash != std::string::npos) {
        // "page#access_token=abc&expires_in=60" leaves "access_token=abc&expires_in=60".
        returnCode = url.substr(hash + 1);
    } else {
        std::size_t q = url.find('?');
        returnCode = q == std::string::npos ? std::string() : url.substr(q + 1);
    }
    close();
    // Refusing the load keeps the web view from opening the address that carries the token.
    return false;
}

void AutherizeViewController::webViewDidStartLoad(ui::WebView&) {
    if (indicator_) indicator_->startAnimating();
}

void AutherizeViewController::webViewDidFinishLoad(ui::WebView&) {
    if (indicator_) indicator_->stopAnimating();
}

void AutherizeViewController::didFailLoadWithError(ui::WebView&, const ns::Ref<ns::Error>& error) {
    if (indicator_) indicator_->stopAnimating();
    // The screen stays open; the error is reported only if it later closes without a token.
    err = error;
}

void AutherizeViewController::viewDidDisappear(bool animated) {
    ui::ViewController::viewDidDisappear(animated);
    // The view can disappear more than once, and only the first time counts.
    if (reported_) return;
    reported_ = true;
    // Done before the delegate is called, so no web view callback can follow the report.
    releaseWebView();
    auto d = delegate.lock();
    // A token wins over an error left by an earlier failed load.
    if (returnCode) {
        if (d) d->authorizeDidSucceedWithAccessToken(*this, *returnCode);
        return;
    }
    // Nothing arrived and nothing failed, as after a tap on cancel: the delegate still gets an
    // error, never null.
    if (!err) {
        err = ns::Error::make(kTCSDKErrorDomain, 101,
                              ns::Dictionary::withStringPairs({{"TCSDKErrorCodeKey", ns::String::make("205")}}));
    }
    if (d) d->authorizeDidFailuredWithError(*this, err);
}
