// The demo scenes of the refresh controls, page control, buttons and drop-down list, registered by
// the program (and by tests) so that `--scene NAME`, scripted runs and the tour open them. Main thread.
#pragma once

namespace widgetscenes {

/// "refresh-header", "gum-drop", "page-control", "buttons" and "drop-down".
void registerRefreshControlsScenes();

}  // namespace widgetscenes
