/*
 * Runs the engine's file layer against real files in the fixture's scratch home: opening, streamed
 * and positional access, folders, renaming and listing, and then the zip search, engine paths and
 * environment object that build on them. Two helpers carry names between std::filesystem and
 * CVString. Both test suites built on the fixture are aliases of it, so each of their tests starts
 * with its own empty folders. The last test does without the fixture because it checks the answers
 * given when no hooks are set.
 */
#include <algorithm>
#include <fstream>
#include <set>

#include "EnginePlatformFixture.h"
#include "engine/base/VCodePage.h"
#include "engine/base/VMem.h"
#include "engine/platform/CEnvInfo.h"
#include "engine/platform/CVFile.h"
#include "engine/platform/VUnzip.h"
#include "platform/ns/AppHome.h"
#include "platform/ns/Bundle.h"
#include "platform/ui/system/Screen.h"
#include "tests/support/SourceDir.h"

using namespace zazengine;
namespace fs = std::filesystem;

namespace {
// Used for plain ASCII paths; the test with a Chinese home folder converts with its own wide
// helper instead.
CVString path(const fs::path& p) { return CVString(p.string().c_str()); }
// Keeps just the low byte of each unit, so the text survives only if it is ASCII: 城 (U+57CE) would
// shrink to the single byte CE.
std::string narrow(const CVString& s) {
    std::string out;
    for (int i = 0; i < s.GetLength(); ++i) out += char(s[i]);
    return out;
}
// The temporary stream is closed at the end of the statement, so the bytes can be read by the next
// line.
void write(const fs::path& p, const std::string& bytes) { std::ofstream(p, std::ios::binary) << bytes; }
}  // namespace

using CVFileTest = EnginePlatform;

// The low bits pick read (1), read-write (2) or write (4), and 0x1000 asks for creation. Without
// that bit a missing file fails to open in each of the three modes, while a flag value of 0
// creates it. Write with create empties an existing file; read with create leaves it whole.
TEST_F(CVFileTest, OpenModes) {
    fs::path existing = home / "a.bin";
    write(existing, "hello");
    struct Case {
        const char* name;
        unsigned flags;
        bool exists;
        int opened;
        bool truncates;
    } cases[] = {
        {"read", 1, true, 1, false},
        {"read ignores create", 1 | 0x1000, true, 1, false},
        {"read missing", 1, false, 0, false},
        {"read-write existing", 2, true, 1, false},
        {"read-write missing", 2, false, 0, false},
        {"write missing", 4, false, 0, false},
        {"read-write create", 2 | 0x1000, false, 1, false},
        {"write create truncates", 4 | 0x1000, true, 1, true},
        {"other value creates", 0, false, 1, false},
    };
    for (const Case& c : cases) {
        fs::path p = c.exists ? existing : home / "missing.bin";
        // Written afresh for each row, because the truncating row empties the file. The missing
        // file is removed likewise, since the creating rows leave one behind.
        if (c.exists) write(p, "hello");
        fs::remove(home / "missing.bin");
        CVFile f;
        EXPECT_EQ(f.Open(path(p), c.flags), c.opened) << c.name;
        EXPECT_EQ(f.IsOpen(), c.opened) << c.name;
        if (c.opened) {
            EXPECT_EQ(f.GetPosition(), 0) << c.name;
            // Five is the length of "hello"; a truncated or newly created file has length 0.
            EXPECT_EQ(f.GetLength(), c.exists && !c.truncates ? 5 : 0) << c.name;
        }
    }
}

