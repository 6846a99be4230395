// The location logic: the mode switch and its provider calls, the position by mode, the GPS path with its
// movement and interval rules, the cell path through the location service on the fake relay (countdown,
// unchanged cell, cell cache, cached answers), the reply and failure handling, the cell cache file, the
// trace texts, delays and batches, the datum offset's fallback, and both threads at once.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "engine/map/CAppLocation.h"
#include "fakes/maprelay/LocationService.h"
#include "tests/engine/services/SearchRelayFixture.h"

using namespace zazengine;
namespace fs = std::filesystem;

namespace {

// Drives the location logic by hand: a test sets the clock, GPS, cell and Wi-Fi readings, calls
// OnTimer once per tick and looks at the provider calls and messages recorded by the subclass.
// With the network fixture a tick sends a real question to the fake relay, and answer() waits for
// its end and passes it to OnDataMessage, as nothing does so by itself. Interface message 2004
// with 0 announces a position, with 201 its loss. The clock stands still until a test moves it,
// which matters for the rule of one second between announcements.
constexpr uint32_t kStart = 5000000;

// Mutex m guards the readings and the recorded lists, since OnTimer and OnDataMessage may run on
// different threads; the clock is atomic and needs no lock. The mutex is not recursive and the
// overrides take it, so a test must not hold it while calling into the location logic.
class TestLocation : public CAppLocation {
  public:
    std::atomic<uint32_t> now{kStart};
    std::mutex m;
    tagGPSLocation gps{};
    tagCellInfo cell{};
    std::string wifi;
    std::vector<std::string> calls;
    std::string failing;  // the provider call that reports failure
    std::vector<EngineMsg> ui;
    std::vector<EngineMsg> data;

    void setGps(float lon, float lat, float speed = 0, float accuracy = 30) {
        std::lock_guard<std::mutex> lock(m);
        // Starts from an empty fix, so nothing is left of an earlier one. Status 3 marks the fix
        // as valid; invalid coordinates are passed with it on purpose, to be refused by their
        // values.
        gps = tagGPSLocation{};
        gps.status = 3;
        gps.longitude = lon;
        gps.latitude = lat;
        gps.speed = speed;
        gps.accuracy = accuracy;
        gps.course = 45;
    }
    void setCell(tagCellInfo c, std::string w = "") {
        std::lock_guard<std::mutex> lock(m);
        cell = c;
        wifi = std::move(w);
    }
    int count2004(int32_t l) {
        std::lock_guard<std::mutex> lock(m);
        int n = 0;
        // Adds 1 for each match, as the comparison converts to 0 or 1.
        for (auto& e : ui) n += e.msg == 2004 && e.lParam == l;
        return n;
    }
    void clearMessages() {
        std::lock_guard<std::mutex> lock(m);
        ui.clear();
        data.clear();
    }

