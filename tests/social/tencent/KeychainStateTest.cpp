// The SDK's keychain store and the persisted login: status table, replacing items without data, the
// archive's keys, copies, and a login surviving a relaunch.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <csignal>
#include <filesystem>
#include <fstream>

#include "TencentFixture.h"
#include "platform/ns/KeyedArchiver.h"
#include "platform/sec/Keychain.h"
#include "social/tencent/TCCommon.h"
#include "social/tencent/ZSKeychainUtils.h"

namespace {

using tctest::TencentTest;

// Wraps a C string as the data the store takes, so that the tests can write passwords as literals.
ns::Ref<ns::Data> bytes(const char* s) { return ns::Data::withString(s); }

// One account and service run through the whole test, so the order of the blocks matters: each
// starts from the state the one before it left, and the first needs a keychain that holds no such
// item yet.
TEST(ZSKeychainUtilsTest, StatusTable) {
    ns::Ref<ns::Error> error;
    // Missing arguments: -2000, with or without an item.
    EXPECT_FALSE(ZSKeychainUtils::getPasswordForUsername("", "svc", &error));
    EXPECT_EQ(error->code(), -2000);
    EXPECT_EQ(error->domain(), kZSKeychainUtilsErrorDomain);
    EXPECT_FALSE(ZSKeychainUtils::storeUsername("u", nullptr, "svc", true, &error));
    EXPECT_EQ(error->code(), -2000);
    EXPECT_FALSE(ZSKeychainUtils::deleteItemForUsername("u", "", &error));
    EXPECT_EQ(error->code(), -2000);

    // Not found: nil without an error; deleting it answers YES to a caller who asks for no error, and
    // NO with the keychain's not-found status to one who does.
    EXPECT_FALSE(ZSKeychainUtils::getPasswordForUsername("u", "svc", &error));
    // The pointer still held the -2000 error of the block above, so the lookup has to clear it. A
    // caller tells "no item" from a failure by the empty error, as the result is false in both
    // cases.
    EXPECT_FALSE(error);
    EXPECT_TRUE(ZSKeychainUtils::deleteItemForUsername("u", "svc"));
    EXPECT_FALSE(ZSKeychainUtils::deleteItemForUsername("u", "svc", &error));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code(), sec::kErrSecItemNotFound);
    EXPECT_EQ(error->domain(), kZSKeychainUtilsErrorDomain);

    // Stored twice: one item; updateExisting NO keeps the old value.
    EXPECT_TRUE(ZSKeychainUtils::storeUsername("u", bytes("one"), "svc", true));
    EXPECT_TRUE(ZSKeychainUtils::storeUsername("u", bytes("one"), "svc", true));
    // Answers true although "two" is dropped: the return value says that the call succeeded, not
    // that the value was written. Only reading it back shows that "one" stayed.
    EXPECT_TRUE(ZSKeychainUtils::storeUsername("u", bytes("two"), "svc", false));
    EXPECT_EQ(ZSKeychainUtils::getPasswordForUsername("u", "svc")->toString(), "one");
    EXPECT_TRUE(ZSKeychainUtils::storeUsername("u", bytes("two"), "svc", true));
    EXPECT_EQ(ZSKeychainUtils::getPasswordForUsername("u", "svc")->toString(), "two");
    sec::KeychainItem item;
    EXPECT_EQ(sec::Keychain::copyMatching({"svc", "u", std::nullopt}, false, &item), 0);
    // No caller passed a label: the store fills it in with the service name.
    EXPECT_EQ(item.label, "svc");
    // One removal must leave nothing behind. Had the repeated stores added a second item, the
    // lookup after it would still find one.
    EXPECT_EQ(sec::Keychain::remove({"svc", "u", std::nullopt}), 0);
    EXPECT_EQ(sec::Keychain::copyMatching({"svc", "u", std::nullopt}, false, &item), sec::kErrSecItemNotFound);

    // An item without data reads as -1999 and is replaced by the next store.
    ASSERT_EQ(sec::Keychain::add({"svc", "u", "svc", std::nullopt}), 0);
    // The item exists here, so this is not the not-found case. The result is false again, but the
    // error now carries -1999, which tells an item without a password from no item at all.
    EXPECT_FALSE(ZSKeychainUtils::getPasswordForUsername("u", "svc", &error));
    EXPECT_EQ(error->code(), -1999);
    EXPECT_TRUE(ZSKeychainUtils::storeUsername("u", bytes("three"), "svc", true));
    EXPECT_EQ(ZSKeychainUtils::getPasswordForUsername("u", "svc")->toString(), "three");
}

