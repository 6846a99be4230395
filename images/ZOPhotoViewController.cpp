/*
 * Pages through a photo source in a horizontal scroll view, with one slot per photo and page views
 * loaded around the current one. The current index drives everything: moving to a photo sets it
 * first, then refreshes the caption, frees far pages, loads neighbours and scrolls, while
 * scrolling by hand works the index out from the offset. Pages report taps and finished loads by
 * notification, and the viewer answers with its bars, caption and popover size. Inside a popover
 * it can open a second viewer on the same source in full screen, which hands its page back on
 * closing. Bar styles are saved on appearing and restored on leaving.
 */
#include "images/ZOPhotoViewController.h"

#include <cmath>

#include "platform/ns/Number.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/Pasteboard.h"
#include "platform/ui/SavedPhotosAlbum.h"
#include "platform/ui/Toolbar.h"
#include "platform/ui/ViewAnimation.h"
#include "platform/ui/Window.h"
#include "platform/ui/system/Screen.h"
#include "platform/ui/system/SystemFacts.h"

namespace {

constexpr double kPageGap = 30;  // neighbours sit this much further out while the content moves
// The caption strip's own height: in a popover this alone is its distance from the bottom edge.
constexpr double kPopoverToolbarOffset = 40;
constexpr const char* kPopoverSizeKey = "contentSizeForViewInPopover";

bool isPad() { return ui::systemFacts().idiom == ui::UserInterfaceIdiom::Pad; }

// Turns a picture placed straight in the window, which does not turn with the interface as a
// controller's view does.
ui::Transform3D transformForOrientation(ui::InterfaceOrientation o) {
    switch (o) {
        case ui::InterfaceOrientation::PortraitUpsideDown:
            return ui::transform3DMakeRotation(M_PI, 0, 0, 1);
        case ui::InterfaceOrientation::LandscapeLeft:
            return ui::transform3DMakeRotation(M_PI / 2, 0, 0, 1);
        case ui::InterfaceOrientation::LandscapeRight:
            return ui::transform3DMakeRotation(-M_PI / 2, 0, 0, 1);
        default:
            return ui::kTransform3DIdentity;
    }
}

}  // namespace

// ---- making ----

void ZOPhotoViewController::initWithPhotoSource(const ns::Ref<ZOPhotoSource>& source) {
    auto center = ns::NotificationCenter::defaultCenter();
    // The handlers hold the viewer weakly, so being registered does not keep it alive.
    ns::Weak<ZOPhotoViewController> weak = strongSelf();
    center->addObserver(self(), kZOPhotoViewToggleBars, nullptr, [weak](const auto&) {
        if (auto viewer = weak.lock()) viewer->toggleBarsNotification();
    });
    center->addObserver(self(), kZOPhotoDidFinishLoading, nullptr, [weak](const auto& n) {
        if (auto viewer = weak.lock()) viewer->photoViewDidFinishLoading(n);
    });
    setHidesBottomBarWhenPushed(true);
    setWantsFullScreenLayout(true);
    // The index starts at 0; a caller wanting another photo sets it after this and before the
    // viewer appears.
    photoSource_ = source;
    pageIndex_ = 0;
}

void ZOPhotoViewController::initWithPopoverController(const ns::Ref<ui::PopoverController>& popover,
                                                      const ns::Ref<ZOPhotoSource>& source) {
    initWithPhotoSource(source);
    popoverController_ = popover;
}

ns::Ref<ZOPhotoViewController> ZOPhotoViewController::withPhotoSource(const ns::Ref<ZOPhotoSource>& source) {
    auto viewer = ui::makeViewController<ZOPhotoViewController>();
    viewer->initWithPhotoSource(source);
    return viewer;
}

ns::Ref<ZOPhotoViewController> ZOPhotoViewController::withPhoto(const ns::Ref<ZOPhoto>& photo) {
    return withPhotoSource(ZOQuickPhotoSource::withPhotos({photo}));
}

ns::Ref<ZOPhotoViewController> ZOPhotoViewController::withImage(const ns::Ref<ui::Image>& image) {
    return withPhoto(ZOQuickPhoto::withImage(image));
}

ns::Ref<ZOPhotoViewController> ZOPhotoViewController::withImageURL(const ns::Ref<ns::URL>& url) {
    return withPhoto(ZOQuickPhoto::withImageURL(url));
}

ns::Ref<ZOPhotoViewController> ZOPhotoViewController::withPopoverController(
    const ns::Ref<ui::PopoverController>& popover, const ns::Ref<ZOPhotoSource>& source) {
    auto viewer = ui::makeViewController<ZOPhotoViewController>();
    viewer->initWithPopoverController(popover, source);
    return viewer;
}

ZOPhotoViewController::~ZOPhotoViewController() {
    // The centre forgets registrations whose observer is gone; the pages cancel their own loads.
    if (scrollView_) scrollView_->setDelegate({});
}

