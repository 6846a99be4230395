/*
 * Drives the location manager with a clock the test controls and checks which fixes it keeps, what
 * it posts and when its work runs. A fix arrives either straight through the deliver helper or by
 * way of the shared position source, and shows up in bestEffortAtLocation and as a name in the
 * fixture's posted list. Manager and source are shared objects, so both are reset around each
 * test. CGPSMan starts, stops and reads that same manager.
 */
#include <cstring>
#include <fstream>
#include <functional>

#include "EnginePlatformFixture.h"
#include "engine/platform/CGPSMan.h"
#include "engine/platform/IphoneGPSMan.h"
#include "platform/cl/PositionSource.h"
#include "platform/ns/RunLoop.h"
#include "platform/ns/Thread.h"

using namespace zazengine;
namespace fs = std::filesystem;

namespace {

class Location : public EnginePlatform {
  protected:
    void SetUp() override {
        EnginePlatform::SetUp();
        cl::PositionSource::shared().resetForTesting();
        cl::setTimeSource([this] { return clock; });
        gps = IphoneGPSMan::getInstance();
        gps->initialize();
    }
    void TearDown() override {
        // The test holds its own reference as well, so gps is released too, while the base
        // fixture's hooks are still in place.
        IphoneGPSMan::destroyInstance();
        gps.reset();
        // The time source captures this and must not outlive the fixture.
        cl::setTimeSource(nullptr);
        cl::PositionSource::shared().resetForTesting();
        EnginePlatform::TearDown();
    }
    // The age is taken off the test clock to give the timestamp. The 90 and 1.5 are the course and
    // speed that LastLocationRecord expects back.
    ns::Ref<cl::Location> fix(double accuracy, double age = 0, double lat = 30, double lon = 120) {
        return std::make_shared<cl::Location>(cl::Coordinate2D{lat, lon}, 0, accuracy, 0, 90, 1.5, clock - age);
    }
    // Calls the manager's callback directly, past the position source. It needs a live
    // locationManager, so it cannot be used after unInitialize.
    void deliver(const ns::Ref<cl::Location>& l) {
        gps->locationManagerDidUpdateToLocation(*gps->locationManager(), l, nullptr);
    }

    // In seconds; it stands still unless a test moves it, which keeps the ages exact.
    double clock = 1'700'000'000.0;
    std::shared_ptr<IphoneGPSMan> gps;
};

struct Compass : ns::Object, LocationHeadingObserver {
    std::vector<float> seen;
    // Lets a test act from inside the callback, for example to unregister the observer.
    std::function<void()> onUpdate;
    void onHeadingValueUpdate(float h) override {
        seen.push_back(h);
        if (onUpdate) onUpdate();
    }
};

}  // namespace

TEST_F(Location, FixesAreTakenOrDroppedByAccuracy) {
    struct Step {
        double accuracy;
        bool taken;
    } steps[] = {{5000, true}, {3000, false}, {100, true}, {1500, true}, {-1, false}};
    ns::Ref<cl::Location> best;
    for (const Step& s : steps) {
        auto l = fix(s.accuracy);
        deliver(l);
        if (s.taken) best = l;
        EXPECT_EQ(gps->bestEffortAtLocation(), best) << "accuracy " << s.accuracy;
    }
    // One notification for each fix taken; the two dropped ones post nothing.
    EXPECT_EQ(std::count(posted.begin(), posted.end(), kNotificationLocationUpdate), 3);
}

TEST_F(Location, StaleFixesAreDropped) {
    // Nothing is held yet, so a first fix is excused its accuracy but not its age.
    deliver(fix(50, 2.0));
    EXPECT_EQ(gps->bestEffortAtLocation(), nullptr);
    deliver(fix(50, 1.0));
    EXPECT_NE(gps->bestEffortAtLocation(), nullptr) << "exactly one second old is still fresh";
}

TEST_F(Location, LastLocationRecord) {
    tagGPSLocation r;
    // Filled with a non-zero pattern, so a field that getLastLocation fails to set would show.
    std::memset(&r, 0x7F, sizeof r);
    gps->getLastLocation(&r);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.latitude, 0.f);
    EXPECT_EQ(r.accuracy, 0.f);
    EXPECT_EQ(r.source, 0);

    deliver(fix(2500, 0, 39.9, 116.4));
    gps->getLastLocation(&r);
    EXPECT_EQ(r.status, 3);
    EXPECT_EQ(r.source, 1);
    EXPECT_FLOAT_EQ(r.latitude, 39.9f);
    EXPECT_FLOAT_EQ(r.longitude, 116.4f);
    // The fix said 2500; the record caps accuracy at 2000.
    EXPECT_EQ(r.accuracy, 2000.f);
    EXPECT_EQ(r.course, 90.f);
    EXPECT_EQ(r.speed, 1.5f);
}

