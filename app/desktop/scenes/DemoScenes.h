// The demo scenes of the platform's own views: registered into the scene registry by the program
// (and by tests that open them). Main thread only.
#pragma once

namespace scenes {

/// "controls": plain views, labels and buttons; a tap on "加一" counts in the label above it and a
/// tap on "换色" turns the box beside it from blue to orange and back.
/// "navigation": a navigation controller over a table of merchants; a row pushes the merchant's card.
void registerDemoScenes();
void registerNavigationScene();

}  // namespace scenes
