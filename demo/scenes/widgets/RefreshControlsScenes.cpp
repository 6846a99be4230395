/*
 * Builds five scenes that show refresh controls, page controls, glass buttons and a drop-down list
 * with made-up data. Each builder fills the window it is given and returns at once; what happens
 * later comes from handlers and delegates. Handlers hold their objects weakly, so they do nothing
 * once the scene is gone. Data sources and delegates that the views reference weakly are handed to
 * keepWithWindow, which ties their life to the window. A new scene with such an object must do the
 * same, or the object dies when its builder returns.
 */
#include "demo/scenes/widgets/RefreshControlsScenes.h"

#include <string>
#include <vector>

#include "demo/scenes/widgets/RefreshListDouble.h"
#include "platform/ns/Array.h"
#include "platform/ns/RunLoop.h"
#include "platform/ns/String.h"
#include "platform/ui/Label.h"
#include "platform/ui/SceneRegistry.h"
#include "platform/ui/SearchBar.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TableViewCell.h"
#include "platform/ui/Window.h"
#include "platform/ui/graphics/Image.h"
#include "widgets/controls/SearchBarAlwaysEnableCancelButton.h"
#include "widgets/controls/Spinner.h"
#include "widgets/controls/ZNPageControl.h"
#include "widgets/controls/ZUGlassButton.h"
#include "widgets/refresh/ZDRefreshControl.h"

