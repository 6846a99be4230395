// The look of a navigation controller: a pushed screen under a default bar (back button, title,
// a done button) above a toolbar, in portrait and after turning to landscape.
#include "ControllerFixture.h"
#include "Golden.h"
#include "platform/ui/NavigationController.h"

namespace {

using namespace ui;
using uitest::ControllerTest;

TEST_F(ControllerTest, GoldenNavigationController) {
    auto home = controller("home");
    home->setTitle("Home");
    auto nav = NavigationController::withRootViewController(home);
    window->setRootViewController(nav);
    window->makeKeyAndVisible();
    auto details = controller("details");
    details->setTitle("Details");
    details->setEdgesForExtendedLayout(RectEdgeNone);
    details->view()->setBackgroundColor(Color::colorWithRed(0.85, 0.9, 0.95, 1));
    details->navigationItem()->setRightBarButtonItem(
        BarButtonItem::itemWithBarButtonSystemItem(BarButtonSystemItem::Done));
    auto flex = [] { return BarButtonItem::itemWithBarButtonSystemItem(BarButtonSystemItem::FlexibleSpace); };
    details->setToolbarItems({flex(), BarButtonItem::itemWithTitle("Share", BarButtonItemStyle::Bordered), flex()});
    nav->pushViewController(details, false);
    nav->setToolbarHidden(false);
    uitest::expectMatchesGolden(Renderer::renderScreen({320, 480}, 2), "ui/navigation.png");

    Application::sharedApplication()->rotateToInterfaceOrientationForTesting(InterfaceOrientation::LandscapeRight);
    Animator::advance(1);
    uitest::expectMatchesGolden(Renderer::renderScreen({320, 480}, 2), "ui/navigation-landscape.png");
}

}  // namespace
