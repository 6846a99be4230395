/*
 * Checks the keychain wrapper that stores, reads and deletes a secret by user name and service,
 * including how it reports failure. The calls return a success flag or an optional secret and
 * describe errors through an optional out-parameter. Several tests are sequences in which each
 * call relies on the item the earlier ones left behind, so their order matters. One test adds an
 * item through the keychain layer directly, to reach a state the wrapper's own store does not
 * allow.
 */
#include "core/ZSKeychainUtils_ZEP.h"

#include <gtest/gtest.h>

#include "platform/sec/Keychain.h"

namespace {

using K = ZSKeychainUtils_ZEP;
const std::string kService = "sina_app_key";

TEST(ZSKeychainUtils_ZEP, MissingArgumentsAreErrorMinus2000) {
    const std::optional<std::string> none;
    const std::optional<std::string> a = "a";
    struct Case {
        std::optional<std::string> user, password, service;
    };
    // Each row leaves out one argument and supplies the other two, so any one missing is enough
    // for the error.
    const Case cases[] = {{none, a, a}, {a, none, a}, {a, a, none}};
    for (const auto& c : cases) {
        ns::Ref<ns::Error> error;
        EXPECT_FALSE(K::storeUsername(c.user, c.password, c.service, true, &error));
        // Fatal, because the next lines go through the pointer.
        ASSERT_TRUE(error);
        EXPECT_EQ(error->domain(), "ZSKeychainUtils_ZEPErrorDomain");
        EXPECT_EQ(error->code(), -2000);
    }
    ns::Ref<ns::Error> error;
    EXPECT_FALSE(K::getPasswordForUsername(none, kService, &error));
    EXPECT_EQ(error->code(), -2000);
    // Cleared so that the next check cannot pass on the error left by the call before.
    error = nullptr;
    EXPECT_FALSE(K::deleteItemForUsername(a, none, &error));
    EXPECT_EQ(error->code(), -2000);
    EXPECT_FALSE(K::deleteItemForUsername(a, none, nullptr)) << "no out-parameter still reports failure";
}

TEST(ZSKeychainUtils_ZEP, AbsentItemIsNilWithoutError) {
    // Starting from an old error shows that a lookup finding nothing resets the parameter. A
    // caller can therefore tell "no such item" (no value, no error) from a failure (no value, an
    // error).
    ns::Ref<ns::Error> error = ns::Error::make("stale", 1);
    EXPECT_FALSE(K::getPasswordForUsername(std::string("nobody"), kService, &error));
    EXPECT_FALSE(error) << "the out-parameter is cleared";
}

TEST(ZSKeychainUtils_ZEP, StoreReadUpdateDelete) {
    struct Step {
        const char* password;
        bool update;
        const char* expected;
    };
    // The rows run in order against one item. The second returns success although the secret was
    // not stored, so a true result with update off does not mean the given secret is now in place.
    const Step steps[] = {
        {"令牌-1", false, "令牌-1"},   // added; UTF-8 both ways
        {"token-2", false, "令牌-1"},  // different secret, no update: kept, success
        {"token-2", true, "token-2"},  // updated
        {"token-2", true, "token-2"},  // same secret: nothing to write
    };
    for (const auto& s : steps) {
        ns::Ref<ns::Error> error;
        EXPECT_TRUE(K::storeUsername(std::string("uid"), std::string(s.password), kService, s.update, &error));
        EXPECT_FALSE(error);
        EXPECT_EQ(K::getPasswordForUsername(std::string("uid"), kService, &error), s.expected);
    }
    ns::Ref<ns::Error> error;
    EXPECT_TRUE(K::deleteItemForUsername(std::string("uid"), kService, &error));
    EXPECT_FALSE(K::getPasswordForUsername(std::string("uid"), kService, &error));
    // Deleting is not idempotent: the second call finds no item and fails with the keychain's own
    // status as the error code, whereas reading the missing item just before raised no failure.
    EXPECT_FALSE(K::deleteItemForUsername(std::string("uid"), kService, &error));
    EXPECT_EQ(error->code(), sec::kErrSecItemNotFound);
}

TEST(ZSKeychainUtils_ZEP, ItemWithoutDataReadsAsMinus1999AndIsReplacedOnStore) {
    // The item is added with no data at all. The wrapper cannot make one, since it refuses a
    // missing password.
    ASSERT_EQ(sec::Keychain::add({kService, "uid", kService, std::nullopt}), sec::kErrSecSuccess);
    ns::Ref<ns::Error> error;
    EXPECT_FALSE(K::getPasswordForUsername(std::string("uid"), kService, &error));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code(), -1999);
    // Update is false, yet the secret is written: the flag protects an existing secret, and this
    // item has none.
    EXPECT_TRUE(K::storeUsername(std::string("uid"), std::string("fresh"), kService, false, &error));
    EXPECT_EQ(K::getPasswordForUsername(std::string("uid"), kService, &error), "fresh");
}

}  // namespace

namespace {
// One item per pair of service and account: storing, updating or deleting one leaves the others; an
// empty secret is a secret, not an item without data.
TEST(ZSKeychainUtils_ZEP, EachServiceAndAccountPairIsItsOwnItem) {
    // The rows overlap on purpose: "uid" appears under two services and "sina_a" holds two
    // accounts, so matching on only one half of the pair would touch the wrong item.
    struct Item {
        const char *user, *service, *secret;
    } items[] = {{"uid", "sina_a", "a1"}, {"uid", "sina_b", "b1"}, {"other", "sina_a", ""}};
    for (const auto& i : items)
        ASSERT_TRUE(
            K::storeUsername(std::string(i.user), std::string(i.secret), std::string(i.service), false, nullptr));
    ASSERT_TRUE(K::storeUsername(std::string("uid"), std::string("a2"), std::string("sina_a"), true, nullptr));
    ASSERT_TRUE(K::deleteItemForUsername(std::string("uid"), std::string("sina_b"), nullptr));
    // The optional keeps a deleted item (no value) apart from an empty secret (""), and neither
    // may set an error.
    struct {
        const char *user, *service;
        std::optional<std::string> secret;
    } expected[] = {{"uid", "sina_a", "a2"}, {"uid", "sina_b", std::nullopt}, {"other", "sina_a", ""}};
    for (const auto& e : expected) {
        ns::Ref<ns::Error> error;
        EXPECT_EQ(K::getPasswordForUsername(std::string(e.user), std::string(e.service), &error), e.secret)
            << e.user << " " << e.service;
        EXPECT_FALSE(error);
    }
}
}  // namespace