std::shared_ptr<ZOPhotoViewController> ZOPhotoViewController::strongSelf() {
    return std::static_pointer_cast<ZOPhotoViewController>(shared_from_this());
}

// ---- the view ----

void ZOPhotoViewController::viewDidLoad() {
    ui::ViewController::viewDidLoad();
    setEdgesForExtendedLayout(ui::RectEdgeNone);
    // The picture lies under the bars, which come and go over it: insets for them would move the pages
    // down by the bars' height whenever they show.
    setAutomaticallyAdjustsScrollViewInsets(false);
    auto& root = view();
    root->setBackgroundColor(ui::Color::blackColor());
    setWantsFullScreenLayout(true);

    scrollView_ = ui::makeView<ui::ScrollView>(root->bounds());
    auto self = strongSelf();
    // Shares the viewer's ownership count but points at its delegate base. Kept weak, it does not
    // let the viewer and its scroll view hold each other.
    scrollView_->setDelegate(ns::Weak<ui::ScrollViewDelegate>(std::shared_ptr<ui::ScrollViewDelegate>(self, this)));
    scrollView_->setAutoresizingMask(ui::ViewAutoresizingFlexibleWidth | ui::ViewAutoresizingFlexibleHeight);
    scrollView_->setMultipleTouchEnabled(true);
    scrollView_->setDirectionalLockEnabled(true);
    scrollView_->setCanCancelContentTouches(true);
    scrollView_->setDelaysContentTouches(true);
    scrollView_->setClipsToBounds(true);
    scrollView_->setAlwaysBounceHorizontal(true);
    scrollView_->setPagingEnabled(true);
    scrollView_->setShowsHorizontalScrollIndicator(false);
    scrollView_->setShowsVerticalScrollIndicator(false);
    scrollView_->setBackgroundColor(root->backgroundColor());
    root->addSubview(scrollView_);

    cg::Size size = root->bounds().size;
    // Only a starting place below the bottom edge; setupScrollViewContentSize gives the strip its
    // real height and position.
    captionView_ = ui::makeView<ZOPhotoCaptionView>(cg::makeRect(0, size.height, size.width, 1));
    root->addSubview(captionView_);

    pageController_ = ui::makeView<ui::PageControl>(cg::makeRect(0, 440, 320, 40));
    pageController_->setUserInteractionEnabled(false);
    pageController_->setAlpha(1.0);
    pageController_->setCurrentPage(0);
    pageController_->setNumberOfPages(numberOfPhotos());
    root->addSubview(pageController_);

    // One empty slot per photo, filled as pages come near. The number is fixed here, which is why
    // loading also checks an index against this vector and not just against the source.
    photoViews_.assign(std::size_t(std::max(0, numberOfPhotos())), nullptr);

    // A single photo on a tablet is loaded now rather than on appearing, so that setViewState can
    // already size a popover to the picture. The page has to be in its slot before that call.
    if (numberOfPhotos() == 1 && isPad()) {
        if (auto* nav = navigationController()) nav->setNavigationBarHidden(true, false);
        enqueuePhotoViewAtIndex(pageIndex_);
        loadScrollViewWithPage(pageIndex_);
        setViewState();
    }
}

void ZOPhotoViewController::viewDidUnload() {
    photoViews_.clear();
    scrollView_ = nullptr;
    captionView_ = nullptr;
}

void ZOPhotoViewController::viewWillAppear(bool animated) {
    ui::ViewController::viewWillAppear(animated);
    auto* nav = navigationController();
    popoverView_.reset();
    // Starts at the navigation controller's view when there is one and climbs until it meets a
    // popover's container, recognised by class name. The result is worked out anew on each
    // appearance.
    for (ui::View* v = nav ? nav->view().get() : view().get(); v; v = v->superview()) {
        if (v->className() == "UIPopoverView") {
            popoverView_ = std::static_pointer_cast<ui::View>(v->shared_from_this());
            break;
        }
    }
    // A popover may tell its content it appears before putting it into its frame.
    auto popover = popoverController_.lock();
    if (!inPopover() && popover && popover->containerView() && popover->containerView()->className() == "UIPopoverView")
        popoverView_ = std::static_pointer_cast<ui::View>(popover->containerView()->shared_from_this());
    if (isPad() && !inPopover() && nav) nav->setNavigationBarHidden(false, false);

    auto app = ui::Application::sharedApplication();
    // Saved once: on a second appearance the bar could already have the viewer's black look, which
    // would then be restored as if it were the app's.
    if (!storedOldStyles_ && nav) {
        oldStatusBarStyle_ = app->statusBarStyle();
        oldNavBarTintColor_ = nav->navigationBar()->barTintColor();
        oldNavBarStyle_ = nav->navigationBar()->barStyle();
        oldNavBarTranslucent_ = nav->navigationBar()->isTranslucent();
        oldNavBarBackground_ = nav->navigationBar()->backgroundImageForBarMetrics(ui::BarMetrics::Default);
        oldNavBarLandscapeBackground_ =
            nav->navigationBar()->backgroundImageForBarMetrics(ui::BarMetrics::LandscapePhone);
        storedOldStyles_ = true;
    }
    if (!inPopover() && nav) {
        // A bar picture would hide the black bar (and the back button's title on it): it goes for the
        // time the viewer shows.
        nav->navigationBar()->setBackgroundImage(nullptr, ui::BarMetrics::Default);
        nav->navigationBar()->setBackgroundImage(nullptr, ui::BarMetrics::LandscapePhone);
        nav->navigationBar()->setBarTintColor(nullptr);
        nav->navigationBar()->setBarStyle(ui::BarStyle::Black);
        nav->navigationBar()->setTranslucent(true);
    }

    // The content size comes first, because the scroll view cannot scroll to a page that lies
    // outside its content.
    setupScrollViewContentSize();
    moveToPhotoAtIndex(pageIndex_, false);
    // The flag pairs each registration with one removal, even when the view appears twice in a row
    // or leaves the popover in between.
    if (inPopover() && !observingPopoverSize_) {
        ns::Weak<ZOPhotoViewController> weak = strongSelf();
        addObserver(self(), kPopoverSizeKey, ns::kKeyValueObservingOptionNew, [weak](const auto&, const auto&) {
            if (auto viewer = weak.lock()) {
                viewer->setupScrollViewContentSize();
                viewer->layoutScrollViewSubviews();
            }
        });
        observingPopoverSize_ = true;
    }
}

