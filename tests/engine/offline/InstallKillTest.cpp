// Installs cut short: a child process runs one scan over a placed package and is killed at a random moment;
// whatever the moment, the store never holds a block file that differs from the generator's, and the next
// scan (a child left to finish) installs the city. A child stopped dead after each step of the install in
// turn loses no city: the next start lists it.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <random>
#include <thread>

#include "tests/engine/offline/InstallFixture.h"

extern char** environ;

using namespace installtest;
using namespace zazengine;

namespace {

constexpr const char* kRootVariable = "TD_INSTALL_CHILD_ROOT";
constexpr const char* kStopVariable = "TD_INSTALL_CHILD_STOP_AT";
constexpr int kStopped = 42;  // the child's exit status when it stopped at its step

// The child's scan, stopped dead (no cleanup, no destructor) once it has passed its n-th install step.
struct StoppingInstaller : RecordingInstaller {
    int stopAt = 0;
    int steps = 0;
    void passed(const char*) override {
        if (++steps == stopAt) ::_exit(kStopped);
    }
};

pid_t spawnChild(const fs::path& root, int stopAt = 0) {
    std::string filter = "--gtest_filter=InstallKill.DISABLED_Child";
    std::string all = "--gtest_also_run_disabled_tests";
    std::string exe = fs::read_symlink("/proc/self/exe").string();
    std::string env = std::string(kRootVariable) + "=" + root.string();
    std::string stop = std::string(kStopVariable) + "=" + std::to_string(stopAt);
    // The child runs its one test whole: a shard's variables, inherited from a sharded run, would give that
    // test to another shard and the child would run nothing.
    const auto inherited = [](const char* e) {
        for (const char* name :
             {kRootVariable, kStopVariable, "GTEST_SHARD_INDEX=", "GTEST_TOTAL_SHARDS=", "GTEST_SHARD_STATUS_FILE="})
            if (std::strncmp(e, name, std::strlen(name)) == 0) return false;
        return true;
    };
    std::vector<char*> envp;
    for (char** e = environ; *e; ++e)
        if (inherited(*e)) envp.push_back(*e);
    envp.push_back(env.data());
    envp.push_back(stop.data());
    envp.push_back(nullptr);
    char* argv[] = {exe.data(), filter.data(), all.data(), nullptr};
    posix_spawn_file_actions_t quiet;
    posix_spawn_file_actions_init(&quiet);
    posix_spawn_file_actions_addopen(&quiet, 1, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    const int r = ::posix_spawn(&pid, exe.c_str(), &quiet, nullptr, argv, envp.data());
    posix_spawn_file_actions_destroy(&quiet);
    return r == 0 ? pid : -1;
}

int waitChild(pid_t pid) {
    int status = 0;
    ::waitpid(pid, &status, 0);
    return status;
}

// Waits until the child's scan has begun (its first check makes the SDK's "VazadMap" folder).
bool waitForScanStart(const fs::path& sdk, pid_t pid) {
    for (int i = 0; i < 100000; ++i) {
        if (fs::exists(sdk / "VazadMap")) return true;
        int status = 0;
        if (::waitpid(pid, &status, WNOHANG) == pid) return false;
        std::this_thread::sleep_for(std::chrono::microseconds(50));
    }
    return false;
}

class KillTest : public InstallTest {};

}  // namespace

// The child: one scan of the home the parent named, to its end.
TEST(InstallKill, DISABLED_Child) {
    const char* home = std::getenv(kRootVariable);
    ASSERT_NE(home, nullptr);
    const fs::path root(home);
    PlatformHooks hooks;
    hooks.documentsPath = [root] { return (root / "Documents").string(); };
    hooks.cachesPath = [root] { return (root / "Caches").string(); };
    VSetPlatformHooks(hooks);
    VInitEnginePaths();
    const CVString sdk(((root / "Caches/VazadMapSdk").string() + "/").c_str());
    QuietManager manager;
    manager.Load(sdk);
    StoppingInstaller installer;
    const char* stopAt = std::getenv(kStopVariable);
    installer.stopAt = stopAt ? std::atoi(stopAt) : 0;
    installer.SetDataManager(&manager);
    installer.SetSdkFolder(sdk);
    ASSERT_EQ(installer.StartScan(1), 1);
    installer.WaitForScan();
}

TEST_F(KillTest, AnInstallKilledAnywhereCompletesAtTheNextScan) {
    const auto city = fakes::offline::DemoPackageCity();
    const std::string zip = fakes::offline::BuildOfflinePackage(city);
    // How long one scan takes here, to spread the kills over it.
    writeFile(docs / "hangzhou.zip", zip);
    pid_t pid = spawnChild(root);
    ASSERT_GT(pid, 0);
    ASSERT_TRUE(waitForScanStart(sdk, pid));
    auto t0 = std::chrono::steady_clock::now();
    // Until the city is registered: its configuration deleted once its block is in the store.
    const fs::path cfg = sdk / "VazadMap/Mapdata/hangzhou.cfg",
                   block = storeFile(city.blocks[0].first, city.blocks[0].second);
    while (!(fs::exists(block) && !fs::exists(cfg)) && ::waitpid(pid, nullptr, WNOHANG) == 0)
        std::this_thread::sleep_for(std::chrono::microseconds(50));
    const auto whole =
        std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - t0) * 5 / 4;
    waitChild(pid);
    manager->Load(folder(sdk));
    ASSERT_TRUE(installed(city.id));