TEST_F(Location, PositionSourceStampsFixesWithTheCurrentTime) {
    cl::PositionFix f;
    f.coordinate = {31.2, 121.5};
    f.horizontalAccuracy = 30;
    // Moves the clock after setup, so the timestamp can match only if it is read at delivery.
    clock += 100;
    auto delivered = cl::PositionSource::shared().deliverFix(f);
    EXPECT_EQ(delivered->timestamp(), clock);
    EXPECT_EQ(gps->bestEffortAtLocation(), delivered);
    CGPSMan man;
    // No Start is needed here, because GetLocation reads the shared manager that SetUp started.
    EXPECT_EQ(man.GetLocation().status, 3);
}

TEST_F(Location, DenialWithdrawsTheFixBeforeReportingTheError) {
    deliver(fix(10));
    posted.clear();
    cl::PositionSource::shared().deliverError(cl::kErrorDenied);
    // The update comes first, so a listener that rereads the location finds none before it hears
    // of the failure.
    EXPECT_EQ(posted, (std::vector<std::string>{kNotificationLocationUpdate, kNotificationLocationFail}));
    EXPECT_FALSE(gps->gotLocation());
    ASSERT_TRUE(lastUserInfo);
    auto* error = ns::as<ns::Error>(lastUserInfo->objectForKey(ns::str("error")));
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->code(), cl::kErrorDenied);

    posted.clear();
    cl::PositionSource::shared().deliverError(cl::kErrorLocationUnknown);
    EXPECT_EQ(posted, (std::vector<std::string>{kNotificationLocationFail}));
}

TEST_F(Location, ADeniedSourceAnswersTheStartWithTheDenial) {
    // SetUp already started the manager; it is shut down so that Start meets the denial afresh.
    gps->unInitialize();
    posted.clear();
    cl::PositionSource::shared().setDenied(true);
    CGPSMan man;
    // Start still returns 1. The denial arrives through the notifications, already posted here
    // because the fixture's hop runs inline.
    EXPECT_EQ(man.Start(), 1);
    EXPECT_EQ(posted, (std::vector<std::string>{kNotificationLocationUpdate, kNotificationLocationFail}));
}

TEST_F(Location, StopAndStartHopToTheMainThread) {
    std::vector<std::function<void()>> mainQueue;
    // Copies the fixture's hooks, so only the hop changes and notifications are still recorded.
    PlatformHooks hooks = *VPlatformHooks();
    hooks.performOnMainThread = [&](std::function<void()> fn) { mainQueue.push_back(std::move(fn)); };
    VSetPlatformHooks(hooks);
    gps->unInitialize();
    CGPSMan man;
    EXPECT_EQ(man.Start(), 1);
    EXPECT_EQ(gps->locationManager(), nullptr) << "nothing runs until the main thread gets to it";
    ASSERT_EQ(mainQueue.size(), 1u);
    mainQueue[0]();
    ASSERT_NE(gps->locationManager(), nullptr);
    EXPECT_TRUE(gps->locationManager()->isUpdatingLocation());
    EXPECT_EQ(man.Stop(), 1);
    mainQueue[1]();
    EXPECT_EQ(gps->locationManager(), nullptr);
}

TEST_F(Location, StoppingUpdatesWithdrawsTheFixAndNotifies) {
    deliver(fix(10));
    posted.clear();
    gps->stopUpdatingLocation();
    EXPECT_EQ(gps->bestEffortAtLocation(), nullptr);
    EXPECT_EQ(posted, (std::vector<std::string>{kNotificationLocationUpdate}));
    cl::PositionFix f;
    cl::PositionSource::shared().deliverFix(f);
    EXPECT_EQ(gps->bestEffortAtLocation(), nullptr) << "a stopped manager gets no fixes";
}

