/*
 * Shows the detail of one trade record, in two layouts chosen by isBuyingDetails: a buying entry
 * has a quantity and no pictures, a supply entry a paged picture strip. viewDidLoad makes the
 * views empty and calls requestData; the answer passes through answered into
 * buyingAndSupplyDetailsDic, and settingDetails fills the views from it. webViewDidFinishLoad
 * finishes the layout, when the description's height is known. A failed load goes to
 * requestDataAgain, whose alert either loads again or leaves the screen. Later taps, for calling,
 * sharing and opening pictures or the merchant, read the same stored record.
 */
#include "screens/supply/BuyingAndSupplyDetailsViewController.h"

#include "app/base/DetailScreenFactory.h"
#include "app/core/MySingleton.h"
#include "app/core/SettingsManager.h"
#include "images/WebCache.h"
#include "images/ZOPhoto.h"
#include "images/ZOPhotoViewController.h"
#include "net/ZRHTTPRequest.h"
#include "platform/ns/Bundle.h"
#include "platform/ns/Coercion.h"
#include "platform/ns/Log.h"
#include "platform/ns/NotificationCenter.h"
#include "platform/ns/URL.h"
#include "platform/ui/Layer.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TapGestureRecognizer.h"
#include "platform/ui/graphics/Image.h"
#include "platform/ui/system/Application.h"
#include "platform/ui/system/Screen.h"
#include "screens/common/PushRouting.h"
#include "screens/common/ServerAnswer.h"
#include "screens/supply/TradeRecord.h"
#include "widgets/hud/ZMProgressHUD.h"

namespace {

// The y just below a view. The layout is a chain in which a view is placed from the bottom of the
// one above, so that one must have its frame first.
double bottom(const ns::Ref<ui::View>& v) { return v->frame().origin.y + v->frame().size.height; }

}  // namespace

// Sets both fields before the caller gets the screen: viewDidLoad lays out by isBuyingDetails and
// requests by infoId.
ns::Ref<BuyingAndSupplyDetailsViewController> BuyingAndSupplyDetailsViewController::make(bool isBuyingDetails,
                                                                                         long infoId) {
    auto detail = ui::makeViewController<BuyingAndSupplyDetailsViewController>();
    detail->isBuyingDetails = isBuyingDetails;
    detail->infoId = infoId;
    return detail;
}

std::shared_ptr<BuyingAndSupplyDetailsViewController> BuyingAndSupplyDetailsViewController::me() {
    return std::static_pointer_cast<BuyingAndSupplyDetailsViewController>(shared_from_this());
}

