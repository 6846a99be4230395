/*
 * Installs a fake chat app on the device and shows an alert for the messages it receives. The peer
 * gets its URL registration, opener and log as callbacks; each URL it handles is checked for a new
 * arrival, which is turned into a prompt and shown from the main run loop.
 */
#include "demo/DemoPeers.h"

#include "platform/ns/RunLoop.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Pasteboard.h"
#include "platform/ui/system/Application.h"

namespace demopeers {

// A refused record is answered before its command is looked at. For scene "1", title "A" and
// description "B" the message is "已分享到朋友圈：A", a line break, then "B"; an empty description adds no
// line.
std::optional<ChatAppPrompt> promptForArrival(const fakes::WeChatPeer::Arrival& arrival) {
    if (!arrival.accepted) return ChatAppPrompt{"微信", "无法读取这条分享", "返回"};
    const std::string command = arrival.text("command");
    if (command != "1010" && command != "1020") return std::nullopt;
    const std::string where = arrival.text("scene") == "1" ? "已分享到朋友圈" : "已发送给朋友";
    std::string message = where + "：" + arrival.text("title");
    if (!arrival.text("description").empty()) message += "\n" + arrival.text("description");
    return ChatAppPrompt{"微信", message, "返回"};
}

namespace {

void showArrival(const fakes::WeChatPeer::Arrival& arrival) {
    auto prompt = promptForArrival(arrival);
    if (!prompt) return;
    // After the share's own call has returned, as the chat app would come forward.
    ns::RunLoop::main()->perform([prompt = *prompt] {
        // The block owns a copy of the prompt, because the arrival lives in a local list of the
        // URL handler.
        ui::AlertView::alertWithTitle(prompt.title, prompt.message, nullptr, prompt.button)->show();
    });
}

}  // namespace

std::unique_ptr<fakes::WeChatPeer, void (*)(fakes::WeChatPeer*)> installWeChat(
    std::function<void(const std::string&)> log) {
    auto uninstall = [](fakes::WeChatPeer* peer) {
        peer->setInstallation(fakes::WeChatPeer::Installation::NotInstalled);
        delete peer;
    };
    std::unique_ptr<fakes::WeChatPeer, void (*)(fakes::WeChatPeer*)> peer(
        new fakes::WeChatPeer(ui::Pasteboard::storeDirectory()), uninstall);
    // The callbacks are handed to the peer itself, so they capture a plain pointer that does not
    // own it.
    fakes::WeChatPeer* raw = peer.get();
    peer->setRegistrar([raw](const std::string& scheme, std::function<bool(const std::string&)> handler) {
        auto app = ui::Application::sharedApplication();
        // An empty handler is the request to drop the scheme.
        if (!handler) {
            app->unregisterURLHandler(scheme);
            return;
        }
        // The chat app comes forward on a phone: here its alert says what arrived.
        app->registerURLHandler(scheme, [raw, handler = std::move(handler)](const std::string& url) {
            // Only a grown list means a new arrival: from 2 to 3 entries the last one is shown,
            // while an unchanged count shows nothing.
            const std::size_t before = raw->arrivals().size();
            const bool taken = handler(url);
            const auto arrivals = raw->arrivals();
            if (arrivals.size() > before) showArrival(arrivals.back());
            return taken;
        });
    });
    peer->setOpener([](const std::string& url) { return ui::Application::sharedApplication()->openURL(url); });
    peer->setLog(std::move(log));
    // Set last, once the registrar, opener and log are in place.
    peer->setInstallation(fakes::WeChatPeer::Installation::Installed);
    return peer;
}

}  // namespace demopeers
