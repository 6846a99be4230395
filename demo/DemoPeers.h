// The peer apps the demo installs on the device: the fake chat app, answering "weixin" and "wechat"
// through ui::Application's address registry, so that sharing finds it installed. What it receives is
// written to the log function and said in an alert standing in for the chat app coming forward (a
// message sent to a friend or to the timeline, or a record it could not read); its answer to the app
// goes to the app's own address (unhandled until the application delegate passes addresses to the
// chat-app SDK). Main thread.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "fakes/wechat/WeChatPeer.h"

namespace demopeers {

/// What the chat app's alert says of an arrival.
struct ChatAppPrompt {
    std::string title, message, button;
};
/// The alert for a message the app sent (or a record refused); nothing for other arrivals.
std::optional<ChatAppPrompt> promptForArrival(const fakes::WeChatPeer::Arrival& arrival);

/// Installs the fake chat app on the pasteboards of the current app home; uninstalled when the
/// returned peer goes.
std::unique_ptr<fakes::WeChatPeer, void (*)(fakes::WeChatPeer*)> installWeChat(
    std::function<void(const std::string&)> log);

}  // namespace demopeers