TEST(ZSKeychainUtilsTest, FailuresAnswerNoWithOrWithoutAnErrorPointer) {
    ASSERT_TRUE(ZSKeychainUtils::storeUsername("u", bytes("one"), "svc", true));
    // The store's folder turns into a file: every write fails with an I/O status.
    auto folder = std::filesystem::path(sec::Keychain::storePath()).parent_path();
    // The folder has to go first, since a directory cannot be opened as an output file under the
    // same name.
    std::filesystem::remove_all(folder);
    // The stream is a temporary, so the file is written and closed by the end of this statement,
    // before the store is asked to write.
    std::ofstream(folder.string()) << "not a folder";
    ns::Ref<ns::Error> error;
    EXPECT_FALSE(ZSKeychainUtils::storeUsername("u", bytes("two"), "svc", true, &error));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code(), sec::kErrSecIO);
    ASSERT_EQ(sec::Keychain::add({"svc", "u", "svc", std::nullopt}), sec::kErrSecIO);
    // With the blocking file gone the store can make its folder again. The item saved at the top
    // went with the old folder, so it is stored anew for the deletes below.
    std::filesystem::remove(folder);
    ASSERT_TRUE(ZSKeychainUtils::storeUsername("u", bytes("one"), "svc", true));
    // Writes past one byte fail (even for root): the store reads but cannot be rewritten.
    std::signal(SIGXFSZ, SIG_IGN);
    // Going past the size limit raises SIGXFSZ, which by default ends the process. As it is
    // ignored from here on, the write fails with an error code instead and the keychain can report
    // it.
    rlimit saved{};
    getrlimit(RLIMIT_FSIZE, &saved);
    rlimit tiny = saved;
    // Only the soft limit is lowered. A process without privileges may raise it again up to the
    // hard limit, but could not restore a hard limit it had lowered.
    tiny.rlim_cur = 1;
    setrlimit(RLIMIT_FSIZE, &tiny);
    // Both results are kept and checked after the limit is back. It holds for the whole process,
    // so a failure report written to a file in between would be cut off too.
    bool withoutPointer = ZSKeychainUtils::deleteItemForUsername("u", "svc");
    bool withPointer = ZSKeychainUtils::deleteItemForUsername("u", "svc", &error);
    setrlimit(RLIMIT_FSIZE, &saved);
    EXPECT_FALSE(withoutPointer);
    EXPECT_FALSE(withPointer);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code(), sec::kErrSecIO);
    // The two failed deletes must leave the item readable: a rewrite that fails may not damage
    // what was stored before.
    EXPECT_TRUE(ZSKeychainUtils::getPasswordForUsername("u", "svc"));
}

TEST(WeiboApiObjectTest, ArchivesUnderItsKeysAndCopiesWithoutTheAppLoginState) {
    WeiboApiObject::registerCoding();
    auto o = std::make_shared<WeiboApiObject>();
    o->appKey = "k";
    o->appSecret = "s";
    o->redirectUri = "r";
    o->accessToken = "t";
    o->openid = "o";
    o->userName = "n";
    o->userNick = "商";
    o->refreshToken = "rt";
    o->expires = 1234.5;
    o->realAuthMode = 4;
    o->authMode = 7;
    o->systemSSOUsable = 2;
    o->AppSSOUsable = 1;
    // This local keeps the recorder alive to the end of the test, so an empty authDelegate below
    // means that the link was not carried over, not that it expired.
    auto delegate = std::make_shared<tctest::AuthRecorder>();
    o->authDelegate = delegate;
    // The same checks run on an object read back from an archive and on a direct copy, so the two
    // must agree on what they keep and what they leave out.
    for (const auto& back : {std::dynamic_pointer_cast<WeiboApiObject>(ns::KeyedUnarchiver::unarchiveObjectWithData(
                                 *ns::KeyedArchiver::archivedDataWithRootObject(o))),
                             std::dynamic_pointer_cast<WeiboApiObject>(o->copy())}) {
        ASSERT_TRUE(back);
        // The texts differ from each other, so one joined string catches a lost or a swapped
        // field: with openid and userName exchanged it would read "ksrtno商rt".
        EXPECT_EQ(back->appKey + back->appSecret + back->redirectUri + back->accessToken + back->openid +
                      back->userName + back->userNick + back->refreshToken,
                  "ksrton商rt");
        EXPECT_EQ(back->expires, 1234.5);
        EXPECT_EQ(back->realAuthMode, 4);
        EXPECT_EQ(back->authMode, 7);
        EXPECT_EQ(back->systemSSOUsable, 2);
        EXPECT_EQ(back->AppSSOUsable, 0);
        EXPECT_FALSE(back->authDelegate.lock());
    }
    // A foreign archive is no login.
    EXPECT_FALSE(std::dynamic_pointer_cast<WeiboApiObject>(ns::KeyedUnarchiver::unarchiveObjectWithData(
        *ns::KeyedArchiver::archivedDataWithRootObject(ns::String::make("x")))));
}

