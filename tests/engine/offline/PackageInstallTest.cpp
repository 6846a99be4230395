// The package scan end to end: packages from the builder placed in Documents, scanned on the installer's
// thread, checked against the installed cities, unpacked, verified and moved into the store; the UI
// messages of each run; hostile packages; space shortage; the guarded flags and the interrupted moves.
#include <atomic>
#include <chrono>
#include <map>
#include <thread>

#include "engine/base/MD5.h"
#include "engine/map/COfflineDataCache.h"
#include "engine/offline/COLPackageTask.h"
#include "tests/engine/offline/InstallFixture.h"

using namespace installtest;
using namespace zazengine;
using fakes::offline::BuildBlockFile;
using fakes::offline::DemoPackageCity;
using fakes::offline::PackageCity;
using fakes::offline::PackageFault;

namespace {

PackageCity demo(const char* d = "1", const char* m = "1", const char* c = "1") {
    PackageCity city = DemoPackageCity();
    city.dataVersion = d;
    city.mapVersion = m;
    city.cityVersion = c;
    return city;
}

// A second city whose one block lies away from the demo region: all its tiles empty, a smaller package.
PackageCity emptyCity() {
    PackageCity city;
    city.id = 180;
    city.name = "empty";
    city.fileName = "empty";
    city.blocks = {{400, 100}};
    return city;
}

// A city of one block whose files a test writes itself.
PackageCity handMadeCity(int id, const char* name, int bx, int by) {
    PackageCity city;
    city.id = id;
    city.name = name;
    city.fileName = name;
    city.blocks = {{bx, by}};
    return city;
}

constexpr double kMiB = 1024.0 * 1024.0;
std::atomic<double> g_free{0};
double reportedFree(const char*) { return g_free.load(); }

}  // namespace