void ZOPhotoViewController::viewWillDisappear(bool animated) {
    ui::ViewController::viewWillDisappear(animated);
    // Hidden bars belong to the viewer: the navigation and status bars are the app's, and a screen shown
    // next (a push message's detail over the viewer, or the stack taken back) would have no bar and no
    // way back.
    if (barsHidden_) setBarsHidden(false, animated);
    if (storedOldStyles_) {
        // Without a navigation controller there is no bar to restore, but the status bar style is
        // put back all the same.
        if (auto* nav = navigationController()) {
            nav->navigationBar()->setBarStyle(oldNavBarStyle_);
            nav->navigationBar()->setBarTintColor(oldNavBarTintColor_);
            nav->navigationBar()->setTranslucent(oldNavBarTranslucent_);
            nav->navigationBar()->setBackgroundImage(oldNavBarBackground_, ui::BarMetrics::Default);
            nav->navigationBar()->setBackgroundImage(oldNavBarLandscapeBackground_, ui::BarMetrics::LandscapePhone);
        }
        ui::Application::sharedApplication()->setStatusBarStyle(oldStatusBarStyle_, true);
    }
    // Removing an observer that was never added is an error in key-value observing, so the flag
    // decides and not the popover state, which may have changed since.
    if (observingPopoverSize_) {
        removeObserver(self(), kPopoverSizeKey);
        observingPopoverSize_ = false;
    }
}

void ZOPhotoViewController::setupScrollViewContentSize() {
    if (!scrollView_) return;
    cg::Size size = view()->bounds().size;
    scrollView_->setContentSize(cg::Size{size.width * numberOfPhotos(), size.height});
    // In a view 480 high with a 44 point toolbar, the strip lies at 480 - 84 = 396 and ends at
    // 436, on the toolbar's upper edge. In a popover it lies at 440 and ends at the bottom.
    double offset = kPopoverToolbarOffset;
    if (!inPopover()) {
        auto* nav = navigationController();
        offset += nav ? nav->toolbar()->frame().size.height : ui::Toolbar::kHeight;
    }
    // A hidden strip stays below the bottom edge, where it slides in from.
    double y = captionView_->captionHidden() ? size.height : size.height - offset;
    captionView_->setFrame(cg::makeRect(0, y, size.width, ZOPhotoCaptionView::kHeight));
}

// ---- pages ----

int ZOPhotoViewController::centerPhotoIndex() const {
    if (!scrollView_) return pageIndex_;
    double width = scrollView_->frame().size.width;
    if (!(width > 0)) return pageIndex_;
    double x = scrollView_->contentOffset().x;
    // Gives the page that covers the middle of the view. At width 320, offset 150 gives 0 and
    // offset 160 gives 1. It is not limited to existing pages: a bounce to -200 gives -1, so
    // callers that use it to move check the index.
    double index = std::floor((x - width / 2) / width) + 1;
    return std::isfinite(index) ? int(index) : pageIndex_;
}

// Null when the index has no slot, as before the view is loaded, or when its slot is empty.
ZOPhotoImageView* ZOPhotoViewController::currentPhotoView() const {
    if (pageIndex_ < 0 || pageIndex_ >= int(photoViews_.size())) return nullptr;
    return photoViews_[std::size_t(pageIndex_)].get();
}