    const unsigned seed = std::random_device{}();
    std::mt19937 random(seed);
    SCOPED_TRACE("seed " + std::to_string(seed));
    for (int round = 0; round < 50; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        fs::remove_all(sdk);
        fs::remove_all(docs);
        fs::create_directories(sdk);
        writeFile(docs / "hangzhou.zip", zip);
        pid = spawnChild(root);
        ASSERT_GT(pid, 0);
        waitForScanStart(sdk, pid);
        std::this_thread::sleep_for(std::chrono::microseconds(random() % uint64_t(whole.count() + 1)));
        ::kill(pid, SIGKILL);
        waitChild(pid);
        expectContained(true);  // no block file of the store half written or foreign
        pid = spawnChild(root);
        ASSERT_GT(pid, 0);
        ASSERT_EQ(waitChild(pid), 0);
        manager->Load(folder(sdk));
        EXPECT_TRUE(installed(city.id));
        for (auto& [bx, by] : city.blocks)
            EXPECT_EQ(fakes::offline::BuildBlockFile(bx, by, 11, 17), readFile(storeFile(bx, by)));
        expectContained();
        if (HasFailure()) break;
    }
}

// The child stopped after each step of the install in turn, as a kill there would leave the disk. At the
// next start (the records read from disk and the cut install finished) the city is listed once its package
// is gone or a block of it lies in the store, and the store holds only whole blocks.
TEST_F(KillTest, AnInstallStoppedAfterAnyStepLosesNoCity) {
    const auto city = fakes::offline::DemoPackageCity();
    const std::string zip = fakes::offline::BuildOfflinePackage(city);
    const fs::path package = docs / "hangzhou.zip";
    for (int step = 1;; ++step) {
        SCOPED_TRACE("stopped after step " + std::to_string(step));
        ASSERT_LT(step, 200) << "the child never ran to its end";
        fs::remove_all(sdk);
        fs::remove_all(docs);
        fs::create_directories(sdk);
        writeFile(package, zip);
        const pid_t pid = spawnChild(root, step);
        ASSERT_GT(pid, 0);
        const int status = waitChild(pid);
        ASSERT_TRUE(WIFEXITED(status));
        const bool stopped = WEXITSTATUS(status) == kStopped;
        ASSERT_TRUE(stopped || WEXITSTATUS(status) == 0);

        QuietManager restarted;
        restarted.Load(folder(sdk));
        COLPackageInstaller start;
        start.SetDataManager(&restarted);
        start.SetSdkFolder(folder(sdk));
        start.ResumeInstall();
        int id = city.id;
        COLUpdateRecord record;
        const bool listed = restarted.Command(COLDataManager::kGetRecord, &id, &record) == 1;
        bool blockStored = false;
        for (auto& [bx, by] : city.blocks) blockStored = blockStored || fs::exists(storeFile(bx, by));
        if (!fs::exists(package) || blockStored) EXPECT_TRUE(listed) << "the city is lost";
        if (listed) {
            for (auto& [bx, by] : city.blocks)
                EXPECT_EQ(fakes::offline::BuildBlockFile(bx, by, 11, 17), readFile(storeFile(bx, by)));
        }
        expectContained(true);
        if (!stopped) {
            EXPECT_TRUE(listed);
            EXPECT_GT(step, 5) << "every step was passed";
            break;
        }
        if (HasFailure()) break;
    }
}
