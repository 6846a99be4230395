#include "images/ZWWebImageDecoder.h"

#include "images/ForceDecode.h"
#include "platform/ns/Activity.h"
#include "platform/ns/RunLoop.h"

ns::Ref<ZWWebImageDecoder> ZWWebImageDecoder::sharedImageDecoder() {
    // Never destroyed at exit, like the pool its queue runs on.
    static auto* shared = new ns::Ref<ZWWebImageDecoder>(std::make_shared<ZWWebImageDecoder>());
    return *shared;
}

ZWWebImageDecoder::ZWWebImageDecoder() : imageDecodingQueue_(std::make_shared<ns::OperationQueue>()) {}

void ZWWebImageDecoder::decodeImage(const ns::Ref<ui::Image>& image,
                                    const std::shared_ptr<ZWWebImageDecoderDelegate>& delegate,
                                    const ns::Ref<ns::Dictionary>& userInfo) {
    auto me = std::static_pointer_cast<ZWWebImageDecoder>(self());
    ++pending_;
    // Held until the answer has run, or until work that never runs is dropped with its block.
    auto work = std::make_shared<ns::Activity::Token>(ns::Activity::begin("web images decoding"));
    imageDecodingQueue_->addOperationWithBlock([me, image, delegate, userInfo, work] {
        ns::Ref<ui::Image> decoded = decodedImageWithImage(image);
        if (!decoded) decoded = image;
        ns::performOnMainThread(
            [me, decoded, delegate, userInfo, work] {
                --me->pending_;
                if (delegate) delegate->imageDecoderDidFinishDecodingImage(*me, decoded, userInfo);
                work->reset();
            },
            false);
    });
}