cg::Rect ZOPhotoViewController::frameForPage(int page) const {
    cg::Size size = scrollView_->frame().size;
    // With width 320 and page 1 current, page 0 lies at -30, page 1 at 320 and page 2 at 670. The
    // current page is at an exact multiple of the width, where paging comes to rest. The result
    // depends on pageIndex_, so that must be up to date first.
    double x = page * size.width;
    if (page > pageIndex_) x += kPageGap;
    if (page < pageIndex_) x -= kPageGap;
    return cg::makeRect(x, 0, size.width, size.height);
}

// Pages further than one from the index leave the scroll view but stay in their slots. Having no
// superview is what marks them as free for dequeuePhotoView. For index 5, slots 4 to 6 are kept.
void ZOPhotoViewController::enqueuePhotoViewAtIndex(int index) {
    for (std::size_t slot = 0; slot < photoViews_.size(); ++slot) {
        auto& page = photoViews_[slot];
        if (!page) continue;
        if (int(slot) < index - 1 || int(slot) > index + 1) {
            page->prepareForReusue();
            page->removeFromSuperview();
        } else {
            page->setTag(0);
        }
    }
}

ns::Ref<ZOPhotoImageView> ZOPhotoViewController::dequeuePhotoView() {
    for (std::size_t slot = 0; slot < photoViews_.size(); ++slot) {
        auto& page = photoViews_[slot];
        if (page && !page->superview()) {
            // The tag tells the caller which slot the page still occupies. That slot must be
            // emptied, or two slots would share one page.
            page->setTag(long(slot));
            return page;
        }
    }
    return nullptr;
}

void ZOPhotoViewController::loadScrollViewWithPage(int page) {
    if (!validIndex(page) || !scrollView_ || std::size_t(page) >= photoViews_.size()) return;
    auto& slot = photoViews_[std::size_t(page)];
    if (!slot) {
        if (auto reused = dequeuePhotoView()) {
            // The local reference keeps the page alive while its old slot is cleared. The two
            // slots differ, since the target is empty here.
            photoViews_[std::size_t(reused->tag())] = nullptr;
            slot = reused;
        } else {
            slot = ui::makeView<ZOPhotoImageView>(cg::Rect{{0, 0}, scrollView_->frame().size});
        }
    }
    // A page already in its slot with the same photo is left as it is, because setPhoto ignores a
    // repeat. Loading a page again is therefore cheap.
    slot->setPhoto(photoSource_->photoAtIndex(page));
    if (slot->superview() != scrollView_.get()) scrollView_->addSubview(slot);
    slot->setFrame(frameForPage(page));
}

void ZOPhotoViewController::layoutScrollViewSubviews() {
    if (!scrollView_) return;
    // Looks two pages ahead but one back. Indices beyond either end are skipped.
    for (int page = pageIndex_ - 1; page <= pageIndex_ + 2; ++page) {
        if (!validIndex(page) || std::size_t(page) >= photoViews_.size()) continue;
        auto& slot = photoViews_[std::size_t(page)];
        if (!slot || slot->superview() != scrollView_.get()) loadScrollViewWithPage(page);
        if (!slot) continue;
        // A change of current page shifts the gaps: going from page 0 to 1 at width 320, page 1
        // slides from 350 to 320 and page 0 from 0 to -30. A page just loaded already has its
        // target frame and is not animated.
        cg::Rect target = frameForPage(page);
        if (slot->frame() != target) {
            auto view = slot;
            ui::ViewAnimation::animate(0.1, [&] { view->setFrame(target); });
        }
    }
}

void ZOPhotoViewController::moveToPhotoAtIndex(int index, bool animated) {
    view();  // the pages live in the view
    if (!validIndex(index)) return;
    // Set before anything else, since the page frames, the caption and the page dots are all
    // worked out from it.
    pageIndex_ = index;
    setViewState();
    // Frees distant pages before the three loads, so that those can reuse them instead of making
    // new ones.
    enqueuePhotoViewAtIndex(index);
    loadScrollViewWithPage(index - 1);
    loadScrollViewWithPage(index);
    loadScrollViewWithPage(index + 1);
    cg::Size size = scrollView_->frame().size;
    scrollView_->scrollRectToVisible(cg::makeRect(index * size.width, 0, size.width, size.height), animated);
    auto photo = photoSource_->photoAtIndex(index);
    // A failed page takes no touches, so the user could not call hidden bars back with a tap.
    if (photo && photo->didFail()) setBarsHidden(false, true);
    for (int neighbour : {index - 1, index + 1}) {
        if (validIndex(neighbour) && photoViews_[std::size_t(neighbour)])
            photoViews_[std::size_t(neighbour)]->killScrollViewZoom();
    }
}

// Past the last photo, the index check in moveToPhotoAtIndex makes this do nothing. The jump is
// not animated: the offset lands on the new page with pageIndex_ already set, so
// scrollViewDidScroll sees no change and leaves the bars alone.
void ZOPhotoViewController::moveForward() { moveToPhotoAtIndex(centerPhotoIndex() + 1, false); }

