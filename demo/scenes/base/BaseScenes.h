// The base screen's demo scenes: "base-screen", a list screen's top (logo, bar buttons, the search
// bar sliding in, the category strip; its left button delivers a pushed message whose detail opens
// the stand-in detail screen), and "share-sheet", a detail page whose share button opens the sheet.
// Registering them also registers the stand-in detail screen with the detail-screen factory, which
// records the type and id it was asked for until the directory screens arrive. Main thread.
#pragma once

#include <functional>
#include <string>

struct BaseSceneApps {
    std::string sinaKey, sinaSecret, tencentKey, tencentSecret, weChatID;
};

/// `apps` is asked each time the share scene is built (the demo's platforms start after registration).
void registerBaseScenes(std::function<BaseSceneApps()> apps);
