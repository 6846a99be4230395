// The route lists above the merchant's map pushed over a stand-in of the map screen in a navigation
// controller, with SDK bundle pictures of the test's own (each of its own size, so a row's picture
// tells which one it shows), and route results built by hand.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "mapsdk/ZAZSearchResults.h"
#include "platform/ns/Bundle.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/Renderer.h"
#include "platform/ui/system/SystemFacts.h"
#include "screens/map/PlanCell.h"
#include "screens/map/UIPlansViewController.h"
#include "screens/map/UIRouteViewController.h"
#include "tests/screens/DirectoryFixture.h"

namespace routeliststest {

using directorytest::postPush;

inline ns::Ref<ns::String> text(const std::string& t) { return ns::str(t); }

// A missing title or tip stays unset, which is not the same as an empty string, and the rows must
// cope with both. Type 0 is shown with the bus picture and type 1 with the rail picture.
inline ns::Ref<ZAZLine> line(const std::optional<std::string>& title, const std::optional<std::string>& tip,
                             int type = 0) {
    auto l = std::make_shared<ZAZLine>();
    if (title) l->setTitle(text(*title));
    if (tip) l->setTip(text(*tip));
    l->setType(type);
    return l;
}

// One walk of a transit plan is a ZAZRoute of which the list shows the tip; without an argument
// value the tip stays unset.
inline ns::Ref<ZAZRoute> walk(const std::optional<std::string>& tip) {
    auto r = std::make_shared<ZAZRoute>();
    if (tip) r->setTip(text(*tip));
    return r;
}

// Takes objects of different kinds in one list, so a test can put a string among lines or routes.
// The order is kept.
inline ns::Ref<ns::Array> list(const std::vector<ns::Id>& items) {
    auto a = ns::MutableArray::array();
    for (const auto& i : items) a->addObject(i);
    return a;
}

// The distance is in metres. Lines and routes may be null, which the screens treat differently
// from an empty list.
inline ns::Ref<ZAZTransitRoutePlan> transitPlan(int distance, const ns::Ref<ns::Array>& lines,
                                                const ns::Ref<ns::Array>& routes) {
    auto p = std::make_shared<ZAZTransitRoutePlan>();
    p->setDistance(distance);
    p->setLines(lines);
    p->setRoutes(routes);
    return p;
}

/// A driving route whose steps read "step 0", "step 1", ...
inline ns::Ref<ns::Array> drivingRoutes(int steps) {
    auto route = std::make_shared<ZAZRoute>();
    // This local hides the function list, which is why the return below names it with its
    // namespace. With steps = 0 it stays an empty list and is not left out.
    auto list = ns::MutableArray::array();
    for (int i = 0; i < steps; ++i) {
        auto step = std::make_shared<ZAZStep>();
        step->setContent(text("step " + std::to_string(i)));
        list->addObject(step);
    }
    route->setSteps(list);
    return routeliststest::list({route});
}

// The sizes of the test's bundle pictures, which tell them apart.
struct Picture {
    // The name has no ending; SetUp adds .png when it writes the file.
    const char* file;
    int width, height;
};
// No two pictures may share a size, or pictureName would report the first match for both. A new
// picture needs a pair of its own.
constexpr Picture kStart{"icon_nav_start", 10, 11}, kEnd{"icon_nav_end", 12, 13}, kBus{"icon_nav_bus", 14, 15},
    kRail{"icon_nav_rail", 16, 17};

// Each test starts with two controllers on the stack, root and above it mapStandIn, so that going
// back one screen and going back to the root end in different places.
class RouteListsTest : public directorytest::ScreensTest {
  protected:
    // The base's set-up comes first, before anything here uses what it hands down, such as
    // navigation.
    void SetUp() override {
        directorytest::ScreensTest::SetUp();
        const std::string images = ns::Bundle::mainBundle()->resourcePath() + "/zazmap.bundle/images";
        std::filesystem::create_directories(images);
        for (const auto& p : {kStart, kEnd, kBus, kRail}) {
            // Each byte starts as 120, then each fourth one from index 3 becomes the alpha 255.
            // The 10 by 11 picture has 440 bytes, with alphas at 3, 7 and so on up to 439.
            std::vector<uint8_t> bytes(std::size_t(p.width * p.height * 4), 120);  // opaque grey
            for (std::size_t i = 3; i < bytes.size(); i += 4) bytes[i] = 255;
            // Alpha last with big-endian 32-bit order means the bytes lie in memory as red, green,
            // blue, alpha, which the loop above counts on.
            auto image = cg::Image::create(p.width, p.height, 8, 32, p.width * 4, cg::ColorSpace::deviceRGB(),
                                           uint32_t(cg::AlphaInfo::PremultipliedLast) | cg::kBitmapByteOrder32Big,
                                           bytes.data(), bytes.size());
            ASSERT_TRUE(ui::writePNG(image, images + "/" + p.file + ".png"));
        }
        root = ui::makeViewController<ui::ViewController>();
        mapStandIn = ui::makeViewController<ui::ViewController>();
        show(root);
        navigation->pushViewController(mapStandIn, false);
        pump();
    }
    void TearDown() override {
        directorytest::ScreensTest::TearDown();
        // A test may have changed the screen's facts; without this reset the next test would lay
        // out its tables for that screen.
        ui::resetSystemFactsForTesting();
    }

