// The URL image loader against the image host: shared downloads, the disk copy, failures, cancelling
// and addresses whose keys collide.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "fakes/images/ImageHost.h"
#include "images/ZOCache.h"
#include "images/ZOImageLoader.h"
#include "platform/ns/Activity.h"
#include "platform/ns/Date.h"
#include "platform/ns/Error.h"
#include "platform/ns/RunLoop.h"

namespace {

// Records the notifications in order of arrival, so that tests can count the answers and look into
// them once the loader is idle.
struct Listener final : ns::Object, ZOImageLoaderObserver {
    std::vector<ns::Ref<ns::Notification>> loaded, failed;
    void imageLoaderDidLoad(const ns::Ref<ns::Notification>& n) override { loaded.push_back(n); }
    void imageLoaderDidFailToLoad(const ns::Ref<ns::Notification>& n) override { failed.push_back(n); }
    std::size_t answers() const { return loaded.size() + failed.size(); }
    static ns::Ref<Listener> make() { return std::make_shared<Listener>(); }
};

// A success carries the picture under "image" and its address under "imageURL"; a failure carries
// an "error". The user info is dereferenced unchecked, so pass only notifications that came from
// the loader.
ns::Ref<ui::Image> imageOf(const ns::Ref<ns::Notification>& n) {
    return ns::asRef<ui::Image>((*n->userInfo())["image"]);
}
ns::Ref<ns::Error> errorOf(const ns::Ref<ns::Notification>& n) {
    return ns::asRef<ns::Error>((*n->userInfo())["error"]);
}

// Runs the real loader and disk cache against a local image host. The fixture, and the host with
// it, is built anew for every test, so request counts start from nothing. Time is real here; only
// the date is pinned, in the test about expiry.
class ZOImageLoaderTest : public testing::Test {
  protected:
    void SetUp() override { host.start(); }
    // The loader goes first, ending downloads that are still open, then the cache it stores into.
    // The host stops last, so no download sees its server vanish during the cleanup.
    void TearDown() override {
        ZOImageLoader::resetForTesting();
        ZOCache::resetForTesting();
        ns::Date::pinNow(std::nullopt);
        host.stop();
    }
    ns::Ref<ns::URL> url(const std::string& name, const std::string& query = {}) const {
        return ns::URL::withString(host.url(name, query));
    }
    ns::Ref<ZOImageLoader> loader() const { return ZOImageLoader::sharedImageLoader(); }
    // Gives up after 30 s and returns false, so a download that never ends fails the test instead
    // of hanging it.
    bool spinUntil(const std::function<bool()>& condition) { return ns::RunLoop::main()->runUntil(condition, 30); }
    /// Runs the main loop until a marker due `seconds` from now has run.
    void spinFor(double seconds) {
        bool ran = false;
        ns::RunLoop::main()->performAfterDelay([&] { ran = true; }, seconds);
        ASSERT_TRUE(spinUntil([&] { return ran; }));
    }
    // Tests read their listeners straight after this, so they rely on the loader staying busy
    // until the observers have been told. The result has to be checked: false means time ran out.
    bool idle() {
        return spinUntil([this] { return !loader()->isBusy(); });
    }

