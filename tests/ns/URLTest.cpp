#include <gtest/gtest.h>

#include <filesystem>

#include "platform/ns/Exception.h"
#include "platform/ns/URL.h"

using namespace ns;

namespace {
using Opt = std::optional<std::string>;
const Opt nil = std::nullopt;
}  // namespace

TEST(URL, ValidityOfText) {
    const std::pair<const char*, bool> cases[] = {
        {"http://example.com", true},
        {"HTTP://Example.COM/a?b#c", true},
        {"a", true},  // a relative reference stands on its own
        {"/", true},
        {"?q", true},
        {"#f", true},
        {"//host", true},
        {"mailto:user@example.com", true},
        {"urn:isbn:0451450523", true},
        {"a:", true},
        {"http://user:pw@h:80/p;x=1?a=1&b=2#frag/?", true},
        {"http://h:/", true},  // an empty port is allowed
        {"http://[::1]:8080/", true},
        {"http://[v1.x:y]/", true},
        {"http://a/%20b%e4%B8", true},
        {"http://h/!$&'()*+,;=:@-._~", true},
        {"", false},
        {" ", false},
        {"http://a b", false},
        {"http://a/\xe4\xb8\xad", false},  // non-ASCII
        {"http://h/a\x80", false},
        {"%", false},
        {"a%2", false},
        {"a%zz", false},
        {"a%2g", false},
        {"a\"b", false},
        {"a<b", false},
        {"a>b", false},
        {"a{b", false},
        {"a}b", false},
        {"a|b", false},
        {"a\\b", false},
        {"a^b", false},
        {"a`b", false},
        {"a\tb", false},
        {"a\x7f", false},
        {"http://h/[x]", false},
        {"http://h/?a[]=1", false},
        {"http://h/#x]", false},
        {"a#b#c", false},
        {"http://[::1/", false},
        {"http://[zz]/", false},
        {"http://[1.2.3.4]/", false},
        {"http://h:80a/", false},
        {"http://a@b@c/", false},
        {"http://h]/", false},
        {"1a:b", false},  // not a scheme, and a first segment may not hold ":"
        {":x", false},
    };
    for (const auto& [text, valid] : cases) {
        SCOPED_TRACE(text);
        EXPECT_EQ(URL::withString(text) != nullptr, valid);
    }
    // A zero byte inside the text is a control character.
    EXPECT_EQ(URL::withString(std::string_view("a\0b", 3)), nullptr);
}

TEST(URL, Components) {
    struct Case {
        const char* text;
        Opt scheme, host;
        std::optional<int> port;
        std::string path;
        Opt query, fragment, user, password;
    };
    const Case cases[] = {
        {"http://example.com", "http", "example.com", {}, "", nil, nil, nil, nil},
        {"HTTPS://User:Pa%20ss@Example.com:8443/a/b/?x=%20y&z#frag%20", "HTTPS", "Example.com", 8443, "/a/b",
         "x=%20y&z", "frag%20", "User", "Pa ss"},
        {"http://h/", "http", "h", {}, "/", nil, nil, nil, nil},
        {"http://h/?", "http", "h", {}, "/", "", nil, nil, nil},
        {"http://h#", "http", "h", {}, "", nil, "", nil, nil},
        {"http://u@h:/%E4%B8%AD%E6%96%87", "http", "h", {}, "/中文", nil, nil, "u", nil},
        {"http://h:99999999999/", "http", "h", {}, "/", nil, nil, nil, nil},  // beyond int
        {"http://[2001:db8::7]:80/c", "http", "2001:db8::7", 80, "/c", nil, nil, nil, nil},
        {"http://%E4%B8%AD.example/", "http", "中.example", {}, "/", nil, nil, nil, nil},
        {"http://%FF/x%FF", "http", nil, {}, "", nil, nil, nil, nil},  // escapes that are not UTF-8
        {"file:///tmp/a%20b.txt", "file", "", {}, "/tmp/a b.txt", nil, nil, nil, nil},
        {"mailto:user@example.com", "mailto", nil, {}, "user@example.com", nil, nil, nil, nil},
        {"a/b?c#d", nil, nil, {}, "a/b", "c", "d", nil, nil},
        {"//h:1", nil, "h", 1, "", nil, nil, nil, nil},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        auto u = URL::withString(c.text);
        ASSERT_NE(u, nullptr);
        EXPECT_EQ(u->scheme(), c.scheme);
        EXPECT_EQ(u->host(), c.host);
        EXPECT_EQ(u->port(), c.port);
        EXPECT_EQ(u->path(), c.path);
        EXPECT_EQ(u->query(), c.query);
        EXPECT_EQ(u->fragment(), c.fragment);
        EXPECT_EQ(u->user(), c.user);
        EXPECT_EQ(u->password(), c.password);
        EXPECT_EQ(u->relativeString(), c.text);
        EXPECT_EQ(u->absoluteString(), c.text);
        EXPECT_EQ(u->description(), c.text);
    }
}