TEST_F(CVFileTest, ReadWriteSeekAndLength) {
    CVFile f;
    // Opened in write mode, yet the test also reads from it: this mode has to allow both.
    ASSERT_EQ(f.Open(path(home / "rw.bin"), 4 | 0x1000), 1);
    EXPECT_EQ(f.Write("abcdef", 6), 6u);
    EXPECT_EQ(f.Seek(2, CVFile::begin), 2);
    EXPECT_EQ(f.GetLength(), 6);
    EXPECT_EQ(f.GetPosition(), 2) << "GetLength keeps the position";
    char buf[8] = {};
    EXPECT_EQ(f.Read(buf, 0), 0u);
    // From position 2 of a 6-byte file only 4 bytes remain, so a request for 8 comes back short.
    // The zeroed buffer supplies the terminator for the string comparison.
    EXPECT_EQ(f.Read(buf, 8), 4u);
    EXPECT_STREQ(buf, "cdef");
    EXPECT_EQ(f.SeekToEnd(), 6);
    // Seek returns the new position, counted from the start: the end is 6, and one back gives 5.
    EXPECT_EQ(f.Seek(-1, CVFile::current), 5);
    f.SeekToBegin();
    EXPECT_EQ(f.GetPosition(), 0);
    f.Close();
    EXPECT_EQ(f.IsOpen(), 0);
    // A second Close has no effect, and a closed file answers reads, writes and seeks with 0.
    f.Close();
    EXPECT_EQ(f.Read(buf, 1), 0u);
    EXPECT_EQ(f.Write(buf, 1), 0u);
    EXPECT_EQ(f.Seek(3, CVFile::begin), 0);
}

// Positional reads and writes share the file with the stream: buffered writes land before them, and a
// stream read after them never answers from bytes it buffered before.
TEST_F(CVFileTest, PositionalReadsAndWritesAgreeWithTheStream) {
    CVFile f;
    ASSERT_EQ(f.Open(path(home / "at.bin"), 4 | 0x1000), 1);
    EXPECT_EQ(f.Write("abcdef", 6), 6u);  // still in the stream's buffer
    EXPECT_EQ(f.GetSize(), 6);
    char buf[8] = {};
    EXPECT_EQ(f.ReadAt(1, buf, 3), 3u);
    EXPECT_STREQ(buf, "bcd");
    EXPECT_EQ(f.Seek(0, CVFile::begin), 0);
    EXPECT_EQ(f.Read(buf, 2), 2u);  // the stream now buffers the whole file
    EXPECT_EQ(f.WriteAt(2, "XY", 2), 2u);
    EXPECT_EQ(f.GetPosition(), 2) << "a positional write keeps the position";
    char rest[8] = {};
    // The file now holds abXYef and the position is 2, so four bytes remain. Bytes buffered before
    // the positional write would give cdef instead.
    EXPECT_EQ(f.Read(rest, 8), 4u);
    EXPECT_STREQ(rest, "XYef");
    // Offset 6 is the current end, so this write extends the file from 6 to 8 bytes.
    EXPECT_EQ(f.WriteAt(6, "gh", 2), 2u);
    EXPECT_EQ(f.GetSize(), 8);
    char end[8] = {};
    EXPECT_EQ(f.ReadAt(6, end, 8), 2u) << "short at the end of the file";
    EXPECT_STREQ(end, "gh");
    struct Case {
        const char* name;
        long offset;
        unsigned n;
    } refused[] = {{"negative offset", -1, 2}, {"nothing", 0, 0}};
    for (const Case& c : refused) {
        EXPECT_EQ(f.ReadAt(c.offset, buf, c.n), 0u) << c.name;
        EXPECT_EQ(f.WriteAt(c.offset, "zz", c.n), 0u) << c.name;
    }
    f.Close();
    EXPECT_EQ(f.ReadAt(0, buf, 1), 0u);
    EXPECT_EQ(f.WriteAt(0, "z", 1), 0u);
    // A closed file gives -1, which cannot be mistaken for a length.
    EXPECT_EQ(f.GetSize(), -1);
}

TEST_F(CVFileTest, OverlongPathsFailCleanly) {
    // Common file systems limit one name to 255 bytes, so neither 600 nor 300 characters can exist
    // on disk. Each call has to report that as 0.
    std::string longName(600, 'n');
    CVFile f;
    EXPECT_EQ(f.Open(path(home / longName), 4 | 0x1000), 0);
    std::string mid(300, 'm');
    EXPECT_EQ(CVFile::CreateDirectory(path(home / mid)), 0);
    EXPECT_EQ(CVFile::IsDirectoryExist(path(home / mid)), 0);
    EXPECT_EQ(CVFile::Remove(path(home / mid)), 0);
    EXPECT_EQ(f.Open(CVString(), 1), 0);
}

