// The drop-down list: its panel, list and rows for 1, 5, 6 and 7 rows, a row's tap reporting its text
// and index (and surviving its own removal), and what it refuses. The search bar's replacement of how
// it gives up the keyboard keeps the cancel button enabled.
#include <filesystem>
#include <string>
#include <vector>

#include "platform/ns/Null.h"
#include "platform/ns/Number.h"
#include "platform/ns/String.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/SearchBar.h"
#include "platform/ui/TextField.h"
#include "platform/ui/graphics/Image.h"
#include "tests/ui/InputFixture.h"
#include "widgets/controls/SearchBarAlwaysEnableCancelButton.h"
#include "widgets/controls/Spinner.h"

namespace {

struct Chosen : ns::Object, sendTitleDelegate {
    std::vector<std::string> got;
    void sendTitle(const std::string& title, long tag) override { got.push_back(title + "#" + std::to_string(tag)); }
};

ns::Ref<ns::MutableArray> cities(int n) {
    static const char* names[] = {"北京", "上海", "广州", "深圳", "杭州", "南京", "成都"};
    auto a = ns::MutableArray::array();
    for (int i = 0; i < n; ++i) a->addObject(ns::String::make(names[i % 7]));
    return a;
}

class DropDownTest : public uitest::InputTest {
  protected:
    ns::Ref<Spinner> spinner(int rows) {
        auto s = Spinner::make(cg::makeRect(0, 0, 320, 480), cities(rows), window);
        s->setDelegate(ns::Weak<sendTitleDelegate>(chosen));
        return s;
    }
    ns::Ref<Chosen> chosen = std::make_shared<Chosen>();
};

TEST_F(DropDownTest, ThePanelShowsUpToFiveRowsAndScrollsTheRest) {
    struct Case {
        int rows;
        cg::Rect panel;
        double listHeight, contentHeight, bottomEdgeY;
    } cases[] = {{1, cg::makeRect(11, 145, 298, 76), 60, 60, 68},
                 {5, cg::makeRect(11, 23, 298, 320), 304, 304, 312},
                 {6, cg::makeRect(11, 23, 298, 320), 304, 365, 312},
                 {7, cg::makeRect(11, 23, 298, 320), 304, 426, 312}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rows);
        auto s = spinner(c.rows);
        s->showList();
        auto* overlay = s->overlay();
        ASSERT_TRUE(overlay);
        EXPECT_EQ(overlay->superview(), window.get());
        EXPECT_EQ(overlay->frame(), cg::makeRect(0, 0, 320, 480));
        auto& panel = *overlay->subviews().at(0);
        EXPECT_EQ(panel.frame(), c.panel);
        ASSERT_EQ(panel.subviews().size(), 3u);
        EXPECT_EQ(panel.subviews()[0]->frame(), cg::makeRect(0, 0, 298, 8));
        EXPECT_EQ(panel.subviews()[1]->frame(), cg::makeRect(0, c.bottomEdgeY, 298, 8));
        auto* list = ns::as<ui::ScrollView>(panel.subviews()[2]);
        ASSERT_TRUE(list);
        EXPECT_EQ(list->frame(), cg::makeRect(0, 8, 298, c.listHeight));
        EXPECT_EQ(list->contentSize(), (cg::Size{298, c.contentHeight}));
        // Rows and the lines between them.
        std::vector<cg::Rect> rows, lines;
        for (const auto& v : list->subviews()) {
            if (auto* b = ns::as<ui::Button>(v)) {
                EXPECT_EQ(b->tag(), long(rows.size()));
                rows.push_back(b->frame());
            } else if (v->frame().size.height == 2) {
                lines.push_back(v->frame());
            }
        }
        ASSERT_EQ(rows.size(), std::size_t(c.rows));
        EXPECT_EQ(lines.size(), std::size_t(c.rows - 1));
        EXPECT_EQ(rows.back(), cg::makeRect(59, 61 * (c.rows - 1) + 1, 180, 59));
        s->removeView();
        EXPECT_FALSE(s->overlay());
    }
}

TEST_F(DropDownTest, ATappedRowReportsItsTextAndIndexAndClosesTheList) {
    auto s = spinner(7);
    s->showList();
    ui::SyntheticInput::tap({160, 23 + 8 + 61 * 2 + 30});  // the third row
    ui::SyntheticInput::advance(0.5);
    EXPECT_EQ(chosen->got, std::vector<std::string>{"广州#2"});
    EXPECT_EQ(s->title(), "广州");
    EXPECT_FALSE(s->overlay());
    EXPECT_TRUE(window->subviews().empty());
    // Closing by hand reports nothing; closing what is not shown does nothing.
    s->showList();
    s->removeView();
    s->removeView();
    EXPECT_EQ(chosen->got.size(), 1u);
}

