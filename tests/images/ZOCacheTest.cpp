// The expiring disk cache: expiry, the typed forms, the debounced index, restarts, stores from
// several threads, hostile keys and damaged files.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <thread>

#include "fakes/images/ImageHost.h"
#include "images/ZOCache.h"
#include "platform/ns/AppHome.h"
#include "platform/ns/Clock.h"
#include "platform/ns/Date.h"
#include "platform/ns/Log.h"
#include "platform/ns/Number.h"
#include "platform/ns/ProcessInfo.h"
#include "platform/ns/PropertyList.h"
#include "platform/ns/RunLoop.h"
#include "platform/ns/String.h"

namespace fs = std::filesystem;

namespace {

// Seconds since 1970. Expiry dates in the index are checked against it: an entry stored at this
// moment for 86400 s must carry the date 1800086400.
constexpr double kPinnedNow = 1.8e9;

// Reads in binary so the bytes arrive untranslated. A file that is missing or cannot be opened
// gives an empty string, not an error, so a test comparing contents has to rule out emptiness
// first.
std::string readAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Replaces whatever the file held. The stream closes as the function returns, so the bytes have
// left its buffer before the caller lets the cache look at the file.
void writeAll(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

// Works on the one process-wide cache, with the clock and date that its timers and expiry go by. A
// test either runs in real time or calls useManualTime() first and then moves time with advance().
class ZOCacheTest : public testing::Test {
  protected:
    // The cache, the pinned date and the clock mode outlive a test object, so they are put back
    // here; otherwise the next test would start with this one's cache and a stopped clock.
    void TearDown() override {
        ZOCache::resetForTesting();
        ns::Date::pinNow(std::nullopt);
        ns::Clock::useMonotonic();
    }
    /// The manual clock, with the wall clock pinned to it.
    void useManualTime() {
        // Two clocks are involved: the manual one makes delayed work such as the index save come
        // due, the pinned date decides expiry. The tests count on the date moving along with
        // advance(): an entry kept for 10 s has expired after advance(20).
        ns::Clock::useManual(0);
        ns::Date::pinNow(kPinnedNow);
    }
    /// Moves the manual clock and runs what came due on the main loop, through a marker timer due last.
    void advance(double seconds) {
        // The marker must be queued before the clock moves. Queued afterwards, it would be due
        // `seconds` beyond the new time, and the loop would wait for it in vain until the limit of
        // 10.
        bool ran = false;
        ns::RunLoop::main()->performAfterDelay([&] { ran = true; }, seconds);
        ns::Clock::advance(seconds);
        ASSERT_TRUE(ns::RunLoop::main()->runUntil([&] { return ran; }, 10));
    }
    // Asks for the shared instance on every call instead of keeping it, so after a reset the
    // helpers built on it work with the new cache.
    ns::Ref<ZOCache> cache() const { return ZOCache::currentCache(); }
    std::string indexPath() const { return cache()->cacheDirectory() + "/" + ZOCache::kIndexFileName; }
    // Parses the file afresh on each call, so it shows what was really saved and not what the
    // cache holds in memory. The result can be null while no index has been written, which is why
    // callers test it before counting.
    ns::Ref<ns::Dictionary> indexOnDisk() const {
        return ns::asRef<ns::Dictionary>(ns::PropertyList::readFile(indexPath()));
    }
    // Stands in for a new process over the same files. Queued file work is finished first, so that
    // the new cache meets complete files. The index save is delayed separately: tests that need it
    // on disk bring it there beforehand, by advancing past kSaveDelay, by a removal, or by polling
    // for it.
    ns::Ref<ZOCache> restart() {
        cache()->waitForDiskOperations();
        ZOCache::resetForTesting();
        return cache();
    }
};

TEST_F(ZOCacheTest, LivesInTheProcessFolderOfTheCaches) {
    std::string expected = ns::cachesDirectory() + "/" + ns::ProcessInfo::processInfo()->processName() + "/ZOCache";
    EXPECT_EQ(cache()->cacheDirectory(), expected);
    EXPECT_TRUE(fs::is_directory(expected));
    // 86400 s is 24 × 60 × 60, one day.
    EXPECT_EQ(cache()->defaultTimeoutInterval(), 86400);
}

TEST_F(ZOCacheTest, EveryFormReadsBackUntilItsDateAndNotFromIntervalZero) {
    auto c = cache();
    auto image = ui::Image::imageWithData(ns::Data::withString(fakes::ImageHost::picture("rgb.png")));
    ASSERT_TRUE(image);
    auto plist = ns::Dictionary::withStringPairs({{"a", ns::Number::numberWithInt(1)}});
    // With interval 0 the date is the moment of storing itself, so the entry must already count as
    // expired when it is read straight afterwards. The suffix keeps the two rounds on separate
    // keys.
    for (double interval : {0.0, 60.0}) {
        SCOPED_TRACE(interval);
        std::string suffix = interval > 0 ? "-kept" : "-gone";
        c->setData(ns::Data::withString("bytes"), "data" + suffix, interval);
        c->setString("text", "string" + suffix, interval);
        c->setImage(image, "image" + suffix, interval);
        c->setPlist(plist, "plist" + suffix, interval);
        bool kept = interval > 0;
        for (const char* key : {"data", "string", "image", "plist"})
            EXPECT_EQ(c->hasCacheForKey(key + suffix), kept) << key;
        EXPECT_EQ(c->dataForKey("data" + suffix) != nullptr, kept);
        EXPECT_EQ(c->stringForKey("string" + suffix), kept ? std::optional<std::string>("text") : std::nullopt);
        auto back = c->imageForKey("image" + suffix);
        EXPECT_EQ(back != nullptr, kept);
        if (back) {
            // Only the size is compared, since the image may have been encoded again on its way
            // through the cache.
            EXPECT_EQ(back->size(), image->size());
        }
        auto readPlist = c->plistForKey("plist" + suffix);
        EXPECT_EQ(readPlist != nullptr, kept);
        if (readPlist) {
            EXPECT_TRUE(readPlist->isEqual(*plist));
        }
    }
    // Written bytes read the same from the file as from memory.
    c->waitForDiskOperations();
    EXPECT_EQ(readAll(c->pathForKey("string-kept")), "text");
    EXPECT_EQ(c->stringForKey("string-kept"), "text");
}

TEST_F(ZOCacheTest, TheIndexKeyCanBeNeitherSetNorRemovedNorCopiedOver) {
    // Under the manual clock the index is saved exactly when advance() passes the delay, so the
    // two snapshots of the file cannot differ through a save at some other time.
    useManualTime();
    auto c = cache();
    c->setString("v", "k");
    advance(ZOCache::kSaveDelay);
    std::string before = readAll(indexPath());
    // Without this check a missing index would read as "" both times, and the comparison below
    // would pass without proving anything.
    ASSERT_FALSE(before.empty());

    // The source file exists and is readable, so the copy can only be turned down because of its
    // key.
    std::string stranger = ns::temporaryDirectory() + "stranger";
    writeAll(stranger, "not an index");
    c->setString("x", ZOCache::kIndexFileName);
    c->setData(ns::Data::withString("x"), ZOCache::kIndexFileName);
    EXPECT_FALSE(c->copyFilePath(stranger, ZOCache::kIndexFileName));
    c->removeCacheForKey(ZOCache::kIndexFileName);
    c->waitForDiskOperations();
    // A store that had been accepted would show in the index only after the save delay, so that
    // time has to pass before the comparison.
    advance(ZOCache::kSaveDelay);
    EXPECT_EQ(readAll(indexPath()), before);
    EXPECT_FALSE(c->hasCacheForKey(ZOCache::kIndexFileName));
    EXPECT_TRUE(c->hasCacheForKey("k"));
}

TEST_F(ZOCacheTest, ABurstOfStoresWritesTheIndexOnceAfterTheLastAndARemovalAtOnce) {
    useManualTime();
    auto c = cache();
    // The stores fall at 0, 0.02 and so on up to 0.18 s, each pushing the save back. No advance
    // follows the last one, so the delay is measured from it.
    for (int i = 0; i < 10; ++i) {
        c->setString("v", "key" + std::to_string(i));
        if (i < 9) advance(0.02);
    }
    // Time is now kSaveDelay + 0.17. A save still tied to the ninth store, made at 0.16, would
    // have run by now; the one belonging to the tenth is due at kSaveDelay + 0.18, which the next
    // 0.02 s passes.
    advance(ZOCache::kSaveDelay - 0.01);
    EXPECT_FALSE(fs::exists(indexPath()));
    advance(0.02);
    auto index = indexOnDisk();
    ASSERT_TRUE(index);
    EXPECT_EQ(index->count(), 10u);
    auto date = ns::asRef<ns::Date>((*index)["key0"]);
    ASSERT_TRUE(date);
    // key0 was stored before the clock first moved, so its date is the pinned time plus the
    // default day, without the 0.18 s of the burst.
    EXPECT_NEAR(date->timeIntervalSince1970(), kPinnedNow + 86400, 0.001);

    // Written once: nothing brings it back later.
    fs::remove(indexPath());
    advance(5);
    EXPECT_FALSE(fs::exists(indexPath()));

    // The index is read without advancing the clock, so a removal must save it before returning.
    // The file was deleted just above, so the nine remaining entries have to come from memory. The
    // entry's own file is deleted through the queue and needs the wait.
    c->removeCacheForKey("key3");
    index = indexOnDisk();
    ASSERT_TRUE(index);
    EXPECT_EQ(index->count(), 9u);
    EXPECT_FALSE((*index)["key3"]);
    c->waitForDiskOperations();
    EXPECT_FALSE(fs::exists(c->pathForKey("key3")));

    c->clearCache();
    c->waitForDiskOperations();
    // Clearing leaves an index with no entries rather than no index at all.
    EXPECT_EQ(indexOnDisk()->count(), 0u);
    EXPECT_FALSE(fs::exists(c->pathForKey("key0")));
}

TEST_F(ZOCacheTest, ARestartDeletesExpiredFilesAndKeepsTheirKeys) {
    useManualTime();
    auto c = cache();
    // The dates are 10 s and 1000 s ahead. After the save delay and 20 s more, the first has
    // passed and the second is still far off.
    c->setString("old", "short", 10);
    c->setString("new", "long", 1000);
    advance(ZOCache::kSaveDelay);
    std::string shortPath = c->pathForKey("short"), longPath = c->pathForKey("long");
    c->waitForDiskOperations();
    // Makes sure the file was there at all; otherwise its absence after the restart would say
    // nothing.
    ASSERT_TRUE(fs::exists(shortPath));

    advance(20);
    c = restart();
    EXPECT_FALSE(fs::exists(shortPath));
    EXPECT_TRUE(fs::exists(longPath));
    EXPECT_FALSE(c->hasCacheForKey("short"));
    EXPECT_EQ(c->stringForKey("long"), "new");
    auto index = indexOnDisk();
    ASSERT_TRUE(index);
    // The restart deletes the file but leaves the key and its past date in the index, so
    // hasCacheForKey has to answer from more than the key's presence.
    EXPECT_TRUE((*index)["short"]);
}

TEST_F(ZOCacheTest, StoresFromFourThreadsAtOnceAllLand) {
    auto c = cache();
    constexpr int kThreads = 4, kPerThread = 100;
    std::atomic<int> done{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < kPerThread; ++i) {
                std::string key = "t" + std::to_string(t) + "-" + std::to_string(i);
                c->setString(key, key);
                EXPECT_EQ(c->stringForKey(key), key);
            }
            ++done;
        });
    // Each store waits for the main loop, so it must keep turning meanwhile.
    EXPECT_TRUE(ns::RunLoop::main()->runUntil([&] { return done == kThreads; }, 60));
    // The count reaches four only when each worker has left its loop, so the joins have next to
    // nothing to wait for.
    for (auto& t : threads) t.join();
    // This test runs on the real clock and the save is debounced, so the index is polled until it
    // is complete. 4 × 100 distinct keys must give 400 entries; one lost between threads would
    // keep the count short.
    ASSERT_TRUE(ns::RunLoop::main()->runUntil(
        [&] {
            auto index = indexOnDisk();
            return index && index->count() == kThreads * kPerThread;
        },
        10));
    c = restart();
    // Samples every 17th key, from 0 to 85, which makes six per thread, now read by a new cache
    // from the files.
    for (int t = 0; t < kThreads; ++t)
        for (int i = 0; i < kPerThread; i += 17) {
            std::string key = "t" + std::to_string(t) + "-" + std::to_string(i);
            EXPECT_EQ(c->stringForKey(key), key);
        }
}

