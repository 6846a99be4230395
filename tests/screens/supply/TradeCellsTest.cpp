// The cells of both tabs: what a record shows, set again on every reuse (the VIP badge's place, the
// picture and its placeholder), the dates in the device's time zone and values of any type.
#include <cmath>

#include "platform/ns/Null.h"
#include "platform/ns/Number.h"
#include "screens/buying/BuyingCells.h"
#include "screens/supply/SupplyCells.h"
#include "tests/screens/supply/TradeFixture.h"

namespace {

using namespace tradetest;

// Builds the dictionary a cell would get from an answer, calling itself for nested objects. The
// argument must be a JSON object, since only its entries have keys. Text, numbers, null, arrays
// and objects are covered; a boolean is not.
ns::Ref<ns::Dictionary> record(const json& j) {
    auto d = ns::MutableDictionary::dictionary();
    for (auto it = j.begin(); it != j.end(); ++it) {
        const json& v = it.value();
        ns::Id o;
        if (v.is_string())
            o = ns::str(v.get<std::string>());
        else if (v.is_number_integer())
            o = ns::num(v.get<long long>());
        else if (v.is_number())
            o = ns::num(v.get<double>());
        else if (v.is_null())
            o = ns::Null::null();
        else if (v.is_array()) {
            auto a = ns::MutableArray::array();
            for (const auto& e : v) {
                // An element that is not an object is stored as its JSON text, so the string x
                // keeps its quotation marks. For the cells it only matters that it is no
                // dictionary.
                if (e.is_object())
                    a->addObject(record(e));
                else
                    a->addObject(ns::str(e.dump()));
            }
            o = a;
        } else {
            o = record(v);
        }
        d->setObject(o, it.key());
    }
    return d;
}

class TradeCellsTest : public TradeFixture {};

TEST_F(TradeCellsTest, TheVipBadgeTakesTheHeadlineBadgesPlaceWhileThatIsHiddenOnEveryReuse) {
    // One layout under test: its two badges, the VIP badge's normal place and a way to show a
    // record. The function hides the cell's type, so three unrelated classes can go through the
    // same loop.
    struct Shown {
        ns::Ref<ui::ImageView> vip, headline;
        cg::Rect own;
        std::function<void(const ns::Ref<ns::Dictionary>&)> show;
    };
    auto tile = ui::makeView<SupplyStyleTwoButton>(cg::makeRect(0, 0, 155, 124.5));
    auto one = BuyingStyleOneCell::cell();
    auto two = BuyingStyleTwoCell::cell();
    const std::pair<const char*, Shown> layouts[] = {
        {"supply tile",
         {tile->vipImageView, tile->headLineImageView, tile->vipOwnFrame(),
          [&](const auto& r) { tile->showRecord(r, 0); }}},
        {"purchase style 1",
         {one->vipImageView, one->headLineImageView, one->vipOwnFrame(),
          [&](const auto& r) { one->showRecord(r, 0); }}},
        {"purchase card",
         {two->vipImageView, two->headlineImageView, two->vipOwnFrame(),
          [&](const auto& r) { two->showRecord(r, 0); }}},
    };
    for (const auto& [name, l] : layouts) {
        SCOPED_TRACE(name);
        EXPECT_LT(l.own.origin.x + l.own.size.width, l.headline->frame().origin.x);  // left of the headline badge
        // The order of the four records matters, since the same view is reused: both badges, VIP
        // alone, both again, none. Numbers and the text "1" count as set, while 0, null and an
        // array do not.
        l.show(record({{"headline", 1}, {"mheadline", 1}}));
        EXPECT_FALSE(l.headline->isHidden());
        EXPECT_FALSE(l.vip->isHidden());
        EXPECT_EQ(l.vip->frame(), l.own);
        l.show(record({{"headline", 0}, {"mheadline", "1"}}));
        EXPECT_TRUE(l.headline->isHidden());
        EXPECT_FALSE(l.vip->isHidden());
        // With the headline badge hidden, the VIP badge takes over its frame.
        EXPECT_EQ(l.vip->frame(), l.headline->frame());
        l.show(record({{"headline", "1"}, {"mheadline", 1}}));
        // The badge has to move back. A cell that set the frame only when the headline badge is
        // hidden would fail here.
        EXPECT_EQ(l.vip->frame(), l.own);
        l.show(record({{"headline", json::array()}, {"mheadline", nullptr}}));
        EXPECT_TRUE(l.headline->isHidden());
        EXPECT_TRUE(l.vip->isHidden());
    }
    // The one-a-row supply cell keeps its VIP badge on the picture's corner.
    auto supply = SupplyStyleOneCell::cell();
    // Read before any record is shown, so it is the place the cell was built with.
    const cg::Rect corner = supply->vipImageView->frame();
    supply->showRecord(record({{"headline", 0}, {"mheadline", 1}}), 3);
    EXPECT_FALSE(supply->vipImageView->isHidden());
    EXPECT_EQ(supply->vipImageView->frame(), corner);
    EXPECT_EQ(supply->phoneButton->tag(), 3);
}

TEST_F(TradeCellsTest, ARecordWithoutPicturesShowsThePlaceholderAndDropsTheLoadOfTheLastOne) {
    auto cell = SupplyStyleOneCell::cell();
    const auto placeholder = ui::Image::imageNamed("SupplyStyleOneWaitingImage.png");
    // Holds the picture back long enough for the cell to be reused while the load is still under
    // way.
    tenant.setDelay("/images/p600x400.png", std::chrono::milliseconds(300));
    cell->showRecord(record({{"showpic", json::array({{{"img", tenant.baseURL() + "/images/p600x400.png"}}})}}), 0);
    EXPECT_EQ(cell->supplyShowPicture->image(), placeholder);
    // Waits until the request has reached the server, so there is a running load to drop.
    ASSERT_TRUE(spinUntil([&] { return !tenant.requestsFor("/images/p600x400.png").empty(); }, 3));
    // Five ways of having no picture: no key, an empty list, text in place of a list, a list whose
    // entry is no object, and null.
    const json without[] = {json::object(),
                            {{"showpic", json::array()}},
                            {{"showpic", "a.png"}},
                            {{"showpic", json::array({"x"})}},
                            {{"showpic", nullptr}}};
    for (const auto& r : without) {
        SCOPED_TRACE(r.dump());
        cell->showRecord(record(r), 0);
        EXPECT_EQ(cell->supplyShowPicture->image(), placeholder);
    }
    // The condition is never true, so this simply runs the loop for 0.6 seconds, twice the
    // picture's delay. The result is ignored on purpose.
    spinUntil([] { return false; }, 0.6);  // the dropped picture would have come by now
    EXPECT_EQ(cell->supplyShowPicture->image(), placeholder);
}

TEST_F(TradeCellsTest, DatesUseTheCalendarYearInTheDevicesTimeZone) {
    struct Case {
        json time;
        const char* day;
    };
    // The expected days hold in UTC+8. A time that cannot be read counts as 0 and so shows the
    // first day of 1970.
    const Case cases[] = {
        {0, "1970-01-01"},             // 08:00 in UTC+8
        {1393950600, "2014-03-05"},    // 16:30 UTC the day before
        {1419836400, "2014-12-29"},    // its week-based year is 2015
        {"1419836400", "2014-12-29"},  // as text
        {1e300, nullptr},              // far past the calendar: formats all the same
        {-1e300, nullptr},
        {"junk", "1970-01-01"},
        {json::array(), "1970-01-01"},
    };
    auto cell = SupplyStyleOneCell::cell();
    auto tile = ui::makeView<SupplyStyleTwoButton>(cg::makeRect(0, 0, 155, 124.5));
    auto one = BuyingStyleOneCell::cell();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.time.dump());
        auto r = record({{"modifytime", c.time}});
        cell->showRecord(r, 0);
        tile->showRecord(r, 0);
        one->showRecord(r, 0);
        // For the two extreme times the calls above are the whole test: they must return, whatever
        // text they leave.
        if (!c.day) continue;
        EXPECT_EQ(cell->dateLabel->text(), c.day);
        EXPECT_EQ(tile->dateLabel->text(), c.day);
        EXPECT_EQ(one->dateLabel->text(), c.day);
    }
    auto card = BuyingStyleTwoCell::cell();
    card->showRecord(record({{"modifytime", 1393950600}}), 0);
    // The card splits the date over two labels. The time is 00:30 on 5 March in UTC+8, and the day
    // keeps its leading zero; in UTC it would still be the 4th.
    EXPECT_EQ(card->dateForDayLabel->text(), "05");
    EXPECT_EQ(card->dateForYearAndMonthLabel->text(), "2014-03");
}