// A list let go of while shown takes its overlay with it: left behind, the grey overlay would cover
// the screen and swallow every touch, its rows answering to no one.
TEST_F(DropDownTest, AListLetGoOfWhileShownTakesItsOverlay) {
    auto s = spinner(3);
    s->showList();
    ASSERT_FALSE(window->subviews().empty());
    s.reset();
    EXPECT_TRUE(window->subviews().empty());
    ui::SyntheticInput::tap({160, 200});
    ui::SyntheticInput::advance(0.5);
    EXPECT_TRUE(chosen->got.empty());
}

TEST_F(DropDownTest, OddInputIsHandledQuietly) {
    // Narrow frames widen to 50 points; nil data is an empty list that shows nothing.
    auto narrow = Spinner::make(cg::makeRect(0, 0, 20, 10), nullptr, window);
    EXPECT_EQ(narrow->frame().size.width, 50);
    ASSERT_TRUE(narrow->pData());
    narrow->showList();
    EXPECT_FALSE(narrow->overlay());
    // No view to show in.
    auto nowhere = Spinner::make(cg::makeRect(0, 0, 320, 480), cities(3), nullptr);
    nowhere->showList();
    EXPECT_FALSE(nowhere->overlay());
    // Shown twice: one overlay.
    auto s = spinner(3);
    s->showList();
    s->showList();
    EXPECT_EQ(window->subviews().size(), 1u);
    s->removeView();
    // Without the edge pictures the list shows no edges, and works.
    const auto empty = std::filesystem::temp_directory_path() / "td-no-pictures";
    std::filesystem::create_directories(empty);
    ui::Image::setResourceFolderForTesting(empty.string());
    ui::Image::clearNamedCacheForTesting();
    s->showList();
    auto& panel = *s->overlay()->subviews().at(0);
    EXPECT_FALSE(ns::as<ui::Button>(panel.subviews()[0])->backgroundImageForState(ui::ControlStateNormal));
    s->removeView();
    ui::Image::setResourceFolderForTesting("");
    ui::Image::clearNamedCacheForTesting();
    s->showList();
    auto& framed = *s->overlay()->subviews().at(0);
    EXPECT_TRUE(ns::as<ui::Button>(framed.subviews()[0])->backgroundImageForState(ui::ControlStateNormal));
    s->removeView();
    // Values that are not strings show their description and report it.
    auto mixed = ns::MutableArray::array();
    mixed->addObject(ns::Number::numberWithInt(42));
    mixed->addObject(ns::Null::null());
    auto m = Spinner::make(cg::makeRect(0, 0, 320, 480), mixed, window);
    m->setDelegate(ns::Weak<sendTitleDelegate>(chosen));
    m->showList();
    ui::SyntheticInput::tap({160, 114 + 8 + 30});  // two rows: the panel is at (351 - 122) / 2
    ui::SyntheticInput::advance(0.5);
    EXPECT_EQ(chosen->got, std::vector<std::string>{"42#0"});
    // A delegate that has gone gets nothing, and the list still closes.
    chosen.reset();
    m->showList();
    ui::SyntheticInput::tap({160, 114 + 8 + 61 + 30});
    ui::SyntheticInput::advance(0.5);
    EXPECT_FALSE(m->overlay());
    EXPECT_EQ(m->title(), "<null>");
}

TEST_F(DropDownTest, ASearchBarThatGivesUpTheKeyboardKeepsItsCancelButton) {
    auto bar = ui::makeView<ui::SearchBar>(cg::makeRect(0, 0, 320, 44));
    bar->setShowsCancelButton(true);
    window->addSubview(bar);
    for (bool installed : {false, true}) {
        SCOPED_TRACE(installed);
        if (installed) installSearchBarAlwaysEnableCancelButton();
        ASSERT_TRUE(bar->searchField()->becomeFirstResponder());
        EXPECT_TRUE(bar->resignFirstResponder());
        EXPECT_FALSE(bar->searchField()->isFirstResponder());
        EXPECT_EQ(bar->cancelButton()->isEnabled(), installed);
    }
    ui::SearchBar::setResignFirstResponderHook({});
}

}  // namespace
