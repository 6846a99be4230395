// How every search bar gives up the keyboard, so that its cancel button stays usable: each control
// among the bar's direct subviews is enabled and each text field resigns; the bar's own way is not
// run. Installed once, at start-up, before any screen. Main thread only.
#pragma once
#include "platform/ui/SearchBar.h"

/// Replaces ui::SearchBar::resignFirstResponder for every bar of the process.
void installSearchBarAlwaysEnableCancelButton();
/// The replacement itself.
bool searchBarResignFirstResponderKeepingCancel(ui::SearchBar& bar);