// A store from another thread writes the file on that thread; a write or delete of the same key that
// the main thread queued before it must still not land after it.
TEST_F(ZOCacheTest, AStoreFromAnotherThreadIsNotOvertakenByOneQueuedBeforeIt) {
    auto c = cache();
    constexpr int kKeys = 40;
    for (bool removeFirst : {false, true}) {
        SCOPED_TRACE(removeFirst ? "queued delete" : "queued write");
        const std::string prefix = removeFirst ? "removed-" : "written-";
        for (int i = 0; i < kKeys; ++i) {
            const std::string key = prefix + std::to_string(i);
            if (removeFirst) {
                c->setString("old", key);
                // Lets the old file reach the disk first, so that the delete queued next has
                // something to delete and is the only operation still pending.
                c->waitForDiskOperations();
                c->removeCacheForKey(key);
            } else {
                c->setString(std::string(200000, 'o'), key);  // long enough to be still queued
            }
            // Joining at once fixes the order: the main thread's operation was queued before this
            // store began, and the store has returned before the next key starts.
            std::thread([&] { c->setString("new", key); }).join();
        }
        c->waitForDiskOperations();
        for (int i = 0; i < kKeys; ++i) {
            const std::string key = prefix + std::to_string(i);
            // The file shows either kind of late operation: a late write leaves the long run of
            // 'o', a late delete leaves nothing, which reads as "".
            EXPECT_EQ(readAll(c->pathForKey(key)), "new") << key;
            EXPECT_EQ(c->stringForKey(key), "new") << key;
        }
    }
}

