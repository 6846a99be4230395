/*
 * Drives a WBEngine through logging in, posting and logging out against a fake Sina server, and
 * checks what it sent, what it kept and what its delegate heard. Outcomes are read from three
 * places: log holds the delegate events in order, server holds the requests and the accepted
 * posts, and the keychain holds the saved login. Answers from the server arrive on the main run
 * loop, so a test waits for a number of events, counted since the log was last cleared. Building a
 * second engine is how a test finds out what was really saved.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "core/ZSKeychainUtils_ZEP.h"
#include "platform/ns/Coercion.h"
#include "platform/ns/Date.h"
#include "platform/sec/Keychain.h"
#include "platform/ui/graphics/ImageContext.h"
#include "social/sina/WBEngine.h"
#include "tests/social/sina/SinaFixture.h"

namespace {

using sinatest::SinaTest;

std::optional<std::string> stored(const WBEngine& e, const char* account) {
    return ZSKeychainUtils_ZEP::getPasswordForUsername(std::string(account), e.keychainServiceName(), nullptr);
}

// Plants a login entry without going through an engine. ASSERT_TRUE needs a void function, and on
// failure it leaves this helper but not the calling test. An account stored twice must end up with
// the later value, as the expiry does in the damaged keychain test.
void store(const std::string& service, const char* account, const std::string& value) {
    ASSERT_TRUE(ZSKeychainUtils_ZEP::storeUsername(std::string(account), value, service, true, nullptr));
}

class WBEngineTest : public SinaTest {};

TEST_F(WBEngineTest, PasswordGrantStoresTheLoginAndANewEngineReadsIt) {
    auto engine = makeEngine();
    EXPECT_FALSE(engine->isLoggedIn());
    logInWithPassword(*engine);

    auto sent = server.requestsTo("/oauth2/access_token");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].body, "client_id=" + app.key + "&client_secret=" + app.secret +
                                "&grant_type=password&username=demo%40example.com&password=demo123");
    EXPECT_EQ(engine->userID, "1904178193");
    EXPECT_TRUE(engine->isLoggedIn());
    EXPECT_EQ(engine->keychainServiceName(), "WB_" + app.key + "_WeiBoServiceName");
    EXPECT_EQ(stored(*engine, "WeiBoUserID"), "1904178193");
    EXPECT_EQ(stored(*engine, "WeiBoAccessToken"), engine->accessToken);
    // The engine read the clock a little earlier than this line does, so the two expiries differ
    // by the time in between and are compared with a slack of 5 seconds.
    const double expected = ns::Date::date()->timeIntervalSince1970() + 157679999;
    auto expiry = stored(*engine, "WeiBoExpireTime");
    ASSERT_TRUE(expiry);
    EXPECT_NE(expiry->find('.'), std::string::npos) << "written with %lf: " << *expiry;
    EXPECT_NEAR(std::stod(*expiry), expected, 5);

    // This engine is not asked to log in, so the login it reports can come from nowhere but the
    // keychain.
    auto again = makeEngine();
    EXPECT_TRUE(again->isLoggedIn());
    EXPECT_EQ(again->accessToken, engine->accessToken);
    // The expiry went through text with six decimals and may have been rounded, so exact equality
    // would be too strict.
    EXPECT_NEAR(again->expireTime, engine->expireTime, 1e-3);
}

TEST_F(WBEngineTest, PostsAFormAndAPictureThatThePlatformRecords) {
    auto engine = makeEngine();
    logInWithPassword(*engine);
    engine->sendWeiBoWithText(std::string("第一条"), nullptr);
    ASSERT_TRUE(waitForEvents(1));
    ASSERT_EQ(log->joined(), "requestDidSucceed");
    auto* status = ns::as<ns::Dictionary>(log->result);
    ASSERT_TRUE(status);
    EXPECT_EQ(ns::as<ns::String>(status->objectForKey(ns::str("text")))->str(), "第一条");

    // Width and height differ so that a swap would show, and a scale of 1 makes 3 by 2 points come
    // out as 3 by 2 pixels.
    ui::graphicsBeginImageContextWithOptions(cg::Size{3, 2}, true, 1);
    auto picture = ui::graphicsGetImageFromCurrentImageContext();
    ui::graphicsEndImageContext();
    // A missing text is not stopped by the engine: the request goes out and the refusal comes from
    // the platform. The refused post is not recorded, which is why three sends leave two posts
    // below.
    engine->sendWeiBoWithText(std::nullopt, picture);
    ASSERT_TRUE(waitForEvents(2));
    EXPECT_EQ(log->events.back(), "requestDidFail") << "an empty text is refused by the platform";
    engine->sendWeiBoWithText(std::string("带图"), picture);
    ASSERT_TRUE(waitForEvents(3));
    EXPECT_EQ(log->events.back(), "requestDidSucceed");

    auto posts = server.posts();
    ASSERT_EQ(posts.size(), 2u);
    EXPECT_EQ(posts[0].path, "/2/statuses/update.json");
    EXPECT_EQ(posts[0].accessToken, engine->accessToken);
    EXPECT_EQ(posts[1].path, "/2/statuses/upload.json");
    EXPECT_EQ(posts[1].status, "带图");
    EXPECT_EQ(posts[1].picFilename, "file.png");
    EXPECT_EQ(posts[1].picContentType, "image/png");
    EXPECT_EQ(posts[1].picWidth, 3);
    EXPECT_EQ(posts[1].picHeight, 2);
    auto update = server.requestsTo("/2/statuses/update.json");
    ASSERT_EQ(update.size(), 1u);
    EXPECT_EQ(update[0].body, "status=%E7%AC%AC%E4%B8%80%E6%9D%A1&access_token=" + engine->accessToken);
}

TEST_F(WBEngineTest, PostsWhileLoggedOutOrExpiredSendNothing) {
    auto engine = makeEngine();
    engine->sendWeiBoWithText(std::string("x"), nullptr);
    EXPECT_EQ(log->joined(), "notAuthorized");

    const std::string service = engine->keychainServiceName();
    store(service, "WeiBoUserID", "1904178193");
    store(service, "WeiBoAccessToken", "2.00old");
    char expiry[64];
    std::snprintf(expiry, sizeof expiry, "%lf", ns::Date::date()->timeIntervalSince1970() - 1);
    store(service, "WeiBoExpireTime", expiry);
    log->events.clear();
    auto expired = makeEngine();
    // isLoggedIn does not weigh the expiry. An outdated login counts as logged in until a send
    // finds it expired, reports it and erases it.
    EXPECT_TRUE(expired->isLoggedIn());
    expired->sendWeiBoWithText(std::string("x"), nullptr);
    EXPECT_EQ(log->joined(), "authorizeExpired");
    for (const char* account : {"WeiBoUserID", "WeiBoAccessToken", "WeiBoExpireTime"})
        EXPECT_FALSE(stored(*expired, account)) << account;
    EXPECT_FALSE(expired->isLoggedIn());
    EXPECT_EQ(server.requests().size(), 0u);
}

TEST_F(WBEngineTest, LogOutErasesTheLogin) {
    auto engine = makeEngine();
    logInWithPassword(*engine);
    engine->logOut();
    EXPECT_EQ(log->joined(), "didLogOut");
    EXPECT_FALSE(engine->isLoggedIn());
    EXPECT_FALSE(stored(*engine, "WeiBoAccessToken"));
    EXPECT_FALSE(makeEngine()->isLoggedIn());
}

TEST_F(WBEngineTest, LoggingInWhileLoggedIn) {
    auto engine = makeEngine();
    logInWithPassword(*engine);
    // An exclusive engine reports the existing login and sends nothing. A non-exclusive one
    // reports it too but goes on to log in again, giving two events.
    engine->isUserExclusive = true;
    engine->logInUsingUserID("demo@example.com", "demo123");
    EXPECT_EQ(log->joined(), "alreadyLoggedIn") << "exclusive: stops there";
    log->events.clear();
    engine->isUserExclusive = false;
    engine->logInUsingUserID("demo@example.com", "demo123");
    ASSERT_TRUE(waitForEvents(2));
    EXPECT_EQ(log->joined(), "alreadyLoggedIn,didLogIn");
    // One exchange from logInWithPassword and one from the non-exclusive attempt; a third would
    // mean the exclusive one got through.
    EXPECT_EQ(server.requestsTo("/oauth2/access_token").size(), 2u);
}

TEST_F(WBEngineTest, AFailedLoginLeavesTheStoredLogin) {
    auto engine = makeEngine();
    logInWithPassword(*engine);
    const std::string token = engine->accessToken;
    engine->logInUsingUserID("demo@example.com", "wrong");
    ASSERT_TRUE(waitForEvents(2));
    EXPECT_EQ(log->joined(), "alreadyLoggedIn,didFailToLogIn");
    EXPECT_EQ(log->error->code(), 100);
    EXPECT_EQ(stored(*engine, "WeiBoAccessToken"), token);
    EXPECT_EQ(engine->accessToken, token);
}

TEST_F(WBEngineTest, TokenAnswersOfTheWrongShape) {
    struct Case {
        const char* name;
        const char* body;
        bool succeeds;
        const char* uid;
        // Lifetime the engine should end up with, in seconds. Missing, negative and unreadable
        // values count as 0, while a number written as text is accepted: "3600" gives 3600.
        long expiresIn;
    };
    const Case cases[] = {
        {"an array", "[1]", false, nullptr, 0},
        {"null values", R"({"access_token":null,"uid":null})", false, nullptr, 0},
        {"no uid", R"({"access_token":"t","expires_in":60})", false, nullptr, 0},
        {"no token", R"({"uid":"1","expires_in":60})", false, nullptr, 0},
        {"empty token", R"({"access_token":"","uid":"1"})", false, nullptr, 0},
        {"token a number", R"({"access_token":5,"uid":"1"})", false, nullptr, 0},
        {"uid a number", R"({"access_token":"t","uid":1904178193,"expires_in":60})", true, "1904178193", 60},
        {"expires_in as text", R"({"access_token":"t","uid":"1","expires_in":"3600"})", true, "1", 3600},
        {"expires_in missing", R"({"access_token":"t","uid":"1"})", true, "1", 0},
        {"expires_in negative", R"({"access_token":"t","uid":"1","expires_in":-5})", true, "1", 0},
        {"expires_in junk", R"({"access_token":"t","uid":"1","expires_in":"soon"})", true, "1", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        server.setAnswer("/oauth2/access_token", fakes::Response::json(c.body));
        log->events.clear();
        auto engine = makeEngine();
        // A case that succeeded leaves its login in the keychain, where the next engine would find
        // it and report alreadyLoggedIn first. Logging out removes it, and the second clear drops
        // the events of the logout itself.
        engine->logOut();
        log->events.clear();
        // Taken before the request, so the difference below is the lifetime plus the time of the
        // exchange. Two seconds of slack cover the latter.
        const double before = ns::Date::date()->timeIntervalSince1970();
        engine->logInUsingUserID("demo@example.com", "demo123");
        ASSERT_TRUE(waitForEvents(1));
        if (!c.succeeds) {
            ASSERT_EQ(log->joined(), "didFailToLogIn");
            EXPECT_EQ(log->error->code(), 101);
            EXPECT_EQ(ns::as<ns::String>(log->error->userInfo()->objectForKey(ns::str("WeiBoSDKErrorCodeKey")))->str(),
                      "203");
            continue;
        }
        ASSERT_EQ(log->joined(), "didLogIn");
        EXPECT_EQ(engine->userID, c.uid);
        EXPECT_NEAR(engine->expireTime - before, double(c.expiresIn), 2);
        if (c.expiresIn == 0) {
            // With a lifetime of 0 the expiry is the moment the answer was handled. Waiting until
            // the clock is strictly past it keeps the check from landing on the very same instant.
            ns::RunLoop::main()->runUntil(
                [&] { return ns::Date::date()->timeIntervalSince1970() > engine->expireTime; }, 2);
            EXPECT_TRUE(engine->isAuthorizeExpired()) << "expires at once";
        }
    }
}

TEST_F(WBEngineTest, PlatformFaultsReachTheDelegate) {
    struct Case {
        const char* name;
        const char* path;
        fakes::SinaServer::Fault fault;
        const char* event;
        // 0 means the code is not checked, which covers the successes and also the dropped
        // connection, whose code is not pinned down.
        long code;
    };
    using F = fakes::SinaServer::Fault;
    const Case cases[] = {
        {"token error_code 200", "/oauth2/access_token", F::ErrorCode200, "didLogIn", 0},
        {"token without uid", "/oauth2/access_token", F::TokenWithoutUid, "didFailToLogIn", 101},
        {"token without token", "/oauth2/access_token", F::TokenWithoutToken, "didFailToLogIn", 101},
        {"token of wrong types", "/oauth2/access_token", F::WrongTypes, "didFailToLogIn", 101},
        {"token not JSON", "/oauth2/access_token", F::NotJSON, "didFailToLogIn", 101},
        {"post error_code 200", "/2/statuses/update.json", F::ErrorCode200, "requestDidSucceed", 0},
        {"post of wrong types", "/2/statuses/update.json", F::WrongTypes, "requestDidSucceed", 0},
        {"post HTML 502", "/2/statuses/update.json", F::HTML502, "requestDidFail", 101},
        {"post 10 MiB", "/2/statuses/update.json", F::Huge, "requestDidFail", ns::URLErrorDataLengthExceedsMaximum},
        {"post dropped", "/2/statuses/update.json", F::Drop, "requestDidFail", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        server.setFault("/oauth2/access_token", F::None);
        server.setFault("/2/statuses/update.json", F::None);
        auto engine = makeEngine();
        engine->logOut();
        // Set before the login on purpose: a token fault hits the login itself, while a post fault
        // leaves it alone and waits for the send.
        server.setFault(c.path, c.fault);
        log->events.clear();
        engine->logInUsingUserID("demo@example.com", "demo123");
        ASSERT_TRUE(waitForEvents(1));
        if (std::string(c.path) == "/2/statuses/update.json") {
            ASSERT_EQ(log->joined(), "didLogIn");
            engine->sendWeiBoWithText(std::string("hello"), nullptr);
            ASSERT_TRUE(waitForEvents(2));
        }
        EXPECT_EQ(log->events.back(), c.event);
        if (c.code) {
            EXPECT_EQ(log->error->code(), c.code);
        }
    }
}

TEST_F(WBEngineTest, ThePlatformsRefusalsComeAsCode100WithTheAnswer) {
    auto engine = makeEngine();
    logInWithPassword(*engine);
    std::string longText;
    for (int i = 0; i < 141; ++i) longText += "字";
    struct Case {
        const char* name;
        std::string text;
        bool expireFirst;
        long errorCode;
    };
    // The expiring case has to come last, because expired tokens would make the text-length case
    // fail for the wrong reason.
    const Case cases[] = {
        {"141 characters", longText, false, 20012},
        {"a token the platform has expired", "hello", true, 21327},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Tokens expire on the platform alone. The engine's own expiry is still ahead, so it sends
        // the post and learns of the problem from the answer, unlike an engine whose stored expiry
        // has passed.
        if (c.expireFirst) server.expireTokens();
        log->events.clear();
        engine->sendWeiBoWithText(c.text, nullptr);
        ASSERT_TRUE(waitForEvents(1));
        ASSERT_EQ(log->joined(), "requestDidFail");
        EXPECT_EQ(log->error->code(), 100);
        EXPECT_EQ(ns::intValue(log->error->userInfo()->objectForKey(ns::str("error_code"))), c.errorCode);
    }
    EXPECT_TRUE(server.posts().empty());
}

TEST_F(WBEngineTest, ASecondPostCancelsTheFirst) {
    auto engine = makeEngine();
    logInWithPassword(*engine);
    server.setFault("/2/statuses/update.json", fakes::SinaServer::Fault::Slow);
    engine->sendWeiBoWithText(std::string("first"), nullptr);
    // The login was request one, so two requests mean the first post has reached the server.
    // Sending the second post earlier might cancel something that had not left yet.
    ASSERT_TRUE(ns::RunLoop::main()->runUntil([&] { return server.requests().size() >= 2; }, 5));
    server.setFault("/2/statuses/update.json", fakes::SinaServer::Fault::None);
    engine->sendWeiBoWithText(std::string("second"), nullptr);
    ASSERT_TRUE(waitForEvents(1));
    ns::RunLoop::main()->runUntil([&] { return server.posts().size() == 2; }, 5);
    // The first answer arrives on a closed connection, if at all, and is not reported.
    ns::RunLoop::main()->runUntil([] { return false; }, 0.3);
    EXPECT_EQ(log->joined(), "requestDidSucceed");
    EXPECT_EQ(ns::as<ns::String>(ns::as<ns::Dictionary>(log->result)->objectForKey(ns::str("text")))->str(), "second");
}

TEST_F(WBEngineTest, DestroyingTheEngineEndsItsRequestSilently) {
    auto engine = makeEngine();
    logInWithPassword(*engine);
    server.setFault("/2/statuses/update.json", fakes::SinaServer::Fault::Slow);
    engine->sendWeiBoWithText(std::string("gone"), nullptr);
    ASSERT_TRUE(ns::RunLoop::main()->runUntil([&] { return server.requests().size() >= 2; }, 5));
    // The request is in flight at this point, so its answer would come back for an engine that no
    // longer exists.
    engine.reset();
    ns::RunLoop::main()->runUntil([&] { return server.posts().size() == 1; }, 5);
    // The condition is never true, so this keeps the loop turning for the full 0.3 seconds and
    // lets a stray callback show itself.
    ns::RunLoop::main()->runUntil([] { return false; }, 0.3);
    EXPECT_TRUE(log->events.empty()) << log->joined();
}

TEST_F(WBEngineTest, TransportFailureAndTimeOut) {
    auto engine = makeEngine();
    logInWithPassword(*engine);
    // One second is well under the 4 seconds the answer is held back, so the timeout comes first.
    // The setter is static and so is not tied to this engine.
    WBRequest::setTimeoutIntervalForTesting(1);
    fakes::Response late = fakes::Response::json("{}");
    late.delayBeforeHeaders = std::chrono::milliseconds(4000);
    server.setAnswer("/2/statuses/update.json", late);
    engine->sendWeiBoWithText(std::string("late"), nullptr);
    ASSERT_TRUE(waitForEvents(1));
    ASSERT_EQ(log->joined(), "requestDidFail");
    EXPECT_EQ(log->error->domain(), ns::kURLErrorDomain);
    EXPECT_EQ(log->error->code(), ns::URLErrorTimedOut);

    log->events.clear();
    // The login in the engine is still valid with the server gone, so the send is attempted and
    // fails in the connection.
    server.stop();
    engine->sendWeiBoWithText(std::string("nobody there"), nullptr);
    ASSERT_TRUE(waitForEvents(1));
    EXPECT_EQ(log->joined(), "requestDidFail");
    EXPECT_EQ(log->error->domain(), ns::kURLErrorDomain);
}

TEST_F(WBEngineTest, DamagedKeychainReadsAsLoggedOut) {
    auto engine = makeEngine();
    const std::string service = engine->keychainServiceName();
    store(service, "WeiBoUserID", "1");
    store(service, "WeiBoAccessToken", "t");
    store(service, "WeiBoExpireTime", "tomorrow");
    EXPECT_FALSE(makeEngine()->isLoggedIn()) << "an expiry that is not a number";

    // Changing the expiry alone makes the login readable, which shows that the other two entries
    // were fine and the bad number was the cause.
    store(service, "WeiBoExpireTime", "99999999999.000000");
    EXPECT_TRUE(makeEngine()->isLoggedIn());
    {
        std::ofstream damaged(sec::Keychain::storePath(), std::ios::trunc);
        damaged << "\x01not a keychain";
    }
    EXPECT_FALSE(makeEngine()->isLoggedIn()) << "an unreadable store";
}

TEST_F(WBEngineTest, AFailedSaveKeepsTheLoginForThisEngine) {
    auto engine = makeEngine();
    // A file where the store's folder should be: every write fails.
    const auto folder = std::filesystem::path(sec::Keychain::storePath()).parent_path();
    std::filesystem::create_directories(folder.parent_path());
    std::ofstream(folder.string()) << "in the way";
    logInWithPassword(*engine);
    EXPECT_TRUE(engine->isLoggedIn());
    // The post uses the token held in memory, so a failed save costs nothing until the engine goes
    // away.
    engine->sendWeiBoWithText(std::string("still works"), nullptr);
    ASSERT_TRUE(waitForEvents(1));
    EXPECT_EQ(log->joined(), "requestDidSucceed");
    EXPECT_FALSE(makeEngine()->isLoggedIn());
}

// A second login cutting into a token exchange still out ends the first one silently: one answer, the
// second's, and only one exchange answered.
TEST_F(WBEngineTest, ASecondLoginCancelsTheFirstExchange) {
    auto engine = makeEngine();
    server.setFault("/oauth2/access_token", fakes::SinaServer::Fault::Slow);
    // The wrong password tells the two exchanges apart: had the first answer come through, the log
    // would show didFailToLogIn.
    engine->logInUsingUserID("demo@example.com", "wrong");
    ASSERT_TRUE(ns::RunLoop::main()->runUntil([&] { return !server.requestsTo("/oauth2/access_token").empty(); }, 5));
    server.setFault("/oauth2/access_token", fakes::SinaServer::Fault::None);
    engine->logInUsingUserID("demo@example.com", "demo123");
    ASSERT_TRUE(waitForEvents(1));
    // The first answer is due two seconds after it was asked for; give it the time to show up if it would.
    ns::RunLoop::main()->runUntil([&] { return log->events.size() >= 2; }, 3);
    EXPECT_EQ(log->joined(), "didLogIn");
    EXPECT_TRUE(engine->isLoggedIn());
}

}  // namespace
