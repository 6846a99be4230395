// The grid data loader: batch replies read as their bytes arrive (any bytes, never past the received
// ones), and tile requests through the fake relay: client ids, the refused repeat, a whole reply.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/map/CGridDataLoader.h"
#include "engine/services/CUrlTranslater.h"
#include "tests/engine/net/NetFixture.h"

using namespace zazengine;
using fakes::RelayAnswer;
using fakes::RelayRequest;

namespace {

// The offset counts from the end of the header and table, not from the start of the reply. An
// offset of -1 marks an item the reply does not have.
struct Item {
    int32_t offset, length;
};

// A batch reply: H, N, the table, then `data`. hOverride replaces the computed H.
std::vector<unsigned char> batch(const std::vector<Item>& items, const std::string& data, int32_t nOverride = 0,
                                 int32_t hOverride = 0) {
    // Zero stands for no override, so these parameters can't force a zero into the reply. A count
    // of zero comes from an empty item list instead.
    int32_t n = nOverride ? nOverride : int32_t(items.size());
    int32_t h = hOverride ? hOverride : int32_t(8 + 8 * items.size());
    std::vector<int32_t> words = {h, n};
    for (const Item& i : items) words.push_back(i.offset), words.push_back(i.length);
    std::vector<unsigned char> out(words.size() * 4);
    std::memcpy(out.data(), words.data(), out.size());
    out.insert(out.end(), data.begin(), data.end());
    return out;
}

}  // namespace

TEST(GridPackReader, ReplyFedByteByByte) {
    // Items: 10 bytes, missing, 30 bytes.
    std::string data = std::string(10, 'a') + std::string(30, 'c');
    auto reply = batch({{0, 10}, {-1, 0}, {10, 30}}, data);
    // Two words of header and three table entries of 8 bytes: 32 bytes, followed by 40 bytes of
    // data.
    const int h = 8 + 24;
    GridPackReader reader;
    tagGridPack pack;
    std::vector<int> completeAt(reply.size() + 1, -1);
    // One reader sees the same buffer with a growing count, as when a download goes on. The bytes
    // past the count are there but must not be used.
    for (int received = 0; received <= int(reply.size()); ++received) {
        int r = reader.Read(reply.data(), received, 256000, pack);
        if (received < h) {
            EXPECT_EQ(r, 0) << "H beyond the received bytes at " << received;
            continue;
        }
        ASSERT_EQ(r, 1) << received;
        completeAt[size_t(received)] = pack.complete;
        EXPECT_EQ(pack.count, 3);
    }
    // The count covers only finished items with no unfinished one before them. The first item ends
    // at h + 10, and the missing one behind it needs no bytes, so the count goes from 0 straight
    // to 2. It reaches 3 when the last item ends at h + 40.
    EXPECT_EQ(completeAt[h], 0);
    EXPECT_EQ(completeAt[h + 9], 0);
    EXPECT_EQ(completeAt[h + 10], 2) << "the first item and the missing one behind it";
    EXPECT_EQ(completeAt[h + 39], 2) << "the second is still arriving";
    EXPECT_EQ(completeAt[h + 40], 3);
    EXPECT_EQ(pack.previousComplete, 2) << "complete at the call before";
    EXPECT_EQ(pack.data[1], nullptr);
    EXPECT_EQ(pack.length[0], 10);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(pack.data[2]), 30), std::string(30, 'c'));
}

