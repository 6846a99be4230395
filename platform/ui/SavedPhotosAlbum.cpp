/*
 * Appends pictures to an in-memory list and reports each outcome through the main run loop, so a
 * completion is queued, not called inside the write.
 */
#include "platform/ui/SavedPhotosAlbum.h"

#include "platform/ns/Log.h"
#include "platform/ns/ResetHooks.h"
#include "platform/ns/RunLoop.h"

namespace ui {

namespace {
std::vector<ns::Ref<Image>>& album() {
    static std::vector<ns::Ref<Image>> photos;
    return photos;
}
}  // namespace

void imageWriteToSavedPhotosAlbum(const ns::Ref<Image>& image, SavedPhotoCompletion completion) {
    ns::Ref<ns::Error> error;
    if (image) {
        album().push_back(image);
    } else {
        ns::log("Saved photos: no picture to save");
        error = ns::Error::make("SavedPhotosErrorDomain", 1, nullptr);
    }
    if (!completion) return;
    // The lambda captures by value because it outlives this call; a failed save reports here too,
    // with a nil image.
    ns::RunLoop::main()->perform([image, error, completion = std::move(completion)] { completion(image, error); });
}

std::vector<ns::Ref<Image>> savedPhotosForTesting() { return album(); }
void clearSavedPhotosForTesting() { album().clear(); }

}  // namespace ui

TD_RESET_HOOK("ui::SavedPhotosAlbum", &ui::clearSavedPhotosForTesting);
