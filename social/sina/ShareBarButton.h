// The bar buttons of the share and login pages: a custom 60 x 30 button over one of the app's
// pictures stretched past its caps, with a title in the system font of size 12. Main thread.
#pragma once

#include <string>

#include "platform/ui/Button.h"

/// The picture may be missing (the button then has none); the title goes through the localisation
/// table.
ns::Ref<ui::Button> makeShareBarButton(const std::string& picture, int leftCap, int topCap, const std::string& title);
