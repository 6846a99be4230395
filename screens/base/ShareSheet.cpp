// The base screen's share sheet: the channels the tenant has credentials for, the microblog share
// screens through their factory, and the chat app's web-page message with its thumbnail.
#include <cstdio>

#include "screens/base/ZMBaseViewController.h"
#include "core/AppConfiguration.h"
#include "core/MySingleton.h"
#include "core/SettingsManager.h"
#include "core/ShareScreenFactory.h"
#include "images/WebCache.h"
#include "platform/ns/Bundle.h"
#include "platform/ns/Coercion.h"
#include "platform/ns/Log.h"
#include "platform/ns/String.h"
#include "platform/ns/StringUtils.h"
#include "platform/ns/Timer.h"
#include "platform/ui/Window.h"
#include "platform/ui/graphics/Image.h"
#include "social/wechat/SendMessageToWXReq.h"
#include "social/wechat/WXApi.h"
#include "social/wechat/WXMediaMessage.h"
#include "social/wechat/WXWebpageObject.h"
#include "widgets/toast/ZTAlertCenter.h"

namespace {

constexpr const char* kSina = "新浪微博";
constexpr const char* kTencent = "腾讯微博";
constexpr const char* kWeChat = "微信分享";
constexpr const char* kMoments = "微信朋友圈分享";
constexpr std::size_t kTextUnits = 100;
constexpr std::size_t kThumbBytes = 32000;

bool bothSet(const std::string& a, const std::string& b) { return !a.empty() && !b.empty(); }

std::string orEmpty(const std::optional<std::string>& s) { return s.value_or(""); }

}  // namespace

std::string ZMBaseViewController::appDisplayName() {
    auto bundle = ns::Bundle::mainBundle();
    auto info = bundle->infoDictionary();
    const bool localized = info && ns::intValue(info->objectForStringKey("LSHasLocalizedDisplayName")) == 1;
    auto from = localized ? bundle->localizedInfoDictionary() : info;
    return from ? textOf(from->objectForStringKey("CFBundleDisplayName")).value_or("") : "";
}

std::string ZMBaseViewController::shareText() const {
    const std::string link =
        AppConfiguration::shared().appPageURL + "app-" + orEmpty(SettingsManager::sharedSettingsManager().tenantId());
    std::string text = "我在" + appDisplayName() + "客户端查看" + orEmpty(shareTitleName) + ",下载地址:" + link;
    // A cut never leaves half of a surrogate pair behind.
    return ns::safeSubstringToIndex(text, kTextUnits);
}

void ZMBaseViewController::popUpActionSheet() {
    auto& state = MySingleton::getInstance();
    auto sheet = ui::ActionSheet::sheetWithTitle("分享到", self(), std::nullopt, std::nullopt, {});
    if (bothSet(state.sinaKeyString(), state.sinaSecertString())) sheet->addButtonWithTitle(kSina);
    if (bothSet(state.tencentKeyString(), state.tencentSecertString())) sheet->addButtonWithTitle(kTencent);
    if (!state.weChatID().empty()) {
        sheet->addButtonWithTitle(kWeChat);
        sheet->addButtonWithTitle(kMoments);
    }
    sheet->addButtonWithTitle("取消");
    sheet->setActionSheetStyle(ui::ActionSheetStyle::BlackTranslucent);
    actionSheet_ = sheet;
    sheet->showInView(ui::Window::keyWindow());
}

ui::ActionSheet* ZMBaseViewController::shownActionSheet() const {
    auto sheet = actionSheet_.lock();
    return sheet && sheet->isVisible() ? sheet.get() : nullptr;
}

void ZMBaseViewController::actionSheetClickedButtonAtIndex(ui::ActionSheet& sheet, long buttonIndex) {
    const std::string title = sheet.buttonTitleAtIndex(buttonIndex).value_or("");
    const std::string text = shareText();
    auto presenting = std::static_pointer_cast<ui::ViewController>(self());
    if (title == kSina) {
        ShareScreenFactory::present(ShareScreenFactory::Service::Sina, presenting, text);
        return;
    }
    if (title == kTencent) {
        ShareScreenFactory::present(ShareScreenFactory::Service::Tencent, presenting, text);
        return;
    }
    if (title != kWeChat && title != kMoments) {
        isWeiXin = true;
        return;
    }
    isWeiXin = title == kWeChat;
    startWeChatShare();
}

void ZMBaseViewController::startWeChatShare() {
    if (!WXApi::isWXAppInstalled()) {
        ZTAlertCenter::defaultCenter()->postAlertWithMessage("您还没有安装微信,请安装后再分享！");
        return;
    }
    if (!WXApi::isWXAppSupportApi()) {
        ZTAlertCenter::defaultCenter()->postAlertWithMessage("您的微信版本不支持分享，请安装最新版微信！");
        return;
    }
    pushImageView = ui::makeView<ui::ImageView>(cg::Rect{});
    setImageWithURL(*pushImageView, orEmpty(shareImageUrl), ui::Image::imageNamed("icon@2x.png"));
    // The timer holds the screen until it fires; meanwhile the picture may arrive.
    auto screen = self();
    ns::Timer::scheduledTimerWithTimeInterval(0.5, false, [screen](ns::Timer&) { screen->shareWeiXin(); });
}

void ZMBaseViewController::shareWeiXin() {
    auto& settings = SettingsManager::sharedSettingsManager();
    auto page = WXWebpageObject::object();
    page->webpageUrl = orEmpty(settings.serverURL()) + "/app/getWapShare.do?tenantid=" + orEmpty(settings.tenantId()) +
                       "&infoid=" + orEmpty(shareContentID) + "&sharetype=" + orEmpty(shareType);
    auto message = WXMediaMessage::message();
    message->title = appDisplayName();
    auto content = textOf(shareContent);
    if (!content) {
        shareContent = ns::str("");
    } else if (ns::length(*content) > kTextUnits) {
        shareContent = ns::str(ns::safeSubstringToIndex(*content, kTextUnits));
    }
    message->setDescription(textOf(shareContent));

    ns::Ref<ui::Image> picture;
    if (shareImageUrl && !shareImageUrl->empty() && pushImageView) picture = pushImageView->image();
    if (!picture) picture = ui::Image::imageNamed("icon@2x.png");
    auto bytes = ui::imageJPEGRepresentation(picture, 1.0);
    // Ten encodings at most, 1.0 down to 0.1; the last one is sent whatever its length.
    for (int tenths = 9; bytes && bytes->length() > kThumbBytes && tenths >= 1; --tenths) {
        bytes = ui::imageJPEGRepresentation(picture, tenths / 10.0);
        char line[80];
        std::snprintf(line, sizeof line, "data length = %u, scale = %.1f",
                      static_cast<unsigned>(bytes ? bytes->length() : 0), tenths / 10.0);
        ns::log(line);
    }
    message->thumbData = bytes;
    message->mediaObject = page;

    auto req = std::make_shared<SendMessageToWXReq>();
    req->bText = false;
    req->message = message;
    req->scene = isWeiXin ? 0 : 1;
    WXApi::sendReq(req);
}
