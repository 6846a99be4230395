#include "demo/DemoPeers.h"

#include "platform/ui/Pasteboard.h"
#include "platform/ui/system/Application.h"

namespace demopeers {

std::unique_ptr<fakes::WeChatPeer, void (*)(fakes::WeChatPeer*)> installWeChat(
    std::function<void(const std::string&)> log) {
    auto uninstall = [](fakes::WeChatPeer* peer) {
        peer->setInstallation(fakes::WeChatPeer::Installation::NotInstalled);
        delete peer;
    };
    std::unique_ptr<fakes::WeChatPeer, void (*)(fakes::WeChatPeer*)> peer(
        new fakes::WeChatPeer(ui::Pasteboard::storeDirectory()), uninstall);
    peer->setRegistrar([](const std::string& scheme, std::function<bool(const std::string&)> handler) {
        auto app = ui::Application::sharedApplication();
        if (handler)
            app->registerURLHandler(scheme, std::move(handler));
        else
            app->unregisterURLHandler(scheme);
    });
    peer->setOpener([](const std::string& url) { return ui::Application::sharedApplication()->openURL(url); });
    peer->setLog(std::move(log));
    peer->setInstallation(fakes::WeChatPeer::Installation::Installed);
    return peer;
}

}  // namespace demopeers
