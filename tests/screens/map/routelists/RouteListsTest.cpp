// The transit plans list and one route's steps list: layout, rows, the step list a plan opens, leaving
// them, and the pushed messages they answer.
#include "tests/screens/map/routelists/RouteListsFixture.h"

namespace routeliststest {
namespace {

/// A label's look: system font of `size`, centred or left, on a clear background, in `colour`.
void expectLabelLook(const ui::Label& label, const ns::Ref<ui::Color>& colour, double size,
                     ui::TextAlignment alignment) {
    // Colours are compared by value with isEqual, since two equal colours need not be the same
    // object.
    EXPECT_TRUE(label.textColor()->isEqual(*colour));
    EXPECT_EQ(label.font()->fontName(), ui::Font::systemFontOfSize(size)->fontName());
    EXPECT_EQ(label.font()->pointSize(), size);
    EXPECT_EQ(label.textAlignment(), alignment);
    EXPECT_TRUE(label.backgroundColor()->isEqual(*ui::Color::clearColor()));
}

// ---- the plans list ----

TEST(PlanTexts, LinesLoseTheirTrailingBracketAndJoinWithArrows) {
    // A title that ends in a bracketed part is cut at its last opening bracket: "A(b)(c)" becomes
    // "A(b)" and "(C)" becomes empty. "B)" has no opening bracket and stays whole. Arrows join the
    // results even when a title is empty, which gives "A(b)→B)→".
    struct Case {
        ns::Id plan;
        std::string shown;
    } cases[] = {
        {transitPlan(0, list({line("A(x)", {}), line("B", {})}), nullptr), "A→B"},
        {transitPlan(0, list({line("12路(东站-西站)", {})}), nullptr), "12路"},
        {transitPlan(0, list({line("A(b)(c)", {}), line("B)", {}), line("(C)", {})}), nullptr), "A(b)→B)→"},
        {transitPlan(0, list({}), nullptr), ""},
        {transitPlan(0, nullptr, nullptr), ""},
        // A line without a title, and an object that is no line, show as empty titles.
        {transitPlan(0, list({line({}, {}), text("junk"), line("C", {})}), nullptr), "→→C"},
        {std::make_shared<ZAZRoutePlan>(), ""},
        {nullptr, ""},
    };
    // The text comes from a static function, so no screen is needed, and it takes any object: null
    // and a plan without lines both give an empty text.
    for (const auto& c : cases) EXPECT_EQ(UIPlansViewController::planText(c.plan), c.shown);
}

TEST(PlanTexts, DistancesInWholeKilometresForTheRowAndTwoDecimalsForTheSteps) {
    // The row rounds to whole kilometres and still prints ".0": 12340 becomes 12.0, while the
    // steps show 12.34. 12500 tells the rounding rules apart, as rounding halves to even would
    // give 12 and not 13. 499 metres round to 0.0 in the row but to 0.50 in the steps.
    struct Case {
        long long metres;
        std::string row, steps;
    } cases[] = {
        {12340, "总距离: 12.0公里", "12.34公里"}, {12500, "总距离: 13.0公里", "12.50公里"},  // halves away from zero
        {11500, "总距离: 12.0公里", "11.50公里"}, {499, "总距离: 0.0公里", "0.50公里"},
        {0, "总距离: 0.0公里", "0.00公里"},       {-2500, "总距离: -3.0公里", "-2.50公里"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.metres);
        EXPECT_EQ(UIPlansViewController::totalDistanceText(c.metres), c.row);
        EXPECT_EQ(UIPlansViewController::stepsDistanceText(c.metres), c.steps);
    }
}

TEST_F(RouteListsTest, PlansListLaysOutItsHeaderTableAndRows) {
    // The routes are left null, as a row shows the lines and the distance and needs nothing else
    // from its plan.
    auto plans = showPlans(list({transitPlan(12340, list({line("A(x)", {}), line("B", {})}), nullptr),
                                 transitPlan(8000, list({line("K1", {})}), nullptr)}));
    EXPECT_EQ(plans->title(), "方案选择");
    EXPECT_TRUE(plans->view()->backgroundColor()->isEqual(*ui::Color::whiteColor()));
    EXPECT_EQ(plans->headerView->frame(), cg::makeRect(0, 0, 320, 60));
    EXPECT_TRUE(plans->headerView->isUserInteractionEnabled());
    EXPECT_EQ(plans->headerView->image(), ui::Image::imageNamed("bg_table_head.png"));
    EXPECT_EQ(plans->imageView->frame(), cg::makeRect(12, 22, 24, 24));
    EXPECT_EQ(plans->imageView->image(), ui::Image::imageNamed("icon_routesearch_seg_bus"));
    EXPECT_EQ(plans->startToEndLabel->frame(), cg::makeRect(44, 11, 181, 43));
    EXPECT_EQ(plans->startToEndLabel->text(), "我的位置→杭州市西湖区文三路1号");
    EXPECT_EQ(plans->startToEndLabel->numberOfLines(), 2);
    EXPECT_EQ(plans->backToMapButton->frame(), cg::makeRect(249, 11, 60, 44));
    ASSERT_TRUE(plans->backToMapButton->backgroundImageForState(ui::ControlStateNormal));
    // The table starts at 66, six points below the foot of the header, and ends at 66 + 350 = 416.
    EXPECT_EQ(plans->mapTable->frame(), cg::makeRect(0, 66, 320, 350));
    EXPECT_EQ(plans->mapTable->numberOfRowsInSection(0), 2);
    EXPECT_EQ(plans->mapTable->rectForRowAtIndexPath({0, 1}).size.height, 64);

    // The cast gives null for a cell of another class, so the assertion also checks that rows are
    // PlanCells.
    auto first = ns::asRef<PlanCell>(cellAt(*plans, 0));
    ASSERT_TRUE(first);
    EXPECT_EQ(first->reuseIdentifier(), "Cell");
    // Plans are numbered from 1 for the reader, while rows count from 0.
    EXPECT_EQ(first->planNameLabel->text(), "方案1:");
    EXPECT_EQ(first->planLabel->text(), "A→B");
    // Zero lines means no limit, so a long chain of lines may wrap.
    EXPECT_EQ(first->planLabel->numberOfLines(), 0);
    EXPECT_EQ(first->distanceLabel->text(), "总距离: 12.0公里");
    EXPECT_EQ(first->planNameLabel->frame(), cg::makeRect(0, 10, 63, 27));
    EXPECT_EQ(first->planLabel->frame(), cg::makeRect(70, 10, 244, 27));
    EXPECT_EQ(first->distanceLabel->frame(), cg::makeRect(70, 35, 230, 21));
    EXPECT_EQ(first->planNameLabel->superview(), first.get());
    EXPECT_TRUE(first->planNameLabel->textColor()->isEqual(*ui::Color::blueColor()));
    EXPECT_TRUE(first->distanceLabel->textColor()->isEqual(*ui::Color::grayColor()));
    auto second = ns::asRef<PlanCell>(cellAt(*plans, 1));
    EXPECT_EQ(second->planNameLabel->text(), "方案2:");
    EXPECT_EQ(second->planLabel->text(), "K1");
    EXPECT_EQ(second->distanceLabel->text(), "总距离: 8.0公里");
}

TEST_F(RouteListsTest, APlanRowsLabelsAreCentredSystem15OnClearInTheirColours) {
    auto plans = showPlans(list({transitPlan(1000, list({line("K1", {})}), nullptr)}));
    auto cell = ns::asRef<PlanCell>(cellAt(*plans, 0));
    ASSERT_TRUE(cell);
    EXPECT_EQ(cell->style(), ui::TableViewCellStyle::Value1);
    // Plain pointers are enough here, because cell holds the labels for as long as the loop runs.
    const std::pair<ui::Label*, ns::Ref<ui::Color>> labels[] = {{cell->planNameLabel.get(), ui::Color::blueColor()},
                                                                {cell->planLabel.get(), ui::Color::blackColor()},
                                                                {cell->distanceLabel.get(), ui::Color::grayColor()}};
    for (const auto& [label, colour] : labels) {
        SCOPED_TRACE(label->text());
        EXPECT_EQ(label->superview(), cell.get());
        expectLabelLook(*label, colour, 15, ui::TextAlignment::Center);
    }
}

TEST_F(RouteListsTest, HeaderTextsAreGraySystem15CentredAndTheHeaderButtonStretchesItsPicture) {
    auto plans = showPlans(list({}));
    // The second screen is pushed over the first. Both stay alive through their references, so
    // their views can still be read.
    auto steps = showSteps(drivingRoutes(1), nullptr);
    struct Case {
        RouteListScreen* screen;
        std::vector<ui::Label*> texts;
        const char* buttonPicture;
    } cases[] = {
        {plans.get(), {plans->startToEndLabel.get()}, "btn_text.png"},
        {steps.get(), {steps->startToEndLabel.get(), steps->distanceLabel.get()}, "bg_table_head.png"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.buttonPicture);
        for (auto* label : c.texts) {
            EXPECT_EQ(label->superview(), c.screen->headerView.get());
            EXPECT_EQ(label->numberOfLines(), 2);
            expectLabelLook(*label, ui::Color::grayColor(), 15, ui::TextAlignment::Center);
        }
        auto& button = *c.screen->backToMapButton;
        EXPECT_EQ(button.superview(), c.screen->headerView.get());
        EXPECT_EQ(button.buttonType(), ui::ButtonType::Custom);
        auto face = button.backgroundImageForState(ui::ControlStateNormal);
        ASSERT_TRUE(face);
        // Stretching makes a new image object around the same pixels, so the underlying pictures
        // are compared and not the images.
        EXPECT_EQ(face->cgImage(), ui::Image::imageNamed(c.buttonPicture)->cgImage());
        // The outer 10 points at the left and the top keep their shape when the picture is
        // stretched to the button's 60 by 44.
        EXPECT_EQ(face->leftCapWidth(), 10);
        EXPECT_EQ(face->topCapHeight(), 10);
        EXPECT_EQ(c.screen->imageView->superview(), c.screen->headerView.get());
        EXPECT_EQ(c.screen->mapTable->style(), ui::TableViewStyle::Plain);
        EXPECT_TRUE(c.screen->mapTable->backgroundColor()->isEqual(*ui::Color::whiteColor()));
    }
    // The steps' rows show their text on a clear background.
    EXPECT_TRUE(cellAt(*steps, 0)->textLabel()->backgroundColor()->isEqual(*ui::Color::clearColor()));
}

TEST_F(RouteListsTest, ARowOpensThatPlansStepsWithItsRoutesLinesAndDistance) {
    auto lines = list({line("A(x)", "乘坐A"), line("B", "乘坐B")});
    auto routes = list({walk("步行1"), walk("步行2"), walk("步行3")});
    // The second plan is of the base class, which carries routes but no lines.
    auto drive = std::make_shared<ZAZRoutePlan>();
    drive->setDistance(2000);
    drive->setRoutes(drivingRoutes(2));
    auto plans = showPlans(list({transitPlan(12340, lines, routes), drive}));

    tapRow(*plans->mapTable, 0);
    auto steps = ns::asRef<UIRouteViewController>(navigation->topViewController());
    ASSERT_TRUE(steps);
    // This screen was opened by the tap and not through the fixture's push, so its table has to be
    // laid out here.
    steps->mapTable->layoutIfNeeded();
    EXPECT_EQ(steps->startName(), "我的位置");
    EXPECT_EQ(steps->endName(), "杭州市西湖区文三路1号");
    EXPECT_EQ(steps->imageName(), "icon_routesearch_seg_bus");
    // The steps get the exact 12.34 and not the 12.0 of the tapped row, so the text is made anew
    // from the plan's metres.
    EXPECT_EQ(steps->distanceText(), "12.34公里");
    EXPECT_EQ(steps->distanceLabel->text(), "12.34公里");
    // The very same arrays are handed over, not copies, as the comparison is between references.
    EXPECT_EQ(steps->routes(), routes);
    EXPECT_EQ(steps->lines(), lines);
    // Start, three walks, two rides and end make 7 rows.
    EXPECT_EQ(steps->mapTable->numberOfRowsInSection(0), 7);

    // A plan of another kind hands over its routes and no lines.
    navigation->popViewControllerAnimated(false);
    pump();
    tapRow(*plans->mapTable, 1);
    steps = ns::asRef<UIRouteViewController>(navigation->topViewController());
    ASSERT_TRUE(steps);
    EXPECT_EQ(steps->distanceText(), "2.00公里");
    EXPECT_EQ(steps->routes(), drive->routes());
    // Null and not an empty list: the steps list takes null lines as the sign of a route made of
    // steps.
    EXPECT_FALSE(steps->lines());
}

TEST_F(RouteListsTest, TheTableIsTallerOnTheTallScreen) {
    for (bool tall : {false, true}) {
        SCOPED_TRACE(tall);
        ui::resetSystemFactsForTesting();
        ui::SystemFacts facts;
        facts.tallScreen = tall;
        // The facts must be in place before the screens are made, since the table gets its height
        // when the screen is laid out. Resetting first keeps one pass from leaking into the next.
        ui::setSystemFacts(facts);
        // The screen is 88 points taller, and the table takes up all of them: 438 - 350 = 88.
        EXPECT_EQ(RouteListScreen::tableHeight(), tall ? 438 : 350);
        auto plans = showPlans(list({}));
        auto steps = showSteps(nullptr, nullptr);
        EXPECT_EQ(plans->mapTable->frame(), cg::makeRect(0, 66, 320, tall ? 438 : 350));
        EXPECT_EQ(steps->mapTable->frame(), cg::makeRect(0, 66, 320, tall ? 438 : 350));
    }
}

// ---- the steps list ----

TEST_F(RouteListsTest, StepsListLaysOutItsHeader) {
    auto steps = showSteps(drivingRoutes(1), nullptr);
    EXPECT_EQ(steps->title(), "线路");
    EXPECT_EQ(steps->headerView->frame(), cg::makeRect(0, 0, 320, 60));
    EXPECT_EQ(steps->imageView->image(), ui::Image::imageNamed("icon_routesearch_seg_car"));
    // Two labels of 20 points, at 5 and at 30, share the space that the plans list gives to one
    // label of 43.
    EXPECT_EQ(steps->startToEndLabel->frame(), cg::makeRect(44, 5, 181, 20));
    EXPECT_EQ(steps->startToEndLabel->text(), "我的位置→杭州市西湖区文三路1号");
    EXPECT_EQ(steps->distanceLabel->frame(), cg::makeRect(44, 30, 181, 20));
    EXPECT_EQ(steps->distanceLabel->text(), "3.50公里");
    EXPECT_TRUE(steps->distanceLabel->textColor()->isEqual(*ui::Color::grayColor()));
    EXPECT_EQ(steps->backToMapButton->frame(), cg::makeRect(249, 11, 60, 44));
    EXPECT_EQ(steps->mapTable->rectForRowAtIndexPath({0, 1}).size.height, 44);

    auto cell = cellAt(*steps, 0);
    EXPECT_EQ(cell->style(), ui::TableViewCellStyle::Subtitle);
    EXPECT_EQ(cell->reuseIdentifier(), "Cell");
    EXPECT_EQ(cell->selectionStyle(), ui::TableViewCellSelectionStyle::Gray);
    EXPECT_EQ(cell->textLabel()->numberOfLines(), 0);
    EXPECT_EQ(cell->textLabel()->font()->pointSize(), 17);
    EXPECT_EQ(cell->textLabel()->lineBreakMode(), ui::LineBreakMode::WordWrap);
    // Selecting a row leaves the screen as it is.
    tapRow(*steps->mapTable, 1);
    EXPECT_EQ(navigation->topViewController(), steps);
}

using Rows = std::vector<std::pair<std::string, std::string>>;

TEST_F(RouteListsTest, StepsRowsFollowTheRouteFromStartToEnd) {
    const std::string start = "我的位置", end = "杭州市西湖区文三路1号";
    struct Case {
        const char* what;
        // With lines given, walks and rides take turns between start and end, so three walks and
        // two rides make 3 + 2 + 2 = 7 rows. With null lines the first route's steps are listed,
        // one row more than there are steps: five steps give start, four steps and end.
        ns::Ref<ns::Array> routes, lines;
        Rows shown;
    } cases[] = {
        {"a transit plan of two rides",
         list({walk("步行100米"), walk("步行200米"), walk("步行300米")}),
         list({line("K1", "乘坐K1路"), line("M2", "乘坐地铁2号线", 1)}),
         {{start, "start"},
          {"步行100米", "foot"},
          {"乘坐K1路", "bus"},
          {"步行200米", "foot"},
          {"乘坐地铁2号线", "rail"},
          {"步行300米", "foot"},
          {end, "end"}}},
        // The last step is not listed.
        {"a driving route of five steps",
         drivingRoutes(5),
         nullptr,
         {{start, "start"}, {"step 0", "dot"}, {"step 1", "dot"}, {"step 2", "dot"}, {"step 3", "dot"}, {end, "end"}}},
        // The one row is the first row first.
        {"a driving route without steps", drivingRoutes(0), nullptr, {{start, "start"}}},
        {"no routes", list({}), nullptr, {}},
        {"nothing", nullptr, nullptr, {}},
    };
    // A new screen is pushed for each case, so no row or cell is carried over from the case
    // before.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(rows(*showSteps(c.routes, c.lines)), c.shown);
    }
}

TEST_F(RouteListsTest, StepsOfAMalformedResultListOnlyWhatItHolds) {
    const std::string start = "我的位置", end = "杭州市西湖区文三路1号";
    // Its step list is never set, so it is null and not empty; it must still give the single start
    // row.
    auto noSteps = std::make_shared<ZAZRoute>();
    struct Case {
        const char* what;
        // Walks and rides take turns until one kind runs out, then the rest of the other follows:
        // one walk and two rides give w0, l0, l1. An empty list of lines still counts as a transit
        // plan, so its walks are listed by their tips. An object of another kind keeps its place,
        // with an empty text and the foot or bus picture.
        ns::Ref<ns::Array> routes, lines;
        Rows shown;
    } cases[] = {
        {"fewer walks than rides + 1",
         list({walk("w0")}),
         list({line("a", "l0"), line("b", "l1", 1)}),
         {{start, "start"}, {"w0", "foot"}, {"l0", "bus"}, {"l1", "rail"}, {end, "end"}}},
        {"more walks than rides + 1",
         list({walk("w0"), walk("w1"), walk("w2")}),
         list({line("a", "l0")}),
         {{start, "start"}, {"w0", "foot"}, {"l0", "bus"}, {"w1", "foot"}, {"w2", "foot"}, {end, "end"}}},
        {"rides without walks", nullptr, list({line("a", "l0")}), {{start, "start"}, {"l0", "bus"}, {end, "end"}}},
        {"no rides", list({walk("w0")}), list({}), {{start, "start"}, {"w0", "foot"}, {end, "end"}}},
        {"missing tips and objects of other kinds",
         list({walk({}), text("junk")}),
         list({line("a", {}), text("junk")}),
         {{start, "start"}, {"", "foot"}, {"", "bus"}, {"", "foot"}, {"", "bus"}, {end, "end"}}},
        {"a route without a step list", list({noSteps}), nullptr, {{start, "start"}}},
        {"a first route of another kind", list({text("junk")}), nullptr, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(rows(*showSteps(c.routes, c.lines)), c.shown);
    }
}

TEST_F(RouteListsTest, StepsWithoutNamesOrDistanceShowEmptyTexts) {
    // Built by hand, because showSteps would fill in the names, the picture and the distance that
    // must be missing here.
    auto steps = ui::makeViewController<UIRouteViewController>();
    steps->setRoutes(drivingRoutes(1));
    navigation->pushViewController(steps, false);
    pump();
    EXPECT_EQ(steps->startToEndLabel->text(), "→");
    EXPECT_EQ(steps->distanceLabel->text(), "");
    EXPECT_FALSE(steps->imageView->image());
    // One step gives 1 + 1 = 2 rows, start and end, whose texts are the unset names.
    EXPECT_EQ(rows(*steps), (Rows{{"", "start"}, {"", "end"}}));
}

// ---- leaving and pushed messages ----

TEST_F(RouteListsTest, BackButtonsReturnOneScreenAndHeaderButtonsToTheRoot) {
    auto plans = showPlans(list({transitPlan(1000, list({}), list({walk("w")}))}));
    tapRow(*plans->mapTable, 0);
    auto steps = ns::asRef<UIRouteViewController>(navigation->topViewController());
    ASSERT_TRUE(steps);

    tapLeftBarButton(*steps);
    // The pop is animated, so time has to pass before the top controller is looked at.
    advance(1);
    EXPECT_EQ(navigation->topViewController(), plans);
    tapLeftBarButton(*plans);
    advance(1);
    EXPECT_EQ(navigation->topViewController(), mapStandIn);

    for (bool fromSteps : {false, true}) {
        SCOPED_TRACE(fromSteps);
        // The first pass ends at the root and takes mapStandIn off the stack, so the second goes
        // root, plans, steps. In both passes the header button has two screens to remove, which
        // one step back would not do.
        plans = showPlans(list({transitPlan(1000, list({}), list({walk("w")}))}));
        // A plain pointer will do: the screen is on the navigation stack until the button is
        // tapped, and shown is not used after that.
        RouteListScreen* shown = plans.get();
        if (fromSteps) {
            tapRow(*plans->mapTable, 0);
            shown = ns::as<RouteListScreen>(navigation->topViewController());
            // Without this check a tap that opened nothing would leave the plans list on top, and
            // its own button would be tested twice.
            ASSERT_TRUE(dynamic_cast<UIRouteViewController*>(shown));
        }
        shown->backToMapButton->sendActionsForControlEvents(ui::ControlEventTouchUpInside);
        advance(1);
        EXPECT_EQ(navigation->viewControllers().size(), 1u);
        EXPECT_EQ(navigation->topViewController(), root);
    }
}

TEST_F(RouteListsTest, PushedMessagesReachTheScreenInFrontOnly) {
    for (bool steps : {false, true}) {
        // The value 10000 makes a message open its detail screen at once; 0 makes it ask first
        // with an alert.
        for (long openAtOnce : {10000L, 0L}) {
            SCOPED_TRACE(std::to_string(steps) + " " + std::to_string(openAtOnce));
            // Details gathered in an earlier pass would upset the counts below.
            details.clear();
            ns::Ref<RouteListScreen> screen;
            if (steps)
                screen = showSteps(nullptr, nullptr);
            else
                screen = showPlans(nullptr);
            // Each screen writes its own code into the shared state when it comes to the front,
            // 112 for the steps and 111 for the plans, and answers messages while that code
            // stands.
            EXPECT_EQ(MySingleton::getInstance().pushTypeView, steps ? 112 : 111);
            MySingleton::getInstance().pushNotification = openAtOnce;
            postPush(42, "新消息", "内容");
            pump();
            if (openAtOnce == 10000) {
                ASSERT_EQ(details.size(), 1u);
                EXPECT_EQ(details[0]->infoid, 42);
                EXPECT_EQ(details[0]->type, 0);
            } else {
                EXPECT_TRUE(details.empty());
                auto* alert = shownAlert();
                ASSERT_TRUE(alert);
                EXPECT_EQ(alert->title(), "新消息");
                EXPECT_EQ(alert->message(), "内容");
                // The alert carries the item's number in its tag.
                EXPECT_EQ(alert->tag(), 42);
                // The alert is closed before the next pass, so shownAlert cannot find an old one
                // there.
                alert->dismissWithClickedButtonIndex(0, false);
                pump();
            }
            // Another screen's code: nothing happens.
            MySingleton::getInstance().pushTypeView = 110;
            // Set to opening at once, so that a wrong answer would show up as a further entry in
            // details.
            MySingleton::getInstance().pushNotification = 10000;
            const auto opened = details.size();
            postPush(43);
            pump();
            EXPECT_EQ(details.size(), opened);
            // Takes the tested screen off the stack and does not merely cover it, so each pass
            // starts from the same two controllers.
            navigation->popToViewController(mapStandIn.get(), false);
            pump();
        }
    }
}

TEST_F(RouteListsTest, APushedMessageWithoutTypeOrTitleGivesZeroAndEmptyTexts) {
    showPlans(nullptr);
    MySingleton::getInstance().pushNotification = 0;
    // Posted directly to the notification centre, so that the payload can be a dictionary with no
    // entries at all.
    ns::NotificationCenter::defaultCenter()->postNotification("kMessageNotification", nullptr,
                                                              ns::MutableDictionary::dictionary());
    pump();
    auto* alert = shownAlert();
    ASSERT_TRUE(alert);
    // Either a missing or an empty title is accepted, as both look the same in the alert.
    EXPECT_EQ(alert->title().value_or(""), "");
    EXPECT_EQ(alert->message().value_or(""), "");
    EXPECT_EQ(alert->tag(), 0);
    alert->dismissWithClickedButtonIndex(0, false);
    pump();

    // Opened at once: item 0, also for a payload that is no dictionary at all.
    MySingleton::getInstance().pushNotification = 10000;
    ns::NotificationCenter::defaultCenter()->postNotification("kMessageNotification", nullptr, nullptr);
    pump();
    // Exactly one detail also shows that the alert above, closed with button 0, opened nothing.
    ASSERT_EQ(details.size(), 1u);
    EXPECT_EQ(details[0]->infoid, 0);
}

}  // namespace
}  // namespace routeliststest
