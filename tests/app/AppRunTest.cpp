// The app launched by the built program in scripted runs: the retry alert while the tenant cannot be
// reached, the drawer once it answers, the menu, the forced update, the alerts standing in for the
// phone's browser and mail app; their pictures match the goldens.
// Bad tenant choices and payloads stop the run with their line, never with a crash.
#include <gtest/gtest.h>

#include <string>

#include "platform/ui/Renderer.h"
#include "tests/app/ProgramRun.h"
#include "tests/support/SourceDir.h"
#include "tests/ui/Golden.h"

namespace {

const std::string kScripts = td::sourceDir() + "/tests/app/scripts/";

TEST(AppRun, TheLaunchRetriesUntilTheTenantAnswersThenTheDrawerAndItsMenu) {
    programtest::Sandbox box;
    auto r = box.run({"--tenant", R"({"faults":{"/app/init.do":"drop"}})", "--script", kScripts + "launch-retry.txt",
                      "--out", "shots"});
    ASSERT_EQ(r.code, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("tradedir: 3 screenshots in shots"), std::string::npos) << r.out;
    for (const char* shot : {"launch-failed", "app-drawer", "app-menu-open"})
        uitest::expectMatchesGolden(ui::readPNG((box.cwd() / "shots" / (std::string(shot) + ".png")).string()),
                                    std::string("app/") + shot + ".png");
}

TEST(AppRun, AForcedUpdateShowsOnlyTheStoresAlert) {
    programtest::Sandbox box;
    auto r = box.run({"--tenant", R"({"init":"force-update","variant":"store-newer"})", "--script",
                      kScripts + "forced-update.txt", "--out", "shots"});
    ASSERT_EQ(r.code, 0) << r.out << r.err;
    uitest::expectMatchesGolden(ui::readPNG((box.cwd() / "shots/forced-update.png").string()), "app/forced-update.png");
}

TEST(AppRun, BadTenantChoicesAndPayloadsStopTheRunWithTheirLine) {
    programtest::Sandbox box;
    struct Case {
        std::vector<std::string> args;
        std::string script;
        int code;
        const char* says;
    } cases[] = {
        {{"--tenant", "{not json"}, "", 2, "tradedir: --tenant: the tenant's choices are not a JSON object"},
        {{"--tenant", R"({"faults":{"/app/init.do":"melt"}})"}, "", 2, "no fault \"melt\" for /app/init.do"},
        {{"--tenant", "{}", "--config", "missing.plist"}, "", 2, "does not go with --config"},
        {{}, "idle 5\ntenant [1]\n", 1, "s.txt:2: the tenant's choices are not a JSON object"},
        {{}, "idle 5\npush \"text\"\n", 1, "s.txt:2: a push's payload is a JSON object"},
        {{}, "idle 5\npush {\"aps\":null,\"type\":[],\"title\":{}}\n", 0, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.script);
        box.reset();
        auto args = c.args;
        if (!c.script.empty()) {
            std::ofstream(box.cwd() / "s.txt") << c.script;
            args.insert(args.end(), {"--script", "s.txt"});
        } else {
            args.insert(args.end(), {"--exit-after", "0.1"});
        }
        auto r = box.run(args);
        EXPECT_EQ(r.code, c.code) << r.out << r.err;
        if (c.says) {
            EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
        }
    }
}

// The merchants, messages and "more" tabs driven by taps; the pictures each step waits for match their
// goldens, the merchants' list and search results in both list styles, the version check's alert over
// the closing overlay, and the side menu marking the row of the screen shown.
TEST(AppRun, TheMerchantsMessagesAndMoreTabsByTaps) {
    struct Case {
        const char* script;
        const char* tenant;
        std::vector<std::pair<std::string, std::string>> shots;  // shot, golden
    } cases[] = {
        {"merchants.txt",
         R"({"listStyle":1})",
         {{"merchants-list", "merchants-list-style1"},
          {"merchant-overview", "merchant-overview"},
          {"merchant-map", "merchant-map"},
          {"merchant-supplies", "merchant-supplies"},
          {"merchants-search", "merchants-search-style1"}}},
        {"merchants.txt",
         R"({"listStyle":2})",
         {{"merchants-list", "merchants-list-style2"}, {"merchants-search", "merchants-search-style2"}}},
        {"messages.txt",
         "{}",
         {{"messages", "messages"}, {"messages-history", "messages-history"}, {"message-detail", "message-detail"}}},
        {"more.txt", "{}", {{"more", "more"}}},
        {"version-check.txt",
         "{}",
         {{"version-alert-over-overlay", "version-alert-over-overlay"}, {"version-alert", "version-alert"}}},
        {"side-menu.txt", "{}", {{"menu-start", "menu-start"}, {"menu-supply", "menu-supply"}}},
    };
    programtest::Sandbox box;
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.script) + " " + c.tenant);
        box.reset();
        auto r = box.run({"--tenant", c.tenant, "--script", kScripts + c.script, "--out", "shots"});
        ASSERT_EQ(r.code, 0) << r.out << r.err;
        for (const auto& [shot, golden] : c.shots)
            uitest::expectMatchesGolden(ui::readPNG((box.cwd() / "shots" / (shot + ".png")).string()),
                                        "app/" + golden + ".png");
    }
}

