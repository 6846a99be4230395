// The app home is its owner's alone: after a launch, a visit to every list screen and an offline
// city's install in one --home, every folder in it is 0700 and every file 0600 (the cached start-up
// answer holds the microblogs' app keys and secrets; the caches hold what the user looked at).
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include "tests/app/ProgramRun.h"

namespace {

namespace fs = std::filesystem;

// From the first screen through the menu to each list, each awaited by a row it shows; an offer's
// pictures in the photo viewer on the way (list style 1).
constexpr const char* kListTour = R"(wait-for "头条" 40
idle 5
tap 20 42
idle 5
tap "供应"
wait-for "供应丝绸1号" 30
idle 5
wait 1
tap "供应绍兴黄酒4号"
wait-for "地址：苏州市中山路4号" 30
idle 5
wait 2
drag 250 150 60 150 0.3
idle 3
tap 160 150
idle 8
wait 1
tap 30 42
idle 5
tap 30 42
idle 5
wait-for "供应丝绸1号" 30
tap 20 42
idle 5
tap "求购"
wait-for "求购丝绸1批" 30
idle 5
tap 20 42
idle 5
tap "商家"
wait-for "杭州丝绸公司1" 30
idle 5
tap 20 42
idle 5
tap 60 245
wait-for "当前通知1" 30
idle 5
)";

// The offline scene places the demo city's package in Documents and installs it by a scan.
constexpr const char* kOfflineInstall = R"(wait-for "没有离线城市" 20
tap 60 184
wait-for "已放置 hangzhou.zmap.zip" 20
tap 160 184
wait-for "(6, 1) 安装了 1 个城市" 20
wait-for "完成" 20
)";

void writeScript(const fs::path& path, const char* text) {
    std::ofstream out(path);
    out << text;
}

TEST(HomePrivacy, EveryFolderAndFileTheAppMakesIsTheOwnersOnly) {
    programtest::Sandbox box;
    const fs::path home = box.own("home");
    fs::remove_all(home);
    writeScript(box.own("lists.txt"), kListTour);
    writeScript(box.own("offline.txt"), kOfflineInstall);

    auto r = box.run({"--home", home.string(), "--tenant", R"({"listStyle":1})", "--script",
                      box.own("lists.txt").string(), "--out", "shots"});
    ASSERT_EQ(r.code, 0) << r.out << r.err;
    r = box.run({"--home", home.string(), "--scene", "offline-maps", "--script", box.own("offline.txt").string(),
                 "--out", "shots"});
    ASSERT_EQ(r.code, 0) << r.out << r.err;

    struct stat st {};
    ASSERT_EQ(::stat(home.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0700u) << "the home itself";
    std::set<std::string> folders;
    size_t files = 0;
    for (const auto& e : fs::recursive_directory_iterator(home)) {
        ASSERT_EQ(::lstat(e.path().c_str(), &st), 0) << e.path();
        if (S_ISDIR(st.st_mode)) {
            folders.insert(e.path().filename().string());
            EXPECT_EQ(st.st_mode & 07777, 0700u) << e.path();
        } else if (S_ISREG(st.st_mode)) {
            ++files;
            EXPECT_EQ(st.st_mode & 07777, 0600u) << e.path();
        }
    }
    // The runs reached the caches this is about, so the modes above are theirs.
    for (const char* folder : {"ZRHTTPRequestCache", "ZOCache", "ImageCache", "VazadMapSdk", "Mapdata"})
        EXPECT_TRUE(folders.count(folder)) << folder << " was made";
    EXPECT_GT(files, 20u);
}

}  // namespace
