// The demo's stand-ins of the outside services, started in-process when the program runs without a
// "Configuration" of its own: the demo tenant, both microblogs' open platforms, the map relay with its
// tiles, searches, location and offline answers, and the chat app on the device. They write the demo
// "Configuration" that points the app at them, register every area's demo scenes over them, and bind the
// steps of scripted runs and the tour that change them (`tenant`, `relay`). Main thread; one per program.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "demo/desktop/ScriptRunner.h"
#include "fakes/wechat/WeChatPeer.h"
#include "platform/ns/Dictionary.h"

namespace fakes {
class TenantServer;
class MapRelay;
class SearchService;
class SinaServer;
class TencentPlatform;
namespace offline {
class OfflineAnswers;
}
}  // namespace fakes

namespace demo {

class StandIns {
  public:
    StandIns();
    ~StandIns();
    StandIns(const StandIns&) = delete;
    StandIns& operator=(const StandIns&) = delete;

    /// Registers the demo scenes of every area; those on the open platforms ask for their apps when they
    /// are built, once start() has run.
    void registerScenes();
    /// Loads the bundled "Configuration": nil and one line in *error when it cannot. The program's shell
    /// knows how; the showroom asks the program for it.
    using ConfigurationLoader = std::function<ns::Ref<ns::Dictionary>(std::string* error)>;

    /// Starts the stand-ins, applies `tenantChoices` (a JSON object, or none) to the tenant and writes the
    /// demo "Configuration" into `home`, from the bundled one `loadBundled` gives; its path, or nullopt and
    /// *error (with *usage set when the fault is the caller's choices). The map relay may fail to start:
    /// the map stays empty and the app runs on.
    std::optional<std::string> start(const ConfigurationLoader& loadBundled, const std::string& home,
                                     const std::optional<std::string>& tenantChoices, std::string* error, bool* usage);
    /// The demo device stands on a cell and among Wi-Fi networks the relay's location service knows.
    void placeDevice();
    /// Installs the chat app on the device; what it receives is logged. Until the stand-ins go.
    void installChatApp();
    /// What the steps `tenant`, `network`, `push` and `relay` do in a run (the tenant and relay steps say
    /// there is none before start()).
    void bindRunHooks(desktop::RunOptions& run);
    /// Applies a JSON object of choices to the demo tenant; what went wrong, or an empty string.
    std::string configureTenant(const std::string& text);
    /// The demo tenant's address, once started.
    std::string tenantURL() const;
    bool started() const { return tenant_ != nullptr; }

  private:
    struct SceneApps;
    std::unique_ptr<fakes::TenantServer> tenant_;
    std::unique_ptr<fakes::MapRelay> mapRelay_;
    std::shared_ptr<fakes::SearchService> mapSearch_;  // the relay's searches; the `relay` step switches them
    std::unique_ptr<fakes::SinaServer> sina_;
    std::unique_ptr<fakes::TencentPlatform> tencent_;
    std::shared_ptr<fakes::offline::OfflineAnswers> offlineAnswers_;
    std::shared_ptr<SceneApps> apps_;
    std::unique_ptr<fakes::WeChatPeer, void (*)(fakes::WeChatPeer*)> wechat_{nullptr, nullptr};
};

}  // namespace demo
