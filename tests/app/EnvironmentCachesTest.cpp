// The caches an environment keeps in its home: the shared accessors hand out the installed one's, and what
// took a cache (a request, an image lookup) keeps it when another environment comes.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "app/shell/Environment.h"
#include "fakes/images/ImageHost.h"
#include "fakes/kit/FakeServer.h"
#include "images/ZWImageCache.h"
#include "images/ZWWebImageManager.h"
#include "net/ZRDownloadCache.h"
#include "net/ZRHTTPRequest.h"
#include "platform/ns/AppHome.h"
#include "platform/ns/RunLoop.h"
#include "platform/ns/String.h"
#include "platform/ui/system/SystemFacts.h"

namespace {

namespace fs = std::filesystem;

// Each environment gets the same tenant and server address, so the tests tell them apart by their
// home folders.
ns::Ref<ns::Dictionary> configuration() {
    auto c = ns::MutableDictionary::dictionary();
    c->setObject(ns::str("7"), "Tenant ID");
    c->setObject(ns::str("http://127.0.0.1:1/"), "Server URL");
    return c;
}

bool spinUntil(const std::function<bool()>& condition, double seconds = 20) {
    return ns::RunLoop::main()->runUntil(condition, seconds);
}

/// The files under a folder (none when it is absent).
std::size_t filesUnder(const std::string& folder) {
    std::size_t count = 0;
    std::error_code ec;
    // The error-code overloads keep the walk from throwing. An absent folder sets ec at once and
    // gives 0; an error on the way ends the walk with the files counted so far.
    for (auto it = fs::recursive_directory_iterator(folder, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec)) {
        // Kept apart from ec, so an entry whose type cannot be read is skipped without ending the
        // walk.
        std::error_code typeError;
        if (it->is_regular_file(typeError)) ++count;
    }
    return count;
}

// Counts successes and failures alike, so a test can wait for any answer and then look at image,
// which only a success sets.
struct Delegate : ZWWebImageManagerDelegate {
    ns::Ref<ui::Image> image;
    int answers = 0;
    void didFinishWithImage(ZWWebImageManager&, const ns::Ref<ui::Image>& i) override { image = i, ++answers; }
    void didFailWithError(ZWWebImageManager&, const ns::Ref<ns::Error>&) override { ++answers; }
};

class EnvironmentCachesTest : public ::testing::Test {
  protected:
    // The system facts are kept for the process once read, so they are cleared on both sides of
    // each test.
    void SetUp() override { ui::resetSystemFactsForTesting(); }
    void TearDown() override { ui::resetSystemFactsForTesting(); }

    // The configuration file lies beside the home and not in it, so it does not count among the
    // files under that home.
    std::unique_ptr<shell::Environment> environment(const std::string& name) const {
        return std::make_unique<shell::Environment>(home + "/" + name, home + "/" + name + ".plist", configuration());
    }
    std::string cachesOf(const std::string& name) const { return home + "/" + name + "/Library/Caches"; }

