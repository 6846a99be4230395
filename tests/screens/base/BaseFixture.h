// A base screen inside a navigation controller in the widgets' shown key window on the manual clock, with
// the app's pictures and fresh tenant state; a recording detail-screen maker stands in for the
// directory screens.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "screens/base/DetailScreenFactory.h"
#include "screens/base/ZMBaseViewController.h"
#include "core/MySingleton.h"
#include "core/SettingsManager.h"
#include "core/ShareScreenFactory.h"
#include "images/ZWWebImageManager.h"
#include "platform/ns/Log.h"
#include "platform/ns/RunLoop.h"
#include "platform/ns/String.h"
#include "platform/ui/Animator.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/ViewAnimation.h"
#include "platform/ui/Window.h"
#include "platform/ui/graphics/Image.h"
#include "platform/ui/system/Application.h"
#include "tests/support/SourceDir.h"
#include "tests/widgets/WidgetFixture.h"
#include "widgets/toast/ZTAlertCenter.h"

namespace basetest {

/// Records what it was asked to open.
class RecordedDetail : public ui::ViewController {
  public:
    // The maker in SetUp overwrites both, so -1 marks a detail that was not made through it.
    long type = -1, infoid = -1;
};

class BaseTest : public widgettest::WidgetTest {
  protected:
    void SetUp() override {
        // Must come first: the window used below belongs to the base fixture.
        WidgetTest::SetUp();
        ui::Image::setResourceFolderForTesting(td::sourceDir() + "/resources");
        MySingleton::resetForTesting();
        SettingsManager::resetForTesting();
        ZTAlertCenter::resetForTesting();
        // The maker captures this and keeps a reference to each screen it hands out, so a test can
        // read the type and infoid of every request in order, even after the screen has been
        // popped.
        DetailScreenFactory::registerMaker([this](long type, long infoid) {
            auto detail = ui::makeViewController<RecordedDetail>();
            detail->type = type;
            detail->infoid = infoid;
            details.push_back(detail);
            return detail;
        });
        // Built only after the resets and the picture folder above, so that the screen starts from
        // fresh state and finds its pictures.
        screen = ui::makeViewController<ZMBaseViewController>();
        navigation = ui::NavigationController::withRootViewController(screen);
        window->setRootViewController(navigation);
        // Lets the work started by putting the screen in the window finish before the test body
        // begins.
        pump();
    }
    void TearDown() override {
        WidgetTest::TearDown();
        // Drops the maker, whose captured this would dangle once the fixture is destroyed.
        DetailScreenFactory::resetForTesting();
        ShareScreenFactory::resetForTesting();
        ZTAlertCenter::resetForTesting();
        ZWWebImageManager::resetForTesting();
    }
    // Returns copies of the texts in the order alerts() holds them, so a result does not change
    // when later toasts appear.
    std::vector<std::string> toasts() const {
        std::vector<std::string> texts;
        for (const auto& e : ZTAlertCenter::defaultCenter()->alerts()) texts.push_back(e.text);
        return texts;
    }

    ns::Ref<ZMBaseViewController> screen;
    ns::Ref<ui::NavigationController> navigation;
    std::vector<ns::Ref<RecordedDetail>> details;
};

/// An array of dictionaries from key/value lists.
inline ns::Ref<ns::Array> records(const std::vector<std::vector<std::pair<std::string, ns::Id>>>& rows) {
    // Row order is kept, and an empty row still yields a dictionary: two rows, the second without
    // pairs, give an array of two whose last entry is empty.
    auto array = ns::MutableArray::array();
    for (const auto& row : rows) {
        auto d = ns::MutableDictionary::dictionary();
        for (const auto& [k, v] : row) d->setObject(v, k);
        array->addObject(d);
    }
    return array;
}

}  // namespace basetest