void BuyingAndSupplyDetailsViewController::viewDidLoad() {
    ZMBaseViewController::viewDidLoad();
    initNavigationBar();
    std::weak_ptr<BuyingAndSupplyDetailsViewController> weak = me();
    addLeftBarButtonItem(
        [weak](ui::Control&, ui::Event*) {
            if (auto s = weak.lock()) s->clickLeftButton();
        },
        "return.png", "returnhighlighted.png", "", false);
    if (MySingleton::getInstance().hideShareBtn)
        addRightBarButtonItem(
            [weak](ui::Control&, ui::Event*) {
                if (auto s = weak.lock()) s->clickRightButton();
            },
            "share.png", "sharehighlighted.png", "");
    view()->setBackgroundColor(SettingsManager::sharedSettingsManager().detailsPageBackgroundColor());
    // Empty rather than null until the answer comes, because a tap on call or share reads the
    // record without a check.
    buyingAndSupplyDetailsDic = ns::Dictionary::dictionary();

    const auto screen = ui::Screen::mainScreen()->bounds();
    const double width = screen.size.width;
    backgroundScrollView = ui::makeView<ui::ScrollView>(cg::makeRect(0, 0, width, screen.size.height));
    backgroundScrollView->setBackgroundColor(ui::Color::clearColor());
    view()->addSubview(backgroundScrollView);

    supplyShowPictureScrollView = ui::makeView<ui::ScrollView>(cg::makeRect(10, 10, kPictureWidth, kPictureHeight));
    supplyShowPictureScrollView->setBackgroundColor(ui::Color::clearColor());
    supplyShowPictureScrollView->setPagingEnabled(true);
    supplyShowPictureScrollView->setShowsHorizontalScrollIndicator(false);
    supplyShowPictureScrollView->setShowsVerticalScrollIndicator(false);
    supplyShowPictureScrollView->setClipsToBounds(true);
    supplyShowPictureScrollView->layer()->setBorderWidth(0.5);
    supplyShowPictureScrollView->layer()->setBorderColor(trade::grey(216)->CGColor());
    supplyShowPictureScrollView->setHidden(isBuyingDetails);
    backgroundScrollView->addSubview(supplyShowPictureScrollView);

    // For a buying entry the numbers run: title at 15, date at 15 + 18 + 10 = 43, price at 43 + 10
    // + 15 = 68, address at 68 + 14 + 7 = 89, line at 89 + 14 + 15 = 118. A supply entry takes the
    // same steps, starting below the picture strip.
    const double titleY = isBuyingDetails ? 15 : bottom(supplyShowPictureScrollView) + 15;
    buyingAndSupplyTitleLabel = trade::makeLabel(cg::makeRect(10, titleY, 300, 18), 18, ui::Color::blackColor());
    backgroundScrollView->addSubview(buyingAndSupplyTitleLabel);
    buyingAndSupplyDateLabel =
        trade::makeLabel(cg::makeRect(10, bottom(buyingAndSupplyTitleLabel) + 10, 300, 10), 10, trade::grey(185));
    backgroundScrollView->addSubview(buyingAndSupplyDateLabel);
    // Width 0 for now; settingDetails sizes the label once its text is known.
    buyingAndSupplyPriceLabel =
        trade::makeLabel(cg::makeRect(10, bottom(buyingAndSupplyDateLabel) + 15, 0, 14), 14, trade::grey(128));
    backgroundScrollView->addSubview(buyingAndSupplyPriceLabel);
    // Sits on the price's row, 140 points in, and is shown for buying entries only.
    buyingNumberLabel =
        trade::makeLabel(cg::makeRect(140, buyingAndSupplyPriceLabel->frame().origin.y, 0, 14), 14, trade::grey(128));
    buyingNumberLabel->setHidden(!isBuyingDetails);
    backgroundScrollView->addSubview(buyingNumberLabel);
    buyingAndSupplyAddressLabel =
        trade::makeLabel(cg::makeRect(10, bottom(buyingAndSupplyPriceLabel) + 7, 0, 14), 14, trade::grey(128));
    backgroundScrollView->addSubview(buyingAndSupplyAddressLabel);

    const cg::Size call = trade::halfSize("call.png");
    // Placed by its lower right corner: 10 points from the screen's edge and level with the bottom
    // of the address.
    buyingAndSupplyPhoneButton =
        trade::makeCallButton(width - 10 - call.width, bottom(buyingAndSupplyAddressLabel) - call.height);
    buyingAndSupplyPhoneButton->addTarget(shared_from_this(), "callToBusiness", ui::ControlEventTouchUpInside,
                                          [weak](ui::Control&, ui::Event*) {
                                              if (auto s = weak.lock()) s->callToBusiness();
                                          });
    backgroundScrollView->addSubview(buyingAndSupplyPhoneButton);

    lineView = trade::makePicture("line.png", 10, bottom(buyingAndSupplyAddressLabel) + 15);
    backgroundScrollView->addSubview(lineView);
    descriptionLabel = trade::makeLabel(cg::makeRect(10, bottom(lineView) + 15, 0, 15), 15, ui::Color::blackColor());
    descriptionLabel->setText(ns::localizedString(isBuyingDetails ? "求购描述" : "供应描述"));
    descriptionLabel->sizeToFit();
    backgroundScrollView->addSubview(descriptionLabel);

    // Starts with height 0 and no scrolling of its own: webViewDidFinishLoad gives it the page's
    // full height, and backgroundScrollView does the scrolling.
    buyingAndSupplyDescriptionWebview =
        ui::makeView<ui::WebView>(cg::makeRect(0, bottom(descriptionLabel) + 15, 320, 0));
    buyingAndSupplyDescriptionWebview->setBackgroundColor(ui::Color::clearColor());
    buyingAndSupplyDescriptionWebview->setOpaque(false);
    buyingAndSupplyDescriptionWebview->scrollView().setScrollEnabled(false);
    buyingAndSupplyDescriptionWebview->setDelegate(me());
    backgroundScrollView->addSubview(buyingAndSupplyDescriptionWebview);

    // Gets no frame here, since it goes below a description whose height is not known yet.
    businessDetailsButton = ui::Button::buttonWithType(ui::ButtonType::RoundedRect);
    businessDetailsButton->setBackgroundImage(ui::Image::imageNamed("BusinessDetailsButtonImage.png"),
                                              ui::ControlStateNormal);
    businessDetailsButton->addTarget(shared_from_this(), "gotoBusinessDetails", ui::ControlEventTouchUpInside,
                                     [weak](ui::Control&, ui::Event*) {
                                         if (auto s = weak.lock()) s->gotoBusinessDetails();
                                     });
    backgroundScrollView->addSubview(businessDetailsButton);

    // Comes after the views are made, as settingDetails uses them without checking.
    requestData();

    MySingleton::getInstance().pushTypeView = 113;
    screens::observePushes(*this, [weak](const ns::Ref<ns::Dictionary>& info) {
        if (auto s = weak.lock()) s->realMessage(info);
    });
}