TEST_F(Location, HeadingsReachObserversInOrder) {
    auto first = std::make_shared<Compass>();
    auto second = std::make_shared<Compass>();
    // A string is an ns::Object but not a heading observer, so registering it must have no effect.
    auto notObserver = ns::str("not an observer");
    EXPECT_EQ(gps->registerHeadingObserver(first), 0);
    gps->registerHeadingObserver(second);
    gps->registerHeadingObserver(notObserver);
    gps->registerHeadingObserver(nullptr);
    EXPECT_EQ(gps->removeHeadingObserver(notObserver), 0);
    // The first observer removes itself during delivery. The second must still get that same
    // heading, and the next one goes to it alone.
    first->onUpdate = [&] { gps->removeHeadingObserver(first); };
    gps->startUpdatingHeading();
    EXPECT_TRUE(gps->compassAvailable());
    cl::PositionSource::shared().deliverHeading(45.5);
    cl::PositionSource::shared().deliverHeading(90);
    EXPECT_EQ(first->seen, (std::vector<float>{45.5f}));
    EXPECT_EQ(second->seen, (std::vector<float>{45.5f, 90.f}));
}

TEST_F(Location, SimulatedFix) {
    gps->onLocationTimer();
    auto l = gps->bestEffortAtLocation();
    ASSERT_TRUE(l);
    EXPECT_DOUBLE_EQ(l->coordinate().latitude, 39.91);
    EXPECT_DOUBLE_EQ(l->coordinate().longitude, 116.41);
    // Each call supplies a fix by itself; the second has its latitude 0.01 lower.
    gps->onLocationTimer();
    EXPECT_DOUBLE_EQ(gps->bestEffortAtLocation()->coordinate().latitude, 39.90);
    EXPECT_EQ(gps->bestEffortAtLocation()->horizontalAccuracy(), 150.0);
}

TEST_F(Location, TrackFilesFeedFixesInOrder) {
    fs::path track = home / "track.txt";
    // The comment and the blank line are skipped, leaving two fixes, the second without an
    // accuracy.
    std::ofstream(track) << "# lat lon accuracy\n30.0 120.0 50\n\n30.1 120.1\n";
    ASSERT_TRUE(cl::PositionSource::shared().loadTrack(track.string()));
    ASSERT_TRUE(cl::PositionSource::shared().deliverNextTrackFix());
    EXPECT_DOUBLE_EQ(gps->bestEffortAtLocation()->coordinate().latitude, 30.0);
    EXPECT_EQ(gps->bestEffortAtLocation()->horizontalAccuracy(), 50);
    ASSERT_TRUE(cl::PositionSource::shared().deliverNextTrackFix());
    EXPECT_DOUBLE_EQ(gps->bestEffortAtLocation()->coordinate().longitude, 120.1);
    // A used-up track ends and does not start over.
    EXPECT_FALSE(cl::PositionSource::shared().deliverNextTrackFix());

    // In turn: no longitude, not numbers, a latitude above 90, too many fields, and an accuracy
    // that is not a number. One such line refuses the file.
    for (const char* bad : {"30.0\n", "abc def\n", "91 0\n", "30 120 5 1 2 3\n", "30 120 x\n"}) {
        std::ofstream(track) << bad;
        EXPECT_FALSE(cl::PositionSource::shared().loadTrack(track.string())) << bad;
    }
    EXPECT_FALSE(cl::PositionSource::shared().loadTrack((home / "missing").string()));
}

TEST(CellWifi, ProvidersHaveNothingToReport) {
    CCellMan cell;
    tagCellInfo info{460, 0, 1, 2, 3};
    EXPECT_EQ(cell.Start(), 1);
    cell.GetLocation(&info);
    // The record keeps the value it came with, since GetLocation writes nothing over it.
    EXPECT_EQ(info.cellId, 2);
    CWifiMan wifi;
    EXPECT_EQ(wifi.Start(), 0);
    EXPECT_EQ(wifi.GetWifiInfo().count, 0);
    CVString a("keep"), b;
    wifi.FormatWifiInfo(wifi.GetWifiInfo(), a, b);
    wifi.FillQueryString(a);
    EXPECT_EQ(a.Compare("keep"), 0);
}

TEST_F(Location, WithoutAHopHookStartRunsOnTheMainQueue) {
    PlatformHooks hooks = *VPlatformHooks();
    hooks.performOnMainThread = nullptr;
    VSetPlatformHooks(hooks);
    gps->unInitialize();
    ns::Thread::setMainThreadToCurrent();
    CGPSMan man;
    EXPECT_EQ(man.Start(), 1);
    EXPECT_EQ(gps->locationManager(), nullptr) << "Start does not wait for the main thread";
    // The job waits in the main run loop until the test runs it; the limit of 10 stops a lost job
    // from hanging the test.
    EXPECT_TRUE(ns::RunLoop::main()->runUntil([&] { return gps->locationManager() != nullptr; }, 10));
}