TEST_F(ZOCacheTest, HostileKeysStayInsideTheFolderOrAreRefused) {
    auto c = cache();
    std::string outside = fs::path(c->cacheDirectory()).parent_path().string();
    // `stored` tells whether the key is accepted. The last key is built with an explicit length of
    // 3, because a plain literal would be cut at its zero byte and become the harmless "a".
    struct Case {
        std::string key;
        bool stored;
    } cases[] = {
        {"plain-key.jpg", true},
        {"../escape", true},
        {"a/b", true},
        {"a%2Fb", true},
        {".", true},
        {"..", true},
        {"%2E", true},
        {"../../../etc", true},
        {"", false},
        {std::string("a\0b", 3), false},
    };
    // All keys are stored before any is read, so two keys sharing a file name would show as a
    // wrong value. "a/b" and "a%2Fb" are such a pair: escaping the slash but not the percent sign
    // would give both the same name.
    for (const auto& k : cases) c->setString("value of " + k.key, k.key);
    c->waitForDiskOperations();
    for (const auto& k : cases) {
        SCOPED_TRACE(k.key);
        EXPECT_EQ(c->hasCacheForKey(k.key), k.stored);
        if (!k.stored) {
            EXPECT_EQ(c->pathForKey(k.key), "");
            continue;
        }
        EXPECT_EQ(c->stringForKey(k.key), "value of " + k.key);
        // The parent must be the cache folder itself, so a key with slashes makes no subfolder
        // either.
        EXPECT_EQ(fs::path(c->pathForKey(k.key)).parent_path().string(), c->cacheDirectory());
    }
    EXPECT_EQ(fs::path(c->pathForKey("plain-key.jpg")).filename(), "plain-key.jpg");
    // Nothing but the cache folder beside it.
    for (const auto& entry : fs::directory_iterator(outside)) EXPECT_EQ(entry.path().filename(), "ZOCache");

    // Removing "." or ".." must not touch the folder or its parent. The index still exists at the
    // end because a removal saves it.
    for (const auto& k : cases) c->removeCacheForKey(k.key);
    c->waitForDiskOperations();
    EXPECT_TRUE(fs::is_directory(c->cacheDirectory()));
    EXPECT_TRUE(fs::exists(indexPath()));
}

