// The web login screen: the authorise page in a web view over the screen, watching every navigation
// for the redirect that carries "access_token=". It reports once, when it has disappeared after its
// animated dismissal: the fragment text of the redirect, or the last load error, or a cancel error
// (101, "205"). Main thread.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/ui/ActivityIndicatorView.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/web/WebView.h"

class AutherizeViewController;

class AutherizeDelegate {
  public:
    virtual ~AutherizeDelegate() = default;
    virtual void authorizeDidSucceedWithAccessToken(AutherizeViewController& /*controller*/,
                                                    const std::string& /*fragment*/) {}
    virtual void authorizeDidFailuredWithError(AutherizeViewController& /*controller*/,
                                               const ns::Ref<ns::Error>& /*error*/) {}
};

class AutherizeViewController : public ui::ViewController, public ui::WebViewDelegate {
  public:
    std::string className() const override { return "AutherizeViewController"; }

    void viewDidLoad() override;
    void viewDidDisappear(bool animated) override;
    bool shouldAutorotateToInterfaceOrientation(ui::InterfaceOrientation) override { return true; }
    unsigned supportedInterfaceOrientations() override;
    void willAnimateRotationToInterfaceOrientation(ui::InterfaceOrientation to, double duration) override;

    /// Builds a new web view for the orientation and loads the authorise page again.
    void redrawSubView(ui::InterfaceOrientation orientation);
    void onButtonCancel();

    bool shouldStartLoadWithRequest(ui::WebView&, const ns::Ref<ns::URLRequest>& request,
                                    ui::WebViewNavigationType) override;
    void webViewDidStartLoad(ui::WebView&) override;
    void webViewDidFinishLoad(ui::WebView&) override;
    void didFailLoadWithError(ui::WebView&, const ns::Ref<ns::Error>& error) override;

    std::string requestURLString;
    std::weak_ptr<AutherizeDelegate> delegate;
    std::optional<std::string> returnCode;
    ns::Ref<ns::Error> err;

    const ns::Ref<ui::WebView>& webView() const { return webView_; }
    const ns::Ref<ui::ActivityIndicatorView>& indicator() const { return indicator_; }

  private:
    void close();
    void releaseWebView();
    ns::Ref<ui::WebView> webView_;
    ns::Ref<ui::ActivityIndicatorView> indicator_;
    bool reported_ = false;
    bool closing_ = false;
};
