// The microblog service's login page: its authorise page in a web view, with a cancel button. It
// watches every address the web view is about to load (redirect hops included) and hands the
// authorisation code, once the service redirects to the app's redirect address, to its delegate.
// Main thread only; the delegate is not retained.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/ui/ActivityIndicatorView.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/web/WebView.h"

class SinaLoginViewController;

class WBAuthorizeWebViewDelegate {
  public:
    virtual ~WBAuthorizeWebViewDelegate() = default;
    /// Optional: a code, or the "error_code" the service sent back ("21330" when the user cancelled).
    virtual void authorizeWebViewDidReceiveAuthorizeCode(SinaLoginViewController&, const std::string&) {}
};

/// What the page hands on for an address: the value of its "code" query parameter, else that of
/// "error_code", when the address begins with the redirect address; nothing for any other address
/// or an empty value.
std::optional<std::string> authorizeCodeFromAddress(const std::string& address, const std::string& redirectURI);

class SinaLoginViewController : public ui::ViewController, public ui::WebViewDelegate {
  public:
    /// The page load's time-out (60 s); tests shorten it.
    static double pageTimeoutInterval();
    static void setPageTimeoutIntervalForTesting(double seconds);

    ~SinaLoginViewController() override;
    std::string className() const override { return "SinaLoginViewController"; }

    void initWithNibName(const std::optional<std::string>& nibName, const ns::Id& bundle) override;
    void viewDidLoad() override;
    bool shouldAutorotateToInterfaceOrientation(ui::InterfaceOrientation o) override;

    void cancelAction();
    void loginSuccessAction();

    bool shouldStartLoadWithRequest(ui::WebView&, const ns::Ref<ns::URLRequest>&, ui::WebViewNavigationType) override;
    void webViewDidStartLoad(ui::WebView&) override;
    void webViewDidFinishLoad(ui::WebView&) override;
    void didFailLoadWithError(ui::WebView&, const ns::Ref<ns::Error>&) override;

    const std::string& urlString() const { return urlString_; }
    void setUrlString(const std::string& s) { urlString_ = s; }
    ns::Weak<WBAuthorizeWebViewDelegate> delegate;

    ui::WebView* webView() const { return webView_.get(); }
    ui::ActivityIndicatorView* indicatorView() const { return indicator_.get(); }

  protected:
    template <class T, class... Args>
    friend ns::Ref<T> ui::makeViewController(Args&&... args);

  private:
    std::string urlString_;
    ns::Ref<ui::WebView> webView_;
    ns::Ref<ui::ActivityIndicatorView> indicator_;
};