TEST(PackageNames, TextNameOfAPackage) {
    struct Case {
        const char* path;
        const char* name;
    } cases[] = {
        {"/docs/city.zmap.zip", "city.txt"}, {"/docs/city.zmap.zmap", "city.txt"}, {"/docs/city.zmap", "city.txt"},
        {"/docs/city.zip", "city.txt"},      {"C:\\docs\\city.zip", "city.txt"},   {"city.dat", "city.dat"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(COLPackageInstaller::PackageTextName(CVString(c.path)).Compare(CVString(c.name)), 0);
    }
}

TEST(PackageNames, OnlyBlockFileNamesFindAStoreFolder) {
    struct Case {
        const char* name;
        const char* folder;  // null: refused
    } cases[] = {
        {"1234_567.map", "123_56/"},  {"1234_567_18.map", "123_56/"}, {"7_9.map", "0_0/"},     {"0_12.map", "0_1/"},
        {"../x.map", nullptr},        {"readme.map", nullptr},        {"1_2_17.map", nullptr}, {"-1_2.map", nullptr},
        {"01_2.map", nullptr},        {"1_2.map.bak", nullptr},       {"1_2.dat", nullptr},    {"1_2", nullptr},
        {"1_2/../../x.map", nullptr}, {"1234567890_1.map", nullptr},  {"1_2.MAP", nullptr},    {"", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CVString folder;
        ASSERT_EQ(COLPackageInstaller::BlockFolderOf(CVString(c.name), folder), c.folder ? 1 : 0);
        if (c.folder) {
            EXPECT_EQ(folder.Compare(CVString(c.folder)), 0);
        }
    }
}

TEST_F(InstallTest, InstallsThePlacedPackage) {
    const PackageCity city = demo();
    fs::path pkg = place("hangzhou.zip", city);
    EXPECT_EQ(scan(), (std::vector<Msg>{{2, 1}, {6, 1}, {5, 0}}));
    for (auto& [bx, by] : city.blocks) EXPECT_EQ(readFile(storeFile(bx, by)), BuildBlockFile(bx, by, 11, 17));
    EXPECT_FALSE(fs::exists(pkg));
    EXPECT_FALSE(fs::exists(sdk / "VazadMap/Mapdata/hangzhou.cfg"));
    EXPECT_TRUE(fs::exists(sdk / "VazadMap/Mapdata/hangzhou.chk"));  // kept, as the block files' list
    COLUpdateRecord r;
    ASSERT_TRUE(installed(city.id, &r));
    EXPECT_EQ(r.local.status, 4);
    EXPECT_EQ(r.local.ratio, 10000);
    EXPECT_EQ(r.local.size, int(readFile(storeFile(city.blocks[0].first, city.blocks[0].second)).size()));
    EXPECT_EQ(r.local.files.GetSize(), int(city.blocks.size()));
    expectContained();
}

TEST_F(InstallTest, LevelEighteenFilesAndDigestsInCapitals) {
    PackageCity city = demo();
    city.endLevel = 18;
    place("hangzhou.zmap.zip", city, PackageFault::UpperCaseDigests);
    EXPECT_EQ(scan(), (std::vector<Msg>{{2, 1}, {6, 1}, {5, 0}}));
    for (auto& [bx, by] : city.blocks) {
        EXPECT_EQ(readFile(storeFile(bx, by)), BuildBlockFile(bx, by, 11, 17));
        EXPECT_EQ(readFile(storeFile(bx, by, true)), BuildBlockFile(bx, by, 18, 18));
    }
    expectContained();
}

TEST_F(InstallTest, VersionsAgainstTheInstalledCity) {
    place("first.zip", demo("5", "5", "5"));
    ASSERT_EQ(scan(), (std::vector<Msg>{{2, 1}, {6, 1}, {5, 0}}));
    struct Case {
        const char *d, *m, *c;
        int check;     // CheckPackage
        bool current;  // IsPackageCurrent
    } cases[] = {
        {"5", "5", "5", 3, true},  {"6", "5", "5", 3, true},  {"5", "5", "6", 3, true},
        {"4", "5", "5", 2, false}, {"5", "5", "4", 2, false}, {"6", "4", "5", 3, false},  // one greater wins the check
        {"", "5", "5", 2, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.d) + "." + c.m + "." + c.c);
        fs::path p = place("probe.zip", demo(c.d, c.m, c.c));
        tagOffLineFileInfo info;
        EXPECT_EQ(installer->CheckPackage(path(p), &info), c.check);
        if (c.check == 3) {
            EXPECT_EQ(info.cityId, DemoPackageCity().id);
            EXPECT_EQ(info.version.Compare(CVString((std::string(c.c) + "." + c.d + "." + c.m).c_str())), 0);
        }
        COLUpdateElement local;
        local.cityId = DemoPackageCity().id;
        local.dataVersion = c.d;
        local.mapVersion = c.m;
        local.cityVersion = c.c;
        EXPECT_EQ(installer->IsPackageCurrent(local) != 0, c.current);
        fs::remove(p);
    }
    // Equal versions install again; one lower is refused with the package left where it lies.
    place("again.zip", demo("5", "5", "5"));
    EXPECT_EQ(scan(), (std::vector<Msg>{{2, 1}, {6, 1}, {5, 0}}));
    fs::path older = place("older.zip", demo("5", "4", "5"));
    EXPECT_EQ(scan(), (std::vector<Msg>{{6, 0}, {5, 1}, {3, 1}}));
    EXPECT_TRUE(fs::exists(older));
    COLUpdateRecord r;
    ASSERT_TRUE(installed(DemoPackageCity().id, &r));
    EXPECT_EQ(r.local.mapVersion.Compare(CVString("5")), 0);
    expectContained();
}

TEST_F(InstallTest, UnpackedBlockEndsAsDatInItsStoreFolder) {
    // An unpacked city left by an earlier scan: 1234_567.map in folder 123_56, and its level-18 file.
    std::string block(3000, '\0'), block18(1500, '\0');
    for (size_t i = 0; i < block.size(); ++i) block[i] = char(i * 7);
    for (size_t i = 0; i < block18.size(); ++i) block18[i] = char(i * 13);
    const fs::path unpack = sdk / "VazadMap/Mapdata";
    writeFile(unpack / "123_56/1234_567.map", block);
    writeFile(unpack / "123_56/1234_567_18.map", block18);
    writeFile(unpack / "x.cfg", fakes::offline::ConfigText(handMadeCity(77, "x", 1234, 567)));
    auto md5 = [](const std::string& b, size_t at) {
        char hex[33];
        MD5::HexDigest(hex, reinterpret_cast<const unsigned char*>(b.data()) + at, 1024);
        return std::string(hex);
    };
    auto entry = [&](const char* name, const std::string& b) {
        return "{\"size\":" + std::to_string(b.size()) + ",\"name\":\"" + name + "\",\"smd5\":\"" + md5(b, 0) +
               "\",\"emd5\":\"" + md5(b, b.size() - 1024) + "\"}";
    };
    writeFile(unpack / "x.chk", "[" + entry("1234_567.map", block) + "," + entry("1234_567_18.map", block18) +
                                    ",{\"name\":\"incomplete.map\",\"size\":1}]");
    // No package at all: what is unpacked is installed, and no count of packages is posted.
    EXPECT_EQ(scan(), (std::vector<Msg>{{6, 1}, {5, 1}}));
    EXPECT_EQ(readFile(sdk / "data/123_56/1234_567.dat"), block);
    EXPECT_EQ(readFile(sdk / "data/123_56/1234_567_18.dat"), block18);
    EXPECT_FALSE(fs::exists(unpack / "123_56/1234_567.map"));
    EXPECT_TRUE(installed(77));
    // Nothing left: (6, 0) and (5, 1) only.
    EXPECT_EQ(scan(), (std::vector<Msg>{{6, 0}, {5, 1}}));
}

TEST_F(InstallTest, SmallerPackagesFirst) {
    place("a-demo.zip", demo());
    place("b-empty.zip", emptyCity());
    EXPECT_EQ(scan(), (std::vector<Msg>{{2, 1}, {2, 2}, {6, 2}, {5, 0}}));
    ASSERT_EQ(installer->Packages().GetSize(), 2);
    EXPECT_EQ(installer->Packages()[0]->cityId, 180);
    EXPECT_EQ(installer->Packages()[1]->cityId, DemoPackageCity().id);
    EXPECT_LT(installer->Packages()[0]->packageSize, installer->Packages()[1]->packageSize);
    EXPECT_TRUE(installed(180));
    EXPECT_TRUE(installed(DemoPackageCity().id));
    expectContained();
}

TEST_F(InstallTest, TooLittleSpaceLeavesThePackage) {
    fs::path pkg = place("hangzhou.zip", demo());
    tagOffLineFileInfo info;
    ASSERT_EQ(installer->CheckPackage(path(pkg), &info), 3);
    // One byte short of the package size plus the 5 MiB margin.
    g_free = double(info.packageSize) + 5 * kMiB - 1;
    VSetUnzipFreeSpaceProbe(&reportedFree);
    EXPECT_EQ(scan(), (std::vector<Msg>{{2, 1}, {6, 0}, {5, 1}, {3, 1}}));
    EXPECT_TRUE(fs::exists(pkg));
    EXPECT_FALSE(installed(DemoPackageCity().id));
    // The free space cannot be read: the scan ends at once, and the download may go on.
    g_free = -1;
    EXPECT_EQ(scan(), (std::vector<Msg>{{5, 1}}));
    g_free = 64 * kMiB;
    EXPECT_EQ(scan(), (std::vector<Msg>{{2, 1}, {6, 1}, {5, 0}}));
    expectContained();
}

TEST_F(InstallTest, HostilePackages) {
    using F = PackageFault;
    const std::vector<Msg> refused{{6, 0}, {5, 1}, {3, 1}};  // the check refused it
    const std::vector<Msg> unpackFailed{{2, 1}, {6, 0}, {5, 1}, {3, 1}};
    const std::vector<Msg> notVerified{{2, 1}, {6, 0}, {5, 0}, {3, 1}};
    struct Case {
        const char* what;
        F fault;
        int check;
        std::vector<Msg> messages;
        bool packageStays;
    } cases[] = {
        {"a truncated zip", F::Truncated, 0, refused, true},
        {"a block longer than listed", F::BlockLength, 3, notVerified, false},
        {"a block's first digest wrong", F::BlockFirstDigest, 3, notVerified, false},
        {"a block's last digest wrong", F::BlockLastDigest, 3, notVerified, false},
        {"no check file", F::NoCheck, 3, notVerified, false},
        {"a configuration missing a key", F::ConfigMissingKey, 1, refused, true},
        {"a configuration of two objects", F::ConfigTwoObjects, 1, refused, true},
        {"an entry \"../x.map\"", F::EntryParent, 3, unpackFailed, true},
        {"an absolute entry", F::EntryAbsolute, 3, unpackFailed, true},
        {"an entry with backslashes", F::EntryBackslash, 3, unpackFailed, true},
        {"a configuration entry climbing out", F::ConfigClimbing, 0, refused, true},
        {"a check name \"../x.map\"", F::CheckNameParent, 3, notVerified, false},
        {"a check name not of a block", F::CheckNameNotBlock, 3, notVerified, false},
        {"a block larger than its check entry", F::BlockOverListed, 3, unpackFailed, true},
        {"its lists in a subfolder", F::Subfolder, 3, unpackFailed, true},
    };
    const auto [bx, by] = DemoPackageCity().blocks.front();
    const fs::path firstBlock = sdk / "VazadMap/Mapdata" / (std::to_string(bx / 10) + "_" + std::to_string(by / 10)) /
                                (std::to_string(bx) + "_" + std::to_string(by) + ".map");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::path pkg = place("hostile.zip", demo(), c.fault);
        EXPECT_EQ(installer->CheckPackage(path(pkg), nullptr), c.check);
        EXPECT_EQ(scan(), c.messages);
        EXPECT_EQ(fs::exists(pkg), c.packageStays);
        EXPECT_FALSE(installed(DemoPackageCity().id));
        EXPECT_FALSE(fs::exists(root / "absolute.map"));
        EXPECT_FALSE(fs::exists(sdk / "..\\x.map"));
        if (fs::exists(sdk / "VazadMap/Mapdata/zeros.map")) {
            EXPECT_LE(fs::file_size(sdk / "VazadMap/Mapdata/zeros.map"), 10u);
        }
        EXPECT_FALSE(fs::exists(sdk / "VazadMap/Mapdata/0_0/0_0.map")) << "not written past its listed size";
        // A block that failed its check is not left to fill the disk.
        if (c.fault == F::BlockLength || c.fault == F::BlockFirstDigest || c.fault == F::BlockLastDigest) {
            EXPECT_FALSE(fs::exists(firstBlock));
        }
        // A package refused whole leaves nothing of it behind.
        if (c.packageStays && fs::exists(sdk / "VazadMap")) {
            for (auto& e : fs::recursive_directory_iterator(sdk / "VazadMap"))
                EXPECT_FALSE(e.is_regular_file()) << "left behind: " << fs::relative(e.path(), sdk);
        }
        expectContained();
        fs::remove_all(sdk / "VazadMap");
        fs::remove(pkg);
    }
    // After all of them the good package still installs.
    place("hangzhou.zip", demo());
    EXPECT_EQ(scan(), (std::vector<Msg>{{2, 1}, {6, 1}, {5, 0}}));
    expectContained();
}

