// The paged lists' shared parts: the page counter through the ways the screens drive it, and how a
// page's records join the shown list.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/ns/Foundation.h"
#include "screens/common/ListPaging.h"

namespace {

using screens::PageCursor;

// One step on a counter and what it shows afterwards.
struct Step {
    // Restart, Next and Advance ask for a page, Finished, Failed and Settle report how one ended,
    // and More and NoMore only set whether a further page may be asked for.
    enum Op { Restart, Next, Advance, Finished, Failed, Settle, More, NoMore } op;
    // Rows fill the fields by position, so steps other than Finished still write a 0 here to reach
    // the page.
    std::size_t records = 0;  // for Finished
    // The counter after the step. For Advance it is also the value the call must return.
    long page;
    bool inFlight;
    bool more;
    // Empty means next() must refuse, which it does while a page is in flight or when there is no
    // more.
    std::optional<long> asked = std::nullopt;  // what Next returned (Next only)
};

// Steps run in order on one counter, so each row's expectations build on the rows before it;
// inserting or dropping a step shifts those that follow.
struct Story {
    const char* what;
    std::vector<Step> steps;
};

}  // namespace

// Each story is replayed on its own counter, and page, in-flight and more are compared after every
// step, so a call that disturbs a value it should leave alone fails at that step.
TEST(PageCursor, FollowsTheWaysTheListsDriveIt) {
    using S = Step;
    const Story stories[] = {
        {"pages until an empty later page, which ends paging and puts the counter back",
         {{S::Restart, 0, 1, true, false},
          {S::More, 0, 1, true, true},
          {S::Next, 0, 1, true, true, std::nullopt},  // one page at a time
          {S::Finished, 10, 1, false, true},
          {S::Next, 0, 2, true, true, 2},
          {S::Finished, 10, 2, false, true},
          {S::Next, 0, 3, true, true, 3},
          {S::Finished, 0, 2, false, false},
          {S::Next, 0, 2, false, false, std::nullopt}}},
        {"an empty first page keeps page 1", {{S::Restart, 0, 1, true, false}, {S::Finished, 0, 1, false, false}}},
        {"a failed next page is asked for again",
         {{S::More, 0, 1, false, true},
          {S::Next, 0, 2, true, true, 2},
          {S::Failed, 0, 1, false, true},
          {S::Next, 0, 2, true, true, 2}}},
        {"a failed restart goes back to the page the shown records reach",
         {{S::More, 0, 1, false, true},
          {S::Next, 0, 2, true, true, 2},
          {S::Finished, 10, 2, false, true},
          {S::Restart, 0, 1, true, true},
          {S::Failed, 0, 2, false, true},
          {S::Next, 0, 3, true, true, 3}}},
        {"a restart replacing a page in flight keeps where the shown records reach",
         {{S::More, 0, 1, false, true},
          {S::Next, 0, 2, true, true, 2},
          {S::Restart, 0, 1, true, true},
          {S::Failed, 0, 1, false, true}}},
        {"no next page without more", {{S::Next, 0, 1, false, false, std::nullopt}, {S::NoMore, 0, 1, false, false}}},
        {"advancing without waiting, both pages failing latest first, goes back to the first",
         {{S::Advance, 0, 2, true, false},
          {S::Advance, 0, 3, true, false},
          {S::Failed, 0, 2, false, false},
          {S::Failed, 0, 1, false, false},
          {S::Failed, 0, 1, false, false}}},
        {"a settled page keeps its counter whatever it held",
         {{S::Advance, 0, 2, true, false}, {S::Settle, 0, 2, false, false}, {S::Advance, 0, 3, true, false}}},
    };
    for (const auto& story : stories) {
        SCOPED_TRACE(story.what);
        // A new counter stands at page 1 with nothing in flight and no more pages, which is where
        // every story begins.
        PageCursor cursor;
        for (std::size_t i = 0; i < story.steps.size(); ++i) {
            SCOPED_TRACE("step " + std::to_string(i));
            const Step& s = story.steps[i];
            switch (s.op) {
                case S::Restart:
                    // Restart asks for page 1 however far paging had come; the page to go back to
                    // on failure is kept inside the counter.
                    EXPECT_EQ(cursor.restart(), 1);
                    break;
                case S::Next:
                    // A refused next() must also leave the page where it was, which the checks
                    // after the switch confirm.
                    EXPECT_EQ(cursor.next(), s.asked);
                    break;
                case S::Advance:
                    // Unlike next(), advance() goes ahead with a page in flight and without more:
                    // two in a row give 2, then 3.
                    EXPECT_EQ(cursor.advance(), s.page);
                    break;
                case S::Finished:
                    // A count of 0 ends paging by itself; on page 3 it also steps back to 2, while
                    // page 1 stays 1.
                    cursor.finished(s.records);
                    break;
                case S::Failed:
                    cursor.failed();
                    break;
                case S::Settle:
                    cursor.settle();
                    break;
                case S::More:
                    cursor.setHasMore(true);
                    break;
                case S::NoMore:
                    cursor.setHasMore(false);
                    break;
            }
            EXPECT_EQ(cursor.page(), s.page);
            EXPECT_EQ(cursor.inFlight(), s.inFlight);
            EXPECT_EQ(cursor.hasMore(), s.more);
        }
    }
}