  protected:
    uint32_t Now() override { return now; }
    tagGPSLocation ReadGps() override {
        std::lock_guard<std::mutex> lock(m);
        return gps;
    }
    tagCellInfo ReadCell() override {
        std::lock_guard<std::mutex> lock(m);
        return cell;
    }
    CVString ReadWifi() override {
        std::lock_guard<std::mutex> lock(m);
        return CVString(wifi.c_str());
    }
    int call(const char* name) {
        std::lock_guard<std::mutex> lock(m);
        // Recorded before the failure is decided, so a failing call still shows up in the list.
        calls.push_back(name);
        return failing == name ? 0 : 1;
    }
    int GpsOn() override { return call("gps on"); }
    int GpsOff() override { return call("gps off"); }
    int WifiOn() override { return call("wifi on"); }
    int WifiOff() override { return call("wifi off"); }
    void SendUi(uint32_t msg, uint32_t w, int32_t l) override {
        std::lock_guard<std::mutex> lock(m);
        ui.push_back({2, msg, w, l});
    }
    // The message is only stored. A test that wants it handled has to call OnDataMessage itself.
    void PostData(uint32_t msg, uint32_t w, int32_t l) override {
        std::lock_guard<std::mutex> lock(m);
        data.push_back({1, msg, w, l});
    }
};

const fakes::location::Cell kCell = fakes::location::FixtureCells()[0];
tagCellInfo cellOf(const fakes::location::Cell& c) { return tagCellInfo{c.mcc, c.mnc, c.lac, c.cellId, 0}; }

// The location service on the fake relay, an environment for the address builder, a cache file of the
// test's own.
class LocationNet : public SearchRelayTest {
  protected:
    void SetUp() override {
        // The base comes first: the relay and its port are used on the following lines.
        SearchRelayTest::SetUp();
        service = fakes::location::InstallLocationService(relay);
        UrlHosts hosts;
        hosts.location = CVString(("http://127.0.0.1:" + std::to_string(relayPort) + "/loc").c_str());
        urls.SetHosts(hosts);
        // The process id and the test's name keep parallel runs apart, and a leftover folder is
        // removed, since an old cache file would make cells known from the start.
        dir = fs::path(::testing::TempDir()) / ("loc-" + std::to_string(::getpid()) + "-" +
                                                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override {
        SearchRelayTest::TearDown();
        fs::remove_all(dir);
    }
    // Instances made in one test share "loc.dat", so a later one starts with the cells an earlier
    // one stored. Tests that need separate caches set another file afterwards.
    std::unique_ptr<TestLocation> make(int mode = 3) {
        auto l = std::make_unique<TestLocation>();
        l->UseNetwork(&sockets, &urls);
        l->SetCacheFile(CVString((dir / "loc.dat").string().c_str()));
        EXPECT_EQ(l->Start(), 1);
        l->SetLocMode(mode);
        return l;
    }
    /// Waits for the request's end on client 2 and hands it over; the event.
    uint32_t answer(TestLocation& l, int client = CAppLocation::kLocationClient) {
        const uint32_t m = finalMessage(client);
        // Zero means that no final message came; nothing is handed over and the caller sees the
        // zero.
        if (m) l.OnDataMessage(m, uint32_t(client), 0);
        // Cleared so that the next wait can't be satisfied by the message just handled.
        clearLog();
        return m;
    }

    std::shared_ptr<fakes::location::LocationService> service;
    fs::path dir;
};

std::string bytesOf(const fs::path& p) {
    std::ifstream f(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), {});
}

// Lays out a cache file: a header of four 32-bit numbers (16 bytes), then 28 bytes an entry,
// namely x, y, cell, area and radius. Entry i holds cell 10 + i at (1000 + i, 2000 + i). The count
// in the header is independent of the entries written, so files that contradict themselves can be
// made.
std::string cacheFile(int32_t count, int32_t version, int32_t mcc, int32_t mnc, int entries) {
    std::string s;
    for (int32_t v : {count, version, mcc, mnc}) s.append(reinterpret_cast<const char*>(&v), 4);
    for (int i = 0; i < entries; ++i) {
        const double x = 1000.0 + i, y = 2000.0 + i;
        const int32_t cell = 10 + i, lac = 7, radius = 50;
        s.append(reinterpret_cast<const char*>(&x), 8);
        s.append(reinterpret_cast<const char*>(&y), 8);
        for (int32_t v : {cell, lac, radius}) s.append(reinterpret_cast<const char*>(&v), 4);
    }
    return s;
}

}  // namespace

TEST(LocationModes, SetLocModeCallsTheProvidersInOrderAndStopsAtTheFirstFailure) {
    struct Case {
        int mode;
        std::string failing;
        int result;
        int stored;
        std::vector<std::string> calls;
    };
    // Each row starts from the initial mode 1. A failing provider makes the result 0 but the new
    // mode is kept, and the rest of the sequence is skipped: in mode 3 a failing "wifi on" means
    // "gps off" is not called. Modes 0 and 6 are refused and change nothing. Mode 4 is stored as
    // 3.
    const std::vector<Case> table = {
        {1, "", 1, 1, {}},
        {2, "", 1, 2, {"gps on", "wifi on"}},
        {2, "gps on", 0, 2, {"gps on"}},
        {2, "wifi on", 0, 2, {"gps on", "wifi on"}},
        {3, "", 1, 3, {"wifi on", "gps off"}},
        {3, "wifi on", 0, 3, {"wifi on"}},
        {4, "", 1, 3, {"gps off", "wifi off"}},
        {5, "", 1, 5, {"gps on"}},
        {5, "gps on", 0, 5, {"gps on"}},
        {0, "", 0, 1, {}},
        {6, "", 0, 1, {}},
    };
    for (const Case& c : table) {
        TestLocation l;
        l.failing = c.failing;
        EXPECT_EQ(l.SetLocMode(c.mode), c.result) << c.mode << " " << c.failing;
        EXPECT_EQ(l.GetLocMode(), c.stored) << c.mode;
        EXPECT_EQ(l.calls, c.calls) << c.mode << " " << c.failing;
    }
    TestLocation l;
    l.SetLocMode(4);
    l.calls.clear();
    EXPECT_EQ(l.SetLocMode(4), 1) << "4 is kept as 3: asking again runs the calls again";
    // Two calls, "gps off" and "wifi off": the stored 3 differs from the requested 4, so the
    // request does not count as already current.
    EXPECT_EQ(l.calls.size(), 2u);
    EXPECT_EQ(l.SetLocMode(3), 1);
    EXPECT_EQ(l.calls.size(), 2u) << "already current";
}

TEST(LocationModes, GetLocationByMode) {
    TestLocation l;
    tagLocationRecord r;
    l.GetLocation(&r);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.source, 2);
    l.SetLocMode(5);
    l.GetLocation(&r);
    EXPECT_EQ(r.status, 2) << "GPS only, no fix yet";
    // An accuracy of 5000 goes in, to show the cap of 2000 on the radius.
    l.setGps(120.155f, 30.273f, 3, 5000);
    l.GetLocation(&r);
    EXPECT_EQ(r.status, 3);
    EXPECT_EQ(r.source, 5);
    EXPECT_EQ(r.radius, 2000) << "capped";
    // Worked out with the clock value kStart, so this holds only while the test leaves the clock
    // alone.
    const _VDPoint map = GpsToMapCoord(120.155f, 30.273f, kStart, 1);
    EXPECT_DOUBLE_EQ(r.mapX, map.x);
    EXPECT_DOUBLE_EQ(r.mapY, map.y);
    // The two comparisons above use the same conversion as the code under test; this one pins the
    // result to a literal number.
    EXPECT_NEAR(r.mapX, 13375585, 2000);
    l.SetLocMode(3);
    l.GetLocation(&r);
    EXPECT_EQ(r.source, 5) << "the cell fix: the last position made current";
    // Hostile fixes are no fix.
    l.SetLocMode(5);
    // Not a number, infinite, and a longitude beyond 180 degrees. The reading still claims status
    // 3, so the coordinates themselves must be checked.
    for (float bad : {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(), 500.0f}) {
        l.setGps(bad, 30.0f);
        l.GetLocation(&r);
        EXPECT_EQ(r.status, 2) << bad;
    }
}

