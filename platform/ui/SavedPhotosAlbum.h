// The device's saved-photos album as a recording stand-in: pictures written to it are kept in order
// for tests and the demo to read; the completion runs on the main run loop after the write, as the
// device reports a save. Main thread.
#pragma once

#include <functional>
#include <vector>

#include "platform/ns/Error.h"
#include "platform/ui/graphics/Image.h"

namespace ui {

/// Given the picture and nil, or nil picture and an error when there was nothing to save.
using SavedPhotoCompletion = std::function<void(const ns::Ref<Image>& image, const ns::Ref<ns::Error>& error)>;

/// Adds the picture to the album. A nil picture saves nothing and reports an error.
void imageWriteToSavedPhotosAlbum(const ns::Ref<Image>& image, SavedPhotoCompletion completion = {});

/// Tests: the pictures saved since the last clear, oldest first.
std::vector<ns::Ref<Image>> savedPhotosForTesting();
void clearSavedPhotosForTesting();

}  // namespace ui
