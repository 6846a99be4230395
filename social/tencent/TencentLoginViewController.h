// The OAuth 1.0 login page: the open platform's authorise page for the request token the app shell
// holds, in a web view with a cancel button. Once the platform redirects with a non-empty
// "oauth_verifier", the page exchanges it for an access token synchronously (blocking the main
// thread for up to the requests' time-out), hands the answer to the app shell, stores the token in
// the keychain and pops itself. Nothing in the program opens it. It reaches the app shell's token
// holder through the application's delegate. Main thread.
#pragma once

#include <optional>
#include <string>

#include "platform/ui/ViewController.h"
#include "platform/ui/web/WebView.h"

class TencentLoginViewController : public ui::ViewController, public ui::WebViewDelegate {
  public:
    ~TencentLoginViewController() override;
    std::string className() const override { return "TencentLoginViewController"; }

    /// "wb" + app key + "_WeiBoUserInfo_Tencent".
    static std::string keychainServiceName(const std::string& appKey);

    void initWithNibName(const std::optional<std::string>& nibName, const ns::Id& bundle) override;
    void viewDidLoad() override;
    bool shouldAutorotateToInterfaceOrientation(ui::InterfaceOrientation o) override;

    void cancelAction();
    void saveDefaultKey();

    bool shouldStartLoadWithRequest(ui::WebView&, const ns::Ref<ns::URLRequest>&, ui::WebViewNavigationType) override;

    ui::WebView* webView() const { return webView_.get(); }

  protected:
    template <class T, class... Args>
    friend ns::Ref<T> ui::makeViewController(Args&&... args);
    TencentLoginViewController() = default;

  private:
    ns::Ref<ui::WebView> webView_;
};
