// The image cache: the scale of keys, memory and disk lookups, expiry, damage on disk, and the limits
// that keep the memory from growing without end.
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "images/ForceDecode.h"
#include "images/FreeMemory.h"
#include "platform/ns/Log.h"
#include "platform/sec/Digest.h"
#include "platform/ui/system/Application.h"
#include "tests/images/WebImageFixture.h"

namespace fs = std::filesystem;

namespace {

// Keeps what the cache reports. The images are held by reference, so a test can still examine one
// after the cache has dropped it.
struct CacheRecorder : ZWImageCacheDelegate {
    std::vector<ns::Ref<ui::Image>> found;
    int missing = 0;
    void imageCacheDidFindImage(ZWImageCache&, const ns::Ref<ui::Image>& image, const std::string&,
                                const ns::Id&) override {
        found.push_back(image);
    }
    void imageCacheDidNotFindImageForKey(ZWImageCache&, const std::optional<std::string>&, const ns::Id&) override {
        ++missing;
    }
};

ns::Ref<ui::Image> picture(const std::string& name) {
    return ui::Image::imageWithData(dataOf(fakes::ImageHost::picture(name)));
}

// Each test starts with a fresh recorder. A test with several lookups must replace or clear it
// between them, or answered() stays true from the one before.
class ImageCacheTest : public WebImageTest {
  protected:
    std::shared_ptr<CacheRecorder> recorder = std::make_shared<CacheRecorder>();
    bool answered() const { return !recorder->found.empty() || recorder->missing > 0; }
};

TEST(ImageScale, KeysTakeTheirScaleFromTheTailOfTheName) {
    struct Case {
        const char* key;
        double scale;
    } cases[] = {
        {"http://h/a@2x.png", 2.0},
        {"http://h/a@2x.jpeg", 2.0},
        {"http://h/a.png", 1.0},
        {"a@2x.png", 2.0},
        {"@2x.png", 1.0},
        {"", 1.0},
        {"http://h/a@2x.png?v=1", 1.0},
        {"http://h/a@2x.webpx", 1.0},
        // The window is counted in UTF-16 units: "图" is one unit but three bytes.
        {"图@2x.png", 2.0},
        {"图图图@2x.png", 2.0},
    };
    for (const auto& c : cases) EXPECT_EQ(scaleForKey(c.key), c.scale) << c.key;
}

TEST(ImageScale, DataIsDecodedImagesKeptAndAnythingElseRefused) {
    auto bytes = dataOf(fakes::ImageHost::picture("rgb.png"));
    auto fromData = scaledImageForKey("x@2x.png", bytes);
    ASSERT_TRUE(fromData);
    EXPECT_EQ(fromData->scale(), 2.0);
    // The picture is 120 pixels wide, and at scale 2 that makes a size of 60.
    EXPECT_EQ(fromData->size().width, 60);
    EXPECT_TRUE(scaledImageForKey("x.png", fromData));
    EXPECT_FALSE(scaledImageForKey("x.png", dataOf("<html>")));
    // A string is refused even though it names a real picture: only picture bytes and finished
    // images are accepted.
    EXPECT_FALSE(scaledImageForKey("x.png", ns::String::make("rgb.png")));
    EXPECT_FALSE(decodedImageWithImage(nullptr));
}

TEST_F(ImageCacheTest, MemoryHitAnswersBeforeTheQueryReturns) {
    cache()->storeImage(picture("rgb.png"), "k", false);
    cache()->queryDiskCacheForKey("k", recorder, nullptr);
    // No loop is run before this check, so the answer must have come during the call. The missing
    // key below is likewise answered at once, as a miss.
    EXPECT_EQ(recorder->found.size(), 1u);
    cache()->queryDiskCacheForKey(std::nullopt, recorder, nullptr);
    EXPECT_EQ(recorder->missing, 1);
}

TEST_F(ImageCacheTest, DiskHitIsReadOffTheMainThreadAndAnsweredOnIt) {
    auto bytes = dataOf(fakes::ImageHost::picture("baseline.jpg"));
    cache()->storeImage(picture("baseline.jpg"), bytes, "http://h/b.jpg", true);
    // Files are written from a queue, so the file may not exist until the queue has been waited
    // for.
    cache()->waitForDiskWrites();
    // The file name is the MD5 of the key in hex, so a key with slashes still gives a single plain
    // name in the cache folder.
    std::string path = cache()->diskCachePath() + "/" + sec::toHex(sec::md5(std::string("http://h/b.jpg")));
    EXPECT_EQ(cache()->cachePathForKey("http://h/b.jpg"), path);
    std::ifstream in(path, std::ios::binary);
    std::string stored((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(stored, bytes->toString()) << "the bytes as they came";

    // With the image still in memory the lookup would be answered at once and never reach the
    // disk.
    cache()->clearMemory();
    cache()->queryDiskCacheForKey("http://h/b.jpg", recorder, nullptr);
    // Nothing may have arrived yet: the answer is delivered through the main loop, which only
    // spinUntil runs.
    EXPECT_FALSE(answered());
    ASSERT_TRUE(spinUntil([&] { return answered(); }));
    ASSERT_EQ(recorder->found.size(), 1u);
    EXPECT_EQ(recorder->found[0]->size().width, 160);
    EXPECT_EQ(cache()->getMemoryCount(), 1u) << "a disk hit lands in memory";
}

TEST_F(ImageCacheTest, StoreWithoutBytesWritesAJpeg) {
    cache()->storeImage(picture("rgb.png"), "plain");
    cache()->waitForDiskWrites();
    std::ifstream in(cache()->cachePathForKey("plain"), std::ios::binary);
    // The buffer starts as zeros, so a missing or short file fails the comparison with the opening
    // bytes of a JPEG.
    char head[3] = {};
    in.read(head, 3);
    EXPECT_EQ(std::string(head, 3), "\xFF\xD8\xFF");
}

TEST_F(ImageCacheTest, CleanDiskRemovesFilesSevenDaysOldAndKeepsYoungerOnes) {
    // The time is taken before the files are stored. When cleanDisk runs, the first entry is
    // therefore at least seven days old, and the young one has 60 seconds to spare on a slow
    // machine.
    auto now = fs::file_time_type::clock::now();
    // Seven days are 7 * 86,400 = 604,800 seconds. A file of exactly that age is already removed.
    struct Case {
        const char* key;
        std::chrono::seconds age;
        bool kept;
    } cases[] = {
        {"exactly", std::chrono::seconds(604800), false},
        {"older", std::chrono::seconds(604800 * 2), false},
        {"younger", std::chrono::seconds(604800 - 60), true},
    };
    for (const auto& c : cases) {
        cache()->storeImage(picture("1x1.png"), dataOf(fakes::ImageHost::picture("1x1.png")), c.key, true);
        // The file has to be on disk before its time can be set back.
        cache()->waitForDiskWrites();
        fs::last_write_time(cache()->cachePathForKey(c.key), now - c.age);
    }
    cache()->cleanDisk();
    for (const auto& c : cases) EXPECT_EQ(fs::exists(cache()->cachePathForKey(c.key)), c.kept) << c.key;
}

TEST_F(ImageCacheTest, MemoryWarningRightAfterAStoreEmptiesMemoryAndLeavesNoPartialFile) {
    auto bytes = dataOf(fakes::ImageHost::picture("big.jpg"));
    cache()->storeImage(picture("rgb.png"), bytes, "warned", true);
    ui::Application::sharedApplication()->receiveMemoryWarning();
    // Memory is checked before waiting for the queue, so the warning must empty it during the
    // call, whatever happens to the write still pending.
    EXPECT_EQ(cache()->getMemoryCount(), 0u);
    cache()->waitForDiskWrites();
    // The write may have run or been dropped, but never half.
    std::error_code ec;
    if (fs::exists(cache()->cachePathForKey("warned"))) {
        // If the file is there at all, it must have the full length of the bytes handed in.
        EXPECT_EQ(fs::file_size(cache()->cachePathForKey("warned")), bytes->length());
    }
    for (auto& entry : fs::directory_iterator(cache()->diskCachePath(), ec))
        EXPECT_EQ(entry.path().filename().string().find(".tmp"), std::string::npos);
}

TEST_F(ImageCacheTest, DamagedEntriesAreMisses) {
    struct Case {
        const char* name;
        std::function<void(const std::string& path)> damage;
    } cases[] = {
        {"garbage", [](const std::string& p) { std::ofstream(p) << "not a picture at all"; }},
        {"truncated",
         [](const std::string& p) {
             std::ofstream(p, std::ios::binary) << fakes::ImageHost::picture("baseline.jpg").substr(0, 40);
         }},
        {"folder", [](const std::string& p) { fs::create_directories(p + "/inside"); }},
        {"lying header",
         [](const std::string& p) { std::ofstream(p, std::ios::binary) << fakes::ImageHost::picture("huge.png"); }},
    };
    for (const auto& c : cases) {
        std::string key = std::string("http://h/") + c.name;
        // The damaged entry is put straight where the cache will look for this key. It was never
        // stored, so no copy in memory can hide the damage.
        c.damage(cache()->cachePathForKey(key));
        recorder = std::make_shared<CacheRecorder>();
        cache()->queryDiskCacheForKey(key, recorder, nullptr);
        ASSERT_TRUE(spinUntil([&] { return answered(); })) << c.name;
        EXPECT_EQ(recorder->missing, 1) << c.name;
        // The direct lookup must reject the entry as well, not just the one that answers through
        // the delegate.
        EXPECT_FALSE(cache()->imageFromKey(key)) << c.name;
    }
}

TEST_F(ImageCacheTest, AFolderWhereTheFileGoesOrAnUnwritableFolderLeavesNoFile) {
    auto bytes = dataOf(fakes::ImageHost::picture("rgb.png"));
    std::string blocked = cache()->cachePathForKey("blocked");
    fs::create_directories(blocked);
    cache()->storeImage(picture("rgb.png"), bytes, "blocked", true);
    cache()->waitForDiskWrites();
    // The store must leave the folder standing: it neither replaces it with a file nor removes it.
    EXPECT_TRUE(fs::is_directory(blocked));

    ::chmod(cache()->diskCachePath().c_str(), 0500);
    bool enforced = ::access(cache()->diskCachePath().c_str(), W_OK) != 0;  // not for a superuser
    cache()->storeImage(picture("rgb.png"), bytes, "unwritable", true);
    // The wait must come before the permissions are restored, or the queued write could run late
    // and succeed.
    cache()->waitForDiskWrites();
    ::chmod(cache()->diskCachePath().c_str(), 0700);
    if (enforced) {
        EXPECT_FALSE(fs::exists(cache()->cachePathForKey("unwritable")));
    }
    // Both stores also put the image in memory. Clearing it forces the last lookup to the disk,
    // where it finds the folder.
    cache()->clearMemory();
    EXPECT_FALSE(cache()->imageFromKey("blocked"));
}

TEST_F(ImageCacheTest, HeldBytesStayWithinTheBudget) {
    auto image = picture("rgb.png");  // 120 × 90: 43,200 decoded bytes
    // Room for three copies of the decoded picture, at 120 * 90 * 4 bytes each. The limit is
    // checked after each of the ten stores, so going over it even briefly between stores would
    // show.
    cache()->setMemoryBudget(3 * 43200);
    for (int i = 0; i < 10; ++i) {
        cache()->storeImage(image, "k" + std::to_string(i), false);
        EXPECT_LE(cache()->memoryCost(), 3u * 43200);
    }
    EXPECT_TRUE(cache()->imageFromKey("k9", false)) << "the newest stays";
    EXPECT_LE(cache()->getMemoryCount(), 3u);
}

TEST_F(ImageCacheTest, UnreadableStatisticsEmptyMemoryOnEveryInsert) {
    setMemoryStatisticsPathForTesting("/nonexistent/meminfo");
    // This first call begins the capture; the second one below yields the lines logged since.
    ns::captureLogForTesting();
    cache()->storeImage(picture("1x1.png"), "a", false);
    cache()->storeImage(picture("1x1.png"), "b", false);
    setMemoryStatisticsPathForTesting("");
    // The second store empties memory before adding its own image, so one entry is left and not
    // two. An unreadable statistics file is treated like a shortage of memory.
    EXPECT_EQ(cache()->getMemoryCount(), 1u);
    auto lines = ns::captureLogForTesting();
    EXPECT_NE(
        std::find_if(lines.begin(), lines.end(),
                     [](const std::string& l) { return l.find("Failed to fetch vm statistics") != std::string::npos; }),
        lines.end());
}

// A removal or a cleared disk wins over the writes of the same keys still queued behind others: the
// entry stays gone.
TEST_F(ImageCacheTest, AQueuedWriteNeverBringsBackARemovedEntry) {
    auto bytes = dataOf(fakes::ImageHost::picture("big.jpg"));
    auto image = picture("rgb.png");
    for (bool wholeDisk : {false, true}) {
        SCOPED_TRACE(wholeDisk ? "clearDisk" : "removeImageForKey");
        // Forty large writes go in first, so the write of "removed" is most likely still waiting
        // when the removal comes.
        for (int i = 0; i < 40; ++i) cache()->storeImage(image, bytes, "ahead" + std::to_string(i), true);
        cache()->storeImage(image, bytes, "removed", true);
        if (wholeDisk)
            cache()->clearDisk();
        else
            cache()->removeImageForKey("removed");
        cache()->waitForDiskWrites();
        // The check comes after the queue has drained, because a late write would bring the file
        // back only then.
        EXPECT_FALSE(fs::exists(cache()->cachePathForKey("removed")));
        // A store after the removal is written as usual.
        cache()->storeImage(image, bytes, "removed", true);
        cache()->waitForDiskWrites();
        EXPECT_TRUE(fs::exists(cache()->cachePathForKey("removed")));
        // Leaves an empty folder for the second round, which repeats the steps with clearDisk.
        cache()->clearDisk();
    }
}

// A disk lookup read before a removal but answered after it tells its delegate what it found, yet does
// not put the removed entry back into memory.
TEST_F(ImageCacheTest, ALookupAnsweredAfterARemovalLeavesTheEntryGone) {
    auto bytes = dataOf(fakes::ImageHost::picture("rgb.png"));
    for (bool wholeDisk : {false, true}) {
        SCOPED_TRACE(wholeDisk ? "clearDisk" : "removeImageForKey");
        // Both rounds share one recorder, so the image found in the first must go, or answered()
        // would be true before the second lookup replies.
        recorder->found.clear();
        cache()->storeImage(picture("rgb.png"), bytes, "k", true);
        cache()->waitForDiskWrites();
        cache()->clearMemory();
        cache()->queryDiskCacheForKey("k", recorder, nullptr);
        cache()->waitForDiskWork();  // read; its answer waits for the main loop
        if (wholeDisk)
            cache()->clearDisk();
        else
            cache()->removeImageForKey("k");
        ASSERT_TRUE(spinUntil([&] { return answered(); }));
        // The file was read before the removal, so the delegate still gets the image and no miss.
        EXPECT_EQ(recorder->found.size(), 1u);
        // The first lookup asks memory alone and the second may also read the disk. Their order
        // matters, since a disk hit would put the image into memory.
        EXPECT_FALSE(cache()->imageFromKey("k", false));
        EXPECT_FALSE(cache()->imageFromKey("k"));
    }
}

TEST_F(ImageCacheTest, RemoveAndStatistics) {
    auto bytes = dataOf(fakes::ImageHost::picture("rgb.png"));
    cache()->storeImage(picture("rgb.png"), bytes, "one", true);
    cache()->storeImage(picture("rgb.png"), bytes, "two", true);
    cache()->waitForDiskWrites();
    EXPECT_EQ(cache()->getDiskCount(), 2u);
    // The size on disk is the sum of the file lengths. Both entries hold the same bytes unchanged,
    // so it is twice their length.
    EXPECT_EQ(cache()->getSize(), 2 * bytes->length());
    EXPECT_EQ(cache()->getMemoryCount(), 2u);
    EXPECT_GT(cache()->getMemorySize(), 0u);
    cache()->removeImageForKey("one");
    // The count is read straight after the removal with no wait, so the file must be gone when the
    // call returns.
    EXPECT_EQ(cache()->getDiskCount(), 1u);
    EXPECT_FALSE(cache()->imageFromKey("one"));
    cache()->clearDisk();
    EXPECT_EQ(cache()->getDiskCount(), 0u);
    // Clearing removes the entries but leaves the folder itself in place for later stores.
    EXPECT_TRUE(fs::is_directory(cache()->diskCachePath()));
}

}  // namespace
