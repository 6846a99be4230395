// The share screens' demo scenes: "share-sina" and "share-tencent" open each screen as the share
// sheet does, over a stand-in detail page, on the demo's open platforms; "oauth1-login" shows the
// OAuth 1.0 login page (which no screen of the app opens) for a request token fetched as the scene
// opens. Their tour steps log in through the login pages and type past the limit. The composition
// root registers them with the demo apps. Main thread.
#pragma once

#include <functional>
#include <string>

struct ShareSceneApps {
    std::string sinaKey, sinaSecret, sinaCallback;
    std::string tencentKey, tencentSecret, tencentCallback;
};

/// `apps` is asked each time a scene is built (the demo's platforms start after registration).
void registerShareScenes(std::function<ShareSceneApps()> apps);
/// The 140 characters the scenes' screens open with.
std::string shareSceneText();
