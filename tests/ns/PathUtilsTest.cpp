/*
 * Checks the path functions, which work on the text of a path, against tables of inputs and
 * expected results. Each loop prints the path on a mismatch and goes on, so one bad row does not
 * hide the others. The tilde test is the exception: it also depends on the process environment and
 * the system's users.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/ns/PathUtils.h"

using namespace ns;

TEST(PathUtils, ComponentsAndExtensions) {
    // Trailing slashes do not count: "/tmp/lock/" has the last part "lock" and the parent "/tmp".
    // The root is its own last part and parent, while a single relative name has an empty parent.
    // Only the last dot matters, and a leading one as in ".profile" starts no extension.
    struct Case {
        std::string path, last, deletingLast, extension, deletingExtension;
    } cases[] = {
        {"/tmp/scratch.tiff", "scratch.tiff", "/tmp", "tiff", "/tmp/scratch"},
        {"/tmp/scratch", "scratch", "/tmp", "", "/tmp/scratch"},
        {"/tmp/", "tmp", "/", "", "/tmp"},
        {"/tmp/lock/", "lock", "/tmp", "", "/tmp/lock"},
        {"scratch///", "scratch", "", "", "scratch"},
        {"/", "/", "/", "", "/"},
        {"", "", "", "", ""},
        {"a//b.c", "b.c", "a", "c", "a/b"},
        {"/a.b/c", "c", "/a.b", "", "/a.b/c"},  // the dot of a folder is not an extension
        {"scratch..tiff", "scratch..tiff", "", "tiff", "scratch."},
        {"archive.tar.gz", "archive.tar.gz", "", "gz", "archive.tar"},
        {".profile", ".profile", "", "", ".profile"},
        {"/x/中文.文件", "中文.文件", "/x", "文件", "/x/中文"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(lastPathComponent(c.path), c.last) << c.path;
        EXPECT_EQ(stringByDeletingLastPathComponent(c.path), c.deletingLast) << c.path;
        EXPECT_EQ(pathExtension(c.path), c.extension) << c.path;
        EXPECT_EQ(stringByDeletingPathExtension(c.path), c.deletingExtension) << c.path;
    }
}

TEST(PathUtils, Appending) {
    // Exactly one slash ends up between the parts, however many were there: "a//" and "b/" give
    // "a/b". An empty side adds none.
    struct Case {
        std::string path, component, expected;
    } cases[] = {
        {"/tmp", "scratch.tiff", "/tmp/scratch.tiff"},
        {"/tmp/", "scratch.tiff", "/tmp/scratch.tiff"},
        {"/", "scratch.tiff", "/scratch.tiff"},
        {"", "scratch.tiff", "scratch.tiff"},
        {"a/", "b", "a/b"},
        {"a", "/b", "a/b"},
        {"a//", "b/", "a/b"},
        {"a", "", "a"},
        {"", "", ""},
        {"缓存", "图片", "缓存/图片"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(stringByAppendingPathComponent(c.path, c.component), c.expected) << c.path << " + " << c.component;

    struct ExtCase {
        std::string path, ext;
        // No value means there is no name to extend, as for "" and "/", or the extension holds a
        // slash. An empty extension is no failure and leaves the path as it is.
        std::optional<std::string> expected;
    } exts[] = {
        {"/tmp/scratch.old", "tiff", "/tmp/scratch.old.tiff"},
        {"/tmp/", "tiff", "/tmp.tiff"},
        {"scratch", "tiff", "scratch.tiff"},
        {"0A1B", "cachedheaders", "0A1B.cachedheaders"},
        {"scratch", "", "scratch"},
        {"", "tiff", std::nullopt},
        {"/", "tiff", std::nullopt},
        {"scratch", "a/b", std::nullopt},
    };
    for (const auto& c : exts) EXPECT_EQ(stringByAppendingPathExtension(c.path, c.ext), c.expected) << c.path;
}

TEST(PathUtils, PathComponents) {
    using V = std::vector<std::string>;
    // A slash at the start and one at the end each give a "/" entry, doubled ones inside give
    // nothing, and a path of slashes alone gives a single entry.
    struct Case {
        std::string path;
        V expected;
    } cases[] = {
        {"tmp/scratch", {"tmp", "scratch"}},
        {"/tmp/scratch", {"/", "tmp", "scratch"}},
        {"/tmp//scratch/", {"/", "tmp", "scratch", "/"}},
        {"/", {"/"}},
        {"//", {"/"}},
        {"", {}},
    };
    for (const auto& c : cases) EXPECT_EQ(pathComponents(c.path), c.expected) << c.path;
}

TEST(PathUtils, TildeAndAbsolute) {
    // Fixes the expected results below. The change lasts for the rest of the process, so later
    // code in it sees this HOME too.
    ASSERT_EQ(setenv("HOME", "/home/tester", 1), 0);
    EXPECT_EQ(stringByExpandingTildeInPath("~"), "/home/tester");
    EXPECT_EQ(stringByExpandingTildeInPath("~/"), "/home/tester");
    EXPECT_EQ(stringByExpandingTildeInPath("~/Library/Caches"), "/home/tester/Library/Caches");
    EXPECT_EQ(stringByExpandingTildeInPath("/a/~"), "/a/~");
    EXPECT_EQ(stringByExpandingTildeInPath("a~"), "a~");
    // An unknown user leaves the path untouched. A known one gets that user's own home folder, not
    // HOME.
    EXPECT_EQ(stringByExpandingTildeInPath("~no-such-user-here/x"), "~no-such-user-here/x");
    EXPECT_EQ(stringByExpandingTildeInPath("~root/x"), "/root/x");

    EXPECT_TRUE(isAbsolutePath("/a"));
    // A leading tilde counts as absolute even before it is expanded.
    EXPECT_TRUE(isAbsolutePath("~/a"));
    EXPECT_FALSE(isAbsolutePath("a/b"));
    EXPECT_FALSE(isAbsolutePath(""));
}
