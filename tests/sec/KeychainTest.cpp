/*
 * Exercises the keychain through its status codes and through the file that backs it. Items are
 * added, then looked up, updated or removed by a query of service, account and optional label. The
 * store is one file at a fixed path, so the fixture deletes it before each test to start from an
 * empty keychain. Other tests look at the file itself: its permissions, its recovery from
 * unreadable content, and its survival of adds from several threads.
 */
#include "platform/sec/Keychain.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

#include "platform/ns/Log.h"

namespace {

sec::Bytes bytes(const std::string& s) { return sec::Bytes(s.begin(), s.end()); }

class KeychainTest : public ::testing::Test {
  protected:
    void SetUp() override {
        std::error_code ec;
        // The error_code overload reports a failure through ec instead of throwing. This removes
        // the store file alone, not others in its folder.
        std::filesystem::remove(sec::Keychain::storePath(), ec);
    }
};

TEST_F(KeychainTest, AddCopyUpdateDeleteByServiceAndAccount) {
    ASSERT_EQ(sec::Keychain::add({"svc", "alice", "svc", bytes("s1")}), sec::kErrSecSuccess);
    ASSERT_EQ(sec::Keychain::add({"svc", "bob", "svc", bytes("s2")}), sec::kErrSecSuccess);
    // Service and account decide what counts as a duplicate; a different label does not make a new
    // item. The lookup below shows that the first label stays.
    EXPECT_EQ(sec::Keychain::add({"svc", "alice", "other", bytes("x")}), sec::kErrSecDuplicateItem);

    sec::KeychainItem item;
    // A label of nullopt places no condition on the label.
    ASSERT_EQ(sec::Keychain::copyMatching({"svc", "alice", std::nullopt}, false, &item), sec::kErrSecSuccess);
    EXPECT_EQ(item.label, "svc");
    EXPECT_FALSE(item.data) << "attributes only unless data is asked for";
    ASSERT_EQ(sec::Keychain::copyMatching({"svc", "alice", std::nullopt}, true, &item), sec::kErrSecSuccess);
    EXPECT_EQ(item.data, bytes("s1"));

    // A label that is given must match too, even though service and account already name one item.
    EXPECT_EQ(sec::Keychain::update({"svc", "alice", "wrong label"}, bytes("s3")), sec::kErrSecItemNotFound);
    ASSERT_EQ(sec::Keychain::update({"svc", "alice", "svc"}, bytes("s3")), sec::kErrSecSuccess);
    ASSERT_EQ(sec::Keychain::copyMatching({"svc", "alice", std::nullopt}, true, &item), sec::kErrSecSuccess);
    EXPECT_EQ(item.data, bytes("s3"));
    ASSERT_EQ(sec::Keychain::copyMatching({"svc", "bob", std::nullopt}, true, &item), sec::kErrSecSuccess);
    EXPECT_EQ(item.data, bytes("s2")) << "the update touched only the matching item";

    EXPECT_EQ(sec::Keychain::remove({"svc", "alice", std::nullopt}), sec::kErrSecSuccess);
    EXPECT_EQ(sec::Keychain::remove({"svc", "alice", std::nullopt}), sec::kErrSecItemNotFound);
    EXPECT_EQ(sec::Keychain::copyMatching({"svc", "alice", std::nullopt}, false, &item), sec::kErrSecItemNotFound);
}

TEST_F(KeychainTest, KeepsAnItemWithoutDataAndItsLabel) {
    ASSERT_EQ(sec::Keychain::add({"svc", "a", "my label", std::nullopt}), sec::kErrSecSuccess);
    sec::KeychainItem item;
    ASSERT_EQ(sec::Keychain::copyMatching({"svc", "a", std::nullopt}, true, &item), sec::kErrSecSuccess);
    // Success with empty data tells an item stored without data from a missing one, which would
    // give kErrSecItemNotFound.
    EXPECT_FALSE(item.data);
    EXPECT_EQ(item.label, "my label");
}

TEST_F(KeychainTest, StoreFileIsOwnerOnly) {
    ASSERT_EQ(sec::Keychain::add({"svc", "a", "svc", bytes("secret")}), sec::kErrSecSuccess);
    struct stat st {};
    ASSERT_EQ(::stat(sec::Keychain::storePath().c_str(), &st), 0);
    // The mask drops the file-type bits that st_mode also carries, leaving read and write for the
    // owner.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(KeychainTest, CorruptStoreIsSetAsideWithALogLine) {
    // The folder may not exist yet. Without it the stream below would fail silently and there
    // would be no corrupt store to read.
    std::filesystem::create_directories(std::filesystem::path(sec::Keychain::storePath()).parent_path());
    // The temporary stream is closed at the end of this statement, so the text is in the file
    // before the keychain reads it.
    std::ofstream(sec::Keychain::storePath()) << "not a property list";
    // The result is dropped here and taken after the lookup, so the one line expected below
    // belongs to that lookup.
    ns::captureLogForTesting();
    sec::KeychainItem item;
    EXPECT_EQ(sec::Keychain::copyMatching({"svc", "a", std::nullopt}, true, &item), sec::kErrSecItemNotFound);
    auto lines = ns::captureLogForTesting();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("set aside"), std::string::npos);
    int asideFiles = 0;
    for (auto& e : std::filesystem::directory_iterator(std::filesystem::path(sec::Keychain::storePath()).parent_path()))
        if (e.path().filename().string().find(".corrupt-") != std::string::npos) ++asideFiles;
    EXPECT_EQ(asideFiles, 1);
    // After the bad file is moved away, the keychain must accept new items again.
    EXPECT_EQ(sec::Keychain::add({"svc", "a", "svc", bytes("new")}), sec::kErrSecSuccess);
}

// Eight threads add ten accounts each, "0-0" to "7-9", 80 distinct items in one file. If two adds
// read the same old content and both wrote it back, one item would be lost.
TEST_F(KeychainTest, ConcurrentAddsFromManyThreadsAreAllKept) {
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([t] {
            for (int i = 0; i < 10; ++i)
                sec::Keychain::add({"svc", std::to_string(t) + "-" + std::to_string(i), "svc", bytes("x")});
        });
    for (auto& t : threads) t.join();
    // Looks up each account after the joins, which is where a lost or failed add shows, as the
    // threads ignore their results. The null item pointer asks for the status alone.
    for (int t = 0; t < 8; ++t)
        for (int i = 0; i < 10; ++i)
            EXPECT_EQ(sec::Keychain::copyMatching({"svc", std::to_string(t) + "-" + std::to_string(i), std::nullopt},
                                                  false, nullptr),
                      sec::kErrSecSuccess);
}

}  // namespace
