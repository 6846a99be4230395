// The system's account store in each configured state, and the social request it signs with an
// account's credentials against the fake open platform.
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>

#include "fakes/tencent/TencentPlatform.h"
#include "platform/accounts/AccountStore.h"
#include "platform/accounts/SocialRequest.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/ns/RunLoop.h"
#include "platform/ns/String.h"
#include "platform/ns/Thread.h"
#include "tests/support/URLCacheContents.h"

namespace {

using accounts::AccountStore;

// What the access handler reported. The handler runs on another thread, so the fields are read and
// written under the mutex. onMain starts as true, so the test's check for false passes only if a
// handler has really run and stored its thread.
struct Answer {
    std::mutex mutex;
    int calls = 0;
    bool granted = false;
    ns::Ref<ns::Error> error;
    bool onMain = true;
};

// Runs the main run loop while waiting, so work queued for the main thread can proceed; a plain
// sleep would hold it up.
bool spinUntil(const std::function<bool()>& c, double seconds = 30) {
    return ns::RunLoop::main()->runUntil(c, seconds);
}

class AccountStoreTest : public ::testing::Test {
  protected:
    // The configuration and the request count belong to the class, not to one store, so they would
    // carry over into the next test.
    void TearDown() override { AccountStore::resetForTesting(); }
    // The handler captures the shared pointer by value, so an answer that arrives after a test has
    // given up waiting still writes to a live object.
    std::shared_ptr<Answer> ask(AccountStore& store, const ns::Ref<accounts::AccountType>& type) {
        auto answer = std::make_shared<Answer>();
        store.requestAccessToAccountsWithType(
            type, ns::Dictionary::withStringPairs({{accounts::kTencentWeiboAppIdKey, ns::String::make("app-1")}}),
            [answer](bool granted, const ns::Ref<ns::Error>& error) {
                std::lock_guard lock(answer->mutex);
                ++answer->calls;
                answer->granted = granted;
                answer->error = error;
                answer->onMain = ns::Thread::isMainThread();
            });
        return answer;
    }
};

TEST_F(AccountStoreTest, AnswersEachStateOnAGlobalQueue) {
    using M = AccountStore::Mode;
    struct Case {
        M mode;
        bool granted;
        long code;  // 0: no error
        std::size_t accounts;
    };
    // The error mode reports the configured 9, while a missing account reports 6 although 9 is
    // configured as well. A denial carries no error at all, so there granted is the only sign of
    // it.
    for (Case c : {Case{M::NoAccount, false, 6, 0}, Case{M::Denied, false, 0, 0}, Case{M::Error, false, 9, 0},
                   Case{M::Granted, true, 0, 2}}) {
        SCOPED_TRACE(int(c.mode));
        AccountStore::Configuration conf;
        conf.mode = c.mode;
        conf.errorCode = 9;
        // Both accounts are configured in every mode, so an empty list afterwards comes from the
        // mode and not from a lack of accounts.
        conf.accounts = {{"a", "first", "", "t1", "o1", ""}, {"b", "second", "", "t2", "o2", ""}};
        AccountStore::configure(conf);
        auto store = std::make_shared<AccountStore>();
        auto type = store->accountTypeWithAccountTypeIdentifier(accounts::kAccountTypeIdentifierTencentWeibo);
        // Before access is requested the list is empty, even in the mode that will grant it.
        EXPECT_TRUE(store->accountsWithAccountType(type).empty());
        auto answer = ask(*store, type);
        ASSERT_TRUE(spinUntil([&] {
            // The lock is taken anew for each poll and released between them; holding it
            // throughout the wait would block the handler.
            std::lock_guard lock(answer->mutex);
            return answer->calls == 1;
        }));
        std::lock_guard lock(answer->mutex);
        EXPECT_FALSE(answer->onMain);
        EXPECT_EQ(answer->granted, c.granted);
        EXPECT_EQ(answer->error ? answer->error->code() : 0, c.code);
        auto list = store->accountsWithAccountType(type);
        ASSERT_EQ(list.size(), c.accounts);
        if (!list.empty()) {
            EXPECT_EQ(list.back()->username, "second");
            // The key is not in the configured accounts: it is the app id that ask() passed in the
            // request's options.
            EXPECT_EQ(list.back()->appKey, "app-1");
        }
    }
    // One request for each of the four modes; the count runs on across new stores and new
    // configurations.
    EXPECT_EQ(AccountStore::accessRequestCount(), 4);
}

TEST_F(AccountStoreTest, DelayedAnswerWaitsForTheClock) {
    AccountStore::Configuration conf;
    conf.mode = AccountStore::Mode::Denied;
    conf.delaySeconds = 0.2;
    AccountStore::configure(conf);
    auto store = std::make_shared<AccountStore>();
    auto answer =
        ask(*store, store->accountTypeWithAccountTypeIdentifier(accounts::kAccountTypeIdentifierTencentWeibo));
    auto started = std::chrono::steady_clock::now();
    ASSERT_TRUE(spinUntil([&] {
        std::lock_guard lock(answer->mutex);
        return answer->calls == 1;
    }));
    // The clock starts after the request was made, so part of the 200 ms may already have passed;
    // the bound of 150 ms leaves room for that.
    EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(150));
}

