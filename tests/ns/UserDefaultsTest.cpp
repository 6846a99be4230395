/*
 * Exercises the persistent settings store end to end: values are set, saved as a property list,
 * then read back through a fresh instance or straight from the file. Some tests use the shared
 * instance, whose file lies in the preferences directory; others build a store on their own file
 * in the documents directory. The shared instance lives across calls, so a test that wants the
 * file read again drops it with resetForTesting first. Saving is reached by three routes: an
 * explicit synchronize, a scheduler supplied by the test, and the main run loop.
 */
#include <gtest/gtest.h>

#include <thread>

#include "platform/ns/AppHome.h"
#include "platform/ns/FileManager.h"
#include "platform/ns/Foundation.h"
#include "platform/ns/Log.h"
#include "platform/ns/PropertyList.h"
#include "platform/ns/RunLoop.h"
#include "platform/ns/UserDefaults.h"

using namespace ns;

namespace {

// The file the shared instance must use. The corruption tests plant a bad file here, so it has to
// agree with path(), which the first test checks.
std::string defaultsPath() { return preferencesDirectory() + "/com.example.tradedir.plist"; }

}  // namespace

TEST(UserDefaults, StoredUnderBundleIdentifierAndSurvivesReload) {
    auto d = UserDefaults::standardUserDefaults();
    EXPECT_EQ(d->path(), defaultsPath());
    auto rows = arr({Dictionary::withStringPairs({{"name", str("杭州")}, {"id", num(1)}}),
                     Dictionary::withStringPairs({{"name", str("宁波")}, {"id", num(2)}})});
    d->setObject(rows, "cities");
    d->setInteger(7, "count");
    d->setDouble(2.5, "ratio");
    d->setBool(true, "flag");
    d->setObject(str("中文"), "text");
    d->setObject(Data::withString("abc"), "blob");
    ASSERT_TRUE(d->synchronize());

    // Forces the next call to build a new instance, so the values below can come only from the
    // file. The old object stays alive in d, so the new one cannot reuse its address and the
    // pointer check is meaningful.
    UserDefaults::resetForTesting();
    auto r = UserDefaults::standardUserDefaults();
    ASSERT_NE(r.get(), d.get());
    EXPECT_TRUE(r->arrayForKey("cities")->isEqual(*rows));
    EXPECT_EQ(r->integerForKey("count"), 7);
    EXPECT_DOUBLE_EQ(r->doubleForKey("ratio"), 2.5);
    EXPECT_TRUE(r->boolForKey("flag"));
    // Equality would not notice a flag read back as 1, so the kind of each number is checked as
    // well as its value.
    EXPECT_TRUE(as<Number>(r->objectForKey("flag"))->isBoolean());
    EXPECT_FALSE(as<Number>(r->objectForKey("count"))->isFloatingPoint());
    EXPECT_TRUE(as<Number>(r->objectForKey("ratio"))->isFloatingPoint());
    EXPECT_EQ(r->stringForKey("text"), "中文");
    EXPECT_EQ(r->dataForKey("blob")->toString(), "abc");
}

// A value set again as it is needs no save; one of another type that compares equal (YES for 1) does.
TEST(UserDefaults, SettingTheSameValueAgainIsNoChange) {
    const std::string path = documentsDirectory() + "/same.plist";
    auto d = std::make_shared<UserDefaults>(path);
    d->setObject(arr({str("a"), num(1)}), "list");
    d->setInteger(1, "n");
    ASSERT_TRUE(d->synchronize());
    // With the file gone, a save shows itself by creating it again.
    ASSERT_TRUE(FileManager::defaultManager()->removeItemAtPath(path));
    // A newly built array with equal contents: the store has to compare by content, since the
    // pointers differ.
    d->setObject(arr({str("a"), num(1)}), "list");
    d->setInteger(1, "n");
    ASSERT_TRUE(d->synchronize());
    EXPECT_FALSE(FileManager::defaultManager()->fileExistsAtPath(path));
    d->setBool(true, "n");
    ASSERT_TRUE(d->synchronize());
    ASSERT_TRUE(FileManager::defaultManager()->fileExistsAtPath(path));
    UserDefaults::resetForTesting();
    auto r = std::make_shared<UserDefaults>(path);
    EXPECT_TRUE(as<Number>(r->objectForKey("n"))->isBoolean());
}

