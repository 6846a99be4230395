// The share screen of the first microblog: posts the text through a WBEngine made afresh on every
// prepareSendShare (which logs in, pushing the login page, when there is no valid stored login). The
// replaced engine's request ends silently. Main thread.
#pragma once

#include "social/screens/UIWeiBoShareViewController.h"
#include "social/sina/WBEngine.h"

class SinaShareViewController : public UIWeiBoShareViewController, public WBEngineDelegate {
  public:
    ~SinaShareViewController() override;
    std::string className() const override { return "SinaShareViewController"; }

    void initWithNibName(const std::optional<std::string>& nibName, const ns::Id& bundle) override;
    void viewDidLoad() override;

    void sendShare() override;
    void changeAccountAction() override;
    bool prepareSendShare() override;

    const ns::Ref<WBEngine>& weiBoEngine() const { return weiBoEngine_; }

    void engineRequestDidSucceedWithResult(WBEngine&, const ns::Id&) override;
    void engineRequestDidFailWithError(WBEngine&, const ns::Ref<ns::Error>&) override;
    void engineNotAuthorized(WBEngine&) override;
    void engineAlreadyLoggedIn(WBEngine&) override;
    void engineAuthorizeExpired(WBEngine&) override;

  protected:
    template <class T, class... Args>
    friend ns::Ref<T> ui::makeViewController(Args&&... args);
    SinaShareViewController() = default;

  private:
    ns::Ref<WBEngine> weiBoEngine_;
};
