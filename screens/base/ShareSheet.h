// The base screen's share sheet: the channels the tenant has credentials for, the microblog share
// screens through their factory, and the chat app's web-page message with its thumbnail. It holds the sheet
// on show; what is shared is the share inputs the detail screen filled on its screen. Main thread only.
#pragma once

#include <memory>
#include <optional>
#include <string>

class ZMBaseViewController;

namespace ui {
class ActionSheet;
}

class ShareSheet {
  public:
    /// Shows the sheet over the key window; `screen` is its delegate and hands each tap to choose().
    void popUp(const std::shared_ptr<ZMBaseViewController>& screen);
    /// The sheet on show (nil once dismissed or before the first one).
    ui::ActionSheet* shown() const;
    /// A tap on the sheet's button: a microblog's share screen, or the chat app (a chat or the moments).
    static void choose(const std::shared_ptr<ZMBaseViewController>& screen, ui::ActionSheet& sheet, long buttonIndex);
    /// Sends the screen's share inputs to the chat app as a web page, with the picture it fetched as the thumbnail.
    static void sendToWeChat(ZMBaseViewController& screen);
    /// The app's name as the share texts give it.
    static std::string appDisplayName();
    /// "我在<app>客户端查看<title>,下载地址:<link>", cut to 100 UTF-16 units without splitting a pair.
    static std::string text(const std::optional<std::string>& title);

  private:
    static void startWeChat(const std::shared_ptr<ZMBaseViewController>& screen);

    std::weak_ptr<ui::ActionSheet> sheet_;
};