    template <class Screen>
    ns::Ref<Screen> push(const ns::Ref<Screen>& screen) {
        // The names are set before the push because the header text is put together from them when
        // the view is built.
        screen->setStartName("我的位置");
        screen->setEndName("杭州市西湖区文三路1号");
        navigation->pushViewController(screen, false);
        pump();
        // Laying out at once lets a test ask for rows and their frames straight after the push. A
        // screen without a table is passed over.
        if (screen->mapTable) screen->mapTable->layoutIfNeeded();
        return screen;
    }
    ns::Ref<UIPlansViewController> showPlans(const ns::Ref<ns::Array>& plans) {
        auto screen = ui::makeViewController<UIPlansViewController>();
        screen->setImageName("icon_routesearch_seg_bus");
        screen->setPlans(plans);
        return push(screen);
    }
    // Either list may be null. The distance text is fixed and has no tie to the routes given.
    ns::Ref<UIRouteViewController> showSteps(const ns::Ref<ns::Array>& routes, const ns::Ref<ns::Array>& lines) {
        auto screen = ui::makeViewController<UIRouteViewController>();
        screen->setImageName("icon_routesearch_seg_car");
        screen->setDistanceText("3.50公里");
        screen->setRoutes(routes);
        screen->setLines(lines);
        return push(screen);
    }

    /// Taps a row as a finger would (the delegate is told), and lets a push end.
    static void tapRow(ui::TableView& table, long row) {
        ASSERT_TRUE(table.delegate());
        // The delegate is called directly, so the row need not be visible and need not exist in
        // the table.
        table.delegate()->didSelectRowAtIndexPath(table, ui::IndexPath::indexPathForRow(row, 0));
        advance(1);
    }
    // Asks the screen itself as data source and not the table, so rows scrolled out of sight can
    // be read as well.
    static ns::Ref<ui::TableViewCell> cellAt(RouteListScreen& screen, long row) {
        return screen.cellForRowAtIndexPath(*screen.mapTable, ui::IndexPath::indexPathForRow(row, 0));
    }
    /// Each row's text and what picture it shows ("start", "end", "bus", "rail", "foot", "dot", or "-").
    static std::vector<std::pair<std::string, std::string>> rows(UIRouteViewController& screen) {
        std::vector<std::pair<std::string, std::string>> shown;
        const long n = screen.numberOfRowsInSection(*screen.mapTable, 0);
        for (long r = 0; r < n; ++r) {
            auto cell = cellAt(screen, r);
            shown.emplace_back(cell->textLabel()->text(), pictureName(cell->imageView()->image()));
        }
        return shown;
    }
    // Named pictures are told by identity, which needs imageNamed to hand out the same object each
    // time; bundle pictures are told by size. An unknown picture gives "?", so it cannot pass for
    // a missing one.
    static std::string pictureName(const ns::Ref<ui::Image>& image) {
        if (!image) return "-";
        if (image == ui::Image::imageNamed("icon_routesearch_seg_foot")) return "foot";
        if (image == ui::Image::imageNamed("icon_dot_inactive")) return "dot";
        const std::pair<Picture, const char*> bundled[] = {
            {kStart, "start"}, {kEnd, "end"}, {kBus, "bus"}, {kRail, "rail"}};
        for (const auto& [p, name] : bundled)
            if (image->size().width == p.width && image->size().height == p.height) return name;
        return "?";
    }
    static void tapLeftBarButton(ui::ViewController& screen) {
        auto item = screen.navigationItem()->leftBarButtonItem();
        ASSERT_TRUE(item);
        // The cast gives null if the item holds no control, and the assertion then ends the tap
        // before it is used.
        auto button = ns::asRef<ui::Control>(item->customView());
        ASSERT_TRUE(button);
        button->sendActionsForControlEvents(ui::ControlEventTouchUpInside);
    }

    ns::Ref<ui::ViewController> root, mapStandIn;
};

}  // namespace routeliststest
