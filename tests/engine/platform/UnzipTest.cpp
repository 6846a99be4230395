// Offline package extraction from the zip fixtures in tests/fixtures/engine.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "engine/base/CVString.h"
#include "engine/platform/VUnzip.h"
#include "tests/support/SourceDir.h"

using namespace zazengine;
namespace fs = std::filesystem;

namespace {

class Unzip : public ::testing::Test {
  protected:
    void SetUp() override {
        root = fs::path(::testing::TempDir()) / ("unzip-" + std::to_string(::getpid()) + "-" +
                                                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(root);
        fs::create_directories(root);
    }
    void TearDown() override {
        VSetUnzipFreeSpaceProbe(nullptr);
        fs::remove_all(root);
    }
    static CVString Zip(const std::string& name) {
        return CVString((td::sourceDir() + "/tests/fixtures/engine/" + name).c_str());
    }
    CVString Folder(const std::string& sub) const { return CVString((root / sub).string().c_str()); }
    static std::string Read(const fs::path& p) {
        std::ifstream in(p, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }

    fs::path root;
};

}  // namespace

TEST_F(Unzip, RecreatesTheTreeWithOrWithoutTrailingSlash) {
    for (const char* sub : {"plain", "slashed/"}) {
        SCOPED_TRACE(sub);
        ASSERT_EQ(UnzipPackage(Zip("tree.zip"), Folder(sub)), 1);
        fs::path out = root / fs::path(sub).relative_path();
        EXPECT_TRUE(fs::is_directory(out / "maps/empty"));
        EXPECT_EQ(Read(out / "maps/city/data.dat"), "city data\n");
        EXPECT_EQ(Read(out / "first.cfg"), "version=1\n");
        EXPECT_EQ(Read(out / "readme.txt"), "hello\n");
    }
}

TEST_F(Unzip, DeletesALeftoverTmpDat) {
    fs::create_directories(root / "pkg");
    std::ofstream(root / "pkg/tmp.dat") << "stale";
    ASSERT_EQ(UnzipPackage(Zip("tree.zip"), Folder("pkg")), 1);
    EXPECT_FALSE(fs::exists(root / "pkg/tmp.dat"));
}

TEST_F(Unzip, ConfigTakesTheFirstCfgEntryOnly) {
    ASSERT_EQ(UnzipPackageConfig(Zip("tree.zip"), Folder("cfg")), 1);
    EXPECT_EQ(Read(root / "cfg/first.cfg"), "version=1\n");
    EXPECT_FALSE(fs::exists(root / "cfg/second.cfg"));
    EXPECT_FALSE(fs::exists(root / "cfg/readme.txt"));
    EXPECT_EQ(UnzipPackageConfig(Zip("traversal.zip"), Folder("none")), 0);  // no ".cfg" entry
}

TEST_F(Unzip, FailingPackages) {
    struct Case {
        const char* name;
        const char* zip;
        double freeBytes;  // reported free space; 0 keeps the real figure
    } cases[] = {
        {"an entry climbing out of the folder", "traversal.zip", 0},
        {"an absolute entry name", "absolute.zip", 0},
        {"an entry writing more than it declares", "bomb.zip", 0},
        {"declared sizes beyond the free space less 5 MiB", "large.zip", 7.0 * 1024 * 1024},
        {"a broken central directory", "broken.zip", 0},
        {"no such archive", "missing.zip", 0},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        static double freeBytes;
        freeBytes = k.freeBytes;
        VSetUnzipFreeSpaceProbe(k.freeBytes > 0 ? +[](const char*) { return freeBytes; } : nullptr);
        fs::path out = root / "out" / k.zip;
        EXPECT_EQ(UnzipPackage(Zip(k.zip), CVString(out.string().c_str())), 0);
    }
    // Nothing was written beside the target folders.
    EXPECT_FALSE(fs::exists(root / "out/escaped.txt"));
    EXPECT_FALSE(fs::exists(root / "escaped.txt"));
    EXPECT_FALSE(fs::exists("/engine-fixture-absolute"));
    // Within the limit the large entry extracts.
    static double plenty = 9.0 * 1024 * 1024;
    VSetUnzipFreeSpaceProbe([](const char*) { return plenty; });
    EXPECT_EQ(UnzipPackage(Zip("large.zip"), Folder("large")), 1);
    EXPECT_EQ(fs::file_size(root / "large/big.bin"), 3u << 20);
}

TEST_F(Unzip, DotStepsThatStayInsideAreKept) {
    ASSERT_EQ(UnzipPackage(Zip("inner_dots.zip"), Folder("dots")), 1);
    EXPECT_EQ(Read(root / "dots/b.txt"), "stays\n");
}