    fakes::ImageHost host;
};

TEST_F(ZOImageLoaderTest, KeysAreTheHashOfTheAddressFixedAcrossRuns) {
    // The disk entry outlives the process, so its key has to come out the same in every run, a
    // promise std::hash does not make.
    EXPECT_EQ(ZOImageLoader::cacheKeyForURL(ns::URL::withString("http://example.test/a.png")),
              "ZOImageLoader-" + std::to_string(ns::String::hashOf("http://example.test/a.png")));
    // The hash runs over both bytes of a UTF-16 unit, low byte first: 0x61 brings the state to
    // 0xE40C292C, and the zero byte after it to 0x2B24D044. Skipping the zero byte would change
    // every key and orphan the entries already on disk.
    EXPECT_EQ(ns::String::hashOf("a"), 0x2B24D044u);  // 32-bit FNV-1a of "a" in UTF-16
}

TEST_F(ZOImageLoaderTest, TwoObserversShareOneDownloadAndBothHear) {
    auto first = Listener::make(), second = Listener::make();
    auto address = url("baseline.jpg");
    // Nothing is cached yet, so the call returns null at once and the picture comes later through
    // the observer. The second call must join that download, not begin another.
    EXPECT_FALSE(loader()->imageForURL(address, first));
    EXPECT_FALSE(loader()->imageForURL(address, second));
    EXPECT_TRUE(loader()->isLoadingImageURL(address));
    ASSERT_TRUE(idle());
    EXPECT_EQ(host.requestCount("baseline.jpg"), 1u);
    for (const auto& listener : {first, second}) {
        ASSERT_EQ(listener->loaded.size(), 1u);
        EXPECT_TRUE(listener->failed.empty());
        auto n = listener->loaded[0];
        EXPECT_EQ(n->object(), loader());
        // The name ends in the address's cache key, so the notifications of different addresses
        // can be told apart by name.
        EXPECT_EQ(n->name(), kZOImageLoaderNotificationLoaded + ZOImageLoader::cacheKeyForURL(address));
        ASSERT_TRUE(imageOf(n));
        EXPECT_EQ(imageOf(n)->size(), (cg::Size{160, 120}));
        EXPECT_TRUE((*n->userInfo())["imageURL"]->isEqual(*address));
    }
    auto requests = host.server().requests();
    ASSERT_FALSE(requests.empty());
    const auto& request = requests.back();
    auto encoding = request.headers.find("Accept-Encoding");
    ASSERT_NE(encoding, request.headers.end());
    // Exactly "gzip", with no other encoding offered to the server.
    EXPECT_EQ(encoding->second, "gzip");
    EXPECT_TRUE(loader()->hasLoadedImageURL(address));
}

TEST_F(ZOImageLoaderTest, TheDiskCopyServesForSevenDaysWithoutADownload) {
    ns::Date::pinNow(1.8e9);
    auto listener = Listener::make();
    auto address = url("rgb.png");
    loader()->loadImageForURL(address, listener);
    ASSERT_TRUE(idle());
    ASSERT_EQ(listener->loaded.size(), 1u);
    // Without the saved index, the cache created below would know no date for the key and treat
    // the file as absent.
    spinFor(ZOCache::kSaveDelay + 0.05);  // the index reaches the disk

    // A new process: a new loader, a new cache over the same files.
    ZOImageLoader::resetForTesting();
    // The picture's file has to be finished before the cache is dropped, or the next one could
    // find it missing or cut short.
    ZOCache::currentCache()->waitForDiskOperations();
    ZOCache::resetForTesting();
    // 604800 s is 7 × 86400. One minute before the end the picture comes straight from the disk
    // and nothing is loaded; one minute after it the same call returns null and starts a load.
    ns::Date::pinNow(1.8e9 + 604800 - 60);
    auto image = loader()->imageForURL(address, listener);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->size(), (cg::Size{120, 90}));
    EXPECT_FALSE(loader()->isBusy());

    ns::Date::pinNow(1.8e9 + 604800 + 60);
    EXPECT_FALSE(loader()->imageForURL(address, listener));
    EXPECT_TRUE(loader()->isLoadingImageURL(address));
    ASSERT_TRUE(idle());
    // The load asks the URL cache first, which still holds the answer.
    EXPECT_EQ(host.requestCount("rgb.png"), 1u);
    // One notification for the first load and one for the last. The call answered from the disk
    // returned its picture directly and sent none.
    EXPECT_EQ(listener->loaded.size(), 2u);
}

TEST_F(ZOImageLoaderTest, AnswersThatAreNoPictureFailAndCacheNothing) {
    // `code` is the error expected. An answer that arrives whole but yields no picture gets the
    // loader's own code, whatever its HTTP status, while a connection lost midway keeps the
    // network's code.
    struct Case {
        const char* name;
        const char* query;
        long code;
    } cases[] = {
        {"rgb.png", "html=1", ZOImageLoader::kNotAPictureCode},
        {"huge.png", "", ZOImageLoader::kNotAPictureCode},  // claims 30,000 × 30,000 pixels
        {"rgb.png", "status=404", ZOImageLoader::kNotAPictureCode},
        {"big.jpg", "cut=5000", ns::URLErrorNetworkConnectionLost},
    };
    // The name and query differ from case to case, so each has its own address and key and no case
    // can be answered with what another left behind.
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.name) + "?" + c.query);
        auto listener = Listener::make();
        auto address = url(c.name, c.query);
        loader()->loadImageForURL(address, listener);
        ASSERT_TRUE(idle());
        ASSERT_EQ(listener->failed.size(), 1u);
        EXPECT_TRUE(listener->loaded.empty());
        auto error = errorOf(listener->failed[0]);
        ASSERT_TRUE(error);
        EXPECT_EQ(error->code(), c.code);
        if (c.code == ZOImageLoader::kNotAPictureCode) {
            // For its own errors the loader uses the address's host as the domain.
            EXPECT_EQ(error->domain(), "127.0.0.1");
        }
        EXPECT_FALSE(loader()->hasLoadedImageURL(address));
        // A failure must not leave an entry, or a later request would be served the bad bytes from
        // the disk instead of trying again.
        EXPECT_FALSE(ZOCache::currentCache()->hasCacheForKey(ZOImageLoader::cacheKeyForURL(address)));
    }
}

