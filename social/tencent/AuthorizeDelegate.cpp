#include "social/tencent/AuthorizeDelegate.h"

#include "platform/ns/RunLoopSource.h"

void AuthorizeDelegate::DidAuthFinished(const ns::Ref<WeiboApiObject>& wbobj) { answer(wbobj); }

void AuthorizeDelegate::DidAuthFailWithError(const ns::Ref<ns::Error>&) { answer(nullptr); }

void AuthorizeDelegate::answer(const ns::Ref<WeiboApiObject>& object) {
    {
        std::lock_guard lock(mutex_);
        if (answered_) return;
        answered_ = true;
        object_ = object;
    }
    loop_->stop();
}

bool AuthorizeDelegate::answered() const {
    std::lock_guard lock(mutex_);
    return answered_;
}

ns::Ref<WeiboApiObject> AuthorizeDelegate::waitForAnswer() {
    // A port keeps the loop waiting even when nothing else is scheduled in its mode.
    auto port = ns::Port::port();
    loop_->addSource(port, ns::kDefaultRunLoopMode);
    // Every answer stops the loop once: run at least once so that a stop that came early is used up
    // here and does not end some later run.
    do {
        loop_->run();
    } while (!answered());
    loop_->removeSource(port, ns::kDefaultRunLoopMode);
    std::lock_guard lock(mutex_);
    return object_;
}
