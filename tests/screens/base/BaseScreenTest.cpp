// The base screen's own pieces: the set-up, the category strip, the bar buttons' tags and places,
// the search bar's slide, the waiting overlay, the failure toast and the alert offered for a pushed
// message.
#include <map>

#include "screens/base/ZMNavigationController.h"
#include "fakes/kit/FakeServer.h"
#include "net/ZRHTTPRequest.h"
#include "platform/ns/NotificationCenter.h"
#include "platform/ns/Number.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/NavigationItem.h"
#include "tests/screens/base/BaseFixture.h"
#include "widgets/drawer/ZMDrawerController.h"
#include "widgets/hud/ZMHud.h"
#include "widgets/hud/ZMProgressHUD.h"

namespace {

using namespace basetest;

// Reads the tags in subview order and skips whatever is not a button, so a strip can be compared
// whole, order included, with a list of expected tags.
std::vector<long> buttonTags(ui::View& strip) {
    std::vector<long> tags;
    for (const auto& v : strip.subviews())
        if (ns::as<ui::Button>(v)) tags.push_back(v->tag());
    return tags;
}

TEST_F(BaseTest, ViewDidLoadHidesTheSearchBarAboveTheTopAndSelectsNothing) {
    // Asking a controller for its view loads it if need be, which runs viewDidLoad; the checks
    // below read what that leaves behind, so this comes first.
    screen->view();
    EXPECT_EQ(screen->currentSeletedTag, 100);
    ASSERT_TRUE(screen->commonModel);
    const cg::Rect bar = screen->searchBarImageView->frame();
    const cg::Size image = ui::Image::imageNamed("searchBar_bg.png")->size();
    EXPECT_EQ(bar.size.width, image.width / 2);
    EXPECT_EQ(bar.size.height, image.height / 2);
    // With y at minus its own height the bar ends exactly at 0: a bar 44 high would lie from -44
    // to 0, wholly above its parent's top edge.
    EXPECT_EQ(bar.origin.y, -bar.size.height);
    EXPECT_EQ(screen->searchTextField->superview(), screen->searchBarImageView.get());
    EXPECT_EQ(screen->searchTextField->frame().size.width, bar.size.width - 13);
    // The tip picture exists once the view is loaded but hangs in no view yet; addHintNotification
    // is what puts it into the left bar button.
    EXPECT_FALSE(screen->newsTipImageView->superview());

    // Editing begins on an emptied field; typing turns the text black.
    screen->searchTextField->setText("旧的");
    screen->searchTextField->sendActionsForControlEvents(ui::ControlEventEditingDidBegin);
    EXPECT_EQ(screen->searchTextField->text(), "");
    // Looks the colour up anew on each call, so the same lambda serves before and after typing.
    // The -1 it starts from is no possible white value, so a colour that could not be read fails
    // both comparisons.
    auto grey = [&] {
        double w = -1, a = -1;
        screen->searchTextField->textColor()->getWhite(&w, &a);
        return w;
    };
    EXPECT_NEAR(grey(), 2.0 / 3, 0.01);  // light grey until something is typed
    screen->searchTextField->setText("茶");
    screen->searchTextField->sendActionsForControlEvents(ui::ControlEventEditingChanged);
    EXPECT_EQ(grey(), 0);
    EXPECT_EQ(screen->searchTextField->placeholder(), "请输入需要搜索的内容");
}

// A screen that tells text-size changes apart: what the base screen hands its hook.
class SizeWatcher : public ZMBaseViewController {
  public:
    // Keeps a missing category as an entry of its own instead of dropping it, so seen shows how
    // often the hook was called and in what order.
    void contentSizeDidChange(const std::optional<std::string>& category) override { seen.push_back(category); }
    std::vector<std::optional<std::string>> seen;
};

TEST_F(BaseTest, ATextSizeChangeReachesTheHookWithItsNewCategoryWhileTheScreenLives) {
    auto watcher = ui::makeViewController<SizeWatcher>();
    watcher->view();
    auto info = ns::MutableDictionary::dictionary();
    info->setObject(ns::str("UICTContentSizeCategoryL"), "UIContentSizeCategoryNewValueKey");
    auto* centre = ns::NotificationCenter::defaultCenter().get();
    centre->postNotification("UIContentSizeCategoryDidChangeNotification", nullptr, info);
    // A notification without user info must still reach the hook, with nullopt for the category;
    // that is the second entry expected in seen.
    centre->postNotification("UIContentSizeCategoryDidChangeNotification", nullptr, nullptr);
    EXPECT_EQ(watcher->seen, (std::vector<std::optional<std::string>>{"UICTContentSizeCategoryL", std::nullopt}));
    // Gone: the next change reaches nobody.
    std::weak_ptr<SizeWatcher> gone = watcher;
    // The test held the one strong reference it knows of. The weak pointer expires only if nothing
    // else, the observer registered with the notification centre included, keeps the screen alive.
    watcher.reset();
    EXPECT_TRUE(gone.expired());
    // Nothing is left to compare here: an observer that outlived the screen would show itself by
    // calling into the destroyed object.
    centre->postNotification("UIContentSizeCategoryDidChangeNotification", nullptr, info);
}

TEST_F(BaseTest, TheSearchBarSlidesInAndOutInAThirdOfASecond) {
    const double h = screen->searchBarImageView->frame().size.height;
    screen->searchBarMove(0);
    EXPECT_EQ(screen->searchBarImageView->frame().origin.y, 0);  // the model at once
    advance(0.15);
    // The view's frame holds the target from the start of the slide, so the presentation layer has
    // to be asked where the bar is drawn. At 0.15 s of about 0.33 s it must be strictly between -h
    // and 0; an exact value would tie the test to the animation's curve.
    const double halfway = screen->searchBarImageView->layer()->presentationLayer().frame().origin.y;
    EXPECT_GT(halfway, -h);
    EXPECT_LT(halfway, 0);
    // 0.15 + 0.2 = 0.35 s, just past a third of a second, so the slide is over and the drawn
    // position must equal the model's.
    advance(0.2);
    EXPECT_EQ(screen->searchBarImageView->layer()->presentationLayer().frame().origin.y, 0);
    screen->searchBarMove(-h);
    advance(0.35);
    EXPECT_EQ(screen->searchBarImageView->frame().origin.y, -h);
}

TEST_F(BaseTest, TheStripHoldsOneButtonPerCategoryAndIsRebuiltOnEachCall) {
    // createSortButtons hangs its strip in catalogBgView, so the background is set up before the
    // first call.
    screen->initCatalogView();
    const cg::Rect strip = screen->catalogBgView->frame();
    EXPECT_EQ(strip.size.width, 320);
    EXPECT_EQ(strip.size.height, ui::Image::imageNamed("information_Bar.png")->size().height / 2);
    EXPECT_FALSE(screen->leftCatalogBtn->isEnabled());
    EXPECT_EQ(screen->leftCatalogBtn->frame().origin.x, 2.5);

    // The rows run in this order on one screen, and each starts from the strip and the selection
    // the row before it left. The 3 expected in the last two rows is the id selected in the second
    // row, so the rows cannot be reordered freely.
    struct Case {
        const char* what;
        ns::Ref<ns::Array> categories;
        std::vector<long> tags;
        int selected;
    };
    // A category's id becomes its button's tag: the text "7" gives 7, the number 12 gives 12, and
    // "x", which is no number, gives 0. The first button's tag becomes the selection; an empty or
    // nil list leaves the selection as it was.
    const Case cases[] = {
        {"ids as text and numbers",
         records({{{"categoryname", ns::str("茶叶")}, {"id", ns::str("7")}},
                  {{"categoryname", ns::str("瓷器")}, {"id", ns::num(12)}},
                  {{"categoryname", ns::str("丝绸")}, {"id", ns::str("x")}}}),
         {7, 12, 0},
         7},
        {"a second call replaces the first",
         records({{{"categoryname", ns::str("五金")}, {"id", ns::num(3)}}}),
         {3},
         3},
        {"no categories: empty, selection kept", records({}), {}, 3},
        {"nil: empty, selection kept", nullptr, {}, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        screen->createSortButtons(c.categories);
        ASSERT_TRUE(screen->catalogView);
        EXPECT_EQ(screen->catalogView->tag(), 10000);
        EXPECT_EQ(screen->catalogView->superview(), screen->catalogBgView.get());
        // Counting the views tagged 10000 in the background shows that the old strip was taken out
        // and not merely covered by the new one, which the catalogView pointer alone could not
        // tell.
        long strips = 0;
        for (const auto& v : screen->catalogBgView->subviews()) strips += v->tag() == 10000;
        EXPECT_EQ(strips, 1);
        EXPECT_EQ(buttonTags(*screen->catalogView), c.tags);
        EXPECT_EQ(screen->currentSeletedTag, c.selected);
        // Follows the layout rule: a margin of 10, then each button's width plus a gap of 10.
        // Buttons 40 and 50 wide would stand at x = 10 and 60 and give a content width of 120, the
        // trailing gap included. An empty strip is 10 wide.
        double width = 10;
        for (const auto& v : screen->catalogView->subviews()) {
            EXPECT_EQ(v->frame().origin.x, width);
            width += v->frame().size.width + 10;
        }
        EXPECT_EQ(screen->catalogView->contentSize().width, width);
    }
}

TEST_F(BaseTest, CategoryButtonsUseTheScreensOwnColoursAndSelectTheFirst) {
    screen->initCatalogView();
    screen->createSortButtons(records({{{"categoryname", ns::str("茶叶")}, {"id", ns::num(1)}},
                                       {{"categoryname", ns::str("瓷器")}, {"id", ns::num(2)}}}));
    auto& first = static_cast<ui::Button&>(*screen->catalogView->subviews()[0]);
    auto& second = static_cast<ui::Button&>(*screen->catalogView->subviews()[1]);
    EXPECT_TRUE(first.isSelected());
    EXPECT_FALSE(second.isSelected());
    // These have no value until getRed fills them; the ASSERT_TRUE around each call ends the test
    // before they are read if the colour could not be taken apart.
    double r, g, b, a;
    ASSERT_TRUE(first.titleColorForState(ui::ControlStateSelected)->getRed(&r, &g, &b, &a));
    // A channel is its hex byte over 255: 0x45 is 69, so red is 69 / 255, about 0.271. The first
    // button is checked in its selected colour and the second in its normal one, the states the
    // two are in.
    EXPECT_NEAR(r, 0x45 / 255.0, 1e-9);
    EXPECT_NEAR(b, 0xb8 / 255.0, 1e-9);
    ASSERT_TRUE(second.titleColorForState(ui::ControlStateNormal)->getRed(&r, &g, &b, &a));
    EXPECT_NEAR(r, 0xb9 / 255.0, 1e-9);
}

TEST_F(BaseTest, RightBarButtonsStandLeftToRightInTheirRecordsOrderTaggedFromOne) {
    std::vector<long> pressed;
    // The second and third records name no highlighted picture, so the test also covers a button
    // made from its normal picture alone.
    screen->addRightBarButtonItems(
        [&](ui::Control& c, ui::Event*) { pressed.push_back(c.tag()); },
        records({{{"imageName", ns::str("share.png")}, {"highlightedImageName", ns::str("sharehighlighted.png")}},
                 {{"imageName", ns::str("share.png")}},
                 {{"imageName", ns::str("share.png")}}}));
    // Gives the navigation bar a turn to lay its items out; the loop below needs the buttons in a
    // window to read their real positions.
    pump();
    // Sorted by x in window coordinates, so walking the map yields the tags from left to right
    // whatever order rightBarButtonItems lists them in. Two buttons at the same x would share an
    // entry and leave the final list short of three.
    std::map<double, long> tagByX;
    for (const auto& item : screen->navigationItem()->rightBarButtonItems()) {
        auto* view = item->customView().get();
        ASSERT_TRUE(view && view->window());
        tagByX[view->convertPointToView({0, 0}, nullptr).x] = view->tag();
        static_cast<ui::Control*>(view)->sendActionsForControlEvents(ui::ControlEventTouchUpInside);
    }
    std::vector<long> leftToRight;
    for (const auto& [x, tag] : tagByX) leftToRight.push_back(tag);
    EXPECT_EQ(leftToRight, (std::vector<long>{1, 2, 3}));
    EXPECT_EQ(pressed.size(), 3u);

    // The single-button calls use fixed tags, 101 on the right and 100 on the left, unlike the
    // list above, which counts from 1. The handlers are empty because nothing presses these
    // buttons.
    screen->addRightBarButtonItem({}, "share.png", "sharehighlighted.png", std::nullopt);
    EXPECT_EQ(screen->navigationItem()->rightBarButtonItem()->customView()->tag(), 101);
    screen->addLeftBarButtonItem({}, "share.png", "sharehighlighted.png", std::nullopt, true);
    ASSERT_EQ(screen->navigationItem()->leftBarButtonItems().size(), 2u);
    EXPECT_EQ(screen->navigationItem()->leftBarButtonItem()->customView()->tag(), 100);
    // The tip goes into the left item's custom view, so the left button has to be there before
    // this call. It starts hidden.
    screen->addHintNotification(std::nullopt);
    EXPECT_EQ(screen->newsTipImageView->superview(), screen->navigationItem()->leftBarButtonItem()->customView().get());
    EXPECT_TRUE(screen->newsTipImageView->isHidden());
}

TEST_F(BaseTest, AFailedRequestToastsOnlyWhenItCarriesAnError) {
    // Starting a server and stopping it again yields a port that nobody listens on, so the request
    // is refused quickly without leaving the machine. The two-second timeout bounds the wait
    // should the refusal not come.
    fakes::FakeServer closed;
    const int port = closed.start();
    closed.stop();
    auto failed = ZRHTTPRequest::requestWithURL(ns::URL::withString("http://127.0.0.1:" + std::to_string(port) + "/x"));
    failed->setTimeOutSeconds(2);
    failed->startSynchronous();
    ASSERT_TRUE(failed->error());
    // Made but not started, so it carries no error: a request may reach requestFailed like this,
    // or as null, and must not toast.
    auto unsent = ZRHTTPRequest::requestWithURL(ns::URL::withString("http://127.0.0.1/"));

    screen->requestFailed(unsent);
    screen->requestFailed(nullptr);
    EXPECT_TRUE(toasts().empty());
    // Goes through the callback instead of calling requestFailed directly, which shows that the
    // two are joined. One toast in the list also confirms that the earlier calls added none.
    screen->failureCallback()(failed);
    EXPECT_EQ(toasts(), (std::vector<std::string>{"网络连接失败"}));
}

TEST_F(BaseTest, ParseJsonRequestGivesNilForABodyThatIsNotUtf8Json) {
    EXPECT_EQ(screen->parseJsonRequest(nullptr), nullptr);
    // Switched on first so that finding it off afterwards proves parseJsonRequest turned it off,
    // even though the request has no body to parse.
    ui::Application::sharedApplication()->setNetworkActivityIndicatorVisible(true);
    auto unsent = ZRHTTPRequest::requestWithURL(ns::URL::withString("http://127.0.0.1/"));
    EXPECT_EQ(screen->parseJsonRequest(unsent), nullptr);
    EXPECT_FALSE(ui::Application::sharedApplication()->isNetworkActivityIndicatorVisible());
}

TEST_F(BaseTest, ThePushAlertOffersTheDetailAndCancelSetsTheViewState) {
    struct Case {
        long button;
        bool viewState;
        std::size_t details;
    };
    for (const Case& c : {Case{0, true, 0}, Case{1, false, 1}}) {
        SCOPED_TRACE(c.button);
        // The settings manager and the singleton are shared and outlive a round. The cancel row
        // leaves the view state true, which would spoil the false expected in the next row, so the
        // state is put back here.
        SettingsManager::sharedSettingsManager().setViewState(false);
        details.clear();
        // A value other than the 130 checked below, so that finding 130 there shows it was written
        // when the detail was opened.
        MySingleton::getInstance().pushNotification = 10000;
        screen->thePushOperation("新消息", "福建白茶到货", 42);
        advance(0.3);
        auto alerts = ui::AlertView::alertsInKeyWindow();
        ASSERT_EQ(alerts.size(), 1u);
        EXPECT_EQ(alerts[0]->title(), "新消息");
        EXPECT_EQ(alerts[0]->message(), "福建白茶到货");
        EXPECT_EQ(alerts[0]->buttonTitleAtIndex(0), "取消");
        EXPECT_EQ(alerts[0]->buttonTitleAtIndex(1), "查看详情");
        // The message id makes a round trip: 42 goes in as an argument, is carried as the alert's
        // tag, and comes back as the infoid of the detail that "查看详情" opens.
        EXPECT_EQ(alerts[0]->tag(), 42);
        ASSERT_TRUE(alerts[0]->pressButtonAtIndexForTesting(c.button));
        advance(0.6);
        EXPECT_EQ(SettingsManager::sharedSettingsManager().viewState(), c.viewState);
        ASSERT_EQ(details.size(), c.details);
        if (c.details) {
            EXPECT_EQ(details[0]->type, 0);
            EXPECT_EQ(details[0]->infoid, 42);
            EXPECT_EQ(navigation->topViewController().get(), details[0].get());
            EXPECT_EQ(MySingleton::getInstance().pushNotification, 130);
        }
    }
}

TEST_F(BaseTest, OnlyThePushAlertsItShowedOpenAMessageWhateverTheTagsOfTheScreensOwnAlerts) {
    // Both rows use the tag 2000 and press the button at index 1; they differ only in who made the
    // alert. So the tag alone cannot be what decides whether a message is opened.
    struct Case {
        const char* what;
        bool push;
        long tag;
        std::vector<long> opened;
    } cases[] = {
        {"a push alert for message 2000", true, 2000, {2000}},
        {"the screen's own alert tagged 2000", false, 2000, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        details.clear();
        // The first row leaves a detail on top of the screen; the second has to start with the
        // screen itself in front. Without animation the pop is done at once.
        navigation->popToRootViewControllerAnimated(false);
        if (c.push) {
            screen->thePushOperation("新消息", "内容", c.tag);
        } else {
            // The screen is this alert's delegate as well, so the press comes back to the same
            // object that handles push alerts and has to be told apart there.
            auto own = ui::AlertView::alertWithTitle("网络连接失败", "", screen, "返回", {"重新加载"});
            own->setTag(c.tag);
            own->show();
        }
        advance(0.3);
        auto alerts = ui::AlertView::alertsInKeyWindow();
        ASSERT_EQ(alerts.size(), 1u);
        ASSERT_TRUE(alerts[0]->pressButtonAtIndexForTesting(1));
        advance(0.6);
        std::vector<long> opened;
        for (const auto& d : details) opened.push_back(d->infoid);
        EXPECT_EQ(opened, c.opened);
    }
}

TEST_F(BaseTest, WithoutARegisteredDetailScreenTheScreenStays) {
    // Takes away the makers registered so far, so the factory has nothing to return for the id and
    // the push must be skipped.
    DetailScreenFactory::resetForTesting();
    screen->returnDetailsViewController(5);
    advance(0.5);
    EXPECT_EQ(navigation->topViewController().get(), screen.get());
}

TEST(DetailScreenFactory, TheRealMakerServesWhicheverOfItAndTheStandInCameFirst) {
    // Each maker marks what it made by the type it sets.
    auto makerOf = [](long mark) {
        // Ignores the type it is asked for and stores its own mark in the detail's type, so type
        // tells here which maker ran and not what was requested.
        return [mark](long, long infoid) -> std::shared_ptr<ui::ViewController> {
            auto detail = ui::makeViewController<RecordedDetail>();
            detail->type = mark;
            detail->infoid = infoid;
            return detail;
        };
    };
    // None of the marks is 0, because the table uses 0 for "nothing was made".
    constexpr long kStandIn = 1, kReal = 2, kTyped = 3;
    struct Case {
        const char* name;
        std::vector<std::pair<const char*, long>> registrations;  // "stand-in", "real" or "typed" (type 108)
        long made;                                                // for type 0; 0 for nothing
        long madeFor108;
    } cases[] = {
        {"nothing registered", {}, 0, 0},
        {"the stand-in alone", {{"stand-in", kStandIn}}, kStandIn, kStandIn},
        {"the stand-in first", {{"stand-in", kStandIn}, {"real", kReal}}, kReal, kReal},
        {"the real one first", {{"real", kReal}, {"stand-in", kStandIn}}, kReal, kReal},
        {"a maker for its type", {{"typed", kTyped}, {"stand-in", kStandIn}}, kStandIn, kTyped},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DetailScreenFactory::resetForTesting();
        for (const auto& [kind, mark] : c.registrations) {
            if (std::string(kind) == "stand-in") DetailScreenFactory::registerStandInMaker(makerOf(mark));
            if (std::string(kind) == "real") DetailScreenFactory::registerMaker(makerOf(mark));
            if (std::string(kind) == "typed") DetailScreenFactory::registerMakerForType(108, makerOf(mark));
        }
        auto made = std::dynamic_pointer_cast<RecordedDetail>(DetailScreenFactory::make(0, 7));
        EXPECT_EQ(made ? made->type : 0, c.made);
        auto madeFor108 = std::dynamic_pointer_cast<RecordedDetail>(DetailScreenFactory::make(108, 7));
        EXPECT_EQ(madeFor108 ? madeFor108->type : 0, c.madeFor108);
    }
    DetailScreenFactory::resetForTesting();
}

TEST_F(BaseTest, TheWaitingOverlayGoesTwoAndAHalfSecondsAfterItIsDismissed) {
    screen->waiting("加载中", "请稍候");
    advance(0.5);
    auto& hud = ZMProgressHUD::sharedHUD();
    ASSERT_TRUE(hud.isVisible());
    EXPECT_EQ(hud.title(), "加载中");
    EXPECT_EQ(hud.hud()->displayStyle(), 1);
    screen->dismissWaiting();
    // The two steps bracket the delay: at 2.4 s the waiting message is still up, at 2.4 + 0.2 =
    // 2.6 s it has changed to the completed one.
    advance(2.4);
    EXPECT_EQ(hud.hud()->messageText(), "请稍候");
    advance(0.2);
    EXPECT_EQ(hud.hud()->messageText(), "加载完成");
    // The completed message stays for a moment before the overlay leaves its window; two seconds
    // are enough for that.
    advance(2);
    EXPECT_FALSE(hud.window());
    ZMProgressHUD::resetForTesting();
}

// A show asked for after dismissWaiting belongs to later work (this screen's next load, or the detail
// opened from it): the pending close leaves that overlay alone.
TEST_F(BaseTest, ThePendingCloseLeavesAnOverlayShownAfterIt) {
    struct Case {
        const char* what;
        // False covers a dismissWaiting with nothing on screen: the close it schedules must spare
        // a later overlay just the same.
        bool shownBefore;
        bool byThisScreen;
    } cases[] = {
        {"this screen's next load", true, true},
        {"a detail opened meanwhile", true, false},
        {"a detail's, nothing shown before", false, false},
    };
    auto& hud = ZMProgressHUD::sharedHUD();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.shownBefore) {
            screen->waiting("加载中", "请稍候");
            advance(0.5);
        }
        screen->dismissWaiting();
        // One second into the 2.5 s delay, so the next overlay goes up while the close is still
        // pending.
        advance(1);
        if (c.byThisScreen)
            screen->waiting("数据加载", "请稍后...");
        else
            ZMProgressHUD::showWithTitle("数据加载", "请稍后...");
        // 1 + 2 = 3 s after the dismissal, half a second past the time the pending close was due.
        // The overlay must still be up with its own message and not the completed one.
        advance(2);
        EXPECT_TRUE(hud.isVisible());
        EXPECT_EQ(hud.hud()->messageText(), "请稍后...");
        // Its own close still comes.
        screen->dismissWaiting();
        // This dismissal came after the overlay was shown, so its close applies, also in the rows
        // where showWithTitle and not the screen put the overlay up. 2.6 s is just past the delay.
        advance(2.6);
        EXPECT_EQ(hud.hud()->messageText(), "加载完成");
        advance(2);
        EXPECT_FALSE(hud.window());
    }
    ZMProgressHUD::resetForTesting();
}

TEST_F(BaseTest, TheBarShowsItsBackgroundWhiteTitlesTheLogoAndTheReturnButton) {
    screen->initNavigationBar();
    auto* bar = navigation->navigationBar();
    EXPECT_EQ(bar->backgroundImageForBarMetrics(ui::BarMetrics::Default).get(),
              ui::Image::imageNamed("NavigationBackImage.png").get());
    auto attributes = bar->titleTextAttributes();
    ASSERT_TRUE(attributes);
    // Starts every channel at -1, so an attribute that is missing or is no colour yields values
    // that fail the comparisons instead of a null access.
    auto rgba = [&](const char* key) {
        std::vector<double> c(4, -1);
        auto colour = ns::asRef<ui::Color>(attributes->objectForStringKey(key));
        if (colour) colour->getRed(&c[0], &c[1], &c[2], &c[3]);
        return c;
    };
    EXPECT_EQ(rgba(ui::kTextAttributeTextColor), (std::vector<double>{1, 1, 1, 1}));
    // A shadow with alpha 0 is not drawn, whatever its other channels hold, so the alpha alone is
    // checked.
    EXPECT_EQ(rgba(ui::kTextAttributeTextShadowColor)[3], 0);

    screen->NaviBarShowLogo();
    auto logo = std::dynamic_pointer_cast<ui::ImageView>(screen->navigationItem()->titleView());
    ASSERT_TRUE(logo);
    EXPECT_EQ(logo->frame().size, (cg::Size{150, 27}));  // the bar centres it
    EXPECT_EQ(logo->contentMode(), ui::ViewContentMode::ScaleAspectFit);
    EXPECT_EQ(logo->image().get(), ui::Image::imageNamed("NaviLogoWaitingImage.png").get());  // no logo address

    int returned = 0;
    // The return button is placed inside the logo that serves as title view, so NaviBarShowLogo
    // has to run before this.
    screen->addButtonReturn([&](ui::Control&, ui::Event*) { ++returned; });
    ASSERT_EQ(logo->subviews().size(), 1u);
    auto* back = ns::as<ui::Button>(logo->subviews()[0]);
    ASSERT_TRUE(back);
    const cg::Size image = ui::Image::imageNamed("back.png")->size();
    EXPECT_EQ(back->frame(), cg::makeRect(0, 7, image.width / 2, image.height / 2));
    back->sendActionsForControlEvents(ui::ControlEventTouchUpInside);
    EXPECT_EQ(returned, 1);
}

TEST_F(BaseTest, DeletingTheNewsTipHidesItAndTellsWhoeverDrawsTheMenu) {
    screen->addLeftBarButtonItem({}, "share.png", "sharehighlighted.png", std::nullopt, false);
    screen->addHintNotification(std::nullopt);
    // The tip starts out hidden; unless it is shown first, the check below would pass even if
    // deleteNewsImage did nothing.
    screen->newsTipImageView->setHidden(false);
    std::vector<ns::Id> senders;
    auto observer = std::make_shared<ns::Object>();
    ns::NotificationCenter::defaultCenter()->addObserver(observer, "kNotificationFrame", nullptr,
                                                         [&](const ns::Ref<ns::Notification>& n) {
                                                             senders.push_back(n->object());
                                                             EXPECT_FALSE(n->userInfo());
                                                         });
    screen->deleteNewsImage();
    // The block holds senders by reference, so it is unregistered before that vector goes out of
    // scope; a later post would otherwise write to a dead local.
    ns::NotificationCenter::defaultCenter()->removeObserver(observer);
    EXPECT_TRUE(screen->newsTipImageView->isHidden());
    ASSERT_EQ(senders.size(), 1u);
    EXPECT_EQ(senders[0].get(), screen.get());
}

TEST_F(BaseTest, DetailPagesLoseTheirScrollShadowsAndStopBouncing) {
    // A page view as the web view builds one: its scroll view first, shadow pictures inside it.
    auto page = ui::makeView<ui::View>(cg::makeRect(0, 0, 300, 400));
    auto scroll = ui::makeView<ui::ScrollView>(page->bounds());
    auto shadow = ui::makeView<ui::ImageView>(cg::makeRect(0, 0, 300, 10));
    auto content = ui::makeView<ui::View>(page->bounds());
    scroll->addSubview(shadow);
    scroll->addSubview(content);
    page->addSubview(scroll);
    // Bouncing is on to begin with, so finding it off below is the work of the call.
    ASSERT_TRUE(scroll->bounces());
    screen->EnabledWebViewScroll(*page);
    EXPECT_TRUE(shadow->isHidden());
    // A plain view in the same scroll view must stay visible: the image view is taken for a
    // shadow, the page's content is not.
    EXPECT_FALSE(content->isHidden());
    EXPECT_FALSE(scroll->bounces());
    auto bare = ui::makeView<ui::View>(cg::makeRect(0, 0, 10, 10));
    screen->EnabledWebViewScroll(*bare);  // nothing to find: nothing happens
}

TEST(ZMNavigationController, TheStatusBarIsLightOnlyOverTheDrawersBackground) {
    auto centre = ui::makeViewController<ZMNavigationController>();
    EXPECT_EQ(centre->preferredStatusBarStyle(), ui::StatusBarStyle::Default);  // in no drawer
    auto drawer = ZMDrawerController::initWithCenterViewController(centre, nullptr, nullptr);
    // The same controller is asked again after each switch, so its answer must follow the drawer's
    // present state and not one remembered from the first call.
    for (bool shown : {true, false}) {
        drawer->setShowsStatusBarBackgroundView(shown);
        EXPECT_EQ(centre->preferredStatusBarStyle(),
                  shown ? ui::StatusBarStyle::LightContent : ui::StatusBarStyle::Default);
    }
}

}  // namespace