TEST_F(ZOImageLoaderTest, ACancelWithinTheStartDelayStartsNothing) {
    auto listener = Listener::make();
    auto address = url("rgb.png");
    loader()->loadImageForURL(address, listener);
    // Comes in the same turn of the main loop as the request, so the delayed start has had no
    // chance to run.
    loader()->cancelLoadForURL(address);
    EXPECT_FALSE(loader()->isLoadingImageURL(address));
    // Gives a start that was still scheduled time to happen, so that a count of zero means it was
    // really called off.
    spinFor(0.1);
    EXPECT_EQ(host.requestCount("rgb.png"), 0u);
    // A cancel is silent: the observer gets neither a picture nor a failure.
    EXPECT_EQ(listener->answers(), 0u);
}

TEST_F(ZOImageLoaderTest, AnObserverLeavingCancelsOnlyWhenNoOtherWaits) {
    auto leaving = Listener::make(), staying = Listener::make();
    // The slow answer keeps the download open while observers join and leave.
    auto address = url("baseline.jpg", "slow=100");
    loader()->loadImageForURL(address, leaving);
    loader()->loadImageForURL(address, staying);
    // Takes only this observer off the list. The form without an observer, used elsewhere, ends
    // the download for everybody.
    loader()->cancelLoadForURL(address, leaving);
    EXPECT_TRUE(loader()->isLoadingImageURL(address));
    ASSERT_TRUE(idle());
    EXPECT_EQ(staying->loaded.size(), 1u);
    EXPECT_EQ(leaving->answers(), 0u);

    // The last one leaving ends it; so does an observer that is gone.
    auto other = url("rgb.png", "slow=100");
    loader()->loadImageForURL(other, staying);
    {
        // The listener's only owner in this test is the inner scope, so it is gone at the closing
        // brace without having cancelled. The loader must not keep it alive or count it as
        // waiting, or the next cancel would leave the download running.
        auto released = Listener::make();
        loader()->loadImageForURL(other, released);
    }
    loader()->cancelLoadForURL(other, staying);
    EXPECT_FALSE(loader()->isLoadingImageURL(other));
}

// An observer that leaves the loader hears nothing more of any address: one still loading, and one
// whose download has ended and is asked for again by someone else.
TEST_F(ZOImageLoaderTest, AnObserverRemovedHearsOfNoAddressAgain) {
    auto removed = Listener::make(), other = Listener::make();
    auto done = url("baseline.jpg"), running = url("rgb.png", "slow=100");
    // After this load `removed` has had one answer, and the address is no longer loading. If the
    // loader still remembered it as an observer of that address, the later request by `other`
    // would reach it too.
    loader()->loadImageForURL(done, removed);
    ASSERT_TRUE(idle());
    ASSERT_EQ(removed->loaded.size(), 1u);
    loader()->loadImageForURL(running, removed);
    // Takes no address: it has to drop the observer from the running download as well as from the
    // finished one.
    loader()->removeObserver(removed);
    loader()->loadImageForURL(running, other);
    loader()->loadImageForURL(done, other);
    ASSERT_TRUE(idle());
    EXPECT_EQ(other->loaded.size(), 2u);
    // Still the single answer from before the removal.
    EXPECT_EQ(removed->loaded.size(), 1u);
    EXPECT_TRUE(removed->failed.empty());
}