TEST(LocationGps, MovementAndIntervalRulesOnTheTimer) {
    TestLocation l;
    l.SetLocMode(5);
    l.setGps(120.155f, 30.273f);
    l.OnTimer();
    EXPECT_EQ(l.count2004(0), 1);
    // The first announcement was at kStart. At 500 ms the move is held back; at 500 + 600 = 1100
    // ms the next tick tells it, with no new reading needed.
    l.now += 500;
    l.setGps(120.156f, 30.273f);
    l.OnTimer();
    EXPECT_EQ(l.count2004(0), 1) << "within a second of the last notification";
    l.now += 600;
    l.OnTimer();
    EXPECT_EQ(l.count2004(0), 2) << "the move is told once the second has passed";
    l.now += 5000;
    l.OnTimer();
    EXPECT_EQ(l.count2004(0), 2) << "the same position";
    for (float bad : {std::numeric_limits<float>::quiet_NaN(), -std::numeric_limits<float>::infinity(), 200.0f}) {
        l.setGps(bad, 30.0f);
        // Five seconds pass for each bad value, so the one-second rule can't be what keeps the
        // count at 2.
        l.now += 5000;
        l.OnTimer();
    }
    EXPECT_EQ(l.count2004(0), 2) << "no valid fix, no message";
    // Ten minutes without a notification: the position is announced again.
    l.setGps(120.157f, 30.273f);
    l.now += 600000;
    l.OnTimer();
    EXPECT_EQ(l.count2004(0), 3);
}

TEST_F(LocationNet, CellPathAsksTheServiceThenCountsDownAndKeepsTheCell) {
    auto l = make(3);
    l->setCell(cellOf(kCell), "aa:bb:cc:dd:ee:ff;-60");
    l->OnTimer();
    // A question is open from the tick that sends it until its end is handed to OnDataMessage,
    // however early the reply arrives.
    EXPECT_EQ(l->IsPending(), 1);
    ASSERT_EQ(answer(*l), 1003u);
    const auto questions = service->questions();
    ASSERT_EQ(questions.size(), 1u);
    EXPECT_TRUE(questions[0].digestOk);
    // Country, network, area and cell, in that order and joined by bars.
    EXPECT_EQ(questions[0].params.at("cl"), "460|0|4101|20211");
    EXPECT_EQ(questions[0].params.at("wf"), "aa:bb:cc:dd:ee:ff;-60");
    EXPECT_EQ(questions[0].params.at("prod"), "zazmapSDK");

    const tagLocationRecord fix = l->GetCurrentFix();
    EXPECT_EQ(fix.status, 3);
    EXPECT_DOUBLE_EQ(fix.mapX, kCell.x);
    EXPECT_DOUBLE_EQ(fix.mapY, kCell.y);
    EXPECT_EQ(fix.radius, kCell.radius);
    EXPECT_EQ(l->count2004(0), 1);
    EXPECT_EQ(l->IsPending(), 0);
    // After a reply two ticks are let pass before the cell is looked at again.
    EXPECT_EQ(l->GetCellCountdown(), 2);
    EXPECT_EQ(l->GetCachedCellCount(), 1);

    // Two ticks of countdown, then the unchanged cell asks nothing and waits two ticks again.
    for (int i = 0; i < 3; ++i) l->OnTimer();
    // The ticks go 2, 1, 0 and then look again; an unchanged cell sets the countdown back to 2
    // without a question.
    EXPECT_EQ(l->GetCellCountdown(), 2);
    EXPECT_EQ(service->questions().size(), 1u);

    // A new cycle forgets the cell: the same question is answered from the result cache, no traffic.
    l->StartRequestCycle();
    // Old messages are dropped so that the loop below stops at the one posted for the cached
    // answer.
    l->clearMessages();
    for (int i = 0; i < 3 && l->data.empty(); ++i) l->OnTimer();
    EXPECT_EQ(service->questions().size(), 1u);
    ASSERT_EQ(l->data.size(), 1u);
    EXPECT_EQ(l->data[0].msg, 1003u);
    EXPECT_EQ(l->data[0].wParam, 2u);
    // Posting only recorded the message, so the test delivers it to complete the request.
    l->OnDataMessage(1003, 2, 0);
    EXPECT_EQ(l->GetCurrentFix().status, 3);
    EXPECT_DOUBLE_EQ(l->GetCurrentFix().mapX, kCell.x);

    // Another location logic with the same cache file knows the cell before any answer.
    auto other = make(3);
    other->setCell(cellOf(kCell));
    other->OnTimer();
    // No answer has been handed over yet; the fix comes from the cache file that the first
    // instance wrote.
    EXPECT_EQ(other->GetCurrentFix().status, 3);
    EXPECT_DOUBLE_EQ(other->GetCurrentFix().mapY, kCell.y);
    EXPECT_EQ(other->count2004(0), 1);
    // The second instance has asked a question of its own, and its end is awaited before the
    // object goes.
    answer(*other);
}

