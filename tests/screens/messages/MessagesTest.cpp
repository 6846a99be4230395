// The messages tab and its history: paging by tens with the load-more row, the empty notice, the
// kind each mold asks for and opens, the row texts, pushes, failures and bad answers.
#include "net/ZRHTTPRequest.h"
#include "screens/messages/UIMessageViewController.h"
#include "tests/screens/DirectoryFixture.h"
#include "tests/support/TimeOutWait.h"

namespace {

using namespace directorytest;
using fakes::TenantServer;

nlohmann::json messages(int current, int past) {
    auto list = nlohmann::json::array();
    for (int i = 1; i <= current + past; ++i) {
        nlohmann::json m = {{"id", i},
                            {"title", "通知" + std::to_string(i)},
                            {"createtime", 1400000000 + i * 60},
                            {"type", i <= current ? 0 : 1}};
        if (i % 2 == 0) m["memo"] = "内容" + std::to_string(i);  // odd ones have no memo
        list.push_back(m);
    }
    return list;
}

class MessagesTest : public ScreensTest {
  protected:
    explicit MessagesTest(int current = 10, int past = 9)
        : ScreensTest(dataSet({{"messages", messages(current, past)}})) {}

    ns::Ref<UIMessageViewController> openTab() {
        auto tab = show(ui::makeViewController<UIMessageViewController>());
        settle(tab);
        return tab;
    }
    void settle(const ns::Ref<UIMessageViewController>& screen) {
        EXPECT_TRUE(waitFor([&] { return !screen->isRequestInFlight(); }));
        pump();
    }
    static long rows(UIMessageViewController& s) { return s.numberOfRowsInSection(*s.messageTableView, 0); }
};

class TenMessages : public MessagesTest {};
class NineMessages : public MessagesTest {
  protected:
    NineMessages() : MessagesTest(9, 0) {}
};
class NoMessages : public MessagesTest {
  protected:
    NoMessages() : MessagesTest(0, 0) {}
};

TEST_F(TenMessages, AFullPageOffersMoreAndAnEmptyNextPageEndsPagingKeepingTheList) {
    auto tab = openTab();
    EXPECT_EQ(sent("/app/getMsgList.do", "type"), (std::vector<std::string>{"0"}));
    EXPECT_EQ(tab->messageListArray->count(), 10u);
    EXPECT_TRUE(tab->Refresh());
    ASSERT_EQ(rows(*tab), 11);
    EXPECT_EQ(tab->heightForRowAtIndexPath(*tab->messageTableView, {0, 10}), 50);
    EXPECT_EQ(tab->cellForRowAtIndexPath(*tab->messageTableView, {0, 10})->textLabel()->text(), "点击获取更多");

    tab->didSelectRowAtIndexPath(*tab->messageTableView, {0, 10});
    // A second tap while page 2 is on its way asks nothing more.
    tab->didSelectRowAtIndexPath(*tab->messageTableView, {0, 10});
    settle(tab);
    EXPECT_EQ(sent("/app/getMsgList.do", "pageNo"), (std::vector<std::string>{"1", "2"}));
    EXPECT_EQ(tab->messageListArray->count(), 10u);
    EXPECT_FALSE(tab->Refresh());
    EXPECT_EQ(rows(*tab), 10);
    EXPECT_TRUE(tab->promptLabel->isHidden());

    // The menu's refresh starts again at page 1.
    tab->refreshMessage();
    settle(tab);
    EXPECT_EQ(sent("/app/getMsgList.do", "pageNo").back(), "1");
    EXPECT_EQ(tab->messageListArray->count(), 10u);
}

// A pull asks for page 1 a second later and stays loading until a second after the answer.
TEST_F(TenMessages, APullAsksForTheFirstPageAgainASecondLater) {
    auto tab = openTab();
    tab->didSelectRowAtIndexPath(*tab->messageTableView, {0, 10});  // page 2, empty
    settle(tab);
    advance(1.1);  // the last answer's loading state has ended
    const std::size_t before = sent("/app/getMsgList.do", "pageNo").size();
    auto& header = *tab->refreshHeaderView;
    tab->zoRefreshTableHeaderDidTriggerRefresh(header);
    EXPECT_TRUE(tab->zoRefreshTableHeaderDataSourceIsLoading(header));
    advance(0.5);
    EXPECT_FALSE(tab->isRequestInFlight());
    EXPECT_EQ(sent("/app/getMsgList.do", "pageNo").size(), before);
    // A second after the pull it goes out (the local tenant may answer it before the next look).
    advance(0.6);
    settle(tab);
    const auto pages = sent("/app/getMsgList.do", "pageNo");
    ASSERT_EQ(pages.size(), before + 1);
    EXPECT_EQ(pages.back(), "1");
    EXPECT_EQ(tab->messageListArray->count(), 10u);
    EXPECT_TRUE(tab->Refresh());
    EXPECT_TRUE(tab->zoRefreshTableHeaderDataSourceIsLoading(header));
    advance(1.1);
    EXPECT_FALSE(tab->zoRefreshTableHeaderDataSourceIsLoading(header));
}

TEST_F(NineMessages, APageOfNineHasNoLoadMoreRow) {
    auto tab = openTab();
    EXPECT_FALSE(tab->Refresh());
    EXPECT_EQ(rows(*tab), 9);
    EXPECT_EQ(tab->heightForRowAtIndexPath(*tab->messageTableView, {0, 8}), 90);
}

TEST_F(NoMessages, AnEmptyFirstPageShowsTheNoticeAndNoRows) {
    auto tab = openTab();
    EXPECT_EQ(rows(*tab), 0);
    EXPECT_FALSE(tab->promptLabel->isHidden());
    EXPECT_EQ(tab->promptLabel->text(), "暂无内容");
}

TEST_F(TenMessages, TheHistoryAsksForPastMessagesAndEachMoldOpensItsKind) {
    auto tab = openTab();
    tab->didSelectRowAtIndexPath(*tab->messageTableView, {0, 2});
    ASSERT_EQ(details.size(), 1u);
    EXPECT_EQ(details[0]->type, 0);
    EXPECT_EQ(details[0]->infoid, 3);
    navigation->popToRootViewControllerAnimated(false);

    tab->HistoryNews();
    advance(0.5);
    auto history = ns::asRef<UIMessageViewController>(navigation->topViewController());
    ASSERT_TRUE(history);
    EXPECT_EQ(history->mold(), 1);
    settle(history);
    // Its left button goes back to the tab.
    history->leftDrawerButtonPress();
    advance(0.5);
    EXPECT_EQ(navigation->topViewController(), tab);
    EXPECT_EQ(sent("/app/getMsgList.do", "type").back(), "1");
    EXPECT_EQ(history->messageListArray->count(), 9u);
    history->didSelectRowAtIndexPath(*history->messageTableView, {0, 0});
    ASSERT_EQ(details.size(), 2u);
    EXPECT_EQ(details[1]->type, 1);
    EXPECT_EQ(details[1]->infoid, 11);
}

TEST_F(TenMessages, RowsShowTitleMemoAndTimeAndAMissingMemoShowsNothing) {
    auto tab = openTab();
    auto texts = [&](long row) {
        std::vector<std::string> out;
        auto cell = tab->cellForRowAtIndexPath(*tab->messageTableView, {0, row});
        for (const auto& v : cell->contentView()->subviews())
            if (auto* l = ns::as<ui::Label>(v); l && l != cell->textLabel()) out.push_back(l->text());
        return out;
    };
    // createtime 1400000060 is 2014-05-14 00:54:20 in UTC+8; the appended 800 ms change no minute.
    EXPECT_EQ(texts(0), (std::vector<std::string>{"通知1", "", "2014-05-14 00:54"}));
    EXPECT_EQ(texts(1), (std::vector<std::string>{"通知2", "内容2", "2014-05-14 00:55"}));
}

TEST(MessageTime, SecondsWithEightHundredMillisecondsAppended) {
    ns::TimeZone::setDefaultTimeZone(ns::TimeZone::timeZoneForSecondsFromGMT(8 * 3600));
    struct Case {
        ns::Id createtime;
        const char* shown;
    } cases[] = {
        {ns::num(0), "1970-01-01 08:00"},  {ns::str("1400000060"), "2014-05-14 00:54"},
        {ns::num(59), "1970-01-01 08:00"},  // 59.8 s
        {nullptr, "1970-01-01 08:00"},     {ns::str("九"), "1970-01-01 08:00"},
    };
    for (const auto& c : cases) EXPECT_EQ(UIMessageViewController::timeText(c.createtime), c.shown);
    // Far past the calendar: saturates without throwing.
    EXPECT_NO_THROW(UIMessageViewController::timeText(ns::num(9223372036854775807L)));
    ns::TimeZone::setDefaultTimeZone(nullptr);
}

TEST_F(TenMessages, PushesOpenAtOnceOnlyOnTheScreenOnTopWithTheMessagesCode) {
    auto tab = openTab();
    MySingleton::getInstance().pushTypeView = 101;
    postPush(42);
    pump();
    EXPECT_TRUE(details.empty());  // another tab's code

    MySingleton::getInstance().pushTypeView = 104;
    tab->HistoryNews();
    advance(0.5);
    postPush(42);
    advance(0.5);
    ASSERT_EQ(details.size(), 1u);  // the history on top opened it; the tab below did not
    EXPECT_EQ(details[0]->infoid, 42);
    EXPECT_EQ(details[0]->type, 0);
}

TEST_F(TenMessages, AFailedPageKeepsTheListAndPutsTheCounterBack) {
    auto tab = openTab();
    tenant.setFault("/app/getMsgList.do", TenantServer::Fault::Drop);
    tab->didSelectRowAtIndexPath(*tab->messageTableView, {0, 10});
    settle(tab);
    EXPECT_TRUE(toasted("网络连接失败"));
    EXPECT_EQ(tab->messageListArray->count(), 10u);
    EXPECT_EQ(tab->pageNo(), 1);
    EXPECT_TRUE(tab->Refresh());
    // The next tap asks page 2 again.
    tenant.setFault("/app/getMsgList.do", TenantServer::Fault::None);
    tab->didSelectRowAtIndexPath(*tab->messageTableView, {0, 10});
    settle(tab);
    EXPECT_EQ(sent("/app/getMsgList.do", "pageNo").back(), "2");
}

// The history popped while its page loads: its overlay goes with it, not left over the tab for good.
TEST_F(TenMessages, AHistoryLeftWhileItsPageLoadsLeavesNoOverlay) {
    auto tab = openTab();
    ASSERT_TRUE(testloop::advanceUntil([] { return !ZMProgressHUD::sharedHUD().window(); }));
    tenant.setDelay("/app/getMsgList.do", std::chrono::milliseconds(300));
    tab->HistoryNews();
    advance(0.5);
    std::weak_ptr<UIMessageViewController> history =
        ns::asRef<UIMessageViewController>(navigation->topViewController());
    ASSERT_TRUE(history.lock());
    ASSERT_TRUE(waitFor([] { return bool(ZMProgressHUD::sharedHUD().window()); }));
    history.lock()->leftDrawerButtonPress();
    advance(0.5);
    ASSERT_EQ(navigation->topViewController(), tab);
    ASSERT_TRUE(waitFor(
        [&] { return tenant.requestsFor("/app/getMsgList.do").size() == 2 && !ZRHTTPRequest::isNetworkInUse(); }));
    EXPECT_TRUE(history.expired());
    EXPECT_TRUE(testloop::advanceUntil([] { return !ZMProgressHUD::sharedHUD().window(); }, 10, 1));
}

TEST_F(TenMessages, BadAnswersToARefreshNeverCrash) {
    auto tab = openTab();
    using F = TenantServer::Fault;
    struct Case {
        F fault;
        bool keepsList;
        bool late = false;  // the answer comes long after the time-out
    } cases[] = {{F::NotJSON, true},    {F::ArrayInsteadOfObject, true},
                 {F::NullValues, true}, {F::WrongTypes, true},  // no list in them: not an empty page 1
                 {F::Status404, true},  {F::Status500, true},
                 {F::Drop, true},       {F::Huge, true},
                 {F::Empty, true},      {F::Truncated, true},
                 {F::HalfJSON, true},   {F::None, true, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(int(c.fault)) + (c.late ? " late" : ""));
        tenant.setFault("/app/getMsgList.do", F::None);
        tab->refreshMessage();
        settle(tab);
        ASSERT_EQ(tab->messageListArray->count(), 10u);
        ZTAlertCenter::resetForTesting();
        tenant.setFault("/app/getMsgList.do", c.fault);
        if (c.late) tenant.setDelay("/app/getMsgList.do", std::chrono::seconds(120));
        tab->refreshMessage();
        if (c.late) {
            EXPECT_TRUE(testloop::advanceUntil([&] { return !tab->isRequestInFlight(); }));
        }
        settle(tab);
        // A failed call (dropped, refused, unreadable or without its list) keeps the list and says so in
        // the toast, which no failure mark of the overlay covers.
        EXPECT_EQ(tab->messageListArray->count(), c.keepsList ? 10u : 0u);
        EXPECT_EQ(tab->promptLabel->isHidden(), c.keepsList);
        EXPECT_EQ(toasted("网络连接失败"), c.keepsList);
        if (c.keepsList) {
            EXPECT_TRUE(testloop::advanceUntil([] { return !ZMProgressHUD::sharedHUD().window(); }));
            EXPECT_NE(ZMProgressHUD::sharedHUD().status(), "加载失败");
        } else {
            EXPECT_EQ(ZMProgressHUD::sharedHUD().status(), "加载完成");
        }
        tenant.setDelay("/app/getMsgList.do", std::chrono::milliseconds(0));
    }
}

}  // namespace