void ZOPhotoViewController::moveBack() { moveToPhotoAtIndex(centerPhotoIndex() - 1, false); }

void ZOPhotoViewController::setViewState() {
    // The views used below are made in viewDidLoad. Asking here whether the view is loaded avoids
    // loading it as a side effect.
    if (!isViewLoaded()) return;
    pageController_->setCurrentPage(pageIndex_);
    auto photo = photoSource_ ? photoSource_->photoAtIndex(pageIndex_) : nullptr;
    captionView_->setCaptionText(photo ? photo->caption() : std::nullopt, false);
    // A popover with a single photo takes its size from the picture; with several photos the size
    // stays put while the user pages.
    if (!popoverController_.expired() && numberOfPhotos() == 1) {
        if (auto* page = currentPhotoView()) setContentSizeForViewInPopover(page->sizeForPopover());
    }
}

// ---- scrolling ----

void ZOPhotoViewController::scrollViewDidScroll(ui::ScrollView& scrollView) {
    int index = centerPhotoIndex();
    // During a rotation the width and the offset change at different moments, which could point to
    // a wrong page, so the index is held until didRotate has finished.
    if (!validIndex(index) || index == pageIndex_ || rotating_) return;
    setBarsHidden(true, true);
    pageIndex_ = index;
    setViewState();
    // While the finger is down the neighbours stay where they are; scrollViewWillBeginDecelerating
    // arranges them on release.
    if (!scrollView.isDragging()) layoutScrollViewSubviews();
}

void ZOPhotoViewController::scrollViewWillBeginDecelerating(ui::ScrollView&) { layoutScrollViewSubviews(); }

void ZOPhotoViewController::scrollViewDidEndDecelerating(ui::ScrollView&) {
    // Runs the full move once the scroll view has come to rest: it frees far pages, loads
    // neighbours and undoes their zoom, which scrolling itself does not do.
    moveToPhotoAtIndex(centerPhotoIndex(), true);
}

// ---- bars ----

void ZOPhotoViewController::setStatusBarHidden(bool hidden, bool animated) {
    if (isPad()) return;
    ui::Application::sharedApplication()->setStatusBarHidden(hidden, animated);
}

void ZOPhotoViewController::setBarsHidden(bool hidden, bool animated) {
    // A repeated hide stops here, while a repeated show runs through again and reapplies itself to
    // the bars and the caption.
    if (hidden && barsHidden_) return;
    if (inPopover() && numberOfPhotos() == 0) {
        if (captionView_) captionView_->setCaptionHidden(hidden);
        return;
    }
    setStatusBarHidden(hidden, animated);
    auto* nav = navigationController();
    if (!isPad()) {
        if (nav) nav->setNavigationBarHidden(hidden, animated);
    } else if (!inPopover() && nav) {
        // On a tablet the bar fades in place instead of being taken away, so the content keeps its
        // layout. In a popover the navigation bar is not touched.
        ui::NavigationBar* bar = nav->navigationBar();
        if (animated)
            ui::ViewAnimation::animate(0.3, [&] { bar->setAlpha(hidden ? 0.0 : 1.0); });
        else
            bar->setAlpha(hidden ? 0.0 : 1.0);
    }
    if (captionView_) captionView_->setCaptionHidden(hidden);
    barsHidden_ = hidden;
}

void ZOPhotoViewController::toggleBarsNotification() { setBarsHidden(!barsHidden_, true); }

void ZOPhotoViewController::photoViewDidFinishLoading(const ns::Ref<ns::Notification>& notification) {
    auto info = ns::asRef<ns::Dictionary>(notification->object());
    if (!info || !photoSource_) return;
    auto photo = (*info)["photo"];
    auto current = photoSource_->photoAtIndex(centerPhotoIndex());
    // Compares the photo object itself. Neighbours load on their own time, and their results must
    // change neither the bars nor the caption of the photo on show.
    if (!photo || photo != current) return;
    auto failed = ns::asRef<ns::Number>((*info)["failed"]);
    if (failed && failed->boolValue() && barsHidden_) setBarsHidden(false, true);
    // The picture now on the page may have another size than the placeholder, which matters to a
    // popover sized by its photo.
    setViewState();
}

// ---- rotation ----

bool ZOPhotoViewController::shouldAutorotateToInterfaceOrientation(ui::InterfaceOrientation o) {
    return isPad() || o != ui::InterfaceOrientation::PortraitUpsideDown;
}

unsigned ZOPhotoViewController::supportedInterfaceOrientations() {
    return isPad() ? ui::InterfaceOrientationMaskAll : ui::InterfaceOrientationMaskAllButUpsideDown;
}