// Raises the overlay, which stays up past the answer until the description is rendered, or until
// requestDataAgain closes it. The retry alert comes back in here.
void BuyingAndSupplyDetailsViewController::requestData() {
    ZMProgressHUD::setPresentationStyle(1);
    ZMProgressHUD::showWithTitle("数据加载", "请稍后...");
    setTitle(ns::localizedString(isBuyingDetails ? "求购详情" : "供应详情"));
    std::weak_ptr<BuyingAndSupplyDetailsViewController> weak = me();
    if (isBuyingDetails) {
        commonModel->getBuyingDetails(
            infoId,
            [weak](const ns::Ref<ZRHTTPRequest>& r) {
                if (auto s = weak.lock()) s->getBuyingDetailsSuccess(r);
            },
            [weak](const ns::Ref<ZRHTTPRequest>& r) {
                if (auto s = weak.lock()) s->getBuyingDetailsFailed(r);
            });
        return;
    }
    commonModel->getSupplyDetails(
        infoId,
        [weak](const ns::Ref<ZRHTTPRequest>& r) {
            if (auto s = weak.lock()) s->getSupplyDetailsSuccess(r);
        },
        [weak](const ns::Ref<ZRHTTPRequest>& r) {
            if (auto s = weak.lock()) s->getSupplyDetailsFailed(r);
        });
}

// The two kinds differ only in the request sent: both answers go on to answered, and both failures
// to the retry alert.
void BuyingAndSupplyDetailsViewController::getBuyingDetailsSuccess(const ns::Ref<ZRHTTPRequest>& r) { answered(r); }
void BuyingAndSupplyDetailsViewController::getSupplyDetailsSuccess(const ns::Ref<ZRHTTPRequest>& r) { answered(r); }
void BuyingAndSupplyDetailsViewController::getBuyingDetailsFailed(const ns::Ref<ZRHTTPRequest>&) { requestDataAgain(); }
void BuyingAndSupplyDetailsViewController::getSupplyDetailsFailed(const ns::Ref<ZRHTTPRequest>&) { requestDataAgain(); }

void BuyingAndSupplyDetailsViewController::answered(const ns::Ref<ZRHTTPRequest>& request) {
    auto answer = screens::answerObject(*this, request);
    ns::log("BuyingAndSupplyDetailsViewController: " + ns::description(answer));
    // A refused or unreadable answer, or one without the record, is a failed load: it offers the
    // retry rather than an empty page dated 1970.
    if (!screens::holdsRecord(answer)) {
        requestDataAgain();
        return;
    }
    // Replaced only by an answer that holds a record, so after a failed load the earlier
    // dictionary stays in place.
    buyingAndSupplyDetailsDic = answer;
    settingDetails();
}

