// Named demo scenes: a small arrangement of views (or screens) that the code owning it registers,
// so that `tradedir --scene NAME`, scripted runs and the tour can open it in a window of the screen's
// size. Main thread only.
#pragma once
#include <functional>
#include <string>
#include <vector>

namespace ui {

class Window;

struct Scene {
    std::string name;
    std::string summary;
    /// Fills a fresh window (subviews or a root view controller); the caller shows it.
    std::function<void(Window&)> build;
    /// The tour's steps for this scene in place of `idle 10` and one shot (a held look, an open list);
    /// they end with the scene's shots. Empty: those two.
    std::string tour;
};

class SceneRegistry {
  public:
    /// Adds a scene; a name already taken is replaced (with a log line), an empty name or build is refused.
    static void add(const std::string& name, const std::string& summary, std::function<void(Window&)> build,
                    std::string tour = {});
    /// The scene of that name, or null.
    static const Scene* find(const std::string& name);
    /// Every scene, by name.
    static std::vector<Scene> scenes();
    static void resetForTesting();
};

}  // namespace ui
