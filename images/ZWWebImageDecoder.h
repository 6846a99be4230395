// Decodes images fully on a background queue (several at once) and answers each work item on the
// main thread, also when there is no image. The delegate is kept until its answer has run.
#pragma once

#include <atomic>
#include <memory>

#include "platform/ns/Dictionary.h"
#include "platform/ns/OperationQueue.h"
#include "platform/ui/graphics/Image.h"

class ZWWebImageDecoder;

class ZWWebImageDecoderDelegate {
  public:
    virtual ~ZWWebImageDecoderDelegate() = default;
    virtual void imageDecoderDidFinishDecodingImage(ZWWebImageDecoder&, const ns::Ref<ui::Image>& image,
                                                    const ns::Ref<ns::Dictionary>& userInfo) = 0;
};

class ZWWebImageDecoder final : public ns::Object {
  public:
    static ns::Ref<ZWWebImageDecoder> sharedImageDecoder();

    void decodeImage(const ns::Ref<ui::Image>& image, const std::shared_ptr<ZWWebImageDecoderDelegate>& delegate,
                     const ns::Ref<ns::Dictionary>& userInfo);
    /// True while a work item has not been answered.
    bool hasPendingWork() const { return pending_.load() > 0; }

    ZWWebImageDecoder();
    std::string className() const override { return "ZWWebImageDecoder"; }

  private:
    ns::Ref<ns::OperationQueue> imageDecodingQueue_;
    std::atomic<int> pending_{0};
};
