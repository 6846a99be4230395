/*
 * Registers scenes that open the share screens and the OAuth 1.0 login page over a plain page
 * standing in for one of the app's own. A builder first copies the demo apps' keys into the shared
 * MySingleton, then makes the plain page the root of a navigation controller. The page's first
 * appearance is what opens the real screen, so the keys are in place by then. The share scenes
 * also carry scripts that log in and type past the length limit.
 */
#include "demo/scenes/social/ShareScenes.h"

#include "core/MySingleton.h"
#include "core/OAuthTokenHolder.h"
#include "core/ShareScreenFactory.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/SceneRegistry.h"
#include "platform/ui/Window.h"
#include "platform/ui/graphics/Font.h"
#include "platform/ui/system/Application.h"
#include "social/tencent/QWeiboSyncApi.h"
#include "social/tencent/TencentLoginViewController.h"

namespace {

// Writes the settings of both services whichever scene is opened. Default apps have empty strings,
// which replace whatever was set before.
void fillTenantState(const ShareSceneApps& a) {
    auto& s = MySingleton::getInstance();
    s.setSinaKeyString(a.sinaKey);
    s.setSinaSecertString(a.sinaSecret);
    s.setSinaCallbackString(a.sinaCallback);
    s.setTencentKeyString(a.tencentKey);
    s.setTencentSecertString(a.tencentSecret);
    s.setTencentCallbackString(a.tencentCallback);
}

// A plain page with a title and a line of text; `onFirstAppear` runs once it is on screen.
class StandInPage : public ui::ViewController {
  public:
    // Both are read once, in viewDidLoad, so they must be set before the view loads.
    std::string heading, line;
    std::function<void(StandInPage&)> onFirstAppear, onAppearAgain;
    ns::Ref<ui::Label> label;

    void viewDidLoad() override {
        ui::ViewController::viewDidLoad();
        setTitle(heading);
        setEdgesForExtendedLayout(ui::RectEdgeNone);
        view()->setBackgroundColor(ui::Color::whiteColor());
        label = ui::makeView<ui::Label>(cg::makeRect(15, 20, 290, 200));
        label->setNumberOfLines(0);
        label->setFont(ui::Font::systemFontOfSize(15));
        label->setText(line);
        view()->addSubview(label);
    }
    void viewDidAppear(bool animated) override {
        ui::ViewController::viewDidAppear(animated);
        // The callback is picked before the flag changes, so the first appearance gets one and
        // each later appearance the other. Either may be empty and is then skipped.
        auto& next = appeared_ ? onAppearAgain : onFirstAppear;
        appeared_ = true;
        if (next) next(*this);
    }

  private:
    bool appeared_ = false;
};

void openShareScene(ui::Window& window, const std::function<ShareSceneApps()>& apps, ShareScreenFactory::Service s) {
    fillTenantState(apps ? apps() : ShareSceneApps{});
    auto page = ui::makeViewController<StandInPage>();
    page->heading = "资讯详情";
    page->line = shareSceneText();
    // Presenting waits for the first appearance because a controller has to be on screen to
    // present another. The page arrives as an argument: capturing its shared pointer in its own
    // callback would keep it alive forever.
    page->onFirstAppear = [s](StandInPage& p) {
        ShareScreenFactory::present(s, std::static_pointer_cast<ui::ViewController>(p.shared_from_this()),
                                    shareSceneText());
    };
    window.setRootViewController(ui::NavigationController::withRootViewController(page));
}

// The application delegate of the scene when the program has none that holds the OAuth 1.0 token.
class SceneTokenOwner : public ui::ApplicationDelegate, public OAuthTokenOwner {
  public:
    OAuthTokenHolder& oauthTokenHolder() override { return holder_; }

  private:
    OAuthTokenHolder holder_;
};

void openOAuth1Scene(ui::Window& window, const std::function<ShareSceneApps()>& apps) {
    fillTenantState(apps ? apps() : ShareSceneApps{});
    auto application = ui::Application::sharedApplication();
    // A delegate that is already set stays. It may not hold a token, which is why the callbacks
    // below check for a null holder.
    if (!application->delegate()) application->setDelegate(std::make_shared<SceneTokenOwner>());
    auto page = ui::makeViewController<StandInPage>();
    page->heading = "腾讯微博";
    page->line = "正在取请求令牌……";
    page->onFirstAppear = [](StandInPage& p) {
        OAuthTokenHolder* holder = OAuthTokenOwner::ofApplication();
        auto& state = MySingleton::getInstance();
        if (holder) {
            // The response is parsed into the holder before the next check, which looks at
            // tokenKey to see whether a token was obtained.
            holder->parseTokenKeyWithResponse(std::make_shared<QWeiboSyncApi>()->getRequestTokenWithConsumerKey(
                state.tencentKeyString(), state.tencentSecertString()));
        }
        if (!holder || !holder->tokenKey) {
            // Without a token the login page is not pushed, and this page stays up with the
            // reason.
            p.label->setText("没有请求令牌");
            return;
        }
        p.navigationController()->pushViewController(ui::makeViewController<TencentLoginViewController>(), true);
    };
    // Runs when the page is shown again, for example after the login page has been popped, and
    // looks the holder up afresh.
    page->onAppearAgain = [](StandInPage& p) {
        OAuthTokenHolder* holder = OAuthTokenOwner::ofApplication();
        p.label->setText(holder && holder->tokenKey ? "已登录" : "未登录");
    };
    window.setRootViewController(ui::NavigationController::withRootViewController(page));
}

}  // namespace

std::string shareSceneText() {
    // 14 characters, ten times: the limit exactly.
    std::string text;
    // Each character, punctuation included, takes three bytes in UTF-8, so the string's length()
    // is 420 although it has 140 characters.
    for (int i = 0; i < 10; ++i) text += "商贸名录：本周新到优质供应。";
    return text;
}

void registerShareScenes(std::function<ShareSceneApps()> apps) {
    // The demo account is typed into the login form, which its button submits; then one more character,
    // typed at the end of the post, passes the limit. The tap puts the caret among the post's lines:
    // Down past its last line takes it to the end.
    const std::string kToTheEnd = "key down\nkey down\nkey down\nkey down\nkey down\nkey down\nkey down\n";
    // Each scene's builder holds its own copy of the function, so it can ask for the apps whenever
    // the scene is opened.
    ui::SceneRegistry::add(
        "share-sina", "the first microblog's share screen as the share sheet opens it, logging in on the way",
        [apps](ui::Window& w) { openShareScene(w, apps, ShareScreenFactory::Service::Sina); },
        "idle 10\nshot share-sina-login\ntap 150 171\ntype \"demo@example.com\"\ntap 150 218\ntype \"demo123\"\n"
        "tap 46 251\nidle 10\nshot share-sina\ntap 160 130\n" +
            kToTheEnd +
            "type \"字\"\n"
            "wait 1.5\nshot share-sina-over\n");
    // Unlike the first script this one types no account: a single tap on the login page comes
    // before the first shot.
    ui::SceneRegistry::add(
        "share-tencent", "the second microblog's share screen as the share sheet opens it, logging in on the way",
        [apps](ui::Window& w) { openShareScene(w, apps, ShareScreenFactory::Service::Tencent); },
        "idle 10\ntap 46 228\nidle 10\nshot share-tencent\ntap 160 130\n" + kToTheEnd +
            "type \"字\"\n"
            "wait 1.5\nshot share-tencent-over\n");
    ui::SceneRegistry::add("oauth1-login", "the OAuth 1.0 login page, which no screen of the app opens",
                           [apps](ui::Window& w) { openOAuth1Scene(w, apps); });
}
