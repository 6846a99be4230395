/*
 * Drives location managers through the process-wide position source and records what their
 * delegate is told. A test pushes fixes, headings or errors into the source, which passes them to
 * managers that have started the matching kind of update. The fixture replaces the clock with a
 * variable, so timestamps can be compared exactly. Source and clock outlive a single test, which
 * is why both are put back afterwards.
 */
#include <gtest/gtest.h>

#include "platform/cl/LocationManager.h"
#include "platform/cl/PositionSource.h"

namespace {

struct Recorder : cl::LocationManagerDelegate {
    std::vector<ns::Ref<cl::Location>> fixes;
    std::vector<double> headings;
    std::vector<long> errors;
    void locationManagerDidUpdateToLocation(cl::LocationManager&, const ns::Ref<cl::Location>& l,
                                            const ns::Ref<cl::Location>&) override {
        fixes.push_back(l);
    }
    void locationManagerDidUpdateHeading(cl::LocationManager&, const ns::Ref<cl::Heading>& h) override {
        headings.push_back(h->magneticHeading());
    }
    void locationManagerDidFailWithError(cl::LocationManager&, const ns::Ref<ns::Error>& e) override {
        errors.push_back(e->code());
    }
};

class LocationManager : public ::testing::Test {
  protected:
    void SetUp() override {
        source.resetForTesting();
        // The clock function reads a member of this fixture, so TearDown has to remove it before
        // the fixture is destroyed.
        cl::setTimeSource([this] { return now; });
        manager->setDelegate(delegate);
    }
    void TearDown() override {
        cl::setTimeSource(nullptr);
        source.resetForTesting();
    }

    double now = 1000.0;
    cl::PositionSource& source = cl::PositionSource::shared();
    std::shared_ptr<Recorder> delegate = std::make_shared<Recorder>();
    ns::Ref<cl::LocationManager> manager = cl::LocationManager::make();
};

}  // namespace

TEST_F(LocationManager, OnlyUpdatingManagersGetFixesStampedNow) {
    cl::PositionFix f;
    f.coordinate = {1, 2};
    source.deliverFix(f);
    EXPECT_TRUE(delegate->fixes.empty());
    manager->startUpdatingLocation();
    // The clock moves between the start and the delivery, which shows that the stamp is taken when
    // the fix arrives and not when updating began.
    now = 1234.5;
    source.deliverFix(f);
    ASSERT_EQ(delegate->fixes.size(), 1u);
    EXPECT_EQ(delegate->fixes[0]->timestamp(), 1234.5);
    EXPECT_EQ(manager->location(), delegate->fixes[0]);
    manager->stopUpdatingLocation();
    source.deliverFix(f);
    EXPECT_EQ(delegate->fixes.size(), 1u);
}

TEST_F(LocationManager, ConfiguredPositionAndDenialAnswerTheStart) {
    cl::PositionFix f;
    f.coordinate = {31, 121};
    source.setConfiguredFix(f);
    // With a configured position the start itself delivers a fix; nothing is pushed by hand here.
    manager->startUpdatingLocation();
    ASSERT_EQ(delegate->fixes.size(), 1u);
    EXPECT_EQ(delegate->fixes[0]->coordinate().latitude, 31);
    manager->stopUpdatingLocation();
    // The configured position is still set, so this also shows that denial wins over it: the
    // restart adds an error and the count of fixes stays at 1.
    source.setDenied(true);
    manager->startUpdatingLocation();
    EXPECT_EQ(delegate->errors, (std::vector<long>{cl::kErrorDenied}));
    EXPECT_EQ(delegate->fixes.size(), 1u);
}

TEST_F(LocationManager, HeadingsNeedHeadingUpdates) {
    manager->startUpdatingLocation();
    // Only location updates are running at this point, so 10 is dropped and 20 is the sole heading
    // recorded.
    source.deliverHeading(10);
    manager->startUpdatingHeading();
    source.deliverHeading(20);
    EXPECT_EQ(delegate->headings, (std::vector<double>{20}));
}

TEST_F(LocationManager, AGoneDelegateOrManagerIsSkipped) {
    manager->startUpdatingLocation();
    delegate.reset();
    source.deliverFix({});  // the delegate is not retained: nothing to call
    manager.reset();        // the source forgets a destroyed manager
    source.deliverFix({});
    source.deliverError(cl::kErrorNetwork);
}
