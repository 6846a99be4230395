// Modal presentation and dismissal: the slides on the clock, and what happens when one call cuts
// into another's slide (docs/controllers.md, "Overlapping slides").
#include <algorithm>
#include <cmath>

#include "platform/ns/Log.h"
#include "platform/ns/ResetHooks.h"
#include "platform/ns/ThreadContract.h"
#include "platform/ui/Layer.h"
#include "platform/ui/ViewAnimation.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"
#include "platform/ui/system/Device.h"

namespace ui {

/// A presented view moving in or out. It ends once: at the end of its animation, or earlier when
/// another call settles it.
struct ViewController::ModalSlide {
    std::weak_ptr<View> view;
    /// Delivers the callbacks and the completion; holds the controllers weakly.
    std::function<void()> finish;
    bool ended = false;
};

namespace {

bool isPad() { return Device::currentDevice()->userInterfaceIdiom() == UserInterfaceIdiom::Pad; }

/// The screen direction of the interface's "down" for the current orientation.
cg::Point interfaceDown() {
    double a = Window::rotationAngleForOrientation(Application::sharedApplication()->statusBarOrientation());
    return {-std::sin(a), std::cos(a)};
}

// Every slide that has started, for the windows' touch check; the presenters own them.
std::vector<std::weak_ptr<ViewController::ModalSlide>>& slides() {
    static std::vector<std::weak_ptr<ViewController::ModalSlide>> all;
    return all;
}

void forgetSlides() { slides().clear(); }

// A slide's animation is the view animation of its view's centre.
constexpr const char* kSlideKey = "position";

void forgetEndedSlides() {
    auto& all = slides();
    all.erase(std::remove_if(all.begin(), all.end(), [](const auto& w) { return w.expired(); }), all.end());
}

}  // namespace

bool ViewController::coversItsPresenter() const {
    return !(isPad() && (presentationStyle_ == ModalPresentationStyle::FormSheet ||
                         presentationStyle_ == ModalPresentationStyle::PageSheet));
}

bool ViewController::modalSlideRunsIn(const Window& window) {
    forgetEndedSlides();
    for (const auto& w : slides()) {
        auto slide = w.lock();
        auto view = slide ? slide->view.lock() : nullptr;
        if (view && !slide->ended && view->window() == &window) return true;
    }
    return false;
}

void ViewController::startSlide(const std::shared_ptr<ModalSlide>& slide, double duration,
                                const std::function<void()>& move) {
    slide_ = slide;
    forgetEndedSlides();
    slides().push_back(slide);
    std::weak_ptr<ViewController> weakSelf = std::static_pointer_cast<ViewController>(shared_from_this());
    std::weak_ptr<ModalSlide> weakSlide = slide;
    // The animation lives on the moving view's layer: its completion holds the controllers weakly, or
    // a window closed mid-slide would leave them, their views and the animation keeping each other.
    ViewAnimation::animate(duration, move, [weakSelf, weakSlide](bool) {
        auto self = weakSelf.lock();
        auto s = weakSlide.lock();
        // A slide settled early has ended already (and another may run now).
        if (!self || !s || self->slide_ != s) return;
        self->endSlide(false);
    });
}

void ViewController::endSlide(bool cut) {
    auto slide = std::move(slide_);
    slide_.reset();
    if (!slide || slide->ended) return;
    slide->ended = true;
    // Cut short: the picture goes where the model already is, so what is drawn is what takes touches.
    if (cut)
        if (auto v = slide->view.lock()) v->layer()->removeAnimationForKey(kSlideKey);
    auto keep = shared_from_this();
    if (slide->finish) slide->finish();
}

ViewController* ViewController::presentedViewController() const {
    const ViewController* c = this;
    while (c->parent_) c = c->parent_;
    return c->presented_.get();
}

ViewController* ViewController::presentingViewController() const {
    const ViewController* c = this;
    while (c->parent_) c = c->parent_;
    return c->presenting_;
}

ViewController* ViewController::topPresentedViewController() {
    ViewController* c = outermost();
    while (c->presented_) c = c->presented_.get();
    return c;
}

cg::Rect ViewController::presentationFrame(View& container) const {
    auto* w = dynamic_cast<Window*>(&container);
    cg::Size full = w ? w->interfaceSize() : container.bounds().size;
    if (isPad() && presentationStyle_ == ModalPresentationStyle::FormSheet)
        return cg::makeRect(0, 0, std::min(540.0, full.width), std::min(620.0, full.height));
    if (isPad() && presentationStyle_ == ModalPresentationStyle::PageSheet)
        return cg::makeRect(0, 0, std::min(768.0, full.width), full.height);
    return cg::makeRect(0, 0, full.width, full.height);
}

void ViewController::presentViewController(const ns::Ref<ViewController>& vc, bool animated, Completion completion) {
    NS_ASSERT_MAIN_THREAD("ViewController");
    if (!vc) {
        ns::log("ViewController: presenting nil is refused");
        return;
    }
    ViewController* presenter = outermost();
    if (vc.get() == presenter || vc->presenting_ || vc->parent_ || vc->presented_) {
        ns::log("ViewController: a controller that is shown or contained cannot be presented");
        return;
    }
    // A controller on its way out presents nothing: what it put up would stay on the screen without it.
    if (presenter->beingDismissed_) {
        ns::log("ViewController: the presenter is being dismissed; the new one is refused");
        return;
    }
    auto keepPresenter = presenter->shared_from_this();
    // A dismissal still sliding out ends now, and the new controller takes the place it leaves.
    if (presenter->presented_ && presenter->presented_->beingDismissed_) presenter->settleSlide();
    if (presenter->presented_) {
        ns::log("ViewController: already presenting a controller; the new one is refused");
        return;
    }
    Window* window = presenter->view_ ? presenter->view_->window() : nullptr;
    if (!window) {
        ns::log("ViewController: the presenter's view is in no window; nothing is presented");
        return;
    }
    // One slide at a time in a chain: a presenter still sliding in stands in place first.
    if (presenter->beingPresented_ && presenter->presenting_) presenter->presenting_->settleSlide();
    presenter->presented_ = vc;
    vc->presenting_ = presenter;
    vc->beingPresented_ = true;
    ViewController* hidden = nullptr;
    if (vc->coversItsPresenter() &&
        (presenter->appearance_ == AppearanceState::Appeared || presenter->appearance_ == AppearanceState::Appearing))
        hidden = presenter;
    if (hidden) hidden->beginAppearanceTransition(false, animated);
    vc->beginAppearanceTransition(true, animated);
    View& v = *vc->view();
    window->placeInterfaceView(v, vc->presentationFrame(*window).size);
    window->addSubview(vc->view_);
    if (!animated) {
        presenter->finishPresentation(vc, hidden, std::move(completion));
        return;
    }
    cg::Point end = v.center();
    cg::Point down = interfaceDown();
    double travel = window->interfaceSize().height;
    v.setCenter({end.x + down.x * travel, end.y + down.y * travel});
    std::weak_ptr<ViewController> weakPresenter = std::static_pointer_cast<ViewController>(keepPresenter);
    std::weak_ptr<ViewController> weakHidden =
        hidden ? std::static_pointer_cast<ViewController>(hidden->shared_from_this()) : nullptr;
    std::weak_ptr<ViewController> weakPresented = vc;
    auto slide = std::make_shared<ModalSlide>();
    slide->view = vc->view_;
    slide->finish = [weakPresenter, weakPresented, weakHidden, completion] {
        auto p = weakPresenter.lock();
        auto vc = weakPresented.lock();
        if (!p || !vc || p->presented_ != vc || !vc->beingPresented_) return;
        auto h = weakHidden.lock();
        p->finishPresentation(vc, h.get(), completion);
    };
    presenter->startSlide(slide, kPresentationDuration, [&v, end] { v.setCenter(end); });
}

void ViewController::finishPresentation(ns::Ref<ViewController> presented, ViewController* hidden,
                                        Completion completion) {
    if (hidden) hidden->endAppearanceTransition();
    presented->endAppearanceTransition();
    presented->beingPresented_ = false;
    presented->setNeedsStatusBarAppearanceUpdate();
    if (completion) completion();
}

void ViewController::dismissViewControllerAnimated(bool animated, Completion completion) {
    NS_ASSERT_MAIN_THREAD("ViewController");
    ViewController* base = outermost();
    ViewController* presenter = base->presented_ ? base : base->presenting_;
    if (!presenter) {
        ns::log("ViewController: nothing to dismiss");
        return;
    }
    auto keep = presenter->shared_from_this();
    auto target = presenter->presented_;
    if (!target) return;
    if (target->beingDismissed_) {
        ns::log("ViewController: already being dismissed; the second dismissal is ignored");
        return;
    }
    auto chain = [&target] {
        std::vector<ns::Ref<ViewController>> out;
        for (auto c = target; c; c = c->presented_) out.push_back(c);
        return out;
    };
    // Where each view of the chain is seen now: the one left on top leaves from there.
    std::vector<std::pair<std::weak_ptr<View>, cg::Point>> seen;
    for (auto& c : chain())
        if (c->view_) seen.emplace_back(c->view_, c->view_->layer()->presentationLayer().position());
    // Slides under way in the chain end first (a presentation completes, a dismissal above takes its
    // controllers away), so that every controller's callbacks pair up.
    presenter->settleSlide();
    for (auto& c : chain()) c->settleSlide();
    std::vector<ns::Ref<ViewController>> gone = chain();
    for (auto& g : gone) g->beingDismissed_ = true;
    auto& top = gone.back();
    ViewController* shown = nullptr;
    if (target->coversItsPresenter() && presenter->appearance_ != AppearanceState::Appeared &&
        presenter->appearance_ != AppearanceState::Appearing && presenter->view_ && presenter->view_->window())
        shown = presenter;
    top->beginAppearanceTransition(false, animated);
    if (shown) shown->beginAppearanceTransition(true, animated);
    View* v = top->view_.get();
    Window* window = v ? v->window() : nullptr;
    if (!animated || !v || !window) {
        presenter->finishDismissal(gone, shown, std::move(completion));
        return;
    }
    cg::Point rest = v->center();
    cg::Point from = rest;
    for (auto& [view, at] : seen)
        if (view.lock().get() == v) from = at;
    cg::Point down = interfaceDown();
    double travel = window->interfaceSize().height;
    cg::Point to{rest.x + down.x * travel, rest.y + down.y * travel};
    double left = std::hypot(to.x - from.x, to.y - from.y);
    if (left < 0.5) {
        presenter->finishDismissal(gone, shown, std::move(completion));
        return;
    }
    ViewAnimation::performWithoutAnimation([v, from] { v->setCenter(from); });
    std::weak_ptr<ViewController> weakPresenter = std::static_pointer_cast<ViewController>(keep);
    std::weak_ptr<ViewController> weakShown =
        shown ? std::static_pointer_cast<ViewController>(shown->shared_from_this()) : nullptr;
    std::vector<std::weak_ptr<ViewController>> weakGone(gone.begin(), gone.end());
    auto slide = std::make_shared<ModalSlide>();
    slide->view = top->view_;
    slide->finish = [weakPresenter, weakGone, weakShown, completion] {
        auto p = weakPresenter.lock();
        std::vector<ns::Ref<ViewController>> gone;
        for (auto& w : weakGone)
            if (auto g = w.lock()) gone.push_back(g);
        if (!p || gone.size() != weakGone.size() || p->presented_ != gone.front()) return;
        auto s = weakShown.lock();
        p->finishDismissal(gone, s.get(), completion);
    };
    // A view cut off on its way in has less to travel: it leaves at the speed of a whole slide.
    double duration = kPresentationDuration * std::min(1.0, left / travel);
    presenter->startSlide(slide, duration, [v, to] { v->setCenter(to); });
}

void ViewController::finishDismissal(std::vector<ns::Ref<ViewController>> gone, ViewController* shown,
                                     Completion completion) {
    for (auto it = gone.rbegin(); it != gone.rend(); ++it)
        if ((*it)->view_) (*it)->view_->removeFromSuperview();
    gone.back()->endAppearanceTransition();
    // Controllers between this one and the top were partly visible (sheets): they go quietly.
    for (std::size_t i = 0; i + 1 < gone.size(); ++i) {
        gone[i]->beginAppearanceTransition(false, false);
        gone[i]->endAppearanceTransition();
    }
    if (shown) shown->endAppearanceTransition();
    if (presented_ == gone.front()) presented_.reset();
    for (auto& g : gone) {
        g->presenting_ = nullptr;
        g->presented_.reset();
        g->beingDismissed_ = false;
    }
    setNeedsStatusBarAppearanceUpdate();
    if (completion) completion();
}

}  // namespace ui

TD_RESET_HOOK("ui::ViewController slides", &ui::forgetSlides);
