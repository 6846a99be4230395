// The supply and purchase-request tabs driven by the built program in scripted runs on the demo
// tenant: reached from the menu, paged, filtered, searched, refreshed, a detail, its pictures and the
// call button; the lists of each list style and the details match their goldens.
#include <gtest/gtest.h>

#include <string>

#include "platform/ui/Renderer.h"
#include "tests/app/ProgramRun.h"
#include "tests/support/SourceDir.h"
#include "tests/ui/Golden.h"

namespace {

const std::string kScripts = td::sourceDir() + "/tests/app/scripts/";

void expectShot(programtest::Sandbox& box, const std::string& shot, const std::string& golden) {
    uitest::expectMatchesGolden(ui::readPNG((box.cwd() / "shots" / (shot + ".png")).string()),
                                "app/" + golden + ".png");
}

TEST(AppRun, TheSupplyTabPagesFiltersSearchesAndRefreshesInEachListStyle) {
    for (int style : {1, 2}) {
        SCOPED_TRACE(style);
        programtest::Sandbox box;
        auto r = box.run({"--tenant", "{\"listStyle\":" + std::to_string(style) + "}", "--script",
                          kScripts + "supply-tab.txt", "--out", "shots"});
        ASSERT_EQ(r.code, 0) << r.out << r.err;
        expectShot(box, "supply-list", "supply-list-style" + std::to_string(style));
    }
}

TEST(AppRun, AnOffersDetailShowsItsPicturesAndCalls) {
    programtest::Sandbox box;
    auto r = box.run({"--tenant", R"({"listStyle":1})", "--script", kScripts + "supply-detail.txt", "--out", "shots"});
    ASSERT_EQ(r.code, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("tradedir: opened tel:13800000004"), std::string::npos) << r.out;
    expectShot(box, "supply-detail", "supply-detail");
    expectShot(box, "supply-photos", "supply-photos");
    expectShot(box, "supply-photos-bars-back", "supply-photos");
}

// Shared from an offer to both microblogs by taps and typing alone: each login page takes the account and
// password typed into it (the second one's then lets the post through), and the compose box keeps the
// end of a post longer than itself in sight, caret and all.
TEST(AppRun, BothMicroblogsLogInByTypingAndTheComposeBoxKeepsTheEndInSight) {
    programtest::Sandbox box;
    auto r =
        box.run({"--tenant", R"({"listStyle":1})", "--script", kScripts + "microblog-login.txt", "--out", "shots"});
    ASSERT_EQ(r.code, 0) << r.out << r.err;
    for (const char* shot : {"sina-login-empty", "sina-login-typed", "sina-compose-long", "tencent-login-typed",
                             "tencent-compose", "tencent-shared"})
        expectShot(box, shot, std::string("microblog-") + shot);
}

TEST(AppRun, ThePurchaseRequestTabPagesAndOpensARequestInEachListStyle) {
    for (int style : {1, 3}) {
        SCOPED_TRACE(style);
        programtest::Sandbox box;
        auto r = box.run({"--tenant", "{\"listStyle\":" + std::to_string(style) + "}", "--script",
                          kScripts + "buying-tab.txt", "--out", "shots"});
        ASSERT_EQ(r.code, 0) << r.out << r.err;
        expectShot(box, "buying-list", "buying-list-style" + std::to_string(style));
        if (style == 3) expectShot(box, "buying-detail", "buying-detail");
    }
}

TEST(AppRun, TheTourStopsAtTheTradeTabsTheirDetailsAndThePhotoViewer) {
    programtest::Sandbox box;
    auto r = box.run({"--tour", "tour"});
    ASSERT_EQ(r.code, 0) << r.out << r.err;
    for (const char* stop : {"app-supply-list", "app-supply-search", "app-supply-picker", "app-supply-detail",
                             "app-photo-viewer", "app-supply-detail-plain", "app-buying-list", "app-buying-detail"}) {
        SCOPED_TRACE(stop);
        auto picture = ui::readPNG((box.cwd() / "tour" / (std::string(stop) + ".png")).string());
        ASSERT_TRUE(picture);
        EXPECT_EQ(picture->width(), 320u);
    }
}

TEST(AppRun, FailedCallsSaySoKeepTheRowsShownAndOfferTheirRetry) {
    programtest::Sandbox box;
    auto r = box.run({"--tenant", R"({"listStyle":1})", "--script", kScripts + "list-failures.txt", "--out", "shots"});
    ASSERT_EQ(r.code, 0) << r.out << r.err;
    expectShot(box, "supply-refresh-refused", "supply-refresh-refused");
    expectShot(box, "supply-detail-refused", "supply-detail-refused");
    expectShot(box, "merchants-page-refused", "merchants-page-refused");
    expectShot(box, "messages-refresh-refused", "messages-refresh-refused");
}

// Answers of the wrong shape say so where the user looks, where both read "暂无内容" as if the tenant had
// nothing: the message list's toast "网络连接失败", and "加载失败" in a merchant's 我的供应 tab.
TEST(AppRun, AnswersOfTheWrongShapeShowTheirFailureMark) {
    programtest::Sandbox box;
    auto r = box.run({"--tenant", R"({"listStyle":1})", "--script", kScripts + "wrong-answers.txt", "--out", "shots"});
    ASSERT_EQ(r.code, 0) << r.out << r.err;
    expectShot(box, "messages-wrong-types", "messages-wrong-types");
    expectShot(box, "merchant-supplies-nulls", "merchant-supplies-nulls");
}

}  // namespace