namespace widgetscenes {

namespace {

// Keeps objects that no view holds (delegates are weak) for as long as the scene's window has it.
struct Keeper : ui::View {
    // Strong references, released when the window lets go of this view.
    std::vector<ns::Id> kept;
};

// Adds one hidden, empty view per call, so it neither draws nor takes touches. The object must not
// hold the window strongly itself: window, keeper and object would then keep each other alive.
void keepWithWindow(ui::Window& window, const ns::Id& object) {
    auto keeper = ui::makeView<Keeper>(cg::Rect{});
    keeper->setHidden(true);
    keeper->kept.push_back(object);
    window.addSubview(keeper);
}

// Uses white text when light is set, for coloured or dark backgrounds, and dark grey otherwise.
// The clear background lets whatever lies behind show through.
ns::Ref<ui::Label> makeLabel(const cg::Rect& frame, const std::string& text, double size, bool light = false) {
    auto label = ui::makeView<ui::Label>(frame);
    label->setText(text);
    label->setFont(ui::Font::systemFontOfSize(size));
    label->setTextColor(light ? ui::Color::whiteColor() : ui::Color::darkGrayColor());
    label->setBackgroundColor(ui::Color::clearColor());
    return label;
}

// Covers the top 44 points of the window, so callers must start their own content below that. The
// bar is already added to the window; the returned reference is for further changes and may be
// ignored.
ns::Ref<ui::View> titleBar(ui::Window& window, const std::string& title) {
    auto bar = ui::makeView<ui::View>(cg::makeRect(0, 0, window.bounds().size.width, 44));
    bar->setBackgroundColor(ui::Color::colorWithRed(0.16, 0.42, 0.75, 1));
    auto label = makeLabel(cg::makeRect(0, 0, window.bounds().size.width, 44), title, 18, true);
    // Replaces the regular font that makeLabel has just set.
    label->setFont(ui::Font::boldSystemFontOfSize(18));
    label->setTextAlignment(ui::TextAlignment::Center);
    bar->addSubview(label);
    window.addSubview(bar);
    return bar;
}

// A 30-row list with the pull-to-refresh header; a pull past 65 points loads for 2 s (1 s until the
// reload, 1 s until its answer).
void buildRefreshHeader(ui::Window& window) {
    window.setBackgroundColor(ui::Color::whiteColor());
    auto table = ui::makeView<ui::TableView>(window.bounds());
    table->setBackgroundColor(ui::Color::colorWithRed(0.93, 0.94, 0.96, 1));
    // The 30 is the row count and the 1.0 the length in seconds of each of the two loading steps.
    // The returned object has to be kept below, as the local reference ends with this function.
    auto list = RefreshListDouble::attach(table, 30, 1.0);
    window.addSubview(table);
    keepWithWindow(window, list);
}

// A list with the gum drop above its rows; a full pull refreshes for 2 s.
class GumDropList : public ns::Object, public ui::TableViewDataSource, public ui::TableViewDelegate {
  public:
    long numberOfRowsInSection(ui::TableView&, long) override { return 20; }
    ns::Ref<ui::TableViewCell> cellForRowAtIndexPath(ui::TableView& table, const ui::IndexPath& p) override {
        auto cell = table.dequeueReusableCellWithIdentifier("row");
        if (!cell) cell = ui::TableViewCell::cell(ui::TableViewCellStyle::Default, "row");
        // Rows count from zero and the text from one, so row 0 reads "第 1 家商家".
        cell->textLabel()->setText("第 " + std::to_string(p.row + 1) + " 家商家");
        return cell;
    }
};

void buildGumDrop(ui::Window& window) {
    window.setBackgroundColor(ui::Color::whiteColor());
    auto table = ui::makeView<ui::TableView>(window.bounds());
    // The table gets weak references only. Without the keepWithWindow call at the end, the list
    // would be freed on return and the table left without rows.
    auto list = std::make_shared<GumDropList>();
    table->setDataSource(ns::Weak<ui::TableViewDataSource>(list));
    table->setDelegate(ns::Weak<ui::TableViewDelegate>(list));
    window.addSubview(table);
    auto control = ZDRefreshControl::make(table);
    // The control owns its handler, so a strong reference inside the handler would keep the
    // control alive for good.
    ns::Weak<ZDRefreshControl> weak = control;
    control->addTarget(nullptr, ns::Selector("refresh:"), ui::ControlEventValueChanged,
                       [weak](ui::Control&, ui::Event*) {
                           // Stands in for a real load: the refresh ends 2 seconds after it
                           // starts, with the rows unchanged. The weak reference is locked again
                           // after the delay, because the scene may have closed in between.
                           ns::performAfterDelay(
                               ns::PerformTarget(weak), ns::Selector("endRefreshing"),
                               [weak] {
                                   if (auto c = weak.lock()) c->endRefreshing();
                               },
                               2.0);
                       });
    keepWithWindow(window, list);
}

// Five pages in four rows: dots centred and right-aligned, pictures centred and right-aligned (the
// last one deferred: its mark moves when "更新" is tapped). Each row says its current page.
void buildPageControl(ui::Window& window) {
    // Each row takes 80 points: a caption 20 high, then the control 36 high. The rows start at 64,
    // 144, 224 and 304, below the title bar.
    const double w = window.bounds().size.width;
    window.setBackgroundColor(ui::Color::colorWithRed(0.20, 0.24, 0.30, 1));
    titleBar(window, "页码");
    struct Row {
        const char* name;
        unsigned alignment;
        bool pictures, deferred;
    } rows[] = {{"圆点 居中", ZNPageControl::AlignCenter, false, false},
                {"圆点 靠右", ZNPageControl::AlignRight, false, false},
                {"图片 居中", ZNPageControl::AlignCenter, true, false},
                {"图片 靠右 延后显示", ZNPageControl::AlignRight, true, true}};
    double y = 64;
    // Filled in by the loop for the one row that defers, then copied into the "更新" handler.
    ns::Weak<ZNPageControl> deferred;
    for (const auto& row : rows) {
        window.addSubview(makeLabel(cg::makeRect(20, y, w - 40, 20), row.name, 14, true));
        // Sits at the left end of the control's own strip. The control is added later and so lies
        // on top, but its background is only a quarter opaque and the text shows through.
        auto page = makeLabel(cg::makeRect(20, y + 20, 80, 36), "第 1 页", 14, true);
        window.addSubview(page);
        auto control = ui::makeView<ZNPageControl>(cg::makeRect(20, y + 20, w - 40, 36));
        control->setBackgroundColor(ui::Color::colorWithWhite(0, 0.25));
        control->setNumberOfPages(5);
        control->setAlignment(row.alignment);
        // Rows without pictures keep the control's dots, since no image is set for them.
        if (row.pictures) {
            control->setPageIndicatorImage(ui::Image::imageNamed("pageDot"));
            control->setCurrentPageIndicatorImage(ui::Image::imageNamed("pageDotCurrent"));
        }
        control->setDefersCurrentPageDisplay(row.deferred);
        if (row.deferred) deferred = control;
        ns::Weak<ui::Label> weakPage = page;
        // Writes the new page as soon as the control reports it. In the deferred row the text
        // therefore runs ahead of the mark until "更新" is tapped.
        control->addTarget(nullptr, ns::Selector("pageChanged:"), ui::ControlEventValueChanged,
                           [weakPage](ui::Control& sender, ui::Event*) {
                               auto label = weakPage.lock();
                               if (!label) return;
                               // The cast holds because this handler is attached to ZNPageControl
                               // objects alone. Pages count from zero, so currentPage 2 reads "第 3
                               // 页".
                               const int current = static_cast<ZNPageControl&>(sender).currentPage();
                               label->setText("第 " + std::to_string(current + 1) + " 页");
                           });
        window.addSubview(control);
        y += 80;
    }
    auto update = ui::Button::buttonWithType(ui::ButtonType::RoundedRect);
    // After the loop y is 384, which puts the button at 394.
    update->setFrame(cg::makeRect(20, y + 10, w - 40, 40));
    update->setTitle("更新", ui::ControlStateNormal);
    // Has to come after the loop: the capture copies the weak reference, and an earlier copy would
    // still be empty.
    update->addTarget(nullptr, ns::Selector("update"), ui::ControlEventTouchUpInside,
                      [deferred](ui::Control&, ui::Event*) {
                          if (auto c = deferred.lock()) c->updateCurrentPageDisplay();
                      });
    window.addSubview(update);
}

// Every preset, large and small, in its normal, highlighted and disabled looks.
void buildButtons(ui::Window& window) {
    // Lays out a grid with one column per look and one row per preset, first the large buttons and
    // then the small ones.
    const double w = window.bounds().size.width;
    window.setBackgroundColor(ui::Color::colorWithWhite(0.93, 1));
    titleBar(window, "按钮");
    // Pairs a title with two member function pointers, so one loop can apply any preset in either
    // size.
    struct Preset {
        const char* title;
        void (ZUGlassButton::*large)();
        void (ZUGlassButton::*small)();
    } presets[] = {{"绿色", &ZUGlassButton::setupAsGreenButton, &ZUGlassButton::setupAsSmallGreenButton},
                   {"红色", &ZUGlassButton::setupAsRedButton, &ZUGlassButton::setupAsSmallRedButton},
                   {"黄色", &ZUGlassButton::setupAsYellowButton, &ZUGlassButton::setupAsSmallYellowButton},
                   {"蓝色", &ZUGlassButton::setupAsBlueButton, &ZUGlassButton::setupAsSmallBlueButton},
                   {"灰色", &ZUGlassButton::setupAsGrayButton, &ZUGlassButton::setupAsSmallGrayButton}};
    // The order is tied to the tests on c further down: column 1 is pressed and column 2 disabled.
    const char* looks[] = {"正常", "按下", "禁用"};
    // A window 320 wide gives columns of 100 points. The first spans 10 to 110 and its button 14
    // to 106, which leaves 8 between neighbouring buttons.
    const double column = (w - 20) / 3;
    for (int c = 0; c < 3; ++c) {
        auto head = makeLabel(cg::makeRect(10 + c * column, 48, column, 18), looks[c], 12);
        head->setTextAlignment(ui::TextAlignment::Center);
        window.addSubview(head);
    }
    double y = 70;
    // Five large rows of 36 + 4 take y from 70 to 270, and 6 more separate the groups. Five small
    // rows of 28 + 4 then run from 276 to 436, so the grid fits in 480.
    for (bool small : {false, true}) {
        for (const auto& preset : presets) {
            const double h = small ? 28 : 36;
            for (int c = 0; c < 3; ++c) {
                auto button = ui::makeView<ZUGlassButton>(cg::makeRect(14 + c * column, y, column - 8, h));
                button->setTitle(preset.title, ui::ControlStateNormal);
                (button.get()->*(small ? preset.small : preset.large))();
                button->setupLayers();
                // Calls the touch handler directly, with no event, to get the pressed look. No
                // matching release follows, so the button keeps that look.
                if (c == 1) button->buttonDown(nullptr);
                if (c == 2) button->setEnabled(false);
                window.addSubview(button);
            }
            y += h + 4;
        }
        y += 6;
    }
}

// A search bar whose cancel button stays usable, and a button that opens a seven-row list.
class DropDownResult : public ns::Object, public sendTitleDelegate {
  public:
    // Weak because the label belongs to the view tree; a choice that arrives after it has gone is
    // dropped.
    ns::Weak<ui::Label> label;
    // Treats the tag as a row number from zero: title "上海" with tag 1 gives "选了：上海（第 2 行）".
    void sendTitle(const std::string& title, long tag) override {
        if (auto l = label.lock()) l->setText("选了：" + title + "（第 " + std::to_string(tag + 1) + " 行）");
    }
};

void buildDropDown(ui::Window& window) {
    // Runs before the search bar is made and shows its cancel button.
    installSearchBarAlwaysEnableCancelButton();
    const double w = window.bounds().size.width;
    window.setBackgroundColor(ui::Color::colorWithWhite(0.96, 1));
    // The list keeps the view it shows in; that view is not the window, which keeps the list.
    auto content = ui::makeView<ui::View>(window.bounds());
    // The search bar, the result label and the open button all go into this view rather than
    // straight into the window.
    window.addSubview(content);
    auto bar = ui::makeView<ui::SearchBar>(cg::makeRect(0, 0, w, 44));
    bar->setPlaceholder("搜索商家");
    bar->setShowsCancelButton(true);
    // The app runs in Chinese, and so does its showroom.
    bar->cancelButton()->setTitle("取消", ui::ControlStateNormal);
    content->addSubview(bar);

    auto result = makeLabel(cg::makeRect(20, 130, w - 40, 30), "还没有选择", 15);
    result->setTextAlignment(ui::TextAlignment::Center);
    content->addSubview(result);
    auto cities = ns::MutableArray::array();
    for (const char* city : {"北京", "上海", "广州", "深圳", "杭州", "南京", "成都"})
        cities->addObject(ns::String::make(city));
    // Gets content as the view to show in. The list opens from the "选择城市" button, through
    // showList.
    auto spinner = Spinner::make(cg::makeRect(0, 0, 320, 480), cities, content);
    auto delegate = std::make_shared<DropDownResult>();
    // Connects the choice to the text on screen: the spinner calls sendTitle and the delegate
    // rewrites this label.
    delegate->label = result;
    spinner->setDelegate(ns::Weak<sendTitleDelegate>(delegate));

    auto open = ui::Button::buttonWithType(ui::ButtonType::RoundedRect);
    open->setFrame(cg::makeRect(20, 70, w - 40, 44));
    open->setTitle("选择城市", ui::ControlStateNormal);
    // The spinner keeps content, and content holds the button with its handler. A strong reference
    // here would close that circle and none of them would be freed.
    ns::Weak<Spinner> weakSpinner = spinner;
    open->addTarget(nullptr, ns::Selector("open"), ui::ControlEventTouchUpInside,
                    [weakSpinner](ui::Control&, ui::Event*) {
                        if (auto s = weakSpinner.lock()) s->showList();
                    });
    content->addSubview(open);
    // Both objects need keeping: the button knows the spinner weakly, and the spinner is given its
    // delegate weakly.
    keepWithWindow(window, spinner);
    keepWithWindow(window, delegate);
}

}  // namespace

void registerRefreshControlsScenes() {
    ui::SceneRegistry::add("refresh-header", "a list that refreshes when pulled down past its header",
                           buildRefreshHeader,
                           // Pulled far and let go: the loading band holds the rows down while it loads.
                           "drag 160 120 160 420 0.5\nwait 0.8\nshot refresh-header\n");
    ui::SceneRegistry::add("gum-drop", "a list with the gum-drop refresh control", buildGumDrop);
    ui::SceneRegistry::add("page-control", "page controls with dots and pictures, one deferred", buildPageControl);
    ui::SceneRegistry::add("buttons", "glass buttons of every preset, large and small, in each look", buildButtons);
    // The script finds the button by its title, so "选择城市" must stay the same here and in
    // buildDropDown.
    ui::SceneRegistry::add("drop-down", "a search bar and a drop-down list of cities", buildDropDown,
                           "tap \"选择城市\"\nidle 2\nshot drop-down\n");
}

}  // namespace widgetscenes
