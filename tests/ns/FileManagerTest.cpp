/*
 * Exercises the sandbox folders and the file manager against the real file system. Tests reach
 * files through the fixture, which places relative names under the documents folder, and check
 * results both through the manager and, for permissions, through POSIX calls. Failures are
 * reported by a false or null result plus an error object filled through an out parameter. The
 * codes depend on the operation: a missing item gives one code when it is read or copied and
 * another when it is moved, removed or needed as a parent folder.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/ns/AppHome.h"
#include "platform/ns/FileManager.h"
#include "platform/ns/Foundation.h"

using namespace ns;

namespace {

// Gives each test the default manager and the documents folder as its root. The fixture itself
// deletes nothing, so a test has to create what it needs and shouldn't assume that the folder is
// empty; the listings below look inside "a" and not at the root for that reason to hold.
class FileManagerTest : public testing::Test {
  protected:
    Ref<FileManager> fm = FileManager::defaultManager();
    std::string root = documentsDirectory();
    std::string at(const std::string& rel) const { return root + "/" + rel; }
    void write(const std::string& rel, const std::string& text) {
        // A failed ASSERT leaves only this helper, not the test that called it, so the test runs
        // on and later checks may fail as well.
        ASSERT_TRUE(fm->createFileAtPath(at(rel), Data::withString(text)));
    }
};

// Turns an array of strings into a vector that gtest can compare and print. A null array gives an
// empty vector, and the order is kept. Each element must be a string, because the result of
// asString is dereferenced unchecked.
std::vector<std::string> strings(const Ref<Array>& a) {
    std::vector<std::string> out;
    if (a)
        for (const Id& o : *a) out.push_back(*asString(o));
    return out;
}

}  // namespace

TEST(AppHome, FreshHomeHasTheSandboxFolders) {
    const std::string home = homeDirectory();
    EXPECT_NE(home.find("td-home-"), std::string::npos);
    for (const std::string& dir :
         {documentsDirectory(), cachesDirectory(), preferencesDirectory(), temporaryDirectory()}) {
        bool isDir = false;
        // Both parts are needed: the path must exist and must also be a folder, which the call
        // reports through isDir.
        EXPECT_TRUE(FileManager::defaultManager()->fileExistsAtPath(dir, &isDir) && isDir) << dir;
        EXPECT_TRUE(dir.starts_with(home)) << dir;
    }
    EXPECT_EQ(cachesDirectory(), home + "/Library/Caches");
    // The temporary folder ends in a slash and the caches folder doesn't, so code that appends a
    // file name must treat them differently.
    EXPECT_EQ(temporaryDirectory(), home + "/tmp/");
    EXPECT_EQ(
        strings(searchPathForDirectoriesInDomains(SearchPathDirectory::Document, SearchPathDomainMask::User, true)),
        std::vector<std::string>{documentsDirectory()});
    // With the last argument false the path keeps its leading "~"; with true, as above, it is
    // expanded to the full home path.
    EXPECT_EQ(
        strings(searchPathForDirectoriesInDomains(SearchPathDirectory::Caches, SearchPathDomainMask::User, false)),
        std::vector<std::string>{"~/Library/Caches"});
}

TEST_F(FileManagerTest, CreatesListsAndEnumerates) {
    Ref<Error> error;
    // Without intermediates the parent must already be there. Here a/b is missing, so the call
    // fails instead of creating the chain.
    EXPECT_FALSE(fm->createDirectoryAtPath(at("a/b/c"), false, nullptr, &error));
    EXPECT_EQ(error->code(), kFileNoSuchFileError);
    ASSERT_TRUE(fm->createDirectoryAtPath(at("a/b/c"), true));
    EXPECT_TRUE(fm->createDirectoryAtPath(at("a/b"), true));  // existing folder with intermediates: fine
    // The same existing folder that was accepted one line earlier is an error once intermediates
    // are off.
    EXPECT_FALSE(fm->createDirectoryAtPath(at("a/b"), false, nullptr, &error));
    EXPECT_EQ(error->code(), kFileWriteFileExistsError);
    write("a/one.txt", "1");
    write("a/b/two.txt", "22");

    // The listing covers one level, so c and two.txt don't appear. The comparison is by position,
    // which makes the sorted order part of the check.
    EXPECT_EQ(strings(fm->contentsOfDirectoryAtPath(at("a"))), (std::vector<std::string>{"b", "one.txt"}));
    std::vector<std::string> all;
    auto e = fm->enumeratorAtPath(at("a"));
    ASSERT_TRUE(e);
    while (Id p = e->nextObject()) all.push_back(*asString(p));
    // The walk goes into a folder right after naming it: b, then its contents, then one.txt. Paths
    // are relative to the folder that was passed in.
    EXPECT_EQ(all, (std::vector<std::string>{"b", "b/c", "b/two.txt", "one.txt"}));

    EXPECT_FALSE(fm->contentsOfDirectoryAtPath(at("missing"), &error));
    EXPECT_EQ(error->code(), kFileReadNoSuchFileErrorCode);
    EXPECT_FALSE(fm->enumeratorAtPath(at("missing")));

    // Starts as true so that the check below passes only if the call really writes false for a
    // plain file.
    bool isDir = true;
    EXPECT_TRUE(fm->fileExistsAtPath(at("a/one.txt"), &isDir));
    EXPECT_FALSE(isDir);
    EXPECT_FALSE(fm->fileExistsAtPath(at("nothing"), &isDir));
}

TEST_F(FileManagerTest, MoveCopyRemoveWithPlatformCodes) {
    write("src.txt", "payload");
    ASSERT_TRUE(fm->createDirectoryAtPath(at("dir/inner"), true));
    write("dir/inner/f", "x");
    write("existing.txt", "old");

    // One operation with its expected outcome. The code matters only when ok is false; successful
    // rows carry 0 as filler.
    struct Case {
        const char* label;
        std::function<bool(Ref<Error>*)> op;
        bool ok;
        long code;
    };
    // The rows run in order on the same files and depend on each other. "move" takes src.txt away,
    // which is what makes "move missing" fail, and "remove missing" needs the folder to be gone
    // already. The copies must come before both.
    const Case cases[] = {
        {"copy file", [&](Ref<Error>* e) { return fm->copyItemAtPath(at("src.txt"), at("copy.txt"), e); }, true, 0},
        {"copy folder", [&](Ref<Error>* e) { return fm->copyItemAtPath(at("dir"), at("dir2"), e); }, true, 0},
        {"copy onto existing", [&](Ref<Error>* e) { return fm->copyItemAtPath(at("src.txt"), at("existing.txt"), e); },
         false, kFileWriteFileExistsError},
        {"copy missing", [&](Ref<Error>* e) { return fm->copyItemAtPath(at("nope"), at("x"), e); }, false,
         kFileReadNoSuchFileErrorCode},
        {"move onto existing", [&](Ref<Error>* e) { return fm->moveItemAtPath(at("src.txt"), at("existing.txt"), e); },
         false, kFileWriteFileExistsError},
        {"move", [&](Ref<Error>* e) { return fm->moveItemAtPath(at("src.txt"), at("moved.txt"), e); }, true, 0},
        {"move missing", [&](Ref<Error>* e) { return fm->moveItemAtPath(at("src.txt"), at("again.txt"), e); }, false,
         kFileNoSuchFileError},
        {"remove folder", [&](Ref<Error>* e) { return fm->removeItemAtPath(at("dir"), e); }, true, 0},
        {"remove missing", [&](Ref<Error>* e) { return fm->removeItemAtPath(at("dir"), e); }, false,
         kFileNoSuchFileError},
    };
    for (const auto& c : cases) {
        // A fresh error for each row, so that one left by an earlier failure can't satisfy the
        // checks.
        Ref<Error> error;
        EXPECT_EQ(c.op(&error), c.ok) << c.label;
        if (c.ok) continue;
        ASSERT_TRUE(error) << c.label;
        EXPECT_EQ(error->domain(), kCocoaErrorDomain);
        EXPECT_EQ(error->code(), c.code) << c.label;
        EXPECT_TRUE(error->userInfo()->objectForStringKey(kFilePathErrorKey)) << c.label;
    }
    EXPECT_EQ(fm->contentsAtPath(at("copy.txt"))->toString(), "payload");
    EXPECT_EQ(fm->contentsAtPath(at("moved.txt"))->toString(), "payload");
    // Still the old text: the refused copy and move must leave the target untouched.
    EXPECT_EQ(fm->contentsAtPath(at("existing.txt"))->toString(), "old");
    // The folder copy is deep and independent, as its nested file is still readable after "dir"
    // has been removed.
    EXPECT_EQ(fm->contentsAtPath(at("dir2/inner/f"))->toString(), "x");
    EXPECT_FALSE(fm->fileExistsAtPath(at("dir")));
    EXPECT_FALSE(fm->contentsAtPath(at("dir2")));  // a folder has no contents
}

TEST_F(FileManagerTest, AttributesAndPermissions) {
    write("f.bin", std::string(1234, 'z'));
    auto attrs = fm->attributesOfItemAtPath(at("f.bin"));
    ASSERT_TRUE(attrs);
    EXPECT_EQ(as<Number>(attrs->objectForStringKey(kFileSize))->longLongValue(), 1234);
    EXPECT_EQ(*asString(attrs->objectForStringKey(kFileType)), kFileTypeRegular);
    auto* date = as<Date>(attrs->objectForStringKey(kFileModificationDate));
    ASSERT_TRUE(date);
    // Allows a minute either way, since the file's time and the current clock needn't match
    // exactly.
    EXPECT_LT(std::abs(date->timeIntervalSinceNow()), 60.0);
    EXPECT_EQ(*asString(fm->attributesOfItemAtPath(root)->objectForStringKey(kFileType)), kFileTypeDirectory);
    Ref<Error> error;
    EXPECT_FALSE(fm->attributesOfItemAtPath(at("missing"), &error));
    EXPECT_EQ(error->code(), kFileReadNoSuchFileErrorCode);

    ASSERT_TRUE(fm->createFileAtPath(at("private"), Data::withString("s"),
                                     Dictionary::withStringPairs({{kFilePosixPermissions, num(0600)}})));
    struct stat st;
    ASSERT_EQ(stat(at("private").c_str(), &st), 0);
    // st_mode also holds the file type; the mask leaves just the nine permission bits.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_TRUE(fm->isReadableFileAtPath(at("private")));
    EXPECT_TRUE(fm->isWritableFileAtPath(at("private")));
    EXPECT_FALSE(fm->isReadableFileAtPath(at("missing")));
    // Root bypasses permission bits, so these refusals can't be observed when the tests run as
    // root.
    if (geteuid() != 0) {
        ASSERT_EQ(chmod(at("private").c_str(), 0400), 0);
        EXPECT_FALSE(fm->isWritableFileAtPath(at("private")));
        // 0500 takes away the right to add entries, so creating a folder inside must fail. Use no
        // ASSERT between here and the chmod back to 0755: leaving early would keep the folder
        // read-only for whatever runs next.
        ASSERT_EQ(chmod(root.c_str(), 0500), 0);
        EXPECT_FALSE(fm->createDirectoryAtPath(at("denied"), false, nullptr, &error));
        EXPECT_EQ(error->code(), kFileWriteNoPermissionError);
        chmod(root.c_str(), 0755);
    }
    // The root is writable again, so this fails because the parent folders don't exist: creating a
    // file doesn't create them.
    EXPECT_FALSE(fm->createFileAtPath(at("no/folder/file"), Data::withString("x")));
}