void ZOPhotoViewController::willRotateToInterfaceOrientation(ui::InterfaceOrientation to, double duration) {
    ui::ViewController::willRotateToInterfaceOrientation(to, duration);
    // Stays set until the end of didRotateFromInterfaceOrientation, across every offset change the
    // rotation brings.
    rotating_ = true;
    if (ui::isLandscape(to) && !inPopover() && scrollView_) {
        // Takes the screen's bounds as upright and swaps them: five photos on a 320 × 480 screen
        // need 5 × 480 = 2400 by 320. This makes room for the wider pages before the turn starts.
        auto screen = ui::Screen::mainScreen()->bounds().size;
        scrollView_->setContentSize(cg::Size{screen.height * numberOfPhotos(), screen.width});
    }
    // Other pages still have frames for the old width and would show beside the current one during
    // the turn. didRotate shows them again.
    for (std::size_t slot = 0; slot < photoViews_.size(); ++slot)
        if (photoViews_[slot] && int(slot) != pageIndex_) photoViews_[slot]->setHidden(true);
}

void ZOPhotoViewController::willAnimateRotationToInterfaceOrientation(ui::InterfaceOrientation to, double duration) {
    ui::ViewController::willAnimateRotationToInterfaceOrientation(to, duration);
    // Each page refits its picture, or, when zoomed, only trims its frame to the new bounds.
    for (auto& page : photoViews_)
        if (page) page->rotateToOrientation(to);
}

void ZOPhotoViewController::didRotateFromInterfaceOrientation(ui::InterfaceOrientation from) {
    ui::ViewController::didRotateFromInterfaceOrientation(from);
    // Page positions depend on the width: page 2 starts at 640 when pages are 320 wide and at 960
    // when they are 480 wide. The content size and the pages are therefore redone from the new
    // bounds, keeping the same index.
    setupScrollViewContentSize();
    moveToPhotoAtIndex(pageIndex_, false);
    if (auto* page = currentPhotoView()) scrollView_->scrollRectToVisible(page->frame(), true);
    for (auto& page : photoViews_)
        if (page) page->setHidden(false);
    // Cleared last, because the calls above scroll the view themselves.
    rotating_ = false;
}

// ---- toolbar and actions ----

void ZOPhotoViewController::setupToolbar() {
    setupViewForPopover();
    auto* nav = navigationController();
    auto self = strongSelf();
    ns::Weak<ZOPhotoViewController> weak = self;
    // Turns a method into a button handler with a weak viewer. The viewer holds its buttons, so a
    // strong reference in a handler would keep the viewer alive for good.
    auto call = [weak](void (ZOPhotoViewController::*method)()) {
        return [weak, method](ui::BarButtonItem&) {
            if (auto viewer = weak.lock()) ((*viewer).*method)();
        };
    };
    // One photo in a popover has no toolbar; the overlay made by setupViewForPopover carries its
    // full screen button.
    if (inPopover() && numberOfPhotos() == 1) {
        if (nav) nav->setToolbarHidden(true, false);
        return;
    }
    // A viewer opened from a popover is left out because its right button is already the one that
    // shrinks it back.
    if (isPad() && !fromPopover_ && modalPresentationStyle() != ui::ModalPresentationStyle::FormSheet) {
        navigationItem()->setRightBarButtonItem(ui::BarButtonItem::itemWithTitle(
            "Done", ui::BarButtonItemStyle::Done, self, "done:", call(&ZOPhotoViewController::done)));
    }
    if (!isPad()) ui::Application::sharedApplication()->setStatusBarStyle(ui::StatusBarStyle::LightContent);

    actionButton_ = ui::BarButtonItem::itemWithBarButtonSystemItem(
        ui::BarButtonSystemItem::Action, self, "actionButtonHit:", call(&ZOPhotoViewController::actionButtonHit));
    auto flex = ui::BarButtonItem::itemWithBarButtonSystemItem(ui::BarButtonSystemItem::FlexibleSpace);
    std::vector<ns::Ref<ui::BarButtonItem>> items;
    if (numberOfPhotos() > 1) {
        auto fixed = [](double width) {
            auto item = ui::BarButtonItem::itemWithBarButtonSystemItem(ui::BarButtonSystemItem::FixedSpace);
            item->setWidth(width);
            return item;
        };
        leftButton_ =
            ui::BarButtonItem::itemWithImage(ui::Image::imageNamed("zopv_left.png"), ui::BarButtonItemStyle::Plain,
                                             self, "moveBack:", call(&ZOPhotoViewController::moveBack));
        rightButton_ =
            ui::BarButtonItem::itemWithImage(ui::Image::imageNamed("zopv_right.png"), ui::BarButtonItemStyle::Plain,
                                             self, "moveForward:", call(&ZOPhotoViewController::moveForward));
        // The flexible space takes up the remaining width and pushes the action button to the
        // right edge, while the arrows keep their fixed distances on the left.
        items = {fixed(80), leftButton_, fixed(40), rightButton_, flex, actionButton_};
        if (inPopover()) {
            navigationItem()->setRightBarButtonItem(ui::BarButtonItem::itemWithImage(
                ui::Image::imageNamed("zopv_fullscreen_button.png"), ui::BarButtonItemStyle::Plain, self,
                "toggleFullScreen:", call(&ZOPhotoViewController::toggleFullScreen)));
        }
    } else {
        items = {flex, actionButton_};
    }
    setToolbarItems(items, false);
}

