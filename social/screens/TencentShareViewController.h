// The share screen of the second microblog: checks the saved login once shown (onExtend), logs in
// when it is not valid, and posts the text to "t/add_pic". The client may call back on any thread
// (the system-account route answers on the accounts queue): every effect on the screen hops to the
// main queue. A post counts as shared only when its answer is a JSON object whose "ret" is 0. Main
// thread otherwise.
#pragma once

#include <atomic>

#include "social/screens/UIWeiBoShareViewController.h"
#include "social/tencent/TCWBProtocols.h"
#include "social/tencent/WeiboApi.h"

class TencentShareViewController : public UIWeiBoShareViewController,
                                   public TCWBAuthDelegate,
                                   public TCWBRequestDelegate {
  public:
    std::string className() const override { return "TencentShareViewController"; }

    /// Makes the client once, for the app of the tenant state.
    void initWithNibName(const std::optional<std::string>& nibName, const ns::Id& bundle) override;

    void sendShare() override;
    void changeAccountAction() override;
    void onLogin();
    void onExtend();
    void onLogout();

    bool islogin() const { return islogin_; }
    const ns::Ref<WeiboApi>& wbapi() const { return wbapi_; }
    /// Whether an answer to a post means the post went through.
    static bool isSuccessAnswer(const ns::Ref<ns::Data>& data);

    void DidAuthFinished(const ns::Ref<WeiboApiObject>& wbobj) override;
    void DidAuthFailWithError(const ns::Ref<ns::Error>& error) override;
    void didCheckAuthValid(bool valid, const std::string& suggest) override;
    void didReceiveRawData(const ns::Ref<ns::Data>& data, int reqNo) override;
    void didFailWithError(const ns::Ref<ns::Error>& error, int reqNo) override;
    void didNeedRelogin(const ns::Ref<ns::Error>& error, int reqNo) override;

  protected:
    template <class T, class... Args>
    friend ns::Ref<T> ui::makeViewController(Args&&... args);
    TencentShareViewController() = default;

  private:
    std::shared_ptr<TencentShareViewController> self() {
        return std::static_pointer_cast<TencentShareViewController>(shared_from_this());
    }
    /// Runs on the main queue while the screen lives.
    void onMain(std::function<void(TencentShareViewController&)> effect);
    void loginEnded(bool loggedIn);

    ns::Ref<WeiboApi> wbapi_;
    std::atomic<bool> islogin_{false};
};
