// The app shell's OAuth 1.0 token holder: reading a token answer, and keeping, loading and removing
// the token in the keychain under the caller's service.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "core/OAuthTokenHolder.h"
#include "core/ShareScreenFactory.h"
#include "core/ZSKeychainUtils_ZEP.h"
#include "platform/ns/Log.h"
#include "platform/sec/Keychain.h"
#include "platform/ui/system/Application.h"

namespace {

// Saving, loading and removing must name the same service, because the stored items are looked up
// under it.
constexpr const char* kService = "wb801_WeiBoUserInfo_Tencent";

TEST(OAuthTokenHolder, ReadsTheTokenPairFromAQueryStringAnswer) {
    struct Case {
        // An answer may be absent as well as empty; both have to leave the holder without a token.
        std::optional<std::string> answer;
        std::optional<std::string> key, secret;
    } cases[] = {
        {"oauth_token=ak1&oauth_token_secret=as%2B1%2F&name=x", "ak1", "as+1/"},
        {"oauth_token_secret=s&oauth_token=k&oauth_token=k2", "k2", "s"},  // a later pair wins
        {"oauth_token=&oauth_token_secret=s", "", "s"},
        {"oauth_problem=signature", std::nullopt, std::nullopt},
        {"<html><body>busy</body></html>", std::nullopt, std::nullopt},
        {"oauth_token=a=b&oauth_token_secret=%zz", std::nullopt, std::nullopt},  // malformed pieces count for nothing
        {"", std::nullopt, std::nullopt},
        {std::nullopt, std::nullopt, std::nullopt},
    };
    // In the first row "as%2B1%2F" decodes to "as+1/", while "name=x" is passed over.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.answer.value_or("(nil)"));
        OAuthTokenHolder holder;
        // Stale values go in first, so the rows expecting nothing prove that parsing clears an
        // earlier token instead of leaving it in place.
        holder.tokenKey = "old";
        holder.tokenSecret = "old";
        holder.parseTokenKeyWithResponse(c.answer);
        EXPECT_EQ(holder.tokenKey, c.key);
        EXPECT_EQ(holder.tokenSecret, c.secret);
    }
}

TEST(OAuthTokenHolder, SavesLoadsRemovesAndClears) {
    OAuthTokenHolder holder;
    holder.tokenKey = "ak";
    holder.tokenSecret = "as";
    holder.saveShareUserInfo(kService);
    // Read straight from the keychain rather than through a holder, which pins the user name
    // "accessToken" that the key is stored under.
    EXPECT_EQ(ZSKeychainUtils_ZEP::getPasswordForUsername(std::string("accessToken"), std::string(kService), nullptr),
              "ak");
    holder.tokenKey = "ak2";  // saving again replaces the items
    holder.saveShareUserInfo(kService);

    // A second holder starts without the token, so what it shows after loading can only have come
    // from the keychain.
    OAuthTokenHolder other;
    other.loadShareUserInfo(kService);
    EXPECT_EQ(other.tokenKey, "ak2");
    EXPECT_EQ(other.tokenSecret, "as");
    // Nothing was stored under this service; the load replaces the "ak2" already held with nothing
    // rather than keeping it.
    other.loadShareUserInfo("wbother_WeiBoUserInfo_Tencent");
    EXPECT_FALSE(other.tokenKey);

    holder.removeShareUserInfo(kService);
    // An item that survived the removal would be loaded back into the holder here.
    other.loadShareUserInfo(kService);
    EXPECT_FALSE(other.tokenKey);
    EXPECT_FALSE(other.tokenSecret);
    EXPECT_EQ(holder.tokenKey, "ak2");  // removing the items leaves the held token

    // Removing the stored items left the fields in memory alone, so they need this separate call
    // to be emptied.
    holder.clearLoginInfo();
    EXPECT_FALSE(holder.tokenKey);
    EXPECT_FALSE(holder.tokenSecret);
}