TEST_F(CVFileTest, FoldersAreMadeLevelByLevel) {
    fs::path deep = home / "one" / "two" / "three";
    // Only the first level exists beforehand, so CreateDirectory has to add both "two" and
    // "three".
    fs::create_directories(home / "one");
    EXPECT_EQ(CVFile::IsDirectoryExist(path(deep)), 0);
    EXPECT_EQ(CVFile::CreateDirectory(path(deep)), 1);
    EXPECT_TRUE(fs::is_directory(deep));
    EXPECT_EQ(CVFile::IsDirectoryExist(path(deep)), 1);
    write(home / "plain", "x");
    // "plain" is a file, so no folder can be made beneath it and the call fails.
    EXPECT_EQ(CVFile::CreateDirectory(path(home / "plain" / "sub")), 0);
}

TEST_F(CVFileTest, RenameCopiesIntoNewFoldersAndRemovesTheSource) {
    write(home / "from.dat", "payload");
    // Neither x nor y exists yet; Rename has to create both before it can place the file.
    EXPECT_EQ(CVFile::Rename(path(home / "from.dat"), path(home / "x" / "y" / "to.dat")), 1);
    EXPECT_FALSE(fs::exists(home / "from.dat"));
    std::ifstream in(home / "x" / "y" / "to.dat");
    std::string got;
    in >> got;
    EXPECT_EQ(got, "payload");
    EXPECT_EQ(CVFile::Rename(path(home / "none.dat"), path(home / "z.dat")), 0);
    EXPECT_EQ(CVFile::Remove(path(home / "x" / "y" / "to.dat")), 1);
    // The file went with the previous call, and removing a missing file reports 0.
    EXPECT_EQ(CVFile::Remove(path(home / "x" / "y" / "to.dat")), 0);
}

TEST_F(CVFileTest, FileListFiltersAndSkipsDotNames) {
    fs::path dir = home / "list";
    fs::create_directories(dir);
    for (const char* n : {"a.zip", "b.zip.part", "c.txt", ".hidden.zip", "zip"}) write(dir / n, "x");
    CVArray<CVString> names;
    CVString folder = path(dir);
    // The filter may match in the middle of a name, which lets b.zip.part in, but not at its very
    // start, which keeps the file called "zip" out. The name with a leading dot is skipped
    // whatever the filter.
    EXPECT_EQ(CVFile::GetFileList(folder, CVString("zip"), names), 2);
    std::set<std::string> got;
    for (int i = 0; i < names.GetSize(); ++i) got.insert(narrow(names[i]));
    EXPECT_EQ(got, (std::set<std::string>{"a.zip", "b.zip.part"}));
    // An empty filter accepts each name without a leading dot, 4 of the 5 files. The result
    // replaces the two names found before instead of adding to them.
    EXPECT_EQ(CVFile::GetFileList(folder, CVString(), names), 4);

    std::u16string filter(32, u'z');
    EXPECT_EQ(CVFile::GetFileList(folder, CVString(filter.c_str()), names), 0);
    EXPECT_EQ(names.GetSize(), 4) << "a refused filter leaves the list as it was";

    CVString backslashed = path(dir);
    backslashed.Replace(u'/', u'\\');
    // Puts the first slash back, so the path stays absolute while its later separators are
    // backslashes, as in /tmp\x\list.
    backslashed = CVString("/") + backslashed.Mid(1, backslashed.GetLength());
    EXPECT_EQ(CVFile::GetFileList(backslashed, CVString(".txt"), names), 1);
    EXPECT_EQ(backslashed.Find(u'\\'), -1) << "the caller's folder is rewritten with slashes";
    CVString missing = path(home / "nope");
    EXPECT_EQ(CVFile::GetFileList(missing, CVString(), names), 0);
}

