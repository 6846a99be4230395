// The detail of one supply offer or one purchase request: title, date, unit price, quantity
// (purchase requests), address, a strip of pictures that opens the photo viewer (supply offers), the
// HTML description in a web view, a call button (the "DH01" event, then the dialler), a button to
// the publishing merchant and the share sheet. The opener sets isBuyingDetails and infoId and pushes
// it; a failed load offers retry (without limit) or back. Main thread.
#pragma once

#include <optional>
#include <string>

#include "screens/base/ZMBaseViewController.h"
#include "platform/ns/Dictionary.h"
#include "platform/ns/NotificationCenter.h"
#include "platform/ui/Label.h"
#include "platform/ui/web/WebView.h"

class BuyingAndSupplyDetailsViewController : public ZMBaseViewController, public ui::WebViewDelegate {
  public:
    std::string className() const override { return "BuyingAndSupplyDetailsViewController"; }
    /// Made for an opener: the kind and the id set, not yet loaded.
    static ns::Ref<BuyingAndSupplyDetailsViewController> make(bool isBuyingDetails, long infoId);

    void viewDidLoad() override;
    void requestData();
    void getBuyingDetailsSuccess(const ns::Ref<ZRHTTPRequest>& request);
    void getSupplyDetailsSuccess(const ns::Ref<ZRHTTPRequest>& request);
    void getBuyingDetailsFailed(const ns::Ref<ZRHTTPRequest>& request);
    void getSupplyDetailsFailed(const ns::Ref<ZRHTTPRequest>& request);
    void settingDetails();
    void requestDataAgain();
    void alertViewDidDismissWithButtonIndex(ui::AlertView& alert, long buttonIndex) override;
    void clickLeftButton();
    void clickRightButton();
    /// The tapped picture's view carries its index as tag.
    void showPicture(long index);
    void callToBusiness();
    void gotoBusinessDetails();
    void realMessage(const ns::Ref<ns::Dictionary>& userInfo);

    void webViewDidFinishLoad(ui::WebView& webView) override;
    bool shouldStartLoadWithRequest(ui::WebView& webView, const ns::Ref<ns::URLRequest>& request,
                                    ui::WebViewNavigationType type) override;

    /// The detail factory's type for the merchant detail (its screen code).
    static constexpr long kMerchantDetailType = 108;
    static constexpr long kRetryAlertTag = 2000;
    static constexpr double kPictureWidth = 300, kPictureHeight = 175;

    bool isBuyingDetails = false;
    long infoId = 0;

    ns::Ref<ns::Dictionary> buyingAndSupplyDetailsDic;
    ns::Ref<ui::ScrollView> backgroundScrollView;
    ns::Ref<ui::ScrollView> supplyShowPictureScrollView;
    ns::Ref<ui::Label> buyingAndSupplyTitleLabel;
    ns::Ref<ui::Label> buyingAndSupplyDateLabel;
    ns::Ref<ui::Label> buyingAndSupplyPriceLabel;
    ns::Ref<ui::Label> buyingNumberLabel;
    ns::Ref<ui::Label> buyingAndSupplyAddressLabel;
    ns::Ref<ui::Label> descriptionLabel;
    ns::Ref<ui::Button> buyingAndSupplyPhoneButton;
    ns::Ref<ui::Button> businessDetailsButton;
    ns::Ref<ui::ImageView> lineView;
    ns::Ref<ui::WebView> buyingAndSupplyDescriptionWebview;

  private:
    std::shared_ptr<BuyingAndSupplyDetailsViewController> me();
    void answered(const ns::Ref<ZRHTTPRequest>& request);
    void layOutWithoutPictures();

    // The retry alert on show, known by identity: a push alert for message 2000 has its tag.
    std::weak_ptr<ui::AlertView> retryAlert_;
};