// Hostile packages of a later version over an installed city. One that is refused, fails to unpack or
// fails verification leaves everything outside the unpack folder byte for byte as it was (the store and
// the record files), also after a restart and a scan of what it left; one that installs keeps nothing the
// check list does not name. A configuration given twice does not register the city at the second one's
// versions, so the genuine later package still installs.
TEST_F(InstallTest, HostilePackagesOverAnInstalledCity) {
    using F = PackageFault;
    const std::vector<Msg> refused{{6, 0}, {5, 1}, {3, 1}};
    const std::vector<Msg> unpackFailed{{2, 1}, {6, 0}, {5, 1}, {3, 1}};
    const std::vector<Msg> notVerified{{2, 1}, {6, 0}, {5, 0}, {3, 1}};
    const std::vector<Msg> installs{{2, 1}, {6, 1}, {5, 0}};
    place("hangzhou.zip", demo());
    ASSERT_EQ(scan(), installs);
    const int id = DemoPackageCity().id;
    // Everything but the unpack and check folders: the store and the record files.
    auto outside = [&] {
        std::map<std::string, std::string> files;
        for (auto& e : fs::recursive_directory_iterator(root)) {
            const fs::path rel = fs::relative(e.path(), sdk);
            if (!e.is_regular_file() || *rel.begin() == "VazadMap" ||
                *fs::relative(e.path(), root).begin() == "Documents")
                continue;
            files[fs::relative(e.path(), root).string()] = readFile(e.path());
        }
        return files;
    };
    const auto before = outside();
    ASSERT_TRUE(before.count("Caches/VazadMapSdk/OfflineUpdate.dat"));
    struct Case {
        const char* what;
        F fault;
        std::vector<Msg> messages;
    } cases[] = {
        {"an entry over a store file", F::EntryStoreFile, unpackFailed},
        {"entries over the record files", F::EntryRecordFiles, unpackFailed},
        {"a configuration given twice", F::ConfigTwice, unpackFailed},
        {"a listed block of 1 GiB", F::BlockHuge, unpackFailed},
        {"an entry \"../x.map\"", F::EntryParent, unpackFailed},
        {"a truncated zip", F::Truncated, refused},
        {"a block's digest wrong", F::BlockFirstDigest, notVerified},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::path pkg = place("hostile.zip", demo("2"), c.fault);
        EXPECT_EQ(scan(), c.messages);
        EXPECT_TRUE(outside() == before);
        EXPECT_FALSE(fs::exists(sdk / "VazadMap/Mapdata/0_0/0_0.map"));
        // A restart and a scan of what the package left change nothing either.
        fs::remove(pkg);
        installer.reset();
        manager = std::make_unique<QuietManager>();
        manager->Load(folder(sdk));
        installer = std::make_unique<RecordingInstaller>();
        installer->SetDataManager(manager.get());
        installer->SetSdkFolder(folder(sdk));
        scan();
        EXPECT_TRUE(outside() == before);
        COLUpdateRecord r;
        ASSERT_TRUE(installed(id, &r));
        EXPECT_EQ(r.local.dataVersion.Compare(CVString("1")), 0);
        expectContained();
        fs::remove_all(sdk / "VazadMap");
    }
    // The genuine later package is not taken for an older one.
    place("hangzhou.zip", demo("2"));
    EXPECT_EQ(scan(), installs);
    COLUpdateRecord r;
    ASSERT_TRUE(installed(id, &r));
    EXPECT_EQ(r.local.dataVersion.Compare(CVString("2")), 0);

    // Entries the check list does not name are neither unpacked nor kept; the city installs.
    for (F fault : {F::EntryUnlisted, F::Bomb}) {
        place("extra.zip", demo("3"), fault);
        EXPECT_EQ(scan(), installs);
        for (const char* name : {"readme.txt", "0_0/9_9.map", "zeros.bin", "zeros.map"})
            EXPECT_FALSE(fs::exists(sdk / "VazadMap/Mapdata" / name)) << name;
        ASSERT_TRUE(installed(id, &r));
        EXPECT_EQ(r.local.dataVersion.Compare(CVString("3")), 0);
        expectContained();
    }
}