// Fills the views viewDidLoad made. Texts come before sizeToFit, as these labels start with width
// 0. The layout without pictures has to fall between the price and the address: it keeps the width
// the price was just given and resets the address to width 0, which is sized afterwards.
void BuyingAndSupplyDetailsViewController::settingDetails() {
    const auto& record = buyingAndSupplyDetailsDic;
    buyingAndSupplyTitleLabel->setText(record->stringForKey("title"));
    buyingAndSupplyDateLabel->setText(trade::dateText(record, "modifytime", "yyyy年MM月dd日 HH:mm:ss"));
    buyingAndSupplyPriceLabel->setText(trade::localizedFormat("单价：%@", record->textForKey("pirce")));
    buyingAndSupplyPriceLabel->sizeToFit();
    if (isBuyingDetails) {
        buyingNumberLabel->setText(trade::localizedFormat("数量：%@", record->textForKey("number")));
        buyingNumberLabel->sizeToFit();
    } else if (trade::hasPictures(record)) {
        const auto addresses = trade::pictures(record);
        // One page per picture, side by side: three pictures give a content width of 3 *
        // kPictureWidth, so paging stops on whole pictures.
        supplyShowPictureScrollView->setContentSize({double(addresses.size()) * kPictureWidth, kPictureHeight});
        std::weak_ptr<BuyingAndSupplyDetailsViewController> weak = me();
        auto placeholder = ui::Image::imageNamed("SupplyDetailWaitingImage.png");
        for (std::size_t i = 0; i < addresses.size(); ++i) {
            auto picture =
                ui::makeView<ui::ImageView>(cg::makeRect(double(i) * kPictureWidth, 0, kPictureWidth, kPictureHeight));
            setImageWithURL(*picture, WebImageURL(addresses[i]), placeholder);
            // An image view ignores touches by default, and the tap recognizer below would not
            // fire.
            picture->setUserInteractionEnabled(true);
            // The tag carries the picture's index to the tap handler, which hands it to
            // showPicture; there it selects from a list read from the same record.
            picture->setTag(long(i));
            auto tap = std::make_shared<ui::TapGestureRecognizer>();
            tap->addTarget(shared_from_this(), "showPicture:", [weak](ui::GestureRecognizer& g) {
                auto s = weak.lock();
                if (s && g.view()) s->showPicture(g.view()->tag());
            });
            picture->addGestureRecognizer(tap);
            supplyShowPictureScrollView->addSubview(picture);
        }
    } else {
        layOutWithoutPictures();
    }
    buyingAndSupplyAddressLabel->setText(trade::localizedFormat("地址：%@", record->textForKey("address")));
    buyingAndSupplyAddressLabel->sizeToFit();
    buyingAndSupplyDescriptionWebview->loadHTMLString(webViewflattenHTML(record->stringForKey("infointro")), nullptr);
    businessDetailsButton->setTitle(record->stringForKey("merchantname"), ui::ControlStateNormal);
    // Without a merchant id the button would open an empty merchant page.
    businessDetailsButton->setHidden(record->integerForKey("userid") == 0);
}

// For a supply entry without pictures: takes the strip out and moves everything up by running the
// chain from viewDidLoad again with the title at 15. The gaps repeat those there, so a change to
// one has to be made in both. The quantity label is left alone, since it is hidden for supply
// entries.
void BuyingAndSupplyDetailsViewController::layOutWithoutPictures() {
    supplyShowPictureScrollView->setHidden(true);
    supplyShowPictureScrollView->setFrame(cg::makeRect(10, 10, 0, 0));
    buyingAndSupplyTitleLabel->setFrame(cg::makeRect(10, 15, 300, 18));
    buyingAndSupplyDateLabel->setFrame(cg::makeRect(10, bottom(buyingAndSupplyTitleLabel) + 10, 300, 10));
    buyingAndSupplyPriceLabel->setFrame(
        cg::makeRect(10, bottom(buyingAndSupplyDateLabel) + 15, buyingAndSupplyPriceLabel->frame().size.width, 14));
    buyingAndSupplyAddressLabel->setFrame(cg::makeRect(10, bottom(buyingAndSupplyPriceLabel) + 7, 0, 14));
    const cg::Size call = trade::halfSize("call.png");
    buyingAndSupplyPhoneButton->setFrame(cg::makeRect(ui::Screen::mainScreen()->bounds().size.width - 10 - call.width,
                                                      bottom(buyingAndSupplyAddressLabel) - call.height, call.width,
                                                      call.height));
    const cg::Size line = trade::halfSize("line.png");
    lineView->setFrame(cg::makeRect(10, bottom(buyingAndSupplyAddressLabel) + 15, line.width, line.height));
    descriptionLabel->setFrame(cg::makeRect(10, bottom(lineView) + 15, descriptionLabel->frame().size.width, 15));
    buyingAndSupplyDescriptionWebview->setFrame(cg::makeRect(0, bottom(descriptionLabel) + 15, 320, 0));
}

void BuyingAndSupplyDetailsViewController::webViewDidFinishLoad(ui::WebView& webView) {
    ZMProgressHUD::dismissWithSuccess("加载完成");
    // The rendered page's height arrives as text. With the web view at y 200 and a height of 400,
    // the merchant button goes to 615 and ends at 650, and the content is 750 high, which leaves
    // 100 points free below.
    const double h = ns::floatValue(
        std::string_view(webView.stringByEvaluatingJavaScriptFromString("eval(document.body.scrollHeight)")));
    cg::Rect frame = webView.frame();
    frame.size.height = h;
    webView.setFrame(frame);
    businessDetailsButton->setFrame(cg::makeRect(10, frame.origin.y + h + 15, 300, 35));
    backgroundScrollView->setContentSize(
        {ui::Screen::mainScreen()->bounds().size.width, bottom(businessDetailsButton) + 100});
    // The description's plain text, for sharing. It can be read only from a rendered page, so it
    // is taken here.
    shareContent = ns::str(webView.stringByEvaluatingJavaScriptFromString("document.body.innerText"));
}

