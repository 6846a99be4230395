// One information item or one pushed message: its title, time and HTML body in a web view inside a
// vertical scroll view, loaded with its own request (10 s); an information item may be shared once
// its page has been laid out. Pushed on the current navigation controller by the information list,
// its banner, the message list and the base screen's push handling. Main thread.
#pragma once

#include <atomic>
#include <optional>
#include <string>

#include "screens/base/ZMBaseViewController.h"
#include "net/ZRHTTPRequestProtocols.h"
#include "platform/ui/Label.h"
#include "platform/ui/web/WebView.h"

class InfoDetailsViewController : public ZMBaseViewController,
                                  public ZRHTTPRequestDelegate,
                                  public ui::WebViewDelegate {
  public:
    std::string className() const override { return "InfoDetailsViewController"; }
    /// The web view's own margin around a page's body (its stylesheet's 8 px).
    static constexpr double kPageMargin = 8;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;

    void requestStarted(const ns::Ref<ZRHTTPRequest>& request) override;
    void requestFinished(const ns::Ref<ZRHTTPRequest>& request) override;
    void requestFailed(const ns::Ref<ZRHTTPRequest>& request) override;
    void webViewDidFinishLoad(ui::WebView& webView) override;

    void doBackInfoList();
    void shareClick();
    void realMessage(const ns::Ref<ns::Dictionary>& payload);
    void requestBidden(bool enabled);

    /// The address of the item: the message call for type 0 or 1, the information call otherwise.
    std::string detailAddress() const;
    /// The answer's key of the body for this type.
    std::string bodyKey() const { return isMessage() ? "intro" : "infomemo"; }
    bool isMessage() const { return type == 0 || type == 1; }

    std::atomic<long> infoid{0};
    std::atomic<long> type{0};
    bool infoType = false;
    std::optional<std::string> shareString;
    ns::Id dic;
    ns::Ref<ui::ScrollView> scrollView;
    ns::Ref<ui::Label> titleLabel, timeLabel;
    ns::Ref<ui::WebView> detailsWebView;
};