TEST_F(ZOImageLoaderTest, AddressesOfOneHashNeverShowEachOthersPicture) {
    // Two user names that bring the hash to one state, so that the rest of the address (the
    // port changes from run to run) keeps them colliding.
    std::string rest = host.url("baseline.jpg").substr(std::string("http://").size());
    // The hash works through the address from front to back. Once both user names have led to the
    // same state, an identical remainder keeps the states equal to the end, whatever the port is.
    auto jpeg = ns::URL::withString("http://agbte@" + rest);
    auto colliding = ns::URL::withString("http://kgpha@" + rest);
    // The rest of the test rests on this collision, so it stops here if the hash or the form of
    // the key has changed.
    ASSERT_EQ(ZOImageLoader::cacheKeyForURL(jpeg), ZOImageLoader::cacheKeyForURL(colliding));

    auto listener = Listener::make();
    loader()->loadImageForURL(jpeg, listener);
    ASSERT_TRUE(idle());
    ASSERT_TRUE(loader()->hasLoadedImageURL(jpeg));
    // Both addresses have the same key, so the loader cannot go by the key alone; it also has to
    // compare the address the picture was loaded for.
    EXPECT_FALSE(loader()->hasLoadedImageURL(colliding));
    EXPECT_FALSE(loader()->imageForURL(colliding, listener));
    ASSERT_TRUE(idle());
    // The user name is no part of the file asked for, so both downloads count under one name: two
    // requests show that the second address was fetched for itself.
    EXPECT_EQ(host.requestCount("baseline.jpg"), 2u);
    ASSERT_EQ(listener->loaded.size(), 2u);
    EXPECT_TRUE((*listener->loaded[1]->userInfo())["imageURL"]->isEqual(*colliding));
    // The newer download took the entry over.
    EXPECT_TRUE(loader()->hasLoadedImageURL(colliding));
    // There is one entry per key, so colliding addresses push each other out. That costs a new
    // download but never shows the wrong picture.
    EXPECT_FALSE(loader()->hasLoadedImageURL(jpeg));
}

