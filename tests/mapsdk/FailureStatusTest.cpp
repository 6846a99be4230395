// Requests the relay answers with a failure status (500): each reaches its own client through the bridge as
// a failure and ends there, so the client asks again or answers, without waiting for a watchdog. The
// engine's tick is held, so no engine timer fires but those the test lets pass.
#include <atomic>
#include <string>

#include "SearchDelegateRecorder.h"
#include "engine/map/CAppLocation.h"
#include "engine/map/CMapControl.h"
#include "engine/offline/COLRequestClient.h"
#include "fakes/maprelay/LocationService.h"
#include "fakes/maprelay/MapRelay.h"
#include "mapsdk/ZAZOfflineMap.h"
#include "mapsdk/ZAZSearch.h"
#include "tests/mapsdk/MapViewFixture.h"

using namespace zazengine;

namespace {

const fakes::location::Cell kCell = fakes::location::FixtureCells()[0];

class FailureStatus : public MapViewTest {
  protected:
    void SetUp() override {
        tick = 1000000;
        VSetTickSource([this] { return tick.load(); });
        location = fakes::location::InstallLocationService(relay);
        location->setStatus(500);
        relay.fallback([](const fakes::RelayRequest&) { return fakes::RelayAnswer::text("server error", 500); });
        relay.start();
        SetMapEngineConfiguration("127.0.0.1:" + std::to_string(relay.port()), "http://maps.relay.test/tiles/");
        MapServiceHosts hosts;
        hosts.location = "http://127.0.0.1:" + std::to_string(relay.port()) + "/loc";
        SetMapServiceHosts(hosts);
        SetDeviceNetworks({kCell.mcc, kCell.mnc, kCell.lac, kCell.cellId}, "w");
        MapViewTest::SetUp();
    }
    void TearDown() override {
        MapViewTest::TearDown();
        SetDeviceNetworks({}, "");
        SetMapServiceHosts({});
        SetMapEngineConfiguration("", "");
        relay.stop();
    }
    /// Requests the relay took for this host.
    size_t requestsFor(const std::string& host) const {
        size_t n = 0;
        for (const fakes::RelayRequest& r : relay.requests()) n += r.host == host;
        return n;
    }
    /// Lets `ms` of engine time pass: the timer thread fires what fell due.
    void pass(uint32_t ms) { tick += ms; }

    std::atomic<uint32_t> tick{0};
    fakes::MapRelay relay;
    std::shared_ptr<fakes::location::LocationService> location;
};

}  // namespace

TEST_F(FailureStatus, ASearchIsAnswered) {
    auto search = ZAZSearch::create();
    auto delegate = std::make_shared<SearchDelegateRecorder>();
    search->setDelegate(delegate);
    ASSERT_TRUE(search->poiSearchInCity(ZAZSearch::Text("杭州"), ZAZSearch::Text("丝绸"), 0));
    ASSERT_TRUE(spin([&] { return !delegate->calls.empty(); }));
    EXPECT_EQ(delegate->take(), std::vector<std::string>{"poi(nil,0,101)"});
}

TEST_F(FailureStatus, TilesAreAskedForAgainAtOnce) {
    auto view = shownMapView();
    ASSERT_TRUE(view);
    CMapControl& control = GetMapApp()->m_pMapControl->ControllerForTests();
    // The first request fails and is repeated without the watchdog (its timer never falls due here).
    ASSERT_TRUE(spin([&] { return requestsFor("maps.relay.test") >= 2; }));
    ASSERT_TRUE(spin([&] { return control.GetStreetLoader().IsRequestPending() == 0; }));
}

TEST_F(FailureStatus, TheLocationLogicAsksAgainAtTheNextTick) {
    auto view = shownMapView();
    ASSERT_TRUE(view);
    view->setShowsUserLocation(true);
    CAppLocation& logic = GetMapApp()->m_pLocationControl->m_location;
    for (int i = 0; i < 5 && location->questions().empty(); ++i) {
        pass(1000);
        spin([&] { return !location->questions().empty(); }, 1);
    }
    ASSERT_EQ(location->questions().size(), 1u);
    ASSERT_TRUE(spin([&] { return logic.IsPending() == 0; })) << "the failure ended the request";
    location->setStatus(200);
    pass(1000);
    ASSERT_TRUE(spin([&] { return logic.GetCurrentFix().status == 3; })) << "asked again and answered";
    EXPECT_EQ(location->questions().size(), 2u);
}

TEST_F(FailureStatus, TheOfflineClientSendsItsRequestAgain) {
    auto offline = ZAZOfflineMap::create();
    ASSERT_TRUE(offline);
    COLRequestClient& client = *GetMapApp()->m_pOLRequestClient;
    const auto offlineRequests = [&] {
        return requestsFor("offline.maps.relay.test") + requestsFor("download.maps.relay.test");
    };
    pass(COLRequestClient::kTimerMs);
    ASSERT_TRUE(spin([&] { return offlineRequests() == 1; }));
    ASSERT_TRUE(spin([&] { return !client.IsBusy(); }));
    drainMain();
    drainMain();  // the failure's delivery
    pass(COLRequestClient::kTimerMs);
    EXPECT_TRUE(spin([&] { return offlineRequests() == 2; })) << "the failed request went out again";
    EXPECT_EQ(client.GetQueue().GetSize(), 2) << "its task kept";
}
