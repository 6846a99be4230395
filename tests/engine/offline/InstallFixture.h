// A scratch app home for the package scan: Documents (the module folder), the SDK folder under Caches, a
// sentinel folder beside them, a data manager over record files in the SDK folder and an installer whose UI
// messages are recorded. Packages come from the package builder.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "engine/offline/COLDataManager.h"
#include "engine/offline/COLPackageInstaller.h"
#include "engine/platform/PlatformHooks.h"
#include "engine/platform/VSystemInfo.h"
#include "engine/platform/VUnzip.h"
#include "fakes/maprelay/PackageBuilder.h"

namespace installtest {

namespace fs = std::filesystem;
using Msg = std::pair<uint32_t, int32_t>;
using zazengine::CVString;

// Drops the manager's messages: tests on this fixture read the record list through Command
// instead.
struct QuietManager : zazengine::COLDataManager {
    void post(int, uint32_t, uint32_t, int32_t) override {}
};

// post runs on the scan thread while a test may call take on its own, so the one lock guards both
// the list and the copying of the hook.
struct RecordingInstaller : zazengine::COLPackageInstaller {
    void post(uint32_t w, int32_t l) override {
        std::function<void(Msg)> hook;
        {
            std::lock_guard<std::mutex> g(lock);
            messages.emplace_back(w, l);
            hook = onPost;
        }
        // Called on a copy after the lock is released, so a hook may itself call take; under the
        // lock that would deadlock, as std::mutex is not recursive.
        if (hook) hook({w, l});
    }
    std::vector<Msg> take() {
        std::lock_guard<std::mutex> g(lock);
        // Leaves an empty list behind, so each call returns only what was posted since the
        // previous one.
        return std::exchange(messages, {});
    }
    std::mutex lock;
    std::vector<Msg> messages;
    std::function<void(Msg)> onPost;  // runs on the scan thread
};

// A missing file reads as an empty string, the same as an empty one.
inline std::string readFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}
// Replaces an existing file. The temporary stream closes at the end of its statement, so the bytes
// are written out before a caller starts a scan or a child process.
inline void writeFile(const fs::path& p, const std::string& bytes) {
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
}

class InstallTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The process id keeps test processes running side by side apart, and the test name
        // separates tests within one process.
        root = fs::path(::testing::TempDir()) / ("install-" + std::to_string(::getpid()) + "-" +
                                                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(root);
        docs = root / "Documents";
        sdk = root / "Caches" / "VazadMapSdk";
        fs::create_directories(docs);
        fs::create_directories(sdk);
        writeFile(root / "outside" / "sentinel.txt", "sentinel");
        zazengine::PlatformHooks hooks;
        hooks.documentsPath = [d = docs] { return d.string(); };
        hooks.cachesPath = [c = root / "Caches"] { return c.string(); };
        zazengine::VSetPlatformHooks(hooks);
        zazengine::VInitEnginePaths();
        manager = std::make_unique<QuietManager>();
        manager->Load(folder(sdk));
        installer = std::make_unique<RecordingInstaller>();
        installer->SetDataManager(manager.get());
        installer->SetSdkFolder(folder(sdk));
    }
    void TearDown() override {
        // The installer was given a raw pointer to the manager, so it goes first. The manager
        // saves its records once more when destroyed, so the folder is removed only after that.
        installer.reset();
        manager.reset();
        zazengine::VSetUnzipFreeSpaceProbe(nullptr);
        zazengine::VSetPlatformHooks({});
        zazengine::VInitEnginePaths();
        fs::remove_all(root);
    }

    static CVString folder(const fs::path& p) { return CVString((p.string() + "/").c_str()); }
    static CVString path(const fs::path& p) { return CVString(p.string().c_str()); }

    // The builder also gets an absolute path directly under root: a file written there lies
    // outside both permitted folders, and expectContained reports it.
    fs::path place(const std::string& name, const fakes::offline::PackageCity& city,
                   fakes::offline::PackageFault fault = fakes::offline::PackageFault::None) {
        fs::path p = docs / name;
        writeFile(p, fakes::offline::BuildOfflinePackage(city, fault, (root / "absolute.map").string()));
        return p;
    }
    // One scan from command 14 to its end; the messages it posted.
    std::vector<Msg> scan() {
        EXPECT_EQ(installer->StartScan(1), 1);
        installer->WaitForScan();
        EXPECT_EQ(installer->IsScanning(), 0);
        EXPECT_EQ(installer->IsInstalling(), 0);
        return installer->take();
    }
    // Blocks are grouped by tens: block 123, 45 is data/12_4/123_45.dat, or 123_45_18.dat at level
    // 18.
    fs::path storeFile(int bx, int by, bool level18 = false) const {
        return sdk / "data" / (std::to_string(bx / 10) + "_" + std::to_string(by / 10)) /
               (std::to_string(bx) + "_" + std::to_string(by) + (level18 ? "_18" : "") + ".dat");
    }
    // The installed record of a city (false when none).
    bool installed(int id, zazengine::COLUpdateRecord* out = nullptr) {
        zazengine::COLUpdateRecord r;
        bool found = manager->Command(zazengine::COLDataManager::kGetRecord, &id, &r) == 1;
        // Written even when the city is not found, so callers must go by the return value.
        if (out) *out = r;
        return found;
    }

    // Nothing written outside Documents and the SDK folder; the sentinel intact; every block file of the
    // store exactly the generator's, none half-moved (a copy under its temporary name may be left by a kill).
    void expectContained(bool copiesLeft = false) {
        EXPECT_EQ(readFile(root / "outside" / "sentinel.txt"), "sentinel");
        for (auto& e : fs::recursive_directory_iterator(root)) {
            if (!e.is_regular_file()) continue;
            fs::path rel = fs::relative(e.path(), root);
            std::string top = rel.begin()->string();
            // The second path component is read only after checking that it exists: a plain file
            // named Caches under root has none, and counts as outside.
            bool inside = top == "Documents" || rel == fs::path("outside/sentinel.txt") ||
                          (top == "Caches" && std::next(rel.begin()) != rel.end() &&
                           std::next(rel.begin())->string() == "VazadMapSdk");
            EXPECT_TRUE(inside) << "written outside: " << rel;
        }
        if (!fs::exists(sdk / "data")) return;
        for (auto& e : fs::recursive_directory_iterator(sdk / "data")) {
            if (!e.is_regular_file()) continue;
            std::string name = e.path().filename().string();
            if (copiesLeft && e.path().extension() == ".tmp") continue;
            ASSERT_EQ(e.path().extension(), ".dat") << "left in the store: " << name;
            int bx = 0, by = 0;
            // Reading stops after two numbers, so 123_45_18.dat gives 123 and 45; the level is
            // told from the suffix below. A failed ASSERT leaves only this function, so a looping
            // caller has to check HasFailure.
            ASSERT_EQ(std::sscanf(name.c_str(), "%d_%d", &bx, &by), 2) << name;
            bool level18 = name.find("_18.dat") != std::string::npos;
            // Comparing inside EXPECT_TRUE makes a mismatch print the file name rather than two
            // binary blocks.
            EXPECT_TRUE(readFile(e.path()) ==
                        fakes::offline::BuildBlockFile(bx, by, level18 ? 18 : 11, level18 ? 18 : 17))
                << "store file differs from the generator's: " << name;
        }
    }

    fs::path root, docs, sdk;
    std::unique_ptr<QuietManager> manager;
    std::unique_ptr<RecordingInstaller> installer;
};

}  // namespace installtest