TEST_F(AccountStoreTest, SocialRequestAddsTheAccountsCredentials) {
    fakes::TencentPlatform platform({"app-1", "secret", ""});
    platform.start();
    auto token = platform.issueToken();
    // The account is filled in by hand from a token the platform issued, so this test needs
    // neither a store nor a grant.
    auto account = std::make_shared<accounts::Account>();
    account->token = token.accessToken;
    account->openid = token.openid;
    account->appKey = "app-1";
    struct Case {
        accounts::RequestMethod method;
        const char* path;
        bool withData;
        int status;
    };
    for (Case c : {Case{accounts::RequestMethod::GET, "/api/user/info", false, 200},
                   Case{accounts::RequestMethod::POST, "/api/t/add_pic", true, 200},
                   Case{accounts::RequestMethod::GET, "/api/missing", false, 404}}) {
        SCOPED_TRACE(c.path);
        // Each case starts with an empty record, so that at(0) below is this case's own request.
        platform.server().clearRequests();
        auto request = accounts::SocialRequest::requestForServiceType(
            accounts::kServiceTypeTencentWeibo, c.method, ns::URL::withString(platform.baseURL() + c.path),
            ns::Dictionary::withStringPairs({{"content", ns::String::make("a b&c")}}));
        if (c.withData) request->addMultipartData(ns::Data::withString("PIC"), "pic", "png", "pic");
        request->account = account;
        // -1 means not answered yet. A failure without a response stores 0, which also ends the
        // wait, so it shows up as a wrong status and not as a timeout.
        std::atomic<int> status{-1};
        std::string body;
        request->performRequestWithHandler(
            [&](const ns::Ref<ns::Data>& data, const ns::Ref<ns::HTTPURLResponse>& r, const ns::Ref<ns::Error>&) {
                // The body is written before the status: the test waits on the atomic status and
                // reads the plain string only after that, so swapping the two lines would let it
                // read a half-written body.
                body = data ? data->toString() : "";
                status = r ? r->statusCode() : 0;
            });
        ASSERT_TRUE(spinUntil([&] { return status.load() >= 0; }));
        EXPECT_EQ(status.load(), c.status);
        auto seen = platform.requests().at(0);
        // With an attachment the text and the token are looked for among the upload's form fields,
        // without one among the request's parameters. The space and the ampersand in "a b&c"
        // survive only if the value is encoded properly on the way.
        if (c.withData) {
            auto upload = platform.uploads().back();
            EXPECT_EQ(upload.fields["content"], "a b&c");
            EXPECT_EQ(upload.fields["access_token"], token.accessToken);
            ASSERT_EQ(upload.files.size(), 1u);
            EXPECT_EQ(upload.files[0].body, "PIC");
            EXPECT_NE(body.find("\"ret\":0"), std::string::npos);
        } else {
            EXPECT_EQ(seen.params["content"], "a b&c");
            EXPECT_EQ(seen.params["openid"], token.openid);
            EXPECT_EQ(seen.params["oauth_consumer_key"], "app-1");
        }
    }
    // The token went in the addresses: none of the answers reached the disk cache.
    EXPECT_EQ(td::urlCacheFilesHolding(token.accessToken), std::vector<std::string>{});
    EXPECT_EQ(accounts::localizedStringForStatusCode(404), "not found");
}

}  // namespace