TEST(GridPackReader, HostileReplies) {
    struct Case {
        const char* name;
        std::vector<unsigned char> reply;
        int expected;
    };
    std::string data(64, 'x');
    // A result of 0 means wait for more bytes, -1 that the reply can't be used and 1 that it was
    // read. H = 12 is refused because two items need 8 + 16 = 24 bytes. Two values of 0x7FFFFFF0
    // overflow 32 bits when added, so the bounds check must not be fooled by a wrapped sum. Of the
    // negative offsets only -1 is allowed.
    const Case cases[] = {
        {"negative N waits", batch({}, data, -3), 0},
        {"N above 40", batch({{0, 1}}, data, 41), -1},
        {"table longer than H", batch({{0, 4}, {4, 4}}, data, 0, 12), -1},
        {"H beyond the bytes", batch({{0, 4}}, data, 0, 5000), 0},
        {"negative H", batch({{0, 4}}, data, 0, -8), 0},
        {"item past the buffer", batch({{0, 256000}}, data), -1},
        {"offset overflowing", batch({{0x7FFFFFF0, 0x7FFFFFF0}}, data), -1},
        {"negative length", batch({{0, -2}}, data), -1},
        {"offset -2", batch({{-2, 4}}, data), -1},
        {"four bytes only", {8, 0, 0, 0}, 0},
        {"zero items", batch({}, ""), 1},
    };
    for (const Case& c : cases) {
        GridPackReader reader;
        tagGridPack pack;
        pack.count = 77;  // untouched unless read
        int r = reader.Read(c.reply.data(), int(c.reply.size()), 256000, pack);
        EXPECT_EQ(r, c.expected) << c.name;
        if (r != 1) {
            EXPECT_EQ(pack.count, 77) << c.name;
        }
        if (r == -1) {
            // A refusal is not a one-time answer: the same reader refuses the same bytes again.
            EXPECT_EQ(reader.Read(c.reply.data(), int(c.reply.size()), 256000, pack), -1) << c.name;
        }
    }
}

namespace {

class GridLoader : public EngineNet {
  protected:
    void SetUp() override {
        EngineNet::SetUp();
        CVArray<CVString, const CVString&> domains;
        domains.SetAtGrow(0, CVString("http://tiles.test/t/"));
        urls.SetMapDomain(domains, 2, 4);
        loader.SetUrlTranslater(&urls);
        loader.GetClient().SetRelay("127.0.0.1", relayPort);
        ASSERT_EQ(loader.Init(&sockets), 1);
    }
    void TearDown() override {
        // The client is shut down before the base fixture, since a test may end with a request
        // still in flight, as RepeatInFlightIsRefused does. The loader itself is destroyed only
        // after TearDown.
        loader.GetClient().UnInit();
        EngineNet::TearDown();
    }
    static CVArray<CVString> keys(std::initializer_list<const char*> list) {
        CVArray<CVString> out;
        for (const char* k : list) out.SetAtGrow(out.GetSize(), CVString(k));
        return out;
    }

    CUrlTranslater urls;
    CGridDataLoader loader;
};

}  // namespace

TEST_F(GridLoader, ClientIdsByKindAndAWholeReply) {
    // Handlers run on the relay's threads and may outlive the test body: they own what they answer.
    auto reply = std::make_shared<const std::vector<unsigned char>>(batch({{0, 5}, {-1, 0}}, "tile!"));
    relay.route("tiles.test", "/t/", [reply](const RelayRequest&) {
        RelayAnswer a;
        a.body.assign(reply->begin(), reply->end());
        return a;
    });
    struct Case {
        int kind, client;
        const char* type;
        int pending;
    };
    // Kinds 0 and 1 share client 1 and set the pending flag. Kinds 3 and 4 have clients of their
    // own, 11 and 12, and leave the flag at 0.
    for (Case c : {Case{0, 1, "m256", 1}, Case{3, 11, "m256", 0}, Case{4, 12, "sate", 0}, Case{1, 1, "tra", 1}}) {
        clearLog();
        relay.clearRequests();
        loader.SetRequestPending(0);
        // The keys and the serial 7 are the same in each round. The request is still accepted,
        // because the wait for message 1003 below has seen the one before it end.
        ASSERT_EQ(loader.RequestGrids(c.kind, 15, 0, 0, keys({"1_2", "3_4"}), 7, 1), 1) << c.kind;
        EXPECT_EQ(loader.GetClient().GetClientId(), c.client);
        EXPECT_EQ(loader.IsRequestPending(), c.pending);
        ASSERT_EQ(finalMessage(c.client), 1003u) << c.kind;
        ASSERT_TRUE(relay.waitForRequests(1, std::chrono::seconds(5)));
        EXPECT_EQ(relay.requests()[0].params.at("type"), c.type);
        EXPECT_EQ(relay.requests()[0].params.at("c"), "1_2,3_4");
        tagGridPack pack;
        ASSERT_EQ(loader.GetReceived(pack), 1);
        // Both items count as complete although only the first has bytes: the missing one has
        // nothing left to wait for.
        EXPECT_EQ(pack.complete, 2);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(pack.data[0]), 5), "tile!");
        // Taking the complete reply is what clears the pending flag, which was still set for kinds
        // 0 and 1 after the request.
        EXPECT_EQ(loader.IsRequestPending(), 0);
        EXPECT_EQ(loader.GetKeys().GetSize(), 2);
    }
    // A request without keys is turned down.
    EXPECT_EQ(loader.RequestGrids(0, 15, 0, 0, CVArray<CVString>(), 1, 1), 0);
}

