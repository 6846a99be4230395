#include "images/ZWWebImageDecoder.h"

#include "images/AnswerPostedHook.h"
#include "images/ForceDecode.h"
#include "images/MainThreadOwned.h"
#include "platform/ns/Activity.h"
#include "platform/ns/RunLoop.h"

namespace {

// What a work item answers with. The delegate is a downloader carrying its manager's request and the
// blocks a caller gave (which may hold a screen or a view): it lives on the main thread. The main
// thread may run the answer and let go of the downloader before the worker has let go of its work
// item, so the worker's hold may be the last one: the answer is made to be destroyed on the main
// thread, whole, whichever thread drops it last.
struct Answer {
    ns::Ref<ZWWebImageDecoder> decoder;
    std::shared_ptr<ZWWebImageDecoderDelegate> delegate;
    ns::Ref<ns::Dictionary> userInfo;
    // Held until the answer has run, or until work that never runs is dropped with its block.
    ns::Activity::Token work = ns::Activity::begin("web images decoding");
};

}  // namespace

ns::Ref<ZWWebImageDecoder> ZWWebImageDecoder::sharedImageDecoder() {
    // Never destroyed at exit, like the pool its queue runs on.
    static auto* shared = new ns::Ref<ZWWebImageDecoder>(std::make_shared<ZWWebImageDecoder>());
    return *shared;
}

ZWWebImageDecoder::ZWWebImageDecoder() : imageDecodingQueue_(std::make_shared<ns::OperationQueue>()) {}

void ZWWebImageDecoder::decodeImage(const ns::Ref<ui::Image>& image,
                                    const std::shared_ptr<ZWWebImageDecoderDelegate>& delegate,
                                    const ns::Ref<ns::Dictionary>& userInfo) {
    ++pending_;
    auto answer = makeMainThreadOwned<Answer>();
    answer->decoder = std::static_pointer_cast<ZWWebImageDecoder>(self());
    answer->delegate = delegate;
    answer->userInfo = userInfo;
    // The worker holds the picture it decodes and the answer, nothing else.
    imageDecodingQueue_->addOperationWithBlock([image, answer] {
        ns::Ref<ui::Image> decoded = decodedImageWithImage(image);
        if (!decoded) decoded = image;
        ns::performOnMainThread(
            [decoded, answer] {
                --answer->decoder->pending_;
                if (answer->delegate)
                    answer->delegate->imageDecoderDidFinishDecodingImage(*answer->decoder, decoded, answer->userInfo);
                answer->work.reset();
            },
            false);
        answerPostedOnWorker("web images decoding");
    });
}
