// The demo scenes of the platform's own views: registered into the scene registry by the program
// (and by tests that open them). Main thread only.
#pragma once

namespace scenes {

/// "controls": plain views, labels and buttons; a tap on "加一" counts in the label above it and a
/// tap on "换色" turns the box beside it from blue to orange and back; the field "输入城市" takes text,
/// echoed under it as "输入了：…" while typed and "确认了：…" on return.
/// "navigation": a navigation controller over a table of merchants; a row pushes the merchant's card.
void registerDemoScenes();
void registerNavigationScene();

}  // namespace scenes