TEST(URL, PathNamesAndSpecifier) {
    struct Case {
        const char* text;
        const char* last;
        const char* ext;
        const char* specifier;
    };
    const Case cases[] = {
        {"http://h/a/b.tar.gz?q", "b.tar.gz", "gz", "//h/a/b.tar.gz?q"},
        {"http://h/dir/", "dir", "", "//h/dir/"},
        {"http://h/", "/", "", "//h/"},
        {"http://h", "", "", "//h"},
        {"http://h/.hidden", ".hidden", "", "//h/.hidden"},
        {"http://h/name.", "name.", "", "//h/name."},
        {"mailto:a@b.c", "a@b.c", "c", "a@b.c"},
        {"rel/x.png", "x.png", "png", "rel/x.png"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        auto u = URL::withString(c.text);
        ASSERT_NE(u, nullptr);
        EXPECT_EQ(u->lastPathComponent(), c.last);
        EXPECT_EQ(u->pathExtension(), c.ext);
        EXPECT_EQ(u->resourceSpecifier(), c.specifier);
    }
}

// RFC 3986 section 5.4, normal and abnormal examples.
TEST(URL, RelativeResolution) {
    auto base = URL::withString("http://a/b/c/d;p?q");
    ASSERT_NE(base, nullptr);
    const std::pair<const char*, const char*> cases[] = {
        {"g:h", "g:h"},
        {"g", "http://a/b/c/g"},
        {"./g", "http://a/b/c/g"},
        {"g/", "http://a/b/c/g/"},
        {"/g", "http://a/g"},
        {"//g", "http://g"},
        {"?y", "http://a/b/c/d;p?y"},
        {"g?y", "http://a/b/c/g?y"},
        {"#s", "http://a/b/c/d;p?q#s"},
        {"g#s", "http://a/b/c/g#s"},
        {"g?y#s", "http://a/b/c/g?y#s"},
        {";x", "http://a/b/c/;x"},
        {"g;x", "http://a/b/c/g;x"},
        {"g;x?y#s", "http://a/b/c/g;x?y#s"},
        {".", "http://a/b/c/"},
        {"./", "http://a/b/c/"},
        {"..", "http://a/b/"},
        {"../", "http://a/b/"},
        {"../g", "http://a/b/g"},
        {"../..", "http://a/"},
        {"../../", "http://a/"},
        {"../../g", "http://a/g"},
        {"../../../g", "http://a/g"},
        {"../../../../g", "http://a/g"},
        {"/./g", "http://a/g"},
        {"/../g", "http://a/g"},
        {"g.", "http://a/b/c/g."},
        {".g", "http://a/b/c/.g"},
        {"g..", "http://a/b/c/g.."},
        {"..g", "http://a/b/c/..g"},
        {"./../g", "http://a/b/g"},
        {"./g/.", "http://a/b/c/g/"},
        {"g/./h", "http://a/b/c/g/h"},
        {"g/../h", "http://a/b/c/h"},
        {"g;x=1/./y", "http://a/b/c/g;x=1/y"},
        {"g;x=1/../y", "http://a/b/c/y"},
        {"g?y/./x", "http://a/b/c/g?y/./x"},
        {"g?y/../x", "http://a/b/c/g?y/../x"},
        {"g#s/./x", "http://a/b/c/g#s/./x"},
        {"g#s/../x", "http://a/b/c/g#s/../x"},
        {"http:g", "http:g"},
    };
    for (const auto& [ref, expected] : cases) {
        SCOPED_TRACE(ref);
        auto u = URL::withStringRelativeTo(ref, base);
        ASSERT_NE(u, nullptr);
        EXPECT_EQ(u->absoluteString(), expected);
        EXPECT_EQ(u->relativeString(), ref);
        EXPECT_EQ(u->description(), expected);
        EXPECT_EQ(u->absoluteURL()->absoluteString(), expected);
        EXPECT_EQ(u->absoluteURL()->baseURL(), nullptr);
    }
    EXPECT_EQ(URL::withStringRelativeTo("a b", base), nullptr);
}

TEST(URL, RelativeURLReadsItsPartsFromTheBase) {
    auto base = URL::withString("https://u:p@a:8080/b/c/d?q#f");
    auto u = URL::withStringRelativeTo("../g%20h.txt?x#y", base);
    ASSERT_NE(u, nullptr);
    EXPECT_EQ(u->scheme(), "https");
    EXPECT_EQ(u->host(), "a");
    EXPECT_EQ(u->port(), 8080);
    EXPECT_EQ(u->user(), "u");
    EXPECT_EQ(u->path(), "/b/g h.txt");
    EXPECT_EQ(u->query(), "x");
    EXPECT_EQ(u->fragment(), "y");
    EXPECT_EQ(u->resourceSpecifier(), "../g%20h.txt?x#y");
    EXPECT_EQ(u->pathExtension(), "txt");

    // A base that is itself relative resolves through its own base.
    auto mid = URL::withStringRelativeTo("x/y/", base);
    auto deep = URL::withStringRelativeTo("../z", mid);
    EXPECT_EQ(deep->absoluteString(), "https://u:p@a:8080/b/c/x/z");
}

TEST(URL, ResolvedTextReadsBackAsTheSameParts) {
    // Without care these targets would read back with an authority or a scheme, or not at all.
    const std::tuple<const char*, const char*, const char*> cases[] = {
        {"s:/x", "..//y", "s:/.//y"}, {"x", "./c:d", "./c:d"}, {"x", "./", "./"},  // an empty target is no URL text
    };
    for (const auto& [baseText, ref, expected] : cases) {
        SCOPED_TRACE(ref);
        auto u = URL::withStringRelativeTo(ref, URL::withString(baseText));
        ASSERT_NE(u, nullptr);
        EXPECT_EQ(u->absoluteString(), expected);
        auto again = URL::withString(u->absoluteString());
        ASSERT_NE(again, nullptr);
        EXPECT_EQ(again->host(), std::nullopt);
    }
}

TEST(URL, EqualityByTextAndBase) {
    auto a1 = URL::withString("http://a/b/");
    auto a2 = URL::withString("http://a/b/");
    auto rel1 = URL::withStringRelativeTo("c", a1);
    auto rel2 = URL::withStringRelativeTo("c", a2);
    EXPECT_TRUE(a1->isEqual(*a2));
    EXPECT_EQ(a1->hash(), a2->hash());
    EXPECT_TRUE(rel1->isEqual(*rel2));
    EXPECT_EQ(rel1->hash(), rel2->hash());
    // The same address written differently, or relative against absolute, is not equal.
    EXPECT_FALSE(rel1->isEqual(*URL::withString("http://a/b/c")));
    EXPECT_FALSE(URL::withString("c")->isEqual(*rel1));
    EXPECT_FALSE(URL::withString("HTTP://a/b/")->isEqual(*a1));
    EXPECT_FALSE(rel1->isEqual(*URL::withStringRelativeTo("c", URL::withString("http://a/x/"))));
    EXPECT_EQ(a1->className(), "NSURL");
}

TEST(URL, FileURLs) {
    auto u = URL::fileURLWithPath("/tmp/a b/中文%#?.txt");
    ASSERT_NE(u, nullptr);
    EXPECT_EQ(u->absoluteString(), "file:///tmp/a%20b/%E4%B8%AD%E6%96%87%25%23%3F.txt");
    EXPECT_EQ(u->path(), "/tmp/a b/中文%#?.txt");
    EXPECT_TRUE(u->isFileURL());
    EXPECT_TRUE(URL::withString("FILE:///x")->isFileURL());
    EXPECT_FALSE(URL::withString("http://h/x")->isFileURL());
    EXPECT_FALSE(URL::withString("/x")->isFileURL());

    // A directory that exists gets its trailing slash; a relative path starts from the working directory.
    const auto dir = std::filesystem::temp_directory_path() / "url_test_dir";
    std::filesystem::create_directories(dir);
    EXPECT_EQ(URL::fileURLWithPath(dir.string())->absoluteString(), "file://" + dir.string() + "/");
    const auto cwd = std::filesystem::current_path();
    std::filesystem::current_path(dir);
    EXPECT_EQ(URL::fileURLWithPath("f.txt")->path(), dir.string() + "/f.txt");
    std::filesystem::current_path(cwd);
    std::filesystem::remove(dir);

    EXPECT_THROW(URL::fileURLWithPath(""), Exception);
}

TEST(URL, AppendingPathComponent) {
    const std::tuple<const char*, const char*, const char*> cases[] = {
        {"http://h", "a", "http://h/a"},
        {"http://h/", "a", "http://h/a"},
        {"http://h/d", "a b", "http://h/d/a%20b"},
        {"http://h/d/?q#f", "x/y", "http://h/d/x/y?q#f"},
        {"http://h/d", "中%", "http://h/d/%E4%B8%AD%25"},
        {"rel", "c:d", "rel/c:d"},
        {"file:///tmp", "f.txt", "file:///tmp/f.txt"},
    };
    for (const auto& [text, component, expected] : cases) {
        SCOPED_TRACE(text);
        auto u = URL::withString(text)->URLByAppendingPathComponent(component);
        ASSERT_NE(u, nullptr);
        EXPECT_EQ(u->absoluteString(), expected);
    }
    // Relative URLs keep their base; an empty relative path extends the base's.
    auto base = URL::withString("http://h/a/b");
    auto rel = URL::withStringRelativeTo("c", base)->URLByAppendingPathComponent("d");
    EXPECT_EQ(rel->relativeString(), "c/d");
    EXPECT_EQ(rel->baseURL(), base);
    EXPECT_EQ(rel->absoluteString(), "http://h/a/c/d");
    EXPECT_EQ(URL::withStringRelativeTo("?q", base)->URLByAppendingPathComponent("d")->absoluteString(),
              "http://h/a/b/d?q");
    EXPECT_EQ(URL::withString("http://h/")->URLByAppendingPathComponent("\xff"), nullptr);
}