TEST_F(ZOCacheTest, CopyingAFileReplacesTheEntryAndAFailedCopyChangesNothing) {
    auto c = cache();
    std::string source = ns::temporaryDirectory() + "source.bin";
    writeAll(source, "copied bytes");
    // Longer than the copied text, so a copy written over it without cutting the file would leave
    // a tail behind.
    c->setString("old and longer bytes", "k");
    EXPECT_TRUE(c->copyFilePath(source, "k", 60));
    EXPECT_EQ(c->stringForKey("k"), "copied bytes");
    c->waitForDiskOperations();
    EXPECT_EQ(readAll(c->pathForKey("k")), "copied bytes");

    // A path with nothing there, and a folder instead of a file. Both must fail without creating
    // an entry under a key that was never stored.
    for (const std::string& missing : {ns::temporaryDirectory() + "none", ns::temporaryDirectory()}) {
        EXPECT_FALSE(c->copyFilePath(missing, "other"));
        EXPECT_FALSE(c->hasCacheForKey("other"));
    }
}

TEST_F(ZOCacheTest, DamagedIndexesStartAnEmptyCache) {
    struct Case {
        const char* name;
        std::function<void(const std::string&)> write;
        bool logged;
    } cases[] = {
        {"garbage", [](const std::string& p) { writeAll(p, "\x01\x02not a plist at all"); }, true},
        {"an array",
         [](const std::string& p) {
             ns::PropertyList::writeToFile(ns::Array::withObjects({ns::String::make("k")}), p, true);
         },
         true},
        {"numbers for dates",
         [](const std::string& p) {
             // The file is a sound dictionary and only the value's type is wrong. Taken as seconds
             // since 1970, 5e9 would lie far in the future, so the key's absence comes from its
             // type and not from expiry. Nothing is logged for it.
             ns::PropertyList::writeToFile(ns::Dictionary::withStringPairs({{"k", ns::Number::numberWithDouble(5e9)}}),
                                           p, true);
         },
         false},
        {"a folder", [](const std::string& p) { fs::create_directories(p + "/inner"); }, true},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        auto c = cache();
        // A million seconds is over 11 days, so the entry cannot go missing below because it
        // expired.
        c->setString("v", "k", 1e6);
        c->removeCacheForKey("unknown");  // saves at once
        c = restart();
        // Shows that the key survives a restart while the index is sound, so its loss after the
        // next one is due to the damage.
        ASSERT_TRUE(c->hasCacheForKey("k"));
        fs::remove_all(indexPath());
        k.write(indexPath());
        // Called once before the restart, so that the second call below speaks for the messages of
        // that restart.
        ns::captureLogForTesting();
        c = restart();
        EXPECT_FALSE(c->hasCacheForKey("k"));
        EXPECT_EQ(!ns::captureLogForTesting().empty(), k.logged);
        c->setString("w", "after");
        EXPECT_EQ(c->stringForKey("after"), "w");
        // One case leaves a folder with contents at this path, which a plain remove would refuse.
        // Clearing it lets the next round save an index again.
        fs::remove_all(indexPath());
    }
}

