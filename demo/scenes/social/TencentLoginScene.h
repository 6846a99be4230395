// The "tencent-login" demo scene: a page that presents the web login screen in a navigation
// controller over the in-process open platform, and shows who is logged in once it reports. The
// composition root registers it and says which registered app to use (none: the scene says so).
// Main thread.
#pragma once

#include <functional>
#include <optional>
#include <string>

struct TencentSceneApp {
    std::string key, secret, callback;
};

void registerTencentLoginScene(std::function<std::optional<TencentSceneApp>()> app);
