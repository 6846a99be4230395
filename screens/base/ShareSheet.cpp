/*
 * Offers the share channels on an action sheet and turns the tapped button into a share screen or
 * a WeChat message. The WeChat path runs from choose() to startWeChat(), waits on a half-second
 * timer and ends in sendToWeChat() through the screen's shareWeiXin(). The screen carries the
 * state between these steps: isWeiXin picks the chat or the moments, pushImageView holds the
 * loading picture and the share fields give the content. Buttons are recognised by title, so the
 * title constants serve both building the sheet and reading a tap.
 */
#include "screens/base/ShareSheet.h"

#include <cstdio>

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
#include "screens/base/ZMBaseViewController.h"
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

std::string ShareSheet::appDisplayName() {
    auto bundle = ns::Bundle::mainBundle();
    auto info = bundle->infoDictionary();
    // A flag value of 1 takes the name from the localized dictionary, other values from the plain
    // one; a missing dictionary or name gives an empty string.
    const bool localized = info && ns::intValue(info->objectForStringKey("LSHasLocalizedDisplayName")) == 1;
    auto from = localized ? bundle->localizedInfoDictionary() : info;
    return from ? ZMBaseViewController::textOf(from->objectForStringKey("CFBundleDisplayName")).value_or("") : "";
}

std::string ShareSheet::text(const std::optional<std::string>& title) {
    const std::string link =
        AppConfiguration::shared().appPageURL + "app-" + orEmpty(SettingsManager::sharedSettingsManager().tenantId());
    std::string text = "我在" + appDisplayName() + "客户端查看" + orEmpty(title) + ",下载地址:" + link;
    // A cut never leaves half of a surrogate pair behind.
    return ns::safeSubstringToIndex(text, kTextUnits);
}

void ShareSheet::popUp(const std::shared_ptr<ZMBaseViewController>& screen) {
    auto& state = MySingleton::getInstance();
    auto sheet = ui::ActionSheet::sheetWithTitle("分享到", screen, std::nullopt, std::nullopt, {});
    // Both halves of the credentials must be set for a button to appear, so a button's index
    // varies with the configuration and choose() cannot rely on it.
    if (bothSet(state.sinaKeyString(), state.sinaSecertString())) sheet->addButtonWithTitle(kSina);
    if (bothSet(state.tencentKeyString(), state.tencentSecertString())) sheet->addButtonWithTitle(kTencent);
    if (!state.weChatID().empty()) {
        sheet->addButtonWithTitle(kWeChat);
        sheet->addButtonWithTitle(kMoments);
    }
    sheet->addButtonWithTitle("取消");
    sheet->setActionSheetStyle(ui::ActionSheetStyle::BlackTranslucent);
    // Only a weak reference is kept, so this object does not prolong the sheet's life.
    sheet_ = sheet;
    sheet->showInView(ui::Window::keyWindow());
}

ui::ActionSheet* ShareSheet::shown() const {
    auto sheet = sheet_.lock();
    return sheet && sheet->isVisible() ? sheet.get() : nullptr;
}

void ShareSheet::choose(const std::shared_ptr<ZMBaseViewController>& screen, ui::ActionSheet& sheet, long buttonIndex) {
    const std::string title = sheet.buttonTitleAtIndex(buttonIndex).value_or("");
    const std::string text = screen->shareText();
    auto presenting = std::static_pointer_cast<ui::ViewController>(screen);
    if (title == kSina) {
        ShareScreenFactory::present(ShareScreenFactory::Service::Sina, presenting, text);
        return;
    }
    if (title == kTencent) {
        ShareScreenFactory::present(ShareScreenFactory::Service::Tencent, presenting, text);
        return;
    }
    // Cancel ends here, as does an index without a title, which reads as empty text; the flag
    // returns to the chat setting.
    if (title != kWeChat && title != kMoments) {
        screen->isWeiXin = true;
        return;
    }
    // Set before the timer starts, because sendToWeChat() reads the flag only when the message is
    // built.
    screen->isWeiXin = title == kWeChat;
    startWeChat(screen);
}

void ShareSheet::startWeChat(const std::shared_ptr<ZMBaseViewController>& screen) {
    if (!WXApi::isWXAppInstalled()) {
        ZTAlertCenter::defaultCenter()->postAlertWithMessage("您还没有安装微信,请安装后再分享！");
        return;
    }
    if (!WXApi::isWXAppSupportApi()) {
        ZTAlertCenter::defaultCenter()->postAlertWithMessage("您的微信版本不支持分享，请安装最新版微信！");
        return;
    }
    // A new view for each share, so a picture left from an earlier one cannot end up in this
    // message. It is not added to any superview and serves only to hold the image.
    screen->pushImageView = ui::makeView<ui::ImageView>(cg::Rect{});
    setImageWithURL(*screen->pushImageView, orEmpty(screen->shareImageUrl), ui::Image::imageNamed("icon@2x.png"));
    // The timer holds the screen until it fires; meanwhile the picture may arrive.
    ns::Timer::scheduledTimerWithTimeInterval(0.5, false, [screen](ns::Timer&) { screen->shareWeiXin(); });
}

void ShareSheet::sendToWeChat(ZMBaseViewController& screen) {
    auto& settings = SettingsManager::sharedSettingsManager();
    auto page = WXWebpageObject::object();
    page->webpageUrl = orEmpty(settings.serverURL()) + "/app/getWapShare.do?tenantid=" + orEmpty(settings.tenantId()) +
                       "&infoid=" + orEmpty(screen.shareContentID) + "&sharetype=" + orEmpty(screen.shareType);
    auto message = WXMediaMessage::message();
    message->title = appDisplayName();
    auto content = ZMBaseViewController::textOf(screen.shareContent);
    // The emptied or shortened content is written back to the screen, so a later share from it
    // starts from the cut text.
    if (!content) {
        screen.shareContent = ns::str("");
    } else if (ns::length(*content) > kTextUnits) {
        screen.shareContent = ns::str(ns::safeSubstringToIndex(*content, kTextUnits));
    }
    message->setDescription(ZMBaseViewController::textOf(screen.shareContent));

    ns::Ref<ui::Image> picture;
    if (screen.shareImageUrl && !screen.shareImageUrl->empty() && screen.pushImageView)
        picture = screen.pushImageView->image();
    if (!picture) picture = ui::Image::imageNamed("icon@2x.png");
    // Full quality is tried first, and 32000 bytes or less skips the loop. If 1.0 gives 40000
    // bytes and 0.9 gives 31000, the loop ends after one round. Each round encodes the original
    // picture again, so losses do not add up; a failed encoding also ends the loop.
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
    // In the WeChat SDK scene 0 is a chat and scene 1 the moments.
    req->scene = screen.isWeiXin ? 0 : 1;
    WXApi::sendReq(req);
}