TEST_F(LocationNet, NoCellNoWifiAsksNothing) {
    auto l = make(2);
    l->OnTimer();
    EXPECT_EQ(l->IsPending(), 0);
    // With nothing to ask about, the logic still waits two ticks before looking again, as it does
    // after a reply.
    EXPECT_EQ(l->GetCellCountdown(), 2);
    EXPECT_EQ(relay.requestCount(), 0u);
}

TEST_F(LocationNet, RejectedRepliesClearTheFixOnce) {
    struct Case {
        std::string hostile;
        int error;
    };
    // Two error codes with an otherwise normal reply, then one row for each kind of malformed
    // reply the fake service knows.
    std::vector<Case> table = {{"", 167}, {"", 63}};
    for (const std::string& name : fakes::location::HostileNames()) table.push_back({name, 0});
    for (const Case& c : table) {
        SCOPED_TRACE(c.hostile + std::to_string(c.error));
        service->setHostile(c.hostile);
        service->setError(c.error ? std::optional<int>(c.error) : std::nullopt);
        // The instances share one cache file, yet the rows stay independent because a refused
        // reply stores no cell, as checked below.
        auto l = make(3);
        l->setCell(cellOf(kCell));
        l->OnTimer();
        ASSERT_NE(answer(*l), 0u);
        EXPECT_EQ(l->GetCurrentFix().status, 0);
        // The cleared fix keeps the cell it was refused for. That is how a second refusal of the
        // same cell is recognised and not announced again.
        EXPECT_EQ(l->GetCurrentFix().cell.cellId, kCell.cellId);
        EXPECT_EQ(l->count2004(201), 1);
        EXPECT_EQ(l->count2004(0), 0);
        EXPECT_EQ(l->GetCachedCellCount(), 0);
        EXPECT_EQ(l->GetCellCountdown(), 2);
        // The same cell refused again: the fix already belongs to it, nothing more is said.
        l->StartRequestCycle();
        // The countdown may still be running, so up to three ticks are needed before the question
        // goes out.
        for (int i = 0; i < 3 && !l->IsPending(); ++i) l->OnTimer();
        ASSERT_NE(answer(*l), 0u);
        EXPECT_EQ(l->count2004(201), 1);
    }
}

// The interface heard that the position was lost (201): the same position found again is news, whether the
// cell cache or the GPS gives it back.
TEST_F(LocationNet, APositionLostAndFoundAgainIsToldAgain) {
    // Must differ from the first cell: an unchanged cell would ask nothing, and there would be no
    // refusal.
    const fakes::location::Cell other = fakes::location::FixtureCells()[1];
    struct Case {
        const char* what;
        int mode;
        bool byGps;
    };
    for (const Case& c : {Case{"the cell cache", 3, false}, Case{"the GPS", 2, true}}) {
        SCOPED_TRACE(c.what);
        service->setError(std::nullopt);
        auto l = make(c.mode);
        // One cache file per row, or the second row would start with the cells stored by the
        // first.
        l->SetCacheFile(CVString((dir / (std::string("loc-") + std::to_string(c.mode) + ".dat")).string().c_str()));
        // Each tick moves the clock by 1500 ms, past the one-second limit, so a missing
        // announcement can't be put down to the spacing rule.
        const auto tick = [&] {
            l->now += 1500;
            l->OnTimer();
        };
        // Found: from the first cell, or from a GPS fix.
        if (c.byGps) {
            l->setGps(120.155f, 30.273f);
            tick();
        } else {
            l->setCell(cellOf(kCell));
            tick();
            ASSERT_EQ(answer(*l), 1003u);
        }
        ASSERT_EQ(l->count2004(0), 1);
        // Lost: the GPS goes, and the service refuses the cell of the moment.
        {
            // The reading is written directly, so the lock that setGps would take is taken here.
            std::lock_guard<std::mutex> lock(l->m);
            l->gps = tagGPSLocation{};
        }
        service->setError(167);
        l->setCell(cellOf(other));
        for (int i = 0; i < 3 && !l->IsPending(); ++i) tick();
        ASSERT_EQ(l->IsPending(), 1);
        ASSERT_EQ(answer(*l), 1003u);
        ASSERT_EQ(l->count2004(201), 1);
        // Without the loss the later announcement would be none, since an unmoved position is not
        // repeated.
        ASSERT_NE(l->GetCurrentFix().status, 3);
        // Found again where it was.
        service->setError(std::nullopt);
        if (c.byGps) {
            l->setGps(120.155f, 30.273f);
            tick();
        } else {
            l->setCell(cellOf(kCell));
            // The first tick may fall into the countdown, so a few are allowed; the loop stops at
            // the second announcement.
            for (int i = 0; i < 3 && l->count2004(0) < 2; ++i) tick();
        }
        EXPECT_EQ(l->GetCurrentFix().status, 3);
        EXPECT_EQ(l->count2004(0), 2) << "the interface hears that the position is back";
    }
}