TEST_F(InstallTest, AFailedPackageDoesNotHoldBackTheNext) {
    // The failing package is the smallest; the scan passes over it to the good one.
    place("a-bomb.zip", emptyCity(), PackageFault::EntryParent);
    place("b-demo.zip", demo());
    EXPECT_EQ(scan(), (std::vector<Msg>{{2, 1}, {2, 2}, {6, 1}, {5, 1}, {3, 1}}));
    EXPECT_TRUE(installed(DemoPackageCity().id));
    EXPECT_FALSE(installed(180));
    expectContained();
}

TEST_F(InstallTest, TwoPackagesOfOneCity) {
    place("a.zip", demo("1", "1", "1"));
    place("b.zip", demo("2", "1", "1"));
    EXPECT_EQ(scan(), (std::vector<Msg>{{2, 1}, {2, 2}, {6, 1}, {5, 0}}));
    CVArray<COLUpdateRecord> list;
    manager->Command(COLDataManager::kGetList, &list);
    ASSERT_EQ(list.GetSize(), 1);
    EXPECT_TRUE(fs::is_empty(docs));
    expectContained();
}

TEST_F(InstallTest, OneScanAtATime) {
    place("hangzhou.zip", demo());
    std::mutex m;
    std::condition_variable cv;
    bool release = false;
    installer->onPost = [&](Msg msg) {
        if (msg != Msg{2, 1}) return;
        std::unique_lock<std::mutex> g(m);
        cv.wait(g, [&] { return release; });
    };
    ASSERT_EQ(installer->StartScan(1), 1);
    // Taken by the command itself, before the thread runs.
    EXPECT_EQ(installer->IsScanning(), 1);
    EXPECT_EQ(installer->IsInstalling(), 1);
    EXPECT_EQ(installer->StartScan(1), 0);
    EXPECT_EQ(installer->StartScan(1), 0);
    EXPECT_EQ(installer->StartScan(0), 1);  // below 1: nothing to do
    {
        std::lock_guard<std::mutex> g(m);
        release = true;
    }
    cv.notify_all();
    installer->WaitForScan();
    EXPECT_EQ(installer->take(), (std::vector<Msg>{{2, 1}, {6, 1}, {5, 0}}));
    EXPECT_EQ(installer->IsScanning(), 0);
    // Free again once the scan ended.
    EXPECT_EQ(scan(), (std::vector<Msg>{{6, 0}, {5, 1}}));
    RecordingInstaller unset;
    EXPECT_EQ(unset.StartScan(1), 0);  // no data manager, no folder
    EXPECT_TRUE(unset.take().empty());
}