TEST_F(ZOCacheTest, DamagedEntriesAreMisses) {
    auto c = cache();
    c->setString("v", "folder");
    c->setString("not a picture", "image");
    c->waitForDiskOperations();
    // The index still holds a valid date for the key, but a folder now sits where its file was.
    // Presence therefore has to be judged by the file as well as by the date.
    fs::remove(c->pathForKey("folder"));
    fs::create_directories(c->pathForKey("folder"));
    EXPECT_FALSE(c->hasCacheForKey("folder"));
    EXPECT_FALSE(c->dataForKey("folder"));
    EXPECT_FALSE(c->imageForKey("image"));
    EXPECT_FALSE(c->plistForKey("image"));
    // Bytes that are not UTF-8 are no text; valid UTF-8 reads back.
    const std::string bad[] = {"\xff\xfe", "ok\xc3", "\xed\xa0\x80", "\xc0\xaf"};
    for (const auto& bytes : bad) {
        // The size is passed along, so no terminator is looked for. Waiting before the read lets
        // the store finish, and reusing the key makes every round replace the entry of the one
        // before.
        c->setData(ns::Data::withBytes(bytes.data(), bytes.size()), "bytes");
        c->waitForDiskOperations();
        EXPECT_FALSE(c->stringForKey("bytes")) << testing::PrintToString(bytes);
        // Only the text form refuses the bytes; the entry itself stays and reads back as data.
        EXPECT_TRUE(c->dataForKey("bytes"));
    }
    c->setData(ns::Data::withBytes("\xe5\x9b\xbe", 3), "bytes");
    c->waitForDiskOperations();
    EXPECT_EQ(c->stringForKey("bytes"), "图");
    c->removeCacheForKey("folder");
    c->waitForDiskOperations();
}

