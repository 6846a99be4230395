// The "photo-viewer" demo scene: a list of the demo tenant's pictures whose rows open the viewer, and
// the tour's stops over it.
#pragma once

void registerPhotoViewerScenes();