// Whose rows a list holds decides whether a failed first page stops paging: another filter's first
// page failing leaves the old rows, which its next pages must never join.
TEST(PageCursor, AFailedFirstPageOfAnotherFilterStopsPagingUntilAFirstPageComes) {
    // The three filters differ pairwise, so holds() can tell whose rows the list has.
    const screens::ListFilter all{2, 0, 0, ""}, silk{2, 1, 0, ""}, search{1, 0, 0, "茶"};
    PageCursor cursor;
    cursor.restart(all);
    // Success is what makes the restarted filter the held one; restart alone only names the filter
    // being asked for.
    cursor.finished(10);
    cursor.setHasMore(true);
    EXPECT_TRUE(cursor.holds(all));
    ASSERT_EQ(cursor.next(), 2);
    cursor.finished(10);

    // The same filter's first page failing keeps the paging whole.
    cursor.restart(all);
    cursor.failed();
    EXPECT_TRUE(cursor.hasMore());
    // Page 2 again, not 1: the failure undoes the restart's jump to the first page.
    EXPECT_EQ(cursor.page(), 2);

    // Another filter's stops it; so does one replacing it while it is out, and a third failing after.
    for (const auto& other : {silk, search}) {
        cursor.restart(other);
        cursor.failed();
        EXPECT_FALSE(cursor.hasMore());
        EXPECT_EQ(cursor.next(), std::nullopt);
        // The failed filter never becomes the held one, since its rows never came.
        EXPECT_TRUE(cursor.holds(all));
    }
    cursor.restart(silk);
    // No outcome is reported for silk: the second restart takes its place, and the single failure
    // below belongs to search.
    cursor.restart(search);
    cursor.failed();
    EXPECT_FALSE(cursor.hasMore());

    // The new filter's first page makes its rows the held ones; a list emptied holds none.
    cursor.restart(silk);
    // Settling takes no record count, yet it makes silk the held filter just as finished() did for
    // the first one.
    cursor.settle();
    EXPECT_TRUE(cursor.holds(silk));
    EXPECT_EQ(cursor.heldFilter(), silk);
    // Set so that the check after forget() shows it clearing the flag as well as the filter.
    cursor.setHasMore(true);
    cursor.forget();
    EXPECT_FALSE(cursor.hasMore());
    EXPECT_FALSE(cursor.heldFilter());
    // A list that never names its filter keeps the old rule.
    PageCursor plain;
    plain.setHasMore(true);
    plain.restart();
    plain.failed();
    EXPECT_TRUE(plain.hasMore());
}

TEST(ListPaging, APageJoinsTheShownListAsRecords) {
    auto record = [](const char* title) { return ns::Dictionary::withStringPairs({{"title", ns::str(title)}}); };
    struct Case {
        const char* what;
        // Null stands for an answer without its list, which appendPage must accept.
        ns::Ref<ns::Array> page;
        bool replace;
        // Counts the elements of the page alone, not the shown list: appending one record to two
        // returns 1.
        std::size_t returned;
        std::vector<std::string> titles;  // of the shown list afterwards
    } cases[] = {
        {"a later page appends", ns::Array::withObjects({record("c")}), false, 1, {"a", "b", "c"}},
        {"a first page replaces", ns::Array::withObjects({record("c")}), true, 1, {"c"}},
        {"a missing first page empties", nullptr, true, 0, {}},
        {"a missing later page keeps", nullptr, false, 0, {"a", "b"}},
        {"elements of other types keep their places as records without fields",
         ns::Array::withObjects({ns::str("x"), ns::Null::null(), record("c"), ns::Array::array()}),
         false,
         4,
         {"a", "b", "", "", "c", ""}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // appendPage changes the list in place, so each case starts again from a and b.
        auto shown = ns::MutableArray::array();
        shown->addObject(record("a"));
        shown->addObject(record("b"));
        EXPECT_EQ(screens::appendPage(*shown, c.page, c.replace), c.returned);
        std::vector<std::string> titles;
        for (std::size_t i = 0; i < shown->count(); ++i) {
            // Elements that came as a text, a null or an array must already be dictionaries here;
            // their missing title reads as "", giving a, b, "", "", c, "".
            auto shownRecord = ns::asRef<ns::Dictionary>(shown->objectAtIndex(i));
            ASSERT_TRUE(shownRecord);
            titles.push_back(shownRecord->stringForKey("title"));
        }
        EXPECT_EQ(titles, c.titles);
    }
}

TEST(ListPaging, AnswersOfAnyShapeReadAsRecords) {
    // None of these is a dictionary, not even the text that spells an empty object: recordOf goes
    // by the value's type and parses nothing.
    const ns::Id answers[] = {nullptr, ns::Null::null(), ns::str("{}"), ns::Array::array(), ns::num(1L)};
    for (const auto& answer : answers) {
        auto record = screens::recordOf(answer);
        // Asserted because the lines below dereference it; callers get an empty record, never
        // null.
        ASSERT_TRUE(record);
        EXPECT_TRUE(record->empty());
        EXPECT_EQ(record->integerForKey("totalcount"), 0);
    }
    auto dictionary = ns::Dictionary::withStringPairs({{"totalcount", ns::str("12")}});
    EXPECT_EQ(screens::recordOf(dictionary), dictionary);
    // The value under the key is a text, so arrayIn gives null rather than an empty array, which
    // appendPage takes as a missing page.
    EXPECT_EQ(screens::arrayIn(dictionary, "totalcount"), nullptr);
    EXPECT_TRUE(screens::recordAt(nullptr, 0)->empty());
}