TEST_F(TradeCellsTest, TextsShowAsSentBehindTheirCaptions) {
    struct Case {
        json pirce, number, title;
        const char *price, *count, *shownTitle;
    };
    // Price and number accept text or a number and show anything else as empty. The title accepts
    // text alone, so 7 gives an empty title.
    const Case cases[] = {
        {"12元", "5件", "<b>茶</b>", "12元", "5件", "<b>茶</b>"},  // HTML in a title stays text
        {12, 5, 7, "12", "5", ""},                                 // a title that is no text is none
        {12.5, nullptr, nullptr, "12.5", "", ""},
        {json::object(), json::array(), "茶", "", "", "茶"},
    };
    auto supply = SupplyStyleOneCell::cell();
    auto tile = ui::makeView<SupplyStyleTwoButton>(cg::makeRect(0, 0, 155, 124.5));
    auto card = BuyingStyleTwoCell::cell();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pirce.dump());
        auto r = record({{"pirce", c.pirce}, {"number", c.number}, {"title", c.title}});
        supply->showRecord(r, 0);
        // The cells get different positions, 0, 4 and 6, so that the tags checked below cannot
        // match by chance.
        tile->showRecord(r, 4);
        card->showRecord(r, 6);
        // The two supply layouts put different captions before the price, and the card's label
        // holds the bare value. A record without a usable price leaves the caption standing alone.
        EXPECT_EQ(supply->priceLabel->text(), std::string("单价：") + c.price);
        EXPECT_EQ(tile->priceLabel->text(), std::string("价格：") + c.price);
        EXPECT_EQ(card->priceLabel->text(), c.price);
        EXPECT_EQ(card->numberLabel->text(), c.count);
        EXPECT_EQ(supply->supplyTitleLabel->text(), c.shownTitle);
        EXPECT_EQ(tile->clickButton->tag(), 4);
        EXPECT_EQ(card->phoneButton->tag(), 6);
    }
}

}  // namespace
