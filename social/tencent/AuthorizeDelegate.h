// The holder of the system-account login's answer: it lives on the main thread's nested wait, takes the
// answer from the account queue under a lock and stops the waiting run loop. A stop that comes before
// the wait runs ends the next run at once, so no answer is lost; a second answer is ignored.
#pragma once

#include <mutex>

#include "platform/ns/RunLoop.h"
#include "social/tencent/TCWBProtocols.h"
#include "social/tencent/WeiboApiObject.h"

class AuthorizeDelegate : public TCWBAuthDelegate {
  public:
    explicit AuthorizeDelegate(ns::Ref<ns::RunLoop> loop) : loop_(std::move(loop)) {}

    void DidAuthFinished(const ns::Ref<WeiboApiObject>& wbobj) override;
    void DidAuthFailWithError(const ns::Ref<ns::Error>& error) override;

    /// Runs the loop until an answer came; then the object (nil when the login failed).
    ns::Ref<WeiboApiObject> waitForAnswer();
    bool answered() const;

  private:
    void answer(const ns::Ref<WeiboApiObject>& object);
    ns::Ref<ns::RunLoop> loop_;
    mutable std::mutex mutex_;
    bool answered_ = false;
    ns::Ref<WeiboApiObject> object_;
};
