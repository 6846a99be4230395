// How the share sheet reaches the microblog share screens, which sit above it: the composition root
// registers one presenter per service (make the screen, set its text, wrap it in a navigation
// controller, present it modally, and for the second microblog check its login once shown). Main
// thread.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace ui {
class ViewController;
}

class ShareScreenFactory {
  public:
    enum class Service { Sina, Tencent };
    using Presenter = std::function<void(const std::shared_ptr<ui::ViewController>& presenting,
                                         const std::optional<std::string>& text)>;

    static void registerPresenter(Service service, Presenter presenter);
    /// False (with a log line) when no presenter is registered for the service or nothing presents.
    static bool present(Service service, const std::shared_ptr<ui::ViewController>& presenting,
                        const std::optional<std::string>& promptText);
    static void resetForTesting();
};