// A new position that came within a second of the last notification is told once the second has passed,
// whether the service's answer or the cell cache gave it.
TEST_F(LocationNet, APositionThatCameTooSoonIsToldOnceTheSecondHasPassed) {
    const fakes::location::Cell other = fakes::location::FixtureCells()[1];
    struct Case {
        const char* what;
        bool byReply;
    };
    for (const Case& c : {Case{"the service's answer", true}, Case{"the cell cache", false}}) {
        SCOPED_TRACE(c.what);
        // Each row has a file of its own, because what the cache knows beforehand is what tells
        // the rows apart.
        const fs::path file = dir / (std::string("loc-") + (c.byReply ? "reply" : "cache") + ".dat");
        {
            // The cache knows the first cell 5 km off where the service puts it, or the second cell where
            // the service puts it.
            CLocCellCache seed;
            seed.SetPath(CVString(file.string().c_str()));
            if (c.byReply)
                seed.Add(cellOf(kCell), kCell.x + 5000, kCell.y, kCell.radius);
            else
                seed.Add(cellOf(other), other.x, other.y, other.radius);
        }
        auto l = make(3);
        l->SetCacheFile(CVString(file.string().c_str()));
        l->setCell(cellOf(kCell));
        l->OnTimer();
        if (c.byReply) {
            // The file knows the cell 5000 units away from the service's position, so there is a
            // position to tell before the reply, and the reply then counts as a move.
            ASSERT_EQ(l->count2004(0), 1) << "the cached position, told at once";
            ASSERT_EQ(answer(*l), 1003u);  // the service's position, in the same second
        } else {
            ASSERT_EQ(answer(*l), 1003u);
            ASSERT_EQ(l->count2004(0), 1);
            // The second cell, found in the cache less than a second later.
            l->setCell(cellOf(other));
            // The clock moves in steps of 300 ms and stops at 900, under a second after the first
            // announcement. Three ticks are enough to use up the countdown of 2 and reach the
            // second cell.
            while (l->count2004(0) == 1 && !l->IsPending() && l->now < kStart + 900) {
                l->now += 300;
                l->OnTimer();
            }
            ASSERT_EQ(l->IsPending(), 1);
            // The reply repeats the cached position and is handled with the clock unchanged, still
            // within the second.
            answer(*l);
        }
        ASSERT_EQ(l->count2004(0), 1) << "not within the second";
        for (int i = 0; i < 5; ++i) {
            l->now += 1000;
            l->OnTimer();
        }
        // Five ticks over five seconds add one announcement only: the held-back position is told
        // once, not on each tick.
        EXPECT_EQ(l->count2004(0), 2);
        tagLocationRecord r;
        l->GetLocation(&r);
        // The position reported is the later one, the service's in the first row and the second
        // cell's in the other.
        EXPECT_DOUBLE_EQ(r.mapX, c.byReply ? kCell.x : other.x);
    }
}

TEST_F(LocationNet, FailuresLetTheNextTickAskAgain) {
    const fakes::location::Cell other = fakes::location::FixtureCells()[1];
    for (uint32_t failure : {1004u, 1005u, 1006u, 1007u, 1008u, 1100u, 1120u}) {
        SCOPED_TRACE(failure);
        auto l = make(3);
        // A separate cache file for each failure code, so that no cell is known from the round
        // before.
        l->SetCacheFile(CVString((dir / ("loc" + std::to_string(failure) + ".dat")).string().c_str()));
        l->setCell(cellOf(kCell), "w");
        l->OnTimer();
        ASSERT_EQ(answer(*l), 1003u);  // the fix now belongs to the first cell
        // A question about another cell fails.
        l->setCell(cellOf(other), "w");
        for (int i = 0; i < 3 && !l->IsPending(); ++i) l->OnTimer();
        ASSERT_EQ(l->IsPending(), 1);
        // The relay's real reply is awaited but not handed over; the failure code is delivered in
        // its place, as if the request had ended that way.
        ASSERT_EQ(finalMessage(CAppLocation::kLocationClient), 1003u);
        clearLog();
        l->OnDataMessage(failure, 2, 0);
        EXPECT_EQ(l->IsPending(), 0);
        // Counted after the real reply has arrived, so the first question about the second cell is
        // already included.
        const size_t asked = service->questions().size();
        // A single tick is enough: a failure starts no countdown, whereas a reply does.
        l->OnTimer();
        EXPECT_EQ(l->IsPending(), 1) << "the cell was forgotten: asked again at once";
        answer(*l);
        EXPECT_EQ(service->questions().size(), asked + 1);
        // A failure of a question about the fix's own cell keeps the cell (for 1004-1008): no new question.
        l->StartRequestCycle();
        l->setCell(cellOf(kCell), "w");
        for (int i = 0; i < 3 && l->data.empty(); ++i) l->OnTimer();  // answered from the result cache
        ASSERT_EQ(l->IsPending(), 1);
        l->OnDataMessage(failure, 2, 0);
        const size_t posted = l->data.size();
        l->OnTimer();
        // The codes from 1100 up forget the cell even when the fix belongs to it, so one more
        // cached answer is posted. For 1004 to 1008 the cell counts as known and the tick posts
        // nothing.
        EXPECT_EQ(l->data.size(), posted + (failure >= 1100 ? 1 : 0));
    }
}

// The service answering with a failure status (1008 from the client): the request is over, and the next
// tick asks again.
TEST_F(LocationNet, AFailureStatusLetsTheNextTickAskAgain) {
    // The relay answers, but with a status of 500, which the client reports as 1008 and not as
    // 1003 with a bad body.
    service->setStatus(500);
    auto l = make(3);
    l->setCell(cellOf(kCell), "w");
    l->OnTimer();
    ASSERT_EQ(l->IsPending(), 1);
    EXPECT_EQ(answer(*l), 1008u);
    EXPECT_EQ(l->IsPending(), 0);
    service->setStatus(200);
    l->OnTimer();
    EXPECT_EQ(l->IsPending(), 1) << "asked again";
    EXPECT_EQ(answer(*l), 1003u);
    // Two questions in total: the refused one and its repetition.
    EXPECT_EQ(service->questions().size(), 2u);
    EXPECT_EQ(l->GetCurrentFix().status, 3);
}