void ZOPhotoViewController::setupViewForPopover() {
    // Applies to a single photo in a popover, and only once: the overlay already made ends the
    // call here, so repeated calls do not stack up bands.
    if (!inPopover() || numberOfPhotos() != 1 || popoverOverlay_ || !isViewLoaded()) return;
    cg::Size size = view()->bounds().size;
    // Starts just below the bottom edge and slides up by its height of 40: in a view 480 high,
    // from y 480 to 440.
    popoverOverlay_ = ui::makeView<ui::View>(cg::makeRect(0, size.height, size.width, 40));
    popoverOverlay_->setBackgroundColor(ui::Color::colorWithWhite(0.0, 0.2));
    popoverOverlay_->setAutoresizingMask(ui::ViewAutoresizingFlexibleWidth | ui::ViewAutoresizingFlexibleTopMargin);
    auto line = ui::makeView<ui::View>(cg::makeRect(0, 0, size.width, 1));
    line->setBackgroundColor(ui::Color::colorWithWhite(1.0, 0.4));
    line->setAutoresizingMask(ui::ViewAutoresizingFlexibleWidth);
    popoverOverlay_->addSubview(line);
    auto button = ui::Button::buttonWithType(ui::ButtonType::Custom);
    button->setFrame(cg::makeRect(size.width - 40, 0, 40, 40));
    button->setAutoresizingMask(ui::ViewAutoresizingFlexibleLeftMargin);
    button->setImage(ui::Image::imageNamed("zopv_fullscreen_button.png"), ui::ControlStateNormal);
    ns::Weak<ZOPhotoViewController> weak = strongSelf();
    button->addTarget(strongSelf(), "toggleFullScreen:", ui::ControlEventTouchUpInside, [weak](auto&&...) {
        if (auto viewer = weak.lock()) viewer->toggleFullScreen();
    });
    popoverOverlay_->addSubview(button);
    view()->addSubview(popoverOverlay_);
    auto overlay = popoverOverlay_;
    ui::ViewAnimation::animate(0.3, [&] { overlay->setFrame(cg::makeRect(0, size.height - 40, size.width, 40)); });
}

void ZOPhotoViewController::done() { dismissViewControllerAnimated(true); }

void ZOPhotoViewController::actionButtonHit() {
    // The order is a contract with actionSheetClickedButtonAtIndex, which knows the buttons by
    // number. Email comes last because it may be missing, and Save and Copy keep 0 and 1 either
    // way.
    std::vector<std::string> titles{"Save", "Copy"};
    if (ui::MailComposeViewController::canSendMail()) titles.push_back("Email");
    bool withCancel = !isPad() || inPopover();
    auto self = strongSelf();
    auto sheet = ui::ActionSheet::sheetWithTitle("", std::shared_ptr<ui::ActionSheetDelegate>(self, this), std::nullopt,
                                                 std::nullopt, titles);
    // Cancel is added after the actions, so its number is 2 or 3 depending on whether mail can be
    // sent.
    if (withCancel) sheet->setCancelButtonIndex(sheet->addButtonWithTitle("Cancel"));
    sheet->setActionSheetStyle(ui::ActionSheetStyle::BlackTranslucent);
    sheet->showInView(view().get());
    setBarsHidden(true, true);
}

void ZOPhotoViewController::actionSheetClickedButtonAtIndex(ui::ActionSheet& sheet, long buttonIndex) {
    setBarsHidden(false, true);
    // Must be tested before the switch: where mail cannot be sent Cancel has number 2, which the
    // switch would take for Email.
    if (buttonIndex == sheet.cancelButtonIndex()) return;
    switch (buttonIndex) {
        case 0:
            savePhoto();
            break;
        case 1:
            copyPhoto();
            break;
        case 2:
            emailPhoto();
            break;
        default:
            break;
    }
}

void ZOPhotoViewController::savePhoto() {
    if (auto* page = currentPhotoView(); page && page->imageView()->image())
        ui::imageWriteToSavedPhotosAlbum(page->imageView()->image());
}

void ZOPhotoViewController::copyPhoto() {
    auto* page = currentPhotoView();
    if (!page) return;
    // Without a PNG form of the picture, what was on the pasteboard before stays there.
    if (auto png = ui::imagePNGRepresentation(page->imageView()->image()))
        ui::Pasteboard::generalPasteboard()->setData(png, "public.png");
}

