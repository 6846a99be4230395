// A shown window on the manual clock, with views that record the touches they get, for the touch,
// gesture and control tests.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/ns/Clock.h"
#include "platform/ui/Event.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/SyntheticInput.h"
#include "platform/ui/TouchDispatcher.h"
#include "platform/ui/Window.h"

namespace uitest {

/// Writes "<name> began|moved|ended|cancelled" per call into a shared log.
struct Recorder : ui::View {
    std::vector<std::string>* log = nullptr;
    std::string name;
    unsigned lastTapCount = 0;
    cg::Point lastLocation{-1, -1};
    void note(const char* what, const ui::TouchSet& t) {
        lastTapCount = t.front()->tapCount();
        lastLocation = t.front()->locationInView(this);
        if (log) log->push_back(name + " " + what);
    }
    void touchesBegan(const ui::TouchSet& t, ui::Event*) override { note("began", t); }
    void touchesMoved(const ui::TouchSet& t, ui::Event*) override { note("moved", t); }
    void touchesEnded(const ui::TouchSet& t, ui::Event*) override { note("ended", t); }
    void touchesCancelled(const ui::TouchSet& t, ui::Event*) override { note("cancelled", t); }
};

class InputTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ns::Clock::useManual(100);
        window = ui::makeView<ui::Window>(cg::makeRect(0, 0, 320, 480));
        window->makeKeyAndVisible();
    }
    void TearDown() override {
        ui::SyntheticInput::resetForTesting();
        ui::TouchDispatcher::resetForTesting();
        window.reset();
        ui::Window::resetForTesting();
        ns::Clock::useMonotonic();
    }
    ns::Ref<Recorder> recorder(ui::View* parent, cg::Rect frame, const std::string& name) {
        auto v = ui::makeView<Recorder>(frame);
        v->log = &log;
        v->name = name;
        parent->addSubview(v);
        return v;
    }
    /// Records each state the recognizer reports to its action as "<name>:<state number>".
    void watch(const ns::Ref<ui::GestureRecognizer>& g, const std::string& name) {
        g->addTarget(nullptr, "handle:", [this, name](ui::GestureRecognizer& s) {
            log.push_back(name + ":" + std::to_string(int(s.state())));
        });
    }
    std::string joined() const {
        std::string out;
        for (auto& l : log) out += (out.empty() ? "" : ",") + l;
        return out;
    }

    ns::Ref<ui::Window> window;
    std::vector<std::string> log;
};

}  // namespace uitest