TEST(LocationCellCache, FileRulesAndBytes) {
    const fs::path dir = fs::path(::testing::TempDir()) / ("cellcache-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    const fs::path file = dir / "loc.dat";
    struct Case {
        const char* name;
        std::string bytes;
        int count;
    };
    // One byte beyond the expected 16 + 2 * 28 = 72, which is enough to refuse the file.
    std::string longer = cacheFile(2, 14, 460, 0, 2) + "x";
    // The size must match the count exactly: "short" promises two entries and holds one. "count
    // 101" has the right size and fails on the limit of 100 alone. A refused file leaves the cache
    // empty.
    const std::vector<Case> table = {
        {"good", cacheFile(2, 14, 460, 0, 2), 2},      {"version 13", cacheFile(2, 13, 460, 0, 2), 0},
        {"short", cacheFile(2, 14, 460, 0, 1), 0},     {"long", longer, 0},
        {"count 0", cacheFile(0, 14, 460, 0, 0), 0},   {"count 101", cacheFile(101, 14, 460, 0, 101), 0},
        {"negative", cacheFile(-1, 14, 460, 0, 0), 0}, {"empty", "", 0},
    };
    for (const Case& c : table) {
        std::ofstream(file, std::ios::binary | std::ios::trunc) << c.bytes;
        CLocCellCache cache;
        cache.SetPath(CVString(file.string().c_str()));
        EXPECT_EQ(cache.GetCount(), c.count) << c.name;
    }

    std::ofstream(file, std::ios::binary | std::ios::trunc) << cacheFile(2, 14, 460, 0, 2);
    CLocCellCache cache;
    cache.SetPath(CVString(file.string().c_str()));
    double x = 0, y = 0;
    int r = 0;
    EXPECT_EQ(cache.Lookup({460, 0, 7, 11, 0}, &x, &y, &r), 1);
    // Cell 11 is the second entry, so its x is 1000 + 1.
    EXPECT_EQ(x, 1001.0);
    EXPECT_EQ(cache.Lookup({460, 1, 7, 11, 0}, &x, &y, &r), 0) << "another network";
    // The cell number alone is not enough; the area must agree too.
    EXPECT_EQ(cache.Lookup({460, 0, 8, 11, 0}, &x, &y, &r), 0) << "another area";
    // A known cell is updated in place.
    EXPECT_EQ(cache.Add({460, 0, 7, 10, 0}, 5.5, 6.5, 70), 1);
    EXPECT_EQ(cache.GetCount(), 2);
    std::string expected = cacheFile(2, 14, 460, 0, 2);
    const double nx = 5.5, ny = 6.5;
    const int32_t nr = 70;
    // The first entry begins after the 16-byte header: x at 16, y at 24, cell at 32, area at 36
    // and radius at 40. Patching those three values and nothing else shows that the entry kept its
    // place.
    std::memcpy(&expected[16], &nx, 8);
    std::memcpy(&expected[24], &ny, 8);
    std::memcpy(&expected[40], &nr, 4);
    EXPECT_EQ(bytesOf(file), expected);
    // A cell number of 0 stands for no cell and is not stored.
    EXPECT_EQ(cache.Add({460, 0, 7, 0, 0}, 1, 1, 1), 0) << "no cell";
    // Up to 100: the 101st drops the first.
    for (int i = 0; i < 99; ++i) cache.Add({460, 0, 9, 100 + i, 0}, i, i, 1);
    EXPECT_EQ(cache.GetCount(), 100);
    // Two entries and 99 more make 101, so the oldest, cell 10, went and cell 11 moved to the
    // front.
    EXPECT_EQ(cache.GetEntries()[0].cellId, 11);
    EXPECT_EQ(fs::file_size(file), 16u + 28u * 100);
    // Another network empties the cache first.
    cache.Add({460, 1, 3, 4, 0}, 1, 2, 3);
    EXPECT_EQ(cache.GetCount(), 1);
    // Count 1, version 14 (0x0e), country 460 (0x01cc, low byte first) and network 1. The length
    // is given because the literal contains zero bytes.
    EXPECT_EQ(bytesOf(file).substr(0, 16), std::string("\x01\0\0\0\x0e\0\0\0\xcc\x01\0\0\x01\0\0\0", 16));
    fs::remove_all(dir);
}

TEST(LocationTexts, QueryRecordsAndCellKeys) {
    EXPECT_EQ(FormatCellKey({460, 0, 4101, 20211, 0}).Compare("460|0|4101|20211"), 0);
    // Negative parts are written as they are; a cell of 0, as below, makes the whole key empty.
    EXPECT_EQ(FormatCellKey({-1, -2, -3, 4, 0}).Compare("-1|-2|-3|4"), 0);
    EXPECT_TRUE(FormatCellKey({460, 0, 4101, 0, 0}).IsEmpty());
    // With both coordinates 0 there is no position, and the speed 3 and course 4 are left out
    // together with it.
    EXPECT_EQ(BuildLocQuery(CVString("K"), CVString("W"), 0, 0, 3, 4).Compare("&cl=K&wf=W"), 0);
    EXPECT_EQ(BuildLocQuery(CVString("K"), CVString("W"), 120.155, 30.25, 1.5, 90)
                  .Compare("&cl=K&ll=120.155000|30.250000&s=1.500000&d=90.000000&wf=W"),
              0);
    // A Wi-Fi text of 10240 characters has to come through whole, not cut to a fixed buffer.
    const std::string big(10240, 'w');
    const CVString q = BuildLocQuery(CVString("K"), CVString(big.c_str()), 1, 2, 0, 0);
    EXPECT_EQ(q.GetLength(),
              int(std::string("&cl=K&ll=1.000000|2.000000&s=0.000000&d=0.000000&wf=").size() + big.size()));
}

TEST(LocationTrace, DelaysFollowTheSpeed) {
    struct Case {
        float speed;
        int delay;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // The delays stay within 30 and 120 seconds and do not simply fall with speed. In the table 5
    // * 72 s = 360, 20 * 36 s = 720 and 50 * 36 s = 1800, so the delay rises again between 19.9
    // and 20. Negative, undefined and near-zero speeds count as standing and get the longest
    // delay.
    for (Case c :
         {Case{-1, 120000}, Case{nan, 120000}, Case{0, 120000}, Case{1.1e-4f, 120000}, Case{1, 120000}, Case{5, 72000},
          Case{19.9f, 30000}, Case{20, 36000}, Case{30, 30000}, Case{50, 36000}, Case{150, 30000}, Case{250, 60000}}) {
        TestLocation l;
        l.SetLocMode(5);
        l.setGps(120.155f, 30.273f, c.speed);
        l.OnTimer();
        EXPECT_EQ(l.GetTraceCountdown(), c.delay) << c.speed;
        for (int i = 0; i < 3; ++i) l.OnTimer();
        // Each tick takes 1000 off the countdown, whatever the clock says: the test never moves it
        // here.
        EXPECT_EQ(l.GetTraceCountdown(), c.delay - 3000) << c.speed;
    }
    // Standing still: 30 s until the next look.
    TestLocation l;
    l.SetLocMode(5);
    l.setGps(120.155f, 30.273f, 5);
    l.OnTimer();
    while (l.GetTraceCountdown() >= 1) l.OnTimer();
    // The countdown has run out, and this tick finds the position unchanged. The speed of 5 alone
    // would have given 72000.
    l.OnTimer();
    EXPECT_EQ(l.GetTraceCountdown(), 30000);
}

TEST_F(LocationNet, TraceBatchesGoOutAndComeBackOnFailure) {
    auto l = make(1);
    // Standing GPS-less: a record per new cell, 120 s apart; the second finds 120 s accumulated.
    auto collect = [&](int cellId) {
        l->setCell({460, 0, 4101, cellId, 0}, "w");
        // Both lists are counted together, because a new record may complete a batch and move to
        // the other list within the same tick.
        const size_t before = l->GetCollectedTrace().size() + l->GetTraceInFlight().size();
        // A record needs up to 120 ticks of waiting, so 200 leave room and still end the loop when
        // no record comes.
        for (int i = 0; i < 200; ++i) {
            l->OnTimer();
            if (l->GetCollectedTrace().size() + l->GetTraceInFlight().size() != before) return;
        }
    };
    collect(1);
    EXPECT_EQ(l->GetCollectedTrace().size(), 1u);
    collect(2);
    // The second record completes the batch, which goes out in the same tick, so nothing remains
    // in the collecting list.
    EXPECT_EQ(l->GetCollectedTrace().size(), 0u);
    ASSERT_EQ(l->GetTraceInFlight().size(), 2u);
    ASSERT_EQ(answer(*l, CAppLocation::kTraceClient), 1003u);
    ASSERT_EQ(service->traces().size(), 1u);
    ASSERT_EQ(service->traces()[0].size(), 2u);
    // Searching backwards from position 0 can match at the start alone, which makes this a test of
    // how the text begins. The oldest record is first.
    EXPECT_EQ(service->traces()[0][0].rfind("&cl=460|0|4101|1&wf=w", 0), 0u) << service->traces()[0][0];
    EXPECT_TRUE(l->GetTraceInFlight().empty()) << "delivered";

    collect(3);
    collect(4);
    ASSERT_EQ(l->GetTraceInFlight().size(), 2u);
    // The failure is delivered by hand while the relay's own end of the request is still to be
    // taken.
    l->OnDataMessage(1006, CAppLocation::kTraceClient, 0);
    EXPECT_TRUE(l->GetTraceInFlight().empty());
    EXPECT_EQ(l->GetCollectedTrace().size(), 2u) << "back for the next batch";
    // The batch has already been taken back, so this later message finds nothing in flight.
    answer(*l, CAppLocation::kTraceClient);
}

// A batch that was not delivered, whatever the failure, comes back ahead of what was collected since and
// goes out again with it, in the order collected; a batch may go out again at once.
TEST_F(LocationNet, TraceBatchesComeBackInOrderFromEveryFailure) {
    const auto collect = [](TestLocation& l, int cellId) {
        l.setCell({460, 0, 4101, cellId, 0}, "w");
        const size_t before = l.GetCollectedTrace().size() + l.GetTraceInFlight().size();
        for (int i = 0; i < 200; ++i) {
            l.OnTimer();
            if (l.GetCollectedTrace().size() + l.GetTraceInFlight().size() != before) return;
        }
    };
    // Reduces each record to its cell number and joins them, so that order shows at a glance. In
    // "&cl=460|0|4101|1&wf=w" the text between the last bar and the next ampersand is "1". This
    // works for records without a position and for one-digit cells, as used here.
    const auto cells = [](const std::vector<CVString>& texts) {
        std::string out;
        for (const CVString& t : texts) {
            std::string s;
            for (int i = 0; i < t.GetLength(); ++i) s += char(t[i]);
            out += s.substr(s.rfind('|') + 1, s.find('&', 1) - s.rfind('|') - 1);
        }
        return out;
    };
    // 0: the relay's failure status itself; the others are handed over as they would come.
    for (uint32_t failure : {0u, 1004u, 1005u, 1006u, 1007u, 1008u, 1120u}) {
        SCOPED_TRACE(failure);
        service->setStatus(failure == 0 ? 500 : 200);
        auto l = make(1);
        collect(*l, 1);
        collect(*l, 2);
        ASSERT_EQ(cells(l->GetTraceInFlight()), "12");
        collect(*l, 3);
        // A second batch does not start while one is out, even though more is collected.
        ASSERT_EQ(cells(l->GetCollectedTrace()), "3") << "held while a batch is in flight";
        if (failure == 0) {
            ASSERT_EQ(answer(*l, CAppLocation::kTraceClient), 1008u);
        } else {
            // The real reply is awaited and dropped, so the failure delivered next is the first
            // end this batch hears of.
            ASSERT_NE(finalMessage(CAppLocation::kTraceClient), 0u);
            clearLog();
            l->OnDataMessage(failure, CAppLocation::kTraceClient, 0);
        }
        EXPECT_TRUE(l->GetTraceInFlight().empty());
        // The returned records 1 and 2 stand ahead of 3; appending them would have given "312".
        EXPECT_EQ(cells(l->GetCollectedTrace()), "123");
        service->setStatus(200);
        collect(*l, 4);
        // One new record is enough to send the batch again, with what came back in front.
        EXPECT_EQ(cells(l->GetTraceInFlight()), "1234") << "the next batch went out";
        ASSERT_EQ(answer(*l, CAppLocation::kTraceClient), 1003u);
        EXPECT_TRUE(l->GetTraceInFlight().empty());
        const auto traces = service->traces();
        ASSERT_FALSE(traces.empty());
        // The service keeps the batches of earlier rounds, so the last one is the batch just
        // delivered.
        EXPECT_EQ(traces.back().size(), 4u);
    }
}

TEST(LocationOffset, OutsideTheBoxFallsBackOnceThenUsesThePosition) {
    // The mode is global to the process, so it is set to 0 at the start and put back at the end
    // for other tests.
    SetDatumOffsetModeForTesting(0);
    const _VDPoint outside = DatumOffset(10.0, 10.0, 1000);
    // Outside the box the point comes back practically unchanged, and this first miss switches the
    // mode to 1.
    EXPECT_NEAR(outside.x, 10.0, 1e-5);
    EXPECT_NEAR(outside.y, 10.0, 1e-5);
    EXPECT_EQ(GetDatumOffsetMode(), 1);
    const _VDPoint again = DatumOffset(-20.0, 5.0, 2000);
    EXPECT_NEAR(again.x, -20.0, 1e-5);
    EXPECT_EQ(GetDatumOffsetMode(), 1);
    const _VDPoint inside = DatumOffset(120.155, 30.273, 3000);
    // The wider tolerance leaves room for the datum shift inside the box, at most a hundredth of a
    // degree here.
    EXPECT_NEAR(inside.x, 120.155, 0.01);
    EXPECT_NEAR(inside.y, 30.273, 0.01);
    SetDatumOffsetModeForTesting(0);
}

// The timer thread and the main thread at once (run under the thread sanitizer).
TEST(LocationThreads, TimerAndDataMessagesTogether) {
    TestLocation l;
    l.SetLocMode(2);
    std::atomic<bool> done{false};
    std::thread timer([&] {
        for (int i = 0; i < 3000; ++i) {
            // Of three rounds the first sets a valid, slowly moving fix, the second an invalid
            // one, and the third keeps the invalid one.
            if (i % 3 == 0) l.setGps(120.155f + i * 1e-4f, 30.273f, float(i % 40));
            if (i % 3 == 1) l.setGps(std::numeric_limits<float>::quiet_NaN(), 0);
            // The cell runs through 0 to 6, so having no cell comes up as well as changing cells.
            l.setCell({460, 0, 4101, i % 7, 0}, i % 2 ? "w" : "");
            // At 700 ms a tick, neighbouring ticks fall within the same second and the next but
            // one outside it, which exercises both sides of the announcement rule.
            l.now += 700;
            l.OnTimer();
        }
        done = true;
    });
    const uint32_t events[] = {1003, 1004, 1005, 1006, 1007, 1100, 1120};
    int k = 0;
    while (!done) {
        // Seven events and two clients have no common factor, so 14 rounds deliver each event to
        // both client 2 and client 5.
        l.OnDataMessage(events[k % 7], k % 2 ? 2 : 5, 0);
        tagLocationRecord r;
        l.GetLocation(&r);
        l.GetCurrentFix();
        if (k % 50 == 0) l.StartRequestCycle();
        ++k;
    }
    timer.join();
    // What the calls return depends on timing and is not checked; this makes sure that the timer
    // side did run.
    EXPECT_GT(l.m_nTimerTicks.load(), 0);
}