TEST(UserDefaults, TypedGettersCoerceAsThePlatformDoes) {
    auto d = std::make_shared<UserDefaults>(documentsDirectory() + "/typed.plist");
    d->setObject(num(12), "n");
    d->setObject(num(2.75), "r");
    d->setObject(str("34abc"), "s");
    d->setObject(str("YES"), "yes");
    d->setObject(arr({}), "a");
    struct Case {
        const char* key;
        // nullopt stands for no string at all, which is distinct from an empty one.
        std::optional<std::string> string;
        long integer;
        double real;
        bool boolean;
    };
    // Numbers in text are read from the leading digits, so "34abc" gives 34, while "YES" gives 0
    // as a number but true as a boolean. The integer getter drops the fraction (2.75 gives 2). An
    // array and a missing key both give the zero values.
    const Case cases[] = {
        {"n", "12", 12, 12.0, true},  {"r", "2.75", 2, 2.75, true},     {"s", "34abc", 34, 34.0, true},
        {"yes", "YES", 0, 0.0, true}, {"a", std::nullopt, 0, 0, false}, {"missing", std::nullopt, 0, 0, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(d->stringForKey(c.key), c.string) << c.key;
        EXPECT_EQ(d->integerForKey(c.key), c.integer) << c.key;
        EXPECT_DOUBLE_EQ(d->doubleForKey(c.key), c.real) << c.key;
        EXPECT_EQ(d->boolForKey(c.key), c.boolean) << c.key;
    }
    // The collection getters do not convert: a value of another type yields nil.
    EXPECT_FALSE(d->arrayForKey("n"));
    EXPECT_FALSE(d->dictionaryForKey("a"));
}

TEST(UserDefaults, NilRemovesAndRegisteredDefaultsShowThrough) {
    auto d = std::make_shared<UserDefaults>(documentsDirectory() + "/nil.plist");
    d->registerDefaults(Dictionary::withStringPairs({{"k", str("registered")}, {"other", num(1)}}));
    EXPECT_EQ(d->stringForKey("k"), "registered");
    d->setObject(str("mine"), "k");
    EXPECT_EQ(d->stringForKey("k"), "mine");
    // "k" is both registered and set but counts once; "other" is the second entry.
    EXPECT_EQ(d->dictionaryRepresentation()->count(), 2u);
    d->setObject(nullptr, "k");
    EXPECT_EQ(d->stringForKey("k"), "registered");
    d->setObject(str("x"), "gone");
    d->removeObjectForKey("gone");
    EXPECT_FALSE(d->objectForKey("gone"));
    // All own values are removed by now, yet the save still has to produce a readable, empty
    // dictionary.
    ASSERT_TRUE(d->synchronize());
    // Registered defaults are never written.
    auto onDisk = dictionaryWithContentsOfFile(d->path());
    ASSERT_TRUE(onDisk);
    EXPECT_EQ(onDisk->count(), 0u);
}

TEST(UserDefaults, NonPropertyListValuesRaiseAndStoredValuesAreCopies) {
    auto d = std::make_shared<UserDefaults>(documentsDirectory() + "/copy.plist");
    // The null sits inside an array, so the check has to descend into containers.
    EXPECT_THROW(d->setObject(arr({Null::null()}), "bad"), Exception);
    auto m = MutableArray::array();
    m->addObject(str("a"));
    // The store takes a snapshot here; the later append must not reach it, so the count stays 1.
    d->setObject(m, "list");
    m->addObject(str("b"));
    EXPECT_EQ(d->arrayForKey("list")->count(), 1u);
}

TEST(UserDefaults, CorruptFileIsSetAsideWithLogLine) {
    const std::string path = defaultsPath();
    // Begins with the binary property list signature, so the damage shows only when the rest is
    // parsed.
    const std::string garbage = "bplist00 this is not a settings file";
    ASSERT_TRUE(writeDataToFile(*Data::withString(garbage), path, false));
    // Called before the load so that the second call returns just the line the load logs.
    captureLogForTesting();
    UserDefaults::resetForTesting();
    auto d = UserDefaults::standardUserDefaults();
    EXPECT_FALSE(d->objectForKey("anything"));
    auto lines = captureLogForTesting();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("set aside"), std::string::npos) << lines[0];

    auto names = FileManager::defaultManager()->contentsOfDirectoryAtPath(preferencesDirectory());
    // The single entry is the renamed file: nothing remains under the original name, and no new
    // file is written by the load alone.
    ASSERT_EQ(names->count(), 1u);
    const std::string aside = *asString(names->objectAtIndex(0));
    EXPECT_TRUE(aside.starts_with("com.example.tradedir.plist.corrupt-")) << aside;
    EXPECT_EQ(FileManager::defaultManager()->contentsAtPath(preferencesDirectory() + "/" + aside)->toString(), garbage);

    // The app goes on and saves fresh settings.
    d->setObject(str("v"), "k");
    ASSERT_TRUE(d->synchronize());
    EXPECT_TRUE(dictionaryWithContentsOfFile(path));
}