TEST_F(TencentTest, SavedLoginSurvivesARelaunch) {
    {
        // The scope drops this test's hold on the first object before the second is made, as a
        // relaunch would.
        auto api = makeApi();
        auto t = logIn(*api);
        api->weiboObj->userName = "name";
        api->weiboObj->userNick = "nick";
        api->weiboObj->AppSSOUsable = 1;
        api->saveAuthToCache();
    }
    // The secret and the redirect differ from the saved ones on purpose, so that the checks can
    // tell the arguments of this call from what the keychain gave back.
    auto api = WeiboApi::initWithAppKey(tctest::kAppKey, "other secret", "other", 1, 0);
    EXPECT_TRUE(api->checkAuthLocal());
    EXPECT_EQ(api->weiboObj->appSecret, tctest::kAppSecret);  // the saved object wins
    EXPECT_EQ(api->weiboObj->userName, "name");
    EXPECT_EQ(api->weiboObj->userNick, "nick");
    EXPECT_FALSE(api->weiboObj->refreshToken.empty());
    EXPECT_EQ(api->weiboObj->AppSSOUsable, 0);
    sec::KeychainItem item;
    EXPECT_EQ(sec::Keychain::copyMatching({TCCommon::keychainServiceName(tctest::kAppKey), "WeiboObj", std::nullopt},
                                          false, &item),
              0);
    // The app key is part of the service name, so logins of two keys do not meet. With another
    // pattern, logins already saved would no longer be found.
    EXPECT_EQ(item.service, std::string("TC_") + tctest::kAppKey + "_WeiBoServiceName");

    // Cache policy 1 ignores it; logging out removes it.
    EXPECT_FALSE(WeiboApi::initWithAppKey(tctest::kAppKey, "s", "r", 0, 1)->checkAuthLocal());
    api->cancelAuth();
    // Logging out has to work in both places: the object in memory is no longer logged in, and the
    // next line finds nothing to load from the keychain.
    EXPECT_FALSE(api->checkAuthLocal());
    EXPECT_FALSE(WeiboApi::initWeiboApiObjFromCache(tctest::kAppKey));
}

TEST_F(TencentTest, DamagedSavedLoginStartsAfreshAndAFailedSaveKeepsTheLogin) {
    // The unreadable data is put in place before the object is made, so that it meets the damage
    // on its first read.
    ASSERT_TRUE(ZSKeychainUtils::storeUsername("WeiboObj", bytes("not an archive"),
                                               TCCommon::keychainServiceName(tctest::kAppKey), true));
    auto api = makeApi();
    EXPECT_EQ(api->weiboObj->appSecret, tctest::kAppSecret);
    EXPECT_FALSE(api->checkAuthLocal());
    EXPECT_TRUE(logContains("does not unarchive"));

    auto folder = std::filesystem::path(sec::Keychain::storePath()).parent_path();
    std::filesystem::remove_all(folder);
    std::ofstream(folder.string()) << "x";
    // The answer speaks for the login in memory, not for the keychain. The write cannot succeed
    // here, yet the call returns true, the token "T" is in use, and the failure shows only in the
    // log.
    EXPECT_TRUE(api->saveAuth("access_token=T&expires_in=60&openid=O&refresh_token=R"));
    EXPECT_TRUE(api->checkAuthLocal());
    EXPECT_EQ(api->weiboObj->accessToken, "T");
    EXPECT_TRUE(logContains("keychain save failed"));
}

}  // namespace