void ZOPhotoViewController::emailPhoto() {
    auto* page = currentPhotoView();
    auto png = page ? ui::imagePNGRepresentation(page->imageView()->image()) : nullptr;
    auto mail = ui::makeViewController<ui::MailComposeViewController>();
    mail->setMailComposeDelegate(std::shared_ptr<ui::MailComposeViewControllerDelegate>(strongSelf(), this));
    mail->setSubject("Shared Photo");
    // The message opens even when there is no picture to attach.
    if (png) mail->addAttachmentData(png, "image/png", "Photo.png");
    if (isPad()) mail->setModalPresentationStyle(ui::ModalPresentationStyle::FormSheet);
    presentViewController(mail, true);
}

void ZOPhotoViewController::mailComposeControllerDidFinishWithResult(ui::MailComposeViewController&,
                                                                     ui::MailComposeResult result,
                                                                     const ns::Ref<ns::Error>&) {
    // The composer closes for each result, whether sent, saved, cancelled or failed; a failure is
    // then reported on top.
    dismissViewControllerAnimated(true);
    if (result == ui::MailComposeResult::Failed) {
        ui::AlertView::alertWithTitle("", "Failed sending media, please try again...", nullptr, "OK")->show();
    }
}

// ---- full screen from a popover ----

void ZOPhotoViewController::toggleFullScreen() {
    // The same button serves both directions. In the full screen viewer it returns to the popover;
    // in the popover's viewer it starts the way out.
    if (fromPopover_) {
        // Leaving: the popover's viewer takes over the page shown here.
        auto origin = popoverViewer_.lock();
        int index = pageIndex_;
        if (origin) {
            // The popover's viewer is moved while still covered, so it already shows the right
            // photo when the full screen viewer vanishes without animation. If that viewer is
            // gone, the screen is simply closed.
            origin->moveToPhotoAtIndex(index, false);
            origin->fullScreen_ = false;
            if (auto* page = origin->currentPhotoView()) page->fadeView();
        }
        if (auto* presenter = presentingViewController()) presenter->dismissViewControllerAnimated(false);
        return;
    }
    auto* page = currentPhotoView();
    ui::Window* window = ui::Window::keyWindow();
    if (!page || !window) return;
    page->killScrollViewZoom();
    fullScreen_ = true;
    auto image = page->imageView()->image();
    // Taken in window coordinates, so that the copy starts exactly over the picture inside the
    // popover.
    cg::Rect from = page->imageView()->convertRectToView(page->imageView()->bounds(), window);
    // A clear sheet over the whole window carries a copy of the picture. The copy grows to the
    // application frame while the sheet turns black, which hides the change of controllers that
    // follows.
    transferView_ = ui::makeView<ui::View>(cg::Rect{{0, 0}, window->bounds().size});
    transferView_->setBackgroundColor(ui::Color::clearColor());
    auto picture = ui::makeView<ui::ImageView>(from);
    picture->setImage(image);
    picture->setContentMode(ui::ViewContentMode::ScaleAspectFit);
    picture->layer()->setTransform(
        transformForOrientation(ui::Application::sharedApplication()->statusBarOrientation()));
    transferView_->addSubview(picture);
    window->addSubview(transferView_);
    auto frame = ui::Application::sharedApplication()->applicationFrame();
    cg::Rect to = cg::makeRect(frame.x, frame.y, frame.size.width, frame.size.height);
    auto transfer = transferView_;
    ns::Weak<ZOPhotoViewController> weak = strongSelf();
    ui::ViewAnimation::animate(
        0.4,
        [&] {
            picture->setFrame(to);
            transfer->setBackgroundColor(ui::Color::blackColor());
        },
        [weak](bool) {
            if (auto viewer = weak.lock()) viewer->fullScreenAnimationDidStop();
        });
}

void ZOPhotoViewController::fullScreenAnimationDidStop() {
    // The new viewer shares the photo source, so both have the same indices and can hand a page
    // number to each other.
    auto full = withPhotoSource(photoSource_);
    full->fromPopover_ = true;
    full->popoverViewer_ = strongSelf();
    // Set before the viewer is presented: its first appearance moves to this index.
    full->pageIndex_ = pageIndex_;
    ns::Weak<ZOPhotoViewController> weak = full;
    full->navigationItem()->setRightBarButtonItem(ui::BarButtonItem::itemWithImage(
        ui::Image::imageNamed("zopv_minimize_fullscreen_button.png"), ui::BarButtonItemStyle::Plain, full,
        "toggleFullScreen:", [weak](ui::BarButtonItem&) {
            if (auto viewer = weak.lock()) viewer->toggleFullScreen();
        }));
    auto nav = ui::NavigationController::withRootViewController(full);
    nav->setModalPresentationStyle(ui::ModalPresentationStyle::FullScreen);
    ui::Window* window = ui::Window::keyWindow();
    auto root = window ? ns::asRef<ui::ViewController>(window->rootViewController()) : nullptr;
    // Presented without animation under the black sheet, which is removed only afterwards, so the
    // popover does not flash through. Without a root controller nothing is presented, but the
    // sheet still goes.
    if (root) root->presentViewController(nav, false);
    if (transferView_) transferView_->removeFromSuperview();
    transferView_ = nullptr;
}
