// One entry the "more" page links to: an optional picture above an HTML text, in a vertical scroll
// view, titled with the link's title. The picture's size is read from its header before the page is
// built (bounded in time and bytes), then fitted to 300 points. Main thread.
#pragma once

#include <optional>
#include <string>

#include "screens/base/ZMBaseViewController.h"
#include "platform/cg/ImageSourceURL.h"
#include "platform/ns/Dictionary.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/web/WebView.h"

class MoreDetailslViewController : public ZMBaseViewController, public ui::WebViewDelegate {
  public:
    std::string className() const override { return "MoreDetailslViewController"; }
    void viewDidLoad() override;

    /// The entry's address (used unescaped); "(null)" where the bundle has no version or no unpack id.
    std::string detailAddress() const;
    void loadData();
    void reloadData();
    void doBack();
    void realMessage(const ns::Ref<ns::Dictionary>& userInfo);
    void webViewDidFinishLoad(ui::WebView&) override;
    /// Upright portrait only.
    bool shouldAutorotateToInterfaceOrientation(ui::InterfaceOrientation o) override;
    unsigned supportedInterfaceOrientations() override { return ui::InterfaceOrientationMaskPortrait; }

    /// The picture's size in points: pixel size fitted to 300 points wide; 300 x 202 when unreadable.
    static cg::Size fittedPictureSize(const std::optional<cg::ImageProperties>& properties);
    /// The bounds of reading a picture's size (tests shorten them).
    static void setPictureLimitsForTesting(const std::optional<cg::ImageSourceURLLimits>& limits);

    std::optional<std::string> nameStr, strInfoType, strInfoId;
    ns::Ref<ns::Dictionary> dicData;
    ns::Ref<ui::ScrollView> backScr;
    ns::Ref<ui::ImageView> headView;
    ns::Ref<ui::WebView> bodyWebView;

  private:
    std::shared_ptr<MoreDetailslViewController> me();
    void requestFinished(const ns::Ref<ZRHTTPRequest>& request);
    ns::Ref<ZRHTTPRequest> request_;
};