TEST(OAuthTokenHolder, AStoreThatCannotBeWrittenLogsAndKeepsTheTokenHeld) {
    // A file where the store's folder should be: every write fails.
    const auto folder = std::filesystem::path(sec::Keychain::storePath()).parent_path();
    // Only the parent is created, which leaves the folder's own name free for the plain file
    // written next.
    std::filesystem::create_directories(folder.parent_path());
    // The temporary stream closes at the end of the statement, so the file is in place before
    // anything is saved.
    std::ofstream(folder.string()) << "in the way";
    // The first call starts the capture and its result is dropped; the second call, after the
    // save, returns the lines logged in between.
    ns::captureLogForTesting();
    OAuthTokenHolder holder;
    holder.tokenKey = "ak";
    holder.tokenSecret = "as";
    holder.saveShareUserInfo(kService);
    EXPECT_EQ(holder.tokenKey, "ak");
    EXPECT_EQ(holder.tokenSecret, "as");
    auto lines = ns::captureLogForTesting();
    // Two values are saved, so two lines are expected, with the one about accessToken first. The
    // size is asserted because lines[0] is read next.
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_NE(lines[0].find("could not store accessToken"), std::string::npos) << lines[0];
}

TEST(OAuthTokenHolder, IsFoundThroughTheApplicationDelegateOnlyWhenItCarriesOne) {
    struct Owner : ui::ApplicationDelegate, OAuthTokenOwner {
        OAuthTokenHolder holder;
        OAuthTokenHolder& oauthTokenHolder() override { return holder; }
    };
    auto app = ui::Application::sharedApplication();
    // This expects an application without a delegate, so the test puts null back when it ends.
    EXPECT_EQ(OAuthTokenOwner::ofApplication(), nullptr);
    app->setDelegate(std::make_shared<ui::ApplicationDelegate>());
    EXPECT_EQ(OAuthTokenOwner::ofApplication(), nullptr);
    auto owner = std::make_shared<Owner>();
    app->setDelegate(owner);
    EXPECT_EQ(OAuthTokenOwner::ofApplication(), &owner->holder);
    // The application object is shared and outlives this test; without this, later tests would
    // still find the Owner.
    app->setDelegate(nullptr);
}

TEST(ShareScreenFactory, PresentsThroughTheRegisteredPresenterOnly) {
    std::vector<std::string> presented;
    // The factory hands the presenting screen on untouched; any non-null pointer stands for one here.
    auto presenting = std::shared_ptr<ui::ViewController>(reinterpret_cast<ui::ViewController*>(&presented),
                                                          [](ui::ViewController*) {});
    // Without a registered presenter the call reports false instead of failing.
    EXPECT_FALSE(ShareScreenFactory::present(ShareScreenFactory::Service::Sina, presenting, "x"));
    ShareScreenFactory::registerPresenter(
        ShareScreenFactory::Service::Sina,
        [&](const std::shared_ptr<ui::ViewController>&, const std::optional<std::string>& text) {
            // The lambda holds a reference to a local vector, so the registration must be dropped
            // before the test returns, which the reset at the end does.
            presented.push_back(text.value_or("(nil)"));
        });
    EXPECT_TRUE(ShareScreenFactory::present(ShareScreenFactory::Service::Sina, presenting, "分享"));
    EXPECT_TRUE(ShareScreenFactory::present(ShareScreenFactory::Service::Sina, presenting, std::nullopt));
    // A registration counts for its own service alone: Sina's presenter does not serve Tencent.
    EXPECT_FALSE(ShareScreenFactory::present(ShareScreenFactory::Service::Tencent, presenting, "x"));
    // A null screen is refused even though Sina has a presenter, and the list compared below shows
    // that the refused calls did not reach it.
    EXPECT_FALSE(ShareScreenFactory::present(ShareScreenFactory::Service::Sina, nullptr, "x"));
    EXPECT_EQ(presented, (std::vector<std::string>{"分享", "(nil)"}));
    ShareScreenFactory::resetForTesting();
}

}  // namespace