TEST(UserDefaults, WrongTopLevelTypeCountsAsCorrupt) {
    // A well-formed property list whose root is an array, so parsing succeeds and only the type of
    // the root is wrong.
    ASSERT_TRUE(PropertyList::writeToFile(arr({str("not a dictionary")}), defaultsPath(), true));
    UserDefaults::resetForTesting();
    EXPECT_EQ(UserDefaults::standardUserDefaults()->dictionaryRepresentation()->count(), 0u);
    EXPECT_EQ(FileManager::defaultManager()->contentsOfDirectoryAtPath(preferencesDirectory())->count(), 1u);
}

TEST(UserDefaults, DelayedSaveRunsThroughScheduler) {
    std::vector<std::pair<double, std::function<void()>>> scheduled;
    UserDefaults::setDelayedSaveScheduler(
        [&](double s, std::function<void()> f) { scheduled.emplace_back(s, std::move(f)); });
    auto d = std::make_shared<UserDefaults>(documentsDirectory() + "/delayed.plist");
    d->setObject(str("1"), "a");
    d->setObject(str("2"), "b");
    ASSERT_EQ(scheduled.size(), 1u);  // one save for a burst of changes
    EXPECT_FALSE(FileManager::defaultManager()->fileExistsAtPath(d->path()));
    // Runs the save by hand. It was scheduled at the first change but writes the state at the time
    // it runs, so "b" is included.
    scheduled[0].second();
    EXPECT_EQ(dictionaryWithContentsOfFile(d->path())->count(), 2u);
    // The scheduler refers to the local vector, so it must be cleared before the vector is
    // destroyed.
    UserDefaults::setDelayedSaveScheduler(nullptr);
}

TEST(UserDefaults, SavedByTheMainRunLoopShortlyAfterAChange) {
    auto d = UserDefaults::standardUserDefaults();
    d->setObject(str("v"), "k");
    EXPECT_FALSE(FileManager::defaultManager()->fileExistsAtPath(d->path()));
    // The loop has not run since the change, which is why the file was still absent; running it
    // lets the pending save happen, within five seconds.
    EXPECT_TRUE(
        RunLoop::main()->runUntil([&] { return FileManager::defaultManager()->fileExistsAtPath(d->path()); }, 5.0));
    EXPECT_EQ(dictionaryWithContentsOfFile(d->path())->count(), 1u);
}

TEST(UserDefaults, ThreadSafe) {
    auto d = std::make_shared<UserDefaults>(documentsDirectory() + "/threads.plist");
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < 200; ++i) {
                // Each key has one writer, while the neighbouring thread reads it: thread 3 reads
                // "k0".
                d->setInteger(i, "k" + std::to_string(t));
                (void)d->integerForKey("k" + std::to_string((t + 1) % 4));
                // Saves at i = 0, 50, 100 and 150, so that they overlap with the other threads'
                // writes.
                if (i % 50 == 0) d->synchronize();
            }
        });
    }
    for (auto& t : threads) t.join();
    // Picks up the writes made after the last save inside the loops; each key must then hold its
    // writer's final value, 199.
    ASSERT_TRUE(d->synchronize());
    auto onDisk = dictionaryWithContentsOfFile(d->path());
    ASSERT_TRUE(onDisk);
    for (int t = 0; t < 4; ++t)
        EXPECT_EQ(as<Number>(onDisk->objectForStringKey("k" + std::to_string(t)))->intValue(), 199);
}
