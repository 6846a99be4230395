// The "web-images" demo scene: a list of thirty rows whose pictures come from the demo tenant's image
// route through the web image loading, the broken and missing ones left on their placeholder.
#pragma once

void registerWebImageScenes();