TEST(AppRun, AWebOrMailLinkShowsTheAlertNamingItsAddressAndSaysSoAsItOpens) {
    programtest::Sandbox box;
    auto r = box.run({"--tenant", "{}", "--script", kScripts + "outside-addresses.txt", "--out", "shots"});
    ASSERT_EQ(r.code, 0) << r.out << r.err;
    // Said as each is opened, so before the run's closing line, in order.
    const auto web = r.out.find("tradedir: opened http://example.invalid/\n");
    const auto mail = r.out.find("tradedir: opened mailto:demo@example.invalid\n");
    const auto end = r.out.find("tradedir: 2 screenshots in shots");
    ASSERT_NE(web, std::string::npos) << r.out;
    ASSERT_NE(mail, std::string::npos) << r.out;
    ASSERT_NE(end, std::string::npos) << r.out;
    EXPECT_LT(web, mail);
    EXPECT_LT(mail, end);
    for (const char* shot : {"outside-browser", "outside-mail"})
        uitest::expectMatchesGolden(ui::readPNG((box.cwd() / "shots" / (std::string(shot) + ".png")).string()),
                                    "app/" + std::string(shot) + ".png");
}

// Failures, alerts and outside apps reached by taps: a failed offer's retry alert over a closed overlay
// that asks again on the same screen, the more tab's page, entry and version check saying they
// failed, a pushed message 101 opening from its alert, the dial alert with the number as the page
// writes it and its call saying it could not be made, and the chat app answering a share; each picture
// matches its golden.
TEST(AppRun, FailuresAlertsAndOutsideAppsByTaps) {
    struct Case {
        const char* script;
        const char* tenant;
        std::vector<std::pair<std::string, std::string>> shots;  // shot, golden
        std::vector<std::string> said;                           // lines the run prints
        const char* neverSaid;
    } cases[] = {
        {"detail-retry.txt",
         R"({"faults":{"/app/supplyDetails.do":"drop"}})",
         {{"detail-retry", "detail-retry"},
          {"detail-retry-again", "detail-retry"},
          {"detail-retry-back", "detail-retry-back"}},
         {},
         nullptr},
        {"more-failures.txt",
         "{}",
         {{"more-page-failed", "more-page-failed"},
          {"more-detail-failed", "more-detail-failed"},
          {"version-check-failed", "version-check-failed"}},
         {},
         nullptr},
        {"more-push.txt", "{}", {{"more-push-101", "more-push-101"}}, {}, "tradedir: opened"},
        {"contact-dial.txt",
         "{}",
         {{"contact-dial", "contact-dial"}, {"contact-dial-failed", "contact-dial-failed"}},
         {"tradedir: opened tel:0571-88000000"},
         nullptr},
        {"wechat-share.txt",
         "{}",
         {{"wechat-chat", "wechat-chat"}, {"wechat-moments", "wechat-moments"}},
         {"sent command 1010 scene 0", "sent command 1010 scene 1"},
         nullptr},
    };
    programtest::Sandbox box;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.script);
        box.reset();
        auto r = box.run({"--tenant", c.tenant, "--script", kScripts + c.script, "--out", "shots"});
        ASSERT_EQ(r.code, 0) << r.out << r.err;
        for (const auto& line : c.said) EXPECT_NE(r.out.find(line), std::string::npos) << line << "\n" << r.out;
        if (c.neverSaid) {
            EXPECT_EQ(r.out.find(c.neverSaid), std::string::npos) << r.out;
        }
        for (const auto& [shot, golden] : c.shots)
            uitest::expectMatchesGolden(ui::readPNG((box.cwd() / "shots" / (shot + ".png")).string()),
                                        "app/" + golden + ".png");
    }
}

}  // namespace
