// Registers the two microblog share screens with the share sheet's factory: each is made, given the
// text, wrapped in a navigation controller and presented modally; the second microblog's screen
// checks its login once the presentation has finished. Main thread.
#pragma once

void registerShareScreens();