TEST_F(InstallTest, InterruptedMovesFinishAtTheNextScan) {
    const PackageCity city = demo();
    const auto [bx, by] = city.blocks[0];
    // A kill after the block went into the store, before the city was registered: the unpack folder has
    // lost the block, the store has it whole.
    ASSERT_EQ(UnzipPackage(path(place("hangzhou.zip", city)), folder(sdk)), 1);
    fs::remove(docs / "hangzhou.zip");
    const fs::path unpacked = sdk / "VazadMap/Mapdata" / (std::to_string(bx / 10) + "_" + std::to_string(by / 10)) /
                              (std::to_string(bx) + "_" + std::to_string(by) + ".map");
    fs::create_directories(storeFile(bx, by).parent_path());
    fs::rename(unpacked, storeFile(bx, by));
    // And a copy cut short under the temporary name.
    writeFile(storeFile(bx, by).string() + ".tmp", "partial");
    EXPECT_EQ(scan(), (std::vector<Msg>{{6, 1}, {5, 1}}));
    EXPECT_TRUE(installed(city.id));
    EXPECT_FALSE(fs::exists(storeFile(bx, by).string() + ".tmp"));
    expectContained();
}

TEST_F(InstallTest, ABlockGoneFromBothPlacesKeepsTheCityOut) {
    const PackageCity city = demo();
    const auto [bx, by] = city.blocks[0];
    ASSERT_EQ(UnzipPackage(path(place("hangzhou.zip", city)), folder(sdk)), 1);
    fs::remove(docs / "hangzhou.zip");
    fs::remove_all(sdk / "VazadMap/Mapdata" / (std::to_string(bx / 10) + "_" + std::to_string(by / 10)));
    // A store file of the wrong length does not count as moved.
    writeFile(storeFile(bx, by), BuildBlockFile(bx, by, 11, 17).substr(0, 50000));
    EXPECT_EQ(scan(), (std::vector<Msg>{{6, 0}, {5, 1}}));
    EXPECT_FALSE(installed(city.id));
    EXPECT_TRUE(fs::exists(sdk / "VazadMap/Mapdata/hangzhou.cfg"));
}