    const std::string home = ns::homeDirectory();
};

TEST_F(EnvironmentCachesTest, TheAccessorsHandOutTheInstalledEnvironmentsCachesUnderItsHome) {
    // Taken before any environment is installed, to be compared with what the accessors return
    // once both scopes have ended.
    const auto processDownloadCache = ZRDownloadCache::sharedCache();
    const auto processImageCache = ZWImageCache::sharedImageCache();
    // The request layer has started: the engine's default cache is the shared one.
    ZRHTTPRequest::setDefaultCache(processDownloadCache);
    auto outer = environment("outer");
    auto inner = environment("inner");
    const auto image = ui::Image::imageWithData(ns::Data::withString(fakes::ImageHost::picture("rgb.png")));
    ASSERT_TRUE(image);
    {
        // The facts are fixed once read (making an image cache reads them); each environment brings its own.
        ui::resetSystemFactsForTesting();
        // Installed for as long as this object lives. The scopes nest, so the inner one ends first
        // and hands back to the outer.
        shell::Environment::Current installOuter(*outer);
        {
            ui::resetSystemFactsForTesting();
            shell::Environment::Current installInner(*inner);
            EXPECT_EQ(ZRDownloadCache::sharedCache(), inner->downloadCache());
            EXPECT_EQ(ZWImageCache::sharedImageCache(), inner->imageCache());
            // The engine's default follows the installed environment too, although it was set to
            // the process's cache above.
            EXPECT_EQ(ZRHTTPRequest::defaultCache(), inner->downloadCache());
        }
        // Each writes in its own home.
        struct Case {
            const shell::Environment& environment;
            std::string name;
        };
        // Only the outer environment is installed by now, yet the inner one's cache must still
        // write to the inner home.
        for (const Case& c : {Case{*outer, "outer"}, Case{*inner, "inner"}}) {
            SCOPED_TRACE(c.name);
            EXPECT_EQ(c.environment.downloadCache()->storagePath(), cachesOf(c.name) + "/ZRHTTPRequestCache");
            const auto cache = c.environment.imageCache();
            EXPECT_EQ(cache->diskCachePath(), cachesOf(c.name) + "/ImageCache");
            cache->storeImage(image, "picture-of-" + c.name);
            // The picture may still be on its way to the disk, so the checks for files come after
            // this wait.
            cache->waitForDiskWrites();
            EXPECT_TRUE(fs::exists(cache->cachePathForKey("picture-of-" + c.name)));
        }
        // Exactly one file in each home: a picture stored in the wrong one would make a 2 and a 0.
        EXPECT_EQ(filesUnder(cachesOf("outer") + "/ImageCache"), 1u);
        EXPECT_EQ(filesUnder(cachesOf("inner") + "/ImageCache"), 1u);

        // The inner scope has ended: the outer environment's again.
        EXPECT_EQ(ZRDownloadCache::sharedCache(), outer->downloadCache());
        EXPECT_EQ(ZWImageCache::sharedImageCache(), outer->imageCache());
        EXPECT_EQ(ZRHTTPRequest::defaultCache(), outer->downloadCache());
    }
    EXPECT_EQ(ZRDownloadCache::sharedCache(), processDownloadCache);
    EXPECT_EQ(ZWImageCache::sharedImageCache(), processImageCache);
    EXPECT_EQ(ZRHTTPRequest::defaultCache(), processDownloadCache);
    EXPECT_EQ(processImageCache->diskCachePath(), ns::cachesDirectory() + "/ImageCache");
    EXPECT_EQ(filesUnder(ns::cachesDirectory() + "/ImageCache"), 0u);
    // The default cache is shared by the whole process and would otherwise stay set for later
    // tests.
    ZRHTTPRequest::setDefaultCache(nullptr);
}

TEST_F(EnvironmentCachesTest, ARequestKeepsWritingToTheCacheOfTheEnvironmentItWasMadeIn) {
    fakes::FakeServer server;
    server.get("/page", [](const fakes::RecordedRequest&) { return fakes::Response::text("page"); });
    server.start();
    const auto address = ns::URL::withString(server.url("/page"));
    auto first = environment("first");
    auto second = environment("second");
    ns::Ref<ZRHTTPRequest> request;
    {
        shell::Environment::Current installFirst(*first);
        ZRHTTPRequest::setDefaultCache(ZRDownloadCache::sharedCache());
        // Made while the first environment is installed but started under the second, so the test
        // shows that the cache is settled when the request is made, not when it starts or
        // finishes.
        request = ZRHTTPRequest::requestWithURL(address);
        {
            shell::Environment::Current installSecond(*second);
            request->startAsynchronous();
            // The wait stays inside the second scope, so the answer arrives while the second
            // environment is the current one.
            EXPECT_TRUE(spinUntil([&] { return request->complete(); }));
        }
    }
    EXPECT_FALSE(request->error());
    ASSERT_TRUE(first->downloadCache()->cachedResponseDataForURL(address));
    EXPECT_EQ(first->downloadCache()->cachedResponseDataForURL(address)->toString(), "page");
    // Neither the second home nor the process's own cache folder received a file.
    EXPECT_EQ(filesUnder(cachesOf("second")), 0u);
    EXPECT_EQ(filesUnder(ns::cachesDirectory()), 0u);
    server.stop();
}

TEST_F(EnvironmentCachesTest, AnImageLookupSwappedOutFinishesInItsOwnHome) {
    fakes::ImageHost host;
    host.start();
    auto first = environment("first");
    auto second = environment("second");
    // Weak, so the test can see when the cache is released without keeping it alive itself.
    std::weak_ptr<ZWImageCache> firstCache;
    auto onDisk = std::make_shared<Delegate>();
    auto downloaded = std::make_shared<Delegate>();
    // An optional, so the installation can be ended by hand in the middle of the test, before the
    // environment it refers to is destroyed.
    std::optional<shell::Environment::Current> installFirst(std::in_place, *first);
    firstCache = first->imageCache();
    // One picture on the first home's disk only, so that its lookup reads the disk off the main thread.
    auto manager = ZWWebImageManager::sharedManager();
    auto warm = std::make_shared<Delegate>();
    manager->downloadWithURL(host.url("gen/1.png"), warm);
    ASSERT_TRUE(spinUntil([&] { return warm->answers > 0 && !manager->isBusy(); }));
    ASSERT_TRUE(warm->image);
    // The write must finish before the memory is cleared, or the next lookup might find the
    // picture in neither place.
    first->imageCache()->waitForDiskWrites();
    first->imageCache()->clearMemory();

    // The first lookup can be met from the disk, while the second has to fetch its picture from
    // the host.
    manager->downloadWithURL(host.url("gen/1.png"), onDisk);
    manager->downloadWithURL(host.url("gen/2.png"), downloaded);
    // The first environment goes while both are under way; the second comes.
    installFirst.reset();
    first.reset();
    ui::resetSystemFactsForTesting();
    shell::Environment::Current installSecond(*second);

    ASSERT_TRUE(spinUntil([&] { return onDisk->answers > 0 && downloaded->answers > 0 && !manager->isBusy(); }));
    EXPECT_TRUE(onDisk->image);
    EXPECT_TRUE(downloaded->image);
    // The single request is the warming download; the later lookup of the same picture was
    // answered from the disk.
    EXPECT_EQ(host.requestCount("gen/1.png"), 1u);
    // The downloaded picture went to the first home; the second's home holds nothing.
    if (auto cache = firstCache.lock()) cache->waitForDiskWork();
    EXPECT_TRUE(spinUntil([&] { return firstCache.expired(); }));
    // Two files: the picture from the warming download and the one fetched while the environments
    // changed.
    EXPECT_EQ(filesUnder(cachesOf("first") + "/ImageCache"), 2u);
    EXPECT_EQ(filesUnder(home + "/second"), 0u);
    host.stop();
}

}  // namespace
