// The "more" tab: the tenant's page for the app in a web view that fills the screen. Tapped web and
// mail links open outside the app; the app's own "zepprotocol://" links open a more detail or run
// the version check; everything else loads in the page. Main thread.
#pragma once

#include <optional>
#include <string>

#include "screens/base/ZMBaseViewController.h"
#include "platform/ui/web/WebView.h"
#include "screens/menu/SectionScreen.h"
#include "screens/more/MoreDetailslViewController.h"

class MoreViewController : public ZMBaseViewController, public ui::WebViewDelegate, public menu::SectionScreen {
  public:
    std::string className() const override { return "MoreViewController"; }
    static constexpr long kNewVersionAlertTag = 101;
    static constexpr const char* kLoadFailedText = "网络加载超时,请刷新";

    void viewDidLoad() override;
    /// The page's address (used unescaped).
    static std::string pageAddress();
    /// The page's time-out (60 s) made shorter, as its clock is the real one; nullopt puts it back.
    static void setPageTimeOutForTesting(std::optional<double> seconds);

    void cilckRefresh() override;
    void refershClick() { initData(); }
    void initData() override;
    void leftDrawerButtonPress();
    void realMessage(const ns::Ref<ns::Dictionary>& userInfo);
    void checkVersion();
    void requestBidden(bool enabled);

    bool shouldStartLoadWithRequest(ui::WebView&, const ns::Ref<ns::URLRequest>&, ui::WebViewNavigationType) override;
    /// Only a page is shown: an error status, an empty answer or one of another kind (a JSON error, junk)
    /// fails.
    bool shouldShowResponse(ui::WebView&, const ns::Ref<ns::URLResponse>& response) override;
    void webViewDidStartLoad(ui::WebView&) override;
    void webViewDidFinishLoad(ui::WebView&) override;
    void didFailLoadWithError(ui::WebView&, const ns::Ref<ns::Error>&) override;
    void alertViewClickedButtonAtIndex(ui::AlertView& alert, long buttonIndex) override;

    ns::Ref<ui::WebView> moreWebView;
    ns::Ref<MoreDetailslViewController> moreDetailsViewController;
    std::string strUpdateUrl;

  private:
    std::shared_ptr<MoreViewController> me();
    void checkVersionRequestSucceed(const ns::Ref<ZRHTTPRequest>& request);
    void checkVersionRequestFail(const ns::Ref<ZRHTTPRequest>& request);
    void followZepLink(const std::string& address);

    // The new-version alert on show, known by identity: a push alert for message 101 has its tag.
    std::weak_ptr<ui::AlertView> newVersionAlert_;
};