TEST_F(InstallTest, LongDigestTextsFailTheCheck) {
    const fs::path unpack = sdk / "VazadMap/Mapdata";
    std::string block(2048, 'b');
    writeFile(unpack / "0_0/1_2.map", block);
    writeFile(unpack / "y.cfg", fakes::offline::ConfigText(handMadeCity(78, "y", 1, 2)));
    char hex[33];
    MD5::HexDigest(hex, reinterpret_cast<const unsigned char*>(block.data()), 1024);
    // The right digest followed by padding up to 50 characters.
    const std::string padded = std::string(hex) + std::string(18, ' ');
    writeFile(unpack / "y.chk", "[{\"size\":2048,\"name\":\"1_2.map\",\"smd5\":\"" + padded + "\",\"emd5\":\"" +
                                    std::string(hex) + "\"}]");
    CVArray<tag_CheckInfo> list;
    ASSERT_EQ(COLPackageInstaller::ReadCheckFile(path(unpack / "y.chk"), list), 1);
    ASSERT_EQ(list.GetSize(), 1);
    EXPECT_EQ(installer->InstallUnpackedData(folder(sdk)), 0);
    EXPECT_FALSE(installed(78));
}

TEST_F(InstallTest, PackageTaskCommandFourteenStartsTheScan) {
    COLPackageTask task;
    task.GetInstaller().SetDataManager(manager.get());
    task.GetInstaller().SetSdkFolder(folder(sdk));
    place("hangzhou.zip", demo());
    EXPECT_EQ(task.HandleCommand(14, 0), 1);
    EXPECT_EQ(task.IsInstalling(), 0);
    EXPECT_EQ(task.OnMessage(8013, 14, 1), 1);
    task.GetInstaller().WaitForScan();
    EXPECT_EQ(task.IsInstalling(), 0);
    EXPECT_TRUE(installed(DemoPackageCity().id));
    EXPECT_EQ(task.GetInstaller().UnpackedCount(), 1);
    task.Reset();
    EXPECT_EQ(task.GetInstaller().UnpackedCount(), 0) << "the task's reset resets the installer's counts";
    EXPECT_EQ(task.HandleCommand(99, 0), 1);
}