TEST_F(CVFileTest, ZipPackagesAreListedWithFullPaths) {
    write(home / "Documents" / "city1.zip", "12345");
    write(home / "Documents" / "notes.txt", "x");
    char cwd[4096];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    CVArray<void*, void*> list;
    EXPECT_EQ(VGetZipPackageList(0, list), 1);
    // Only city1.zip is listed; notes.txt is passed over.
    ASSERT_EQ(list.GetSize(), 1);
    auto* rec = static_cast<tagZipPackage*>(list[0]);
    EXPECT_EQ(rec->length, 5);
    EXPECT_EQ(narrow(rec->path), (home / "Documents" / "city1.zip").string());
    // The list holds bare pointers and does not free the records, so the caller releases each with
    // VDelete.
    VDelete(rec);
    char after[4096];
    ASSERT_NE(getcwd(after, sizeof after), nullptr);
    EXPECT_STREQ(cwd, after) << "the working directory is left alone";
}

// The app home may sit under a folder whose name is not ASCII: every path reaches the file system in its
// own encoding (UTF-8), and names read back from it arrive unchanged.
TEST_F(CVFileTest, PathsUnderANonAsciiHomeReachTheirOwnFolder) {
    const fs::path user = home / "李明";
    const fs::path documents = user / "Documents";
    fs::create_directories(user / "Library/Caches");
    PlatformHooks hooks;
    hooks.documentsPath = [&] { return documents.string(); };
    hooks.cachesPath = [&] { return (user / "Library/Caches").string(); };
    VSetPlatformHooks(hooks);
    VInitEnginePaths();
    auto wide = [](const fs::path& p) {
        const std::string bytes = p.string();
        // UTF-8 never needs more UTF-16 units than it has bytes (城 is three bytes but one unit),
        // so the byte count is enough room. The extra unit stays zero and ends the string.
        std::u16string units(bytes.size() + 1, u'\0');
        VMultiByteToWideChar(kCodePageUtf8, bytes.data(), int(bytes.size()), units.data());
        return CVString(units.c_str());
    };

    CEnvInfo env;  // makes the missing module folder
    EXPECT_TRUE(fs::is_directory(documents));
    EXPECT_EQ(env.m_strModulePath.Compare(wide(documents) + "/"), 0);
    EXPECT_EQ(CVFile::IsDirectoryExist(env.m_strModulePath), 1);

    CVFile f;
    // The module path ends in a slash, so a file name can be appended directly.
    ASSERT_EQ(f.Open(env.m_strModulePath + u"城市.zip", CVFile::modeWrite | CVFile::modeCreate), 1);
    EXPECT_EQ(f.Write("12345", 5), 5u);
    f.Close();
    EXPECT_TRUE(fs::exists(documents / "城市.zip"));

    CVArray<CVString> names;
    CVString folder = env.m_strModulePath;
    ASSERT_EQ(CVFile::GetFileList(folder, CVString("zip"), names), 1);
    EXPECT_EQ(names[0].Compare(CVString(u"城市.zip")), 0);
    CVArray<void*, void*> packages;
    ASSERT_EQ(VGetZipPackageList(0, packages), 1);
    auto* rec = static_cast<tagZipPackage*>(packages[0]);
    EXPECT_EQ(rec->length, 5);
    EXPECT_EQ(rec->path.Compare(wide(documents / "城市.zip")), 0);
    VDelete(rec);

    EXPECT_EQ(CVFile::CreateDirectory(wide(documents / "离线" / "杭州")), 1);
    EXPECT_TRUE(fs::is_directory(documents / "离线" / "杭州"));
    EXPECT_EQ(CVFile::Rename(wide(documents / "城市.zip"), wide(documents / "离线" / "杭州" / "包.zip")), 1);
    EXPECT_TRUE(fs::exists(documents / "离线" / "杭州" / "包.zip"));
    EXPECT_EQ(UnzipPackage(CVString((td::sourceDir() + "/tests/fixtures/engine/tree.zip").c_str()),
                           wide(documents / "离线" / "解压")),
              1);
    EXPECT_TRUE(fs::exists(documents / "离线" / "解压" / "first.cfg"));
    EXPECT_EQ(CVFile::Remove(wide(documents / "离线" / "杭州" / "包.zip")), 1);
    // Nothing landed beside the home under a garbled name.
    std::set<std::string> siblings;
    for (const auto& e : fs::directory_iterator(home)) siblings.insert(e.path().filename().string());
    // Documents and Library come from the fixture. A path written in the wrong encoding would show
    // up here as a further name.
    EXPECT_EQ(siblings, (std::set<std::string>{"Documents", "Library", "李明"}));
}