TEST_F(ZOCacheTest, AFolderThatCannotBeMadeLeavesKeysAbsent) {
    std::string folder = cache()->cacheDirectory();
    // The running cache is dropped before its folder is replaced, so that the next one starts up
    // with a file in the way and has to cope with it.
    ZOCache::resetForTesting();
    fs::remove_all(folder);
    writeAll(folder, "a file where the folder belongs");
    auto c = cache();
    c->setString("v", "k");
    c->waitForDiskOperations();
    // The store raised no error, yet the key must not be reported as present, since nothing could
    // be written for it.
    EXPECT_FALSE(c->hasCacheForKey("k"));
    EXPECT_FALSE(c->dataForKey("k"));
    c->removeCacheForKey("k");
}

}  // namespace

TEST_F(ZOCacheTest, TheFormsWithoutIntervalUseTheDefaultOfTheirMoment) {
    useManualTime();
    auto c = cache();
    EXPECT_EQ(c->defaultTimeoutInterval(), 86400);
    std::string source = ns::temporaryDirectory() + "copied.bin";
    writeAll(source, "copied");
    // The interval is turned into a date when an entry is stored. Raising the default to 100
    // afterwards must leave the first four entries at 10 s and apply only to "later".
    c->setDefaultTimeoutInterval(10);
    c->setString("v", "string");
    c->setData(ns::Data::withString("d"), "data");
    c->setPlist(ns::Array::withObjects({ns::String::make("p")}), "plist");
    ASSERT_TRUE(c->copyFilePath(source, "copy"));
    c->setDefaultTimeoutInterval(100);
    c->setString("v", "later");
    advance(ZOCache::kSaveDelay);
    // The copied entry's date reaches the index with the others.
    auto index = indexOnDisk();
    ASSERT_TRUE(index);
    auto copyDate = ns::asRef<ns::Date>((*index)["copy"]);
    ASSERT_TRUE(copyDate);
    EXPECT_NEAR(copyDate->timeIntervalSince1970(), kPinnedNow + 10, 0.001);

    // One second past the first group's date and 89 s short of that of "later".
    ns::Date::pinNow(kPinnedNow + 11);
    for (const char* key : {"string", "data", "plist", "copy"}) EXPECT_FALSE(c->hasCacheForKey(key)) << key;
    EXPECT_EQ(c->stringForKey("later"), "v");
}
