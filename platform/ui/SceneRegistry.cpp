/*
 * Keeps scenes in one map ordered by name; add writes it, find and scenes read it, and the reset
 * hook at the end empties it.
 */
#include "platform/ui/SceneRegistry.h"

#include <map>

#include "platform/cg/Log.h"
#include "platform/ns/ResetHooks.h"

namespace ui {

namespace {
std::map<std::string, Scene>& registry() {
    // Made on first use, so a registration from another static initialiser finds a ready map.
    static std::map<std::string, Scene> r;
    return r;
}
}  // namespace

void SceneRegistry::add(const std::string& name, const std::string& summary, std::function<void(Window&)> build,
                        std::string tour) {
    if (name.empty() || !build) {
        cg::logLine("scenes: refused a scene without a name or without a way to build it");
        return;
    }
    auto& r = registry();
    if (r.count(name)) cg::logLine("scenes: the scene \"" + name + "\" was registered again; the later one stays");
    r[name] = Scene{name, summary, std::move(build), std::move(tour)};
}

const Scene* SceneRegistry::find(const std::string& name) {
    auto& r = registry();
    auto it = r.find(name);
    // Points into the map: adding other names leaves it valid, adding this name overwrites the
    // scene in place, and resetForTesting ends it.
    return it == r.end() ? nullptr : &it->second;
}

std::vector<Scene> SceneRegistry::scenes() {
    std::vector<Scene> out;
    for (auto& [name, scene] : registry()) out.push_back(scene);
    return out;
}

void SceneRegistry::resetForTesting() { registry().clear(); }

}  // namespace ui

TD_RESET_HOOK("ui::SceneRegistry", &ui::SceneRegistry::resetForTesting);