// A scheduled or running download holds the activity count a scripted run waits on; every way it can end
// lets go of it: an answer, a failure, a cancel before or after the start, the last observer leaving,
// the loader going.
TEST_F(ZOImageLoaderTest, EveryEndingOfADownloadLetsGoOfTheActivityCount) {
    // Looks for the label the loader registers its downloads under. The text has to match the
    // loader's exactly, or the check for a running download below would fail.
    auto downloading = [] {
        auto names = ns::Activity::pending();
        return std::find(names.begin(), names.end(), "photo viewer pictures downloading") != names.end();
    };
    // `end` brings the download to its end in one particular way, given the address and the
    // observer that waits for it.
    struct Case {
        const char* name;
        const char* query;
        std::function<void(const ns::Ref<ns::URL>&, const ns::Ref<Listener>&)> end;
    };
    const Case cases[] = {
        {"loaded", "", [this](auto&, auto&) { ASSERT_TRUE(idle()); }},
        {"no picture", "html=1", [this](auto&, auto&) { ASSERT_TRUE(idle()); }},
        {"cancelled before its start", "", [this](auto& u, auto&) { loader()->cancelLoadForURL(u); }},
        {"cancelled on the wire", "slow=2000",
         [this](auto& u, auto&) {
             // Lets the start delay pass so that the request is under way; the slow answer then
             // keeps it open. Without this wait the case would repeat the cancel before the start.
             spinFor(0.1);
             ASSERT_TRUE(loader()->isLoadingImageURL(u));
             loader()->cancelLoadForURL(u);
         }},
        {"its last observer leaving", "slow=2000", [this](auto& u, auto& l) { loader()->cancelLoadForURL(u, l); }},
        {"the loader going", "slow=2000", [](auto&, auto&) { ZOImageLoader::resetForTesting(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Checked before each case, so that a count left over by an earlier one is not blamed on
        // this one.
        ASSERT_FALSE(downloading());
        auto listener = Listener::make();
        auto address = url("rgb.png", c.query);
        loader()->loadImageForURL(address, listener);
        // No turn of the main loop has run since the request, so the count must be taken when the
        // download is scheduled, not when it starts. Otherwise a scripted run could go on during
        // the start delay.
        EXPECT_TRUE(downloading());
        c.end(address, listener);
        // Also checked without another turn of the loop: a cancel or a reset has to let go before
        // it returns.
        EXPECT_FALSE(downloading());
    }
}

// An observer that asks again from its own failure callback waits for the new download like any other:
// another observer leaving that download does not cancel it under it.
TEST_F(ZOImageLoaderTest, AnObserverAskingAgainFromItsCallbackKeepsItsPlaceInTheWaitingList) {
    struct Retrier final : ns::Object, ZOImageLoaderObserver {
        ns::Ref<ns::URL> address;
        int failures = 0;
        void imageLoaderDidFailToLoad(const ns::Ref<ns::Notification>&) override {
            // Asks again only after the first failure. The second one ends the exchange, so the
            // test cannot go round for ever.
            if (++failures == 1) ZOImageLoader::sharedImageLoader()->loadImageForURL(address, self());
        }
    };
    const std::pair<const char*, const char*> cases[] = {
        {"rgb.png", "html=1&slow=200"},    // an answer that is no picture
        {"big.jpg", "cut=5000&slow=200"},  // a dropped connection
    };
    for (const auto& [name, query] : cases) {
        SCOPED_TRACE(query);
        auto retrier = std::make_shared<Retrier>();
        retrier->address = url(name, query);
        loader()->loadImageForURL(retrier->address, retrier);
        ASSERT_TRUE(spinUntil([&] { return retrier->failures == 1; }));
        // The new request was made while the old download was still reporting its failure.
        // Clearing away the old one must not take the new one with it.
        ASSERT_TRUE(loader()->isLoadingImageURL(retrier->address));

        auto passing = Listener::make();
        loader()->loadImageForURL(retrier->address, passing);
        // If the retrier had been lost from the list, `passing` would be the only one waiting, and
        // its leaving would cancel the download. The slow answer keeps the download open for these
        // steps.
        loader()->cancelLoadForURL(retrier->address, passing);
        EXPECT_TRUE(loader()->isLoadingImageURL(retrier->address));
        ASSERT_TRUE(idle());
        // The retried download fails like the first and reaches the retrier again, which proves
        // that it was still on the list.
        EXPECT_EQ(retrier->failures, 2);
        EXPECT_EQ(passing->answers(), 0u);
        loader()->removeObserver(retrier);
    }
}

// A download gives up after its timeout (30 s unless set) when the answer stops coming, and says so.
TEST_F(ZOImageLoaderTest, AStalledAnswerFailsWithATimeOut) {
    // Drives a connection directly, without the loader, and notes which of the two endings it
    // reports.
    struct Delegate final : ZOImageLoadConnectionDelegate {
        ns::Ref<ns::Error> error;
        bool finished = false;
        void imageLoadConnectionDidFinishLoading(ZOImageLoadConnection&) override { finished = true; }
        void imageLoadConnectionDidFailWithError(ZOImageLoadConnection&, const ns::Ref<ns::Error>& e) override {
            error = e;
        }
    };
    auto delegate = std::make_shared<Delegate>();
    auto connection = std::make_shared<ZOImageLoadConnection>(url("big.jpg", "stall=1"), delegate);
    EXPECT_EQ(connection->timeoutInterval(), 30);
    // Set before the start, so that the stalled answer is given up after 0.3 s and the test need
    // not wait the full 30.
    connection->setTimeoutInterval(0.3);
    connection->start();
    // Waits for either ending, so a connection that wrongly finishes fails the next check at once
    // instead of using up the time limit.
    ASSERT_TRUE(spinUntil([&] { return delegate->error || delegate->finished; }));
    EXPECT_FALSE(delegate->finished);
    ASSERT_TRUE(delegate->error);
    EXPECT_EQ(delegate->error->code(), ns::URLErrorTimedOut);
    connection->cancel();
}

// A null address is ignored by each of these calls: no download is scheduled, so the loader stays
// idle, and nothing counts as loaded.
TEST_F(ZOImageLoaderTest, NilAddressesDoNothing) {
    auto listener = Listener::make();
    EXPECT_FALSE(loader()->imageForURL(nullptr, listener));
    loader()->loadImageForURL(nullptr, listener);
    loader()->cancelLoadForURL(nullptr);
    EXPECT_FALSE(loader()->isBusy());
    EXPECT_FALSE(loader()->hasLoadedImageURL(nullptr));
}

}  // namespace
