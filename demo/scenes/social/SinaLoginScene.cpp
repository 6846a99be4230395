/*
 * Logs in to the microblog through a WBEngine as soon as the page's view loads, then posts one
 * fixed status. The page is the engine's delegate and also the controller handed to it as root.
 * Control passes through the callbacks: a login starts the post, and the post's outcome or either
 * failure ends the run with a text in the one label.
 */
#include "demo/scenes/social/SinaLoginScene.h"

#include "platform/ns/Format.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/SceneRegistry.h"
#include "platform/ui/Window.h"
#include "platform/ui/graphics/Font.h"
#include "social/sina/WBEngine.h"

namespace {

constexpr const char* kDemoStatus = "来自商贸名录的演示微博";

// Plays the share screen's part: logs in while its view loads, then posts one status.
class SinaDemoViewController : public ui::ViewController, public WBEngineDelegate {
  public:
    explicit SinaDemoViewController(SinaSceneApp app) : app_(std::move(app)) {}

    void viewDidLoad() override {
        ui::ViewController::viewDidLoad();
        setTitle("新浪微博");
        setEdgesForExtendedLayout(ui::RectEdgeNone);
        view()->setBackgroundColor(ui::Color::whiteColor());
        status_ = ui::makeView<ui::Label>(cg::makeRect(20, 40, 280, 120));
        status_->setNumberOfLines(0);
        status_->setFont(ui::Font::systemFontOfSize(16));
        status_->setTextColor(ui::Color::darkGrayColor());
        view()->addSubview(status_);
        show("正在登录……");

        // This needs a shared pointer that already owns the controller, so it works here but would
        // fail in the constructor.
        auto self = std::static_pointer_cast<SinaDemoViewController>(shared_from_this());
        engine_ = WBEngine::initWithAppKey(app_.appKey, app_.appSecret);
        engine_->redirectURI = app_.redirectURI;
        // Shares ownership with the controller while pointing at its delegate base, so no second
        // owner is created for the same object.
        engine_->delegate = std::shared_ptr<WBEngineDelegate>(self, static_cast<WBEngineDelegate*>(this));
        engine_->rootViewController = std::static_pointer_cast<ui::ViewController>(self);
        // Comes last, since the engine needs its redirect URI, delegate and root controller when
        // the login begins.
        engine_->logIn();
    }

    void engineDidLogIn(WBEngine& e) override {
        show("已登录（" + e.userID + "），正在发布……");
        // Sent through the engine that has just logged in; the outcome arrives in one of the two
        // request callbacks below.
        e.sendWeiBoWithText(std::string(kDemoStatus), nullptr);
    }
    void engineDidFailToLogInWithError(WBEngine&, const ns::Ref<ns::Error>& error) override {
        // A null error is shown as code 0, written as a long to suit the format's %ld.
        show(ns::format("登录失败（%ld）", error ? error->code() : 0L));
    }
    void engineRequestDidSucceedWithResult(WBEngine&, const ns::Id&) override {
        show(std::string("已发布：") + kDemoStatus);
    }
    void engineRequestDidFailWithError(WBEngine&, const ns::Ref<ns::Error>& error) override {
        show(ns::format("发布失败（%ld）", error ? error->code() : 0L));
    }

  protected:
    template <class T, class... Args>
    friend ns::Ref<T> ui::makeViewController(Args&&... args);

  private:
    void show(const std::string& text) {
        // The label exists only once the view has loaded; before that the text is dropped.
        if (status_) status_->setText(text);
    }

    SinaSceneApp app_;
    ns::Ref<WBEngine> engine_;
    ns::Ref<ui::Label> status_;
};

}  // namespace

void registerSinaLoginScene(std::function<SinaSceneApp()> app) {
    ui::SceneRegistry::add("sina-login",
                           "the microblog login page over the in-process open platform; logging in posts a status",
                           [app](ui::Window& window) {
                               // With no function given, the page is still built, with empty
                               // credentials.
                               auto root = ui::makeViewController<SinaDemoViewController>(app ? app() : SinaSceneApp{});
                               window.setRootViewController(ui::NavigationController::withRootViewController(root));
                           });
}