// True lets the web view load the address. The description itself is loaded without a tap and must
// pass. A tapped web or mail link stays out of the page when openURL takes it, and loads there
// when openURL refuses.
bool BuyingAndSupplyDetailsViewController::shouldStartLoadWithRequest(ui::WebView&,
                                                                      const ns::Ref<ns::URLRequest>& request,
                                                                      ui::WebViewNavigationType type) {
    if (type != ui::WebViewNavigationType::LinkClicked || !request || !request->url) return true;
    const std::string scheme = request->url->scheme().value_or("");
    if (scheme != "http" && scheme != "https" && scheme != "mailto") return true;
    return !ui::Application::sharedApplication()->openURL(request->url->absoluteString());
}

void BuyingAndSupplyDetailsViewController::requestDataAgain() {
    // The alert says the load failed: the overlay is gone before it comes up.
    closeWaitingAtOnce();
    // Button 0 leaves the screen and button 1 loads again; alertViewDidDismissWithButtonIndex
    // depends on this order.
    auto alert = ui::AlertView::alertWithTitle("网络连接失败", "", me(), "返回", {"重新加载"});
    alert->setTag(kRetryAlertTag);
    retryAlert_ = alert;
    alert->show();
}

// Acts once the alert has gone rather than on the press, so neither the new load's overlay nor the
// pop meets it on the screen.
void BuyingAndSupplyDetailsViewController::alertViewDidDismissWithButtonIndex(ui::AlertView& alert, long buttonIndex) {
    // Other alerts are ignored here. If the retry alert no longer exists, the pointer gives null
    // and matches none.
    if (&alert != retryAlert_.lock().get()) return;
    if (buttonIndex == 1) {
        requestData();
    } else if (buttonIndex == 0) {
        clickLeftButton();
    }
}

void BuyingAndSupplyDetailsViewController::clickLeftButton() {
    if (auto* navigation = navigationController()) navigation->popViewControllerAnimated(true);
}

// Fills the share fields before popUpActionSheet opens the sheet. A buying entry is shared as type
// "3" with the icon, a supply entry as type "2" with a picture of its own.
void BuyingAndSupplyDetailsViewController::clickRightButton() {
    shareTitleName = buyingAndSupplyTitleLabel->text();
    shareContentID = std::to_string(infoId);
    if (isBuyingDetails) {
        shareImageUrl = "icon@2x.png";
        shareType = "3";
    } else {
        const auto addresses = trade::pictures(buyingAndSupplyDetailsDic);
        // The first picture stands for the entry; without one it falls back to the icon a buying
        // entry uses.
        shareImageUrl = addresses.empty() ? std::string("icon@2x.png") : addresses.front();
        shareType = "2";
    }
    popUpActionSheet();
}

// Builds the list from the stored record again, so index, the tag set in settingDetails, meets the
// same order. The viewer gets all the pictures and opens at the tapped one: tag 2 shows the third.
void BuyingAndSupplyDetailsViewController::showPicture(long index) {
    std::vector<ns::Ref<ZOPhoto>> photos;
    for (const auto& address : trade::pictures(buyingAndSupplyDetailsDic))
        photos.push_back(MyPhoto::withImageURL(ns::URL::withString(address)));
    auto viewer = ZOPhotoViewController::withPhotoSource(MyPhotoSource::withPhotos(std::move(photos)));
    viewer->view()->setBackgroundColor(ui::Color::blackColor());
    viewer->moveToPhotoAtIndex(int(index), true);
    if (auto* navigation = navigationController()) navigation->pushViewController(viewer, true);
}

void BuyingAndSupplyDetailsViewController::callToBusiness() {
    const auto& record = buyingAndSupplyDetailsDic;
    const std::string phone = record->textForKey("phone");
    // Reported before the number is checked, so a tap is counted even when no call follows.
    commonModel->statEvent("DH01", phone, "", record->textForKey("merchantname"), "", "");
    // Without a number there is nobody to dial.
    if (!phone.empty()) ui::Application::sharedApplication()->openURL("tel:" + phone);
}

void BuyingAndSupplyDetailsViewController::gotoBusinessDetails() {
    const long merchant = buyingAndSupplyDetailsDic->integerForKey("userid");
    auto screen = DetailScreenFactory::make(kMerchantDetailType, merchant);
    // Without a screen for the merchant the tap does nothing.
    if (!screen) return;
    if (auto* navigation = navigationController()) navigation->pushViewController(screen, true);
}

void BuyingAndSupplyDetailsViewController::realMessage(const ns::Ref<ns::Dictionary>& userInfo) {
    // The same code that viewDidLoad put in pushTypeView.
    screens::answerPush(*this, 113, userInfo);
}
