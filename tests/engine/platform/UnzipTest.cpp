// Offline package extraction from the zip fixtures in tests/fixtures/engine.
#include <gtest/gtest.h>
#include <unistd.h>
#include <zlib.h>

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
        // The process id and test name keep test processes running at the same time out of each
        // other's folders.
        root = fs::path(::testing::TempDir()) / ("unzip-" + std::to_string(::getpid()) + "-" +
                                                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(root);
        fs::create_directories(root);
    }
    void TearDown() override {
        // The probe outlives a test, so one left in place would feed its figure to the next test.
        VSetUnzipFreeSpaceProbe(nullptr);
        fs::remove_all(root);
    }
    // Built from the source folder, so the fixtures are found whatever the working directory is.
    static CVString Zip(const std::string& name) {
        return CVString((td::sourceDir() + "/tests/fixtures/engine/" + name).c_str());
    }
    CVString Folder(const std::string& sub) const { return CVString((root / sub).string().c_str()); }
    // A missing file reads as an empty string, so comparing with non-empty text also proves that
    // the file exists.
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
        // The lambda has no captures, so it can become a plain function pointer, and it reads
        // freeBytes only because that is static. The unary plus forces the conversion, giving both
        // branches of the choice one type.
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
    // With 9 MiB free, 4 MiB remain after the 5 MiB reserve, enough for the 3 MiB file. The 7 MiB
    // in the table above left only 2 MiB.
    VSetUnzipFreeSpaceProbe([](const char*) { return plenty; });
    EXPECT_EQ(UnzipPackage(Zip("large.zip"), Folder("large")), 1);
    EXPECT_EQ(fs::file_size(root / "large/big.bin"), 3u << 20);
}

TEST_F(Unzip, DotStepsThatStayInsideAreKept) {
    ASSERT_EQ(UnzipPackage(Zip("inner_dots.zip"), Folder("dots")), 1);
    EXPECT_EQ(Read(root / "dots/b.txt"), "stays\n");
}

namespace {

// One entry as a zip writes it: the local header and data, one central directory record, the end record.
std::string oneEntryZip(const std::string& name, uint16_t method, const std::string& data, uint32_t crc,
                        uint32_t size) {
    std::string out;
    // Zip numbers are little-endian: u16 writes the low byte first and u32 the low half first, so
    // 0x04034b50 begins with byte 0x50.
    auto u16 = [&](uint16_t v) { out += char(v & 0xFF), out += char(v >> 8); };
    auto u32 = [&](uint32_t v) { u16(uint16_t(v & 0xFFFF)), u16(uint16_t(v >> 16)); };
    // The compressed size comes from the data and the uncompressed size from the caller, so a case
    // can declare 8 bytes for 4 deflated ones. Flags of 0 mean that the check sum and sizes stand
    // in this header and not behind the data.
    u32(0x04034b50), u16(20), u16(0), u16(method), u16(0), u16(0), u32(crc), u32(uint32_t(data.size())), u32(size);
    u16(uint16_t(name.size())), u16(0);
    out += name + data;
    // The end record needs this offset. For a.txt with 8 bytes of data it is 30 for the fixed
    // header, plus 5 and 8, which makes 43.
    const uint32_t central = uint32_t(out.size());
    u32(0x02014b50), u16(20), u16(20), u16(0), u16(method), u16(0), u16(0), u32(crc), u32(uint32_t(data.size()));
    // The last field is the offset of the local header, 0 because the only entry starts the
    // archive.
    u32(size), u16(uint16_t(name.size())), u16(0), u16(0), u16(0), u16(0), u32(0), u32(0);
    out += name;
    // Measured before the end record is appended: 46 fixed bytes plus the name, so 51 for a.txt.
    const uint32_t centralSize = uint32_t(out.size()) - central;
    u32(0x06054b50), u16(0), u16(0), u16(1), u16(1), u32(centralSize), u32(central), u16(0);
    return out;
}

}  // namespace

// An entry whose bytes cannot be read, whose check sum does not match what was read, or whose name holds a
// backslash or is too long to read whole fails the package; the same entry read well extracts.
TEST_F(Unzip, EntriesThatCannotBeReadWellFailThePackage) {
    const std::string text = "payload\n";
    const uint32_t crc = uint32_t(::crc32(0, reinterpret_cast<const Bytef*>(text.data()), uInt(text.size())));
    // Each failing case spoils one thing. crc ^ 1 flips a single bit of the check sum, and a first
    // byte of 0xff selects a reserved deflate block type. The long name has 301 bytes, but a slash
    // splits it into parts of 150, so no part is too long for a usual file system.
    struct Case {
        const char* label;
        std::string zip;
        int expected;
    } cases[] = {
        {"stored, check sum right", oneEntryZip("a.txt", 0, text, crc, uint32_t(text.size())), 1},
        {"stored, check sum wrong", oneEntryZip("a.txt", 0, text, crc ^ 1, uint32_t(text.size())), 0},
        {"deflated bytes that do not inflate", oneEntryZip("a.txt", 8, "\xff\xff\xff\xff", crc, 8), 0},
        {"a backslash in the name", oneEntryZip("dir\\a.txt", 0, text, crc, uint32_t(text.size())), 0},
        {"a name longer than 256 bytes",
         oneEntryZip(std::string(150, 'd') + "/" + std::string(150, 'f'), 0, text, crc, uint32_t(text.size())), 0},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const fs::path zip = root / ("case" + std::to_string(n) + ".zip");
        // The increment waits until here so that the archive and its output folder share a number.
        const fs::path out = root / ("out" + std::to_string(n++));
        // The temporary stream closes at the end of this statement, so the archive is complete on
        // disk before it is opened for reading.
        std::ofstream(zip, std::ios::binary) << c.zip;
        EXPECT_EQ(UnzipPackage(CVString(zip.string().c_str()), CVString(out.string().c_str())), c.expected);
        if (c.expected) {
            EXPECT_EQ(Read(out / "a.txt"), text);
        }
    }
}
