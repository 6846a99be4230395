// The "sina-login" demo scene: a navigation controller whose plain root logs in to the microblog
// service as it loads, which pushes the login page over the platform that "Sina API URL" names;
// once logged in it posts a status and shows the outcome. The composition root registers it with
// the app's credentials. Main thread.
#pragma once

#include <functional>
#include <string>

struct SinaSceneApp {
    std::string appKey;
    std::string appSecret;
    std::string redirectURI;
};

/// `app` is asked each time the scene is built (the demo's platform starts after registration).
void registerSinaLoginScene(std::function<SinaSceneApp()> app);
