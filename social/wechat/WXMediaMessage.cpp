/*
 * Turns a picture into a message's thumbnail bytes, replacing earlier ones.
 */
#include "social/wechat/WXMediaMessage.h"

void WXMediaMessage::setThumbImage(const ns::Ref<ui::Image>& image) {
    if (!image) return;
    thumbData = ui::imageJPEGRepresentation(image, 0.6);
}