TEST_F(GridLoader, RepeatInFlightIsRefused) {
    relay.route("tiles.test", "/t/", [](const RelayRequest&) {
        RelayAnswer a;
        // The reply never comes, so the first request stays in flight for the rest of the test.
        a.stall = true;
        return a;
    });
    ASSERT_EQ(loader.RequestGrids(0, 15, 0, 0, keys({"1_2"}), 1, 1), 1);
    ASSERT_TRUE(relay.waitForRequests(1, std::chrono::seconds(5)));
    EXPECT_EQ(loader.RequestGrids(0, 15, 0, 0, keys({"1_2"}), 2, 1), 0);
    // The refused call must leave the serial alone, or the reply to the first request would be
    // taken for the answer to the second.
    EXPECT_EQ(loader.GetSerial(), 1);
    // Another batch replaces it.
    EXPECT_EQ(loader.RequestGrids(0, 15, 0, 0, keys({"1_2", "1_3"}), 3, 1), 1);
    EXPECT_EQ(loader.GetSerial(), 3);
}

TEST_F(GridLoader, ProgressiveReplyAndUnusableOne) {
    // Three items of 25,000 bytes: the body comes in ranged blocks.
    std::string data;
    for (int i = 0; i < 3; ++i) data += std::string(25000, char('a' + i));
    auto good =
        std::make_shared<const std::vector<unsigned char>>(batch({{0, 25000}, {25000, 25000}, {50000, 25000}}, data));
    // The count of 41 is over the limit of 40, so the reader refuses this reply.
    auto bad = std::make_shared<const std::vector<unsigned char>>(batch({{0, 25000}}, data, 41));
    // Atomic because the test changes it while the handler reads it on the relay's threads, and
    // shared because a handler may outlive the test body.
    auto hostile = std::make_shared<std::atomic<bool>>(false);
    relay.route("tiles.test", "/t/", [good, bad, hostile](const RelayRequest&) {
        RelayAnswer a;
        const auto& b = *hostile ? *bad : *good;
        a.body.assign(b.begin(), b.end());
        return a;
    });
    ASSERT_EQ(loader.RequestGrids(0, 15, 0, 0, keys({"1_1", "2_2", "3_3"}), 1, 1), 1);
    std::vector<int> seen;
    tagGridPack pack;
    waitFor([&](const std::vector<EngineMsg>& log) {
        // Only a changed count is recorded, since many polls see the same one. The strict increase
        // checked below therefore fails if the count ever goes back.
        if (loader.GetReceived(pack) == 1 && (seen.empty() || seen.back() != pack.complete))
            seen.push_back(pack.complete);
        for (auto& m : log)
            if (m.msg == 1003) return true;
        return false;
    });
    // Read once more after the wait: the last poll took the reply before it looked at the log, so
    // the final bytes may have arrived in between.
    ASSERT_EQ(loader.GetReceived(pack), 1);
    EXPECT_EQ(pack.complete, 3);
    for (size_t i = 1; i < seen.size(); ++i) EXPECT_GT(seen[i], seen[i - 1]);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(pack.data[2]) + 24990, 10), std::string(10, 'c'));

    *hostile = true;
    clearLog();
    ASSERT_EQ(loader.RequestGrids(0, 15, 0, 0, keys({"1_1"}), 2, 1), 1);
    bool unusable = false;
    // The assignment is intended: it keeps the result for the check below and ends the wait at the
    // first -1.
    waitFor([&](const std::vector<EngineMsg>&) { return unusable = loader.GetReceived(pack) == -1; });
    EXPECT_TRUE(unusable);
    EXPECT_EQ(loader.IsRequestPending(), 0);
    // The grids are asked for again: not refused as a repeat.
    *hostile = false;
    // These are the keys of the request that just failed. Were it still counted as in flight, this
    // call would return 0.
    EXPECT_EQ(loader.RequestGrids(0, 15, 0, 0, keys({"1_1"}), 3, 1), 1);
}
