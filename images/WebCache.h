// Pictures from an address for image views, buttons and annotation views, through the shared web
// image manager: the view's pending load is cancelled, the placeholder shows at once, and the picture
// (and with option 8 partial pictures) replaces it on the main thread. A reused view never shows the
// picture of its previous address. Each view gets one adapter as its delegate, kept in the view's
// associated slot; the adapter holds the view strongly only while a request is pending. Main thread.
#pragma once

#include "images/ZWWebImageManager.h"
#include "platform/ui/AnnotationView.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"

void setImageWithURL(ui::ImageView& view, const WebImageURL& url, const ns::Ref<ui::Image>& placeholder = nullptr,
                     unsigned options = 0, WebImageSuccess success = {}, WebImageFailure failure = {});
void cancelCurrentImageLoad(ui::ImageView& view);

/// Sets the image for the normal, selected and highlighted states.
void setImageWithURL(ui::Button& button, const WebImageURL& url, const ns::Ref<ui::Image>& placeholder = nullptr,
                     unsigned options = 0, WebImageSuccess success = {}, WebImageFailure failure = {});
/// The same for the background image; the manager is told {"type": "background"}.
void setBackgroundImageWithURL(ui::Button& button, const WebImageURL& url,
                               const ns::Ref<ui::Image>& placeholder = nullptr, unsigned options = 0,
                               WebImageSuccess success = {}, WebImageFailure failure = {});
/// Cancels the foreground and the background load.
void cancelCurrentImageLoad(ui::Button& button);

void setImageWithURL(ui::AnnotationView& view, const WebImageURL& url, const ns::Ref<ui::Image>& placeholder = nullptr,
                     unsigned options = 0, WebImageSuccess success = {}, WebImageFailure failure = {});
void cancelCurrentImageLoad(ui::AnnotationView& view);

/// The key of the view's slot that names its adapter (kept by the manager while a request of it is pending).
inline constexpr const char* kWebImageAdapterKey = "ZWWebImageAdapter";
