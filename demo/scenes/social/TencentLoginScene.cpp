/*
 * Shows a page with two labels and starts the microblog's web login when it first appears,
 * provided there is an app to log in with. The builder sets the app before the page becomes the
 * window's root, because both the first text and the decision to log in depend on it. The delegate
 * callbacks then replace the labels' texts with the account or the error.
 */
#include "demo/scenes/social/TencentLoginScene.h"

#include "platform/ns/PercentEscapes.h"
#include "platform/ns/RunLoop.h"
#include "platform/ui/Label.h"
#include "platform/ui/SceneRegistry.h"
#include "platform/ui/Window.h"
#include "platform/ui/graphics/Color.h"
#include "platform/ui/graphics/Font.h"
#include "social/tencent/WeiboApi.h"

namespace {

class LoginPage : public ui::ViewController, public TCWBAuthDelegate {
  public:
    std::optional<TencentSceneApp> app;
    ns::Ref<WeiboApi> api;
    ns::Ref<ui::Label> status, detail;

    void viewDidLoad() override {
        view()->setBackgroundColor(ui::Color::colorWithWhite(0.95, 1));
        status = ui::makeView<ui::Label>(cg::makeRect(10, 190, 300, 30));
        status->setTextAlignment(ui::TextAlignment::Center);
        status->setFont(ui::Font::boldSystemFontOfSize(18));
        status->setText(app ? "未登录" : "没有演示平台");
        view()->addSubview(status);
        detail = ui::makeView<ui::Label>(cg::makeRect(10, 225, 300, 30));
        detail->setTextAlignment(ui::TextAlignment::Center);
        detail->setFont(ui::Font::systemFontOfSize(15));
        detail->setText("腾讯微博");
        view()->addSubview(detail);
    }
    void viewDidAppear(bool) override {
        // The api object also marks that a login was started. Without that test, the page would
        // start another login when it appears again after the login screen closes.
        if (!app || api) return;
        // Logs in by the web page only, afresh each time the scene opens.
        api = WeiboApi::initWithAppKey(app->key, app->secret, app->callback, 4, 1);
        auto self = std::static_pointer_cast<LoginPage>(shared_from_this());
        // The same page is passed twice, once as the delegate and once as the controller for the
        // login.
        api->loginWithDelegate(std::static_pointer_cast<TCWBAuthDelegate>(self), self);
    }
    void DidAuthFinished(const ns::Ref<WeiboApiObject>& o) override {
        status->setText("已登录");
        // The platform sends the account escaped as an address carries it; the scene shows it as typed.
        std::string name = ns::stringByRemovingPercentEncoding(o->userName).value_or(o->userName);
        // Only the first six characters of the token are shown, and a shorter one is shown whole.
        // A name that cannot be unescaped appears as it was received.
        detail->setText(name + " · 令牌 " + o->accessToken.substr(0, 6) + "…");
    }
    void DidAuthFailWithError(const ns::Ref<ns::Error>& e) override {
        status->setText("登录失败");
        detail->setText("错误 " + std::to_string(e ? e->code() : 0));
    }
};

}  // namespace

void registerTencentLoginScene(std::function<std::optional<TencentSceneApp>()> app) {
    ui::SceneRegistry::add("tencent-login", "the microblog's web login screen over the demo open platform",
                           [app](ui::Window& window) {
                               auto page = ui::makeViewController<LoginPage>();
                               // No function and an empty answer have the same effect: the page
                               // says there is no platform and starts no login.
                               page->app = app ? app() : std::nullopt;
                               window.setRootViewController(page);
                           });
}
