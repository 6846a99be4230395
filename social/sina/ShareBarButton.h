// The parts the share and login pages have in common: the bar buttons (a custom 60 x 30 button over
// one of the app's pictures stretched past its caps, with a title in the system font of size 12) and
// the login pages' frame. Main thread.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/ui/Button.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/web/WebView.h"

/// The picture may be missing (the button then has none); the title goes through the localisation
/// table.
ns::Ref<ui::Button> makeShareBarButton(const std::string& picture, int leftCap, int topCap, const std::string& title);

/// A login page's frame: white, below the bar, a "取消" button on the left that runs `cancel`, and a
/// web view with the delegate, 320 wide and as high as the screen less both bars, not yet loading, whose
/// loads stay out of the disk cache.
ns::Ref<ui::WebView> installLoginPage(ui::ViewController& page, const std::shared_ptr<ui::WebViewDelegate>& delegate,
                                      std::function<void()> cancel, bool hideBackButton);
