// The peer apps the demo installs on the device: the fake chat app, answering "weixin" and "wechat"
// through ui::Application's address registry, so that sharing finds it installed. What it receives is
// written to the log function; its answer to the app goes to the app's own address (unhandled until
// the application delegate passes addresses to the chat-app SDK). Main thread.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "fakes/wechat/WeChatPeer.h"

namespace demopeers {

/// Installs the fake chat app on the pasteboards of the current app home; uninstalled when the
/// returned peer goes.
std::unique_ptr<fakes::WeChatPeer, void (*)(fakes::WeChatPeer*)> installWeChat(
    std::function<void(const std::string&)> log);

}  // namespace demopeers