using SystemInfo = EnginePlatform;

TEST_F(SystemInfo, FoldersIdentifiersAndScreen) {
    char16_t buf[kVPathUnits];
    // The result is the length in units without the terminator, and the path carries a trailing
    // slash.
    int n = VGetModulePath(buf);
    EXPECT_EQ(narrow(CVString(buf)), (home / "Documents").string() + "/");
    EXPECT_EQ(n, CVString(buf).GetLength());
    VGetCachePath(buf);
    EXPECT_EQ(narrow(CVString(buf)), (home / "Library/Caches").string() + "/");
    EXPECT_EQ(VGetResPath(buf), 0);

    CVString s;
    VGetImei(s);
    EXPECT_EQ(s.Compare("123456789012345"), 0);
    VGetBundleId(s);
    EXPECT_EQ(s.Compare("com.example.tradedir"), 0);

    tagDiskSpaceInfo disk{};
    EXPECT_EQ(VGetDiskSpaceInfo(&disk), 1);
    EXPECT_GT(disk.total, 0);
    EXPECT_GE(disk.total, disk.free);

    CEnvInfo env;
    env.InitDeviceInfo();
    EXPECT_EQ(env.m_screenSize.cx, 640);
    // The fixture's screen hook reports a scale of 2, which maps to 326 dots per inch.
    EXPECT_EQ(env.m_screenDpi.cx, 326);
    EXPECT_EQ(env.m_strChannel.Compare("02"), 0);
    EXPECT_EQ(env.m_strImei.Compare("123456789012345"), 0);
    EXPECT_EQ(narrow(env.m_strDataPath), (home / "Documents").string() + "/");
}

TEST_F(SystemInfo, EnvironmentCreatesAMissingModuleFolder) {
    // Undoes what SetUp made, so the folder can only come back through the CEnvInfo constructor.
    fs::remove_all(home / "Documents");
    CEnvInfo env;
    EXPECT_TRUE(fs::is_directory(home / "Documents"));
    EXPECT_EQ(env.m_nReserved3, -1);
}

TEST_F(SystemInfo, WithoutAModuleFolderTheEnvironmentIsEmpty) {
    PlatformHooks hooks;
    hooks.documentsPath = [] { return std::string(); };
    VSetPlatformHooks(hooks);
    VInitEnginePaths();
    CEnvInfo env;
    // An empty folder has to stay empty: with the usual trailing slash added it would become "/",
    // the root of the file system.
    EXPECT_TRUE(env.m_strModulePath.IsEmpty());
    EXPECT_TRUE(env.m_strDataPath.IsEmpty());
}

TEST(PlatformDefaults, UnsetHooksReadTheAppHomeBundleAndScreen) {
    // Clears the hooks and then works the paths out again, so the result does not depend on which
    // tests ran before.
    VSetPlatformHooks({});
    VInitEnginePaths();
    char16_t buf[kVPathUnits];
    VGetModulePath(buf);
    EXPECT_EQ(narrow(CVString(buf)), ns::documentsDirectory() + "/");
    VGetCachePath(buf);
    EXPECT_EQ(narrow(CVString(buf)), ns::cachesDirectory() + "/");
    tagVersionInfo info;
    VGetScreenInfo(&info);
    auto screen = ui::Screen::mainScreen();
    EXPECT_EQ(info.m_screenSize.cx, int(screen->nativeBounds().size.width));
    EXPECT_EQ(info.m_screenSize.cy, int(screen->nativeBounds().size.height));
    // Any scale from 2 up gives 326, so a scale of 3 does too; below 2 it is 163.
    EXPECT_EQ(info.m_screenDpi.cy, screen->scale() >= 2 ? 326 : 163);
    CVString id;
    VGetBundleId(id);
    EXPECT_EQ(narrow(id), ns::Bundle::mainBundle()->bundleIdentifier());
}
