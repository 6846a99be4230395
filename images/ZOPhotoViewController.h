// The full-screen photo viewer: one page per photo of its source in a paging scroll view, with a
// page control, a caption strip and bars that a single tap hides and shows. Only the current page and
// its neighbours are kept loaded; pages that leave them are reused for the next ones, so a source of
// any length needs a handful of page views. Moving the content past the half of a page hides the bars
// and moves the page control. On a tablet it can live in a popover, sized to its one photo, and go
// full screen from there. Indexes outside the source are ignored. Main thread.
#pragma once

#include <vector>

#include "images/ZOPhoto.h"
#include "images/ZOPhotoCaptionView.h"
#include "images/ZOPhotoImageView.h"
#include "platform/ui/ActionSheet.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/MailComposeViewController.h"
#include "platform/ui/PageControl.h"
#include "platform/ui/PopoverController.h"
#include "platform/ui/ViewController.h"

class ZOPhotoViewController : public ui::ViewController,
                              public ui::ScrollViewDelegate,
                              public ui::ActionSheetDelegate,
                              public ui::MailComposeViewControllerDelegate {
  public:
    /// The viewer on a source, starting at index 0 (call after makeViewController).
    void initWithPhotoSource(const ns::Ref<ZOPhotoSource>& source);
    void initWithPopoverController(const ns::Ref<ui::PopoverController>& popover, const ns::Ref<ZOPhotoSource>& source);
    static ns::Ref<ZOPhotoViewController> withPhotoSource(const ns::Ref<ZOPhotoSource>& source);
    static ns::Ref<ZOPhotoViewController> withPhoto(const ns::Ref<ZOPhoto>& photo);
    static ns::Ref<ZOPhotoViewController> withImage(const ns::Ref<ui::Image>& image);
    static ns::Ref<ZOPhotoViewController> withImageURL(const ns::Ref<ns::URL>& url);
    static ns::Ref<ZOPhotoViewController> withPopoverController(const ns::Ref<ui::PopoverController>& popover,
                                                                const ns::Ref<ZOPhotoSource>& source);
    ~ZOPhotoViewController() override;

    void viewDidLoad() override;
    void viewDidUnload() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    bool shouldAutorotateToInterfaceOrientation(ui::InterfaceOrientation o) override;
    unsigned supportedInterfaceOrientations() override;
    void willRotateToInterfaceOrientation(ui::InterfaceOrientation to, double duration) override;
    void willAnimateRotationToInterfaceOrientation(ui::InterfaceOrientation to, double duration) override;
    void didRotateFromInterfaceOrientation(ui::InterfaceOrientation from) override;

    void moveToPhotoAtIndex(int index, bool animated);
    int currentPhotoIndex() const { return pageIndex_; }
    /// The page under the middle of the scroll view: floor((x − w / 2) / w) + 1.
    int centerPhotoIndex() const;
    void moveForward();
    void moveBack();
    void setBarsHidden(bool hidden, bool animated);
    void setStatusBarHidden(bool hidden, bool animated);
    bool barsHidden() const { return barsHidden_; }
    void done();

    // Toolbar and its actions (offered; the app's screens do not set the toolbar up).
    void setupToolbar();
    void actionButtonHit();
    void savePhoto();
    void copyPhoto();
    void emailPhoto();
    void toggleFullScreen();
    void actionSheetClickedButtonAtIndex(ui::ActionSheet& sheet, long buttonIndex) override;
    void mailComposeControllerDidFinishWithResult(ui::MailComposeViewController& controller,
                                                  ui::MailComposeResult result,
                                                  const ns::Ref<ns::Error>& error) override;

    // Scroll view delegate (the paging scroll view).
    void scrollViewDidScroll(ui::ScrollView&) override;
    void scrollViewWillBeginDecelerating(ui::ScrollView&) override;
    void scrollViewDidEndDecelerating(ui::ScrollView&) override;

    const ns::Ref<ZOPhotoSource>& photoSource() const { return photoSource_; }
    /// One slot per photo: its page view, or nil.
    const std::vector<ns::Ref<ZOPhotoImageView>>& photoViews() const { return photoViews_; }
    ui::ScrollView* scrollView() const { return scrollView_.get(); }
    ui::PageControl* pageController() const { return pageController_.get(); }
    ZOPhotoCaptionView* captionView() const { return captionView_.get(); }
    /// The page view of the current photo, or nil.
    ZOPhotoImageView* currentPhotoView() const;
    bool fromPopover() const { return fromPopover_; }
    void setFromPopover(bool from) { fromPopover_ = from; }
    bool isFullScreen() const { return fullScreen_; }
    /// True while shown inside a popover's frame.
    bool inPopover() const { return !popoverView_.expired(); }
    std::string className() const override { return "ZOPhotoViewController"; }

  private:
    int numberOfPhotos() const { return photoSource_ ? photoSource_->numberOfPhotos() : 0; }
    bool validIndex(int index) const { return index >= 0 && index < numberOfPhotos(); }
    void setupScrollViewContentSize();
    void setupViewForPopover();
    void setViewState();
    void enqueuePhotoViewAtIndex(int index);
    ns::Ref<ZOPhotoImageView> dequeuePhotoView();
    void loadScrollViewWithPage(int page);
    void layoutScrollViewSubviews();
    cg::Rect frameForPage(int page) const;
    void toggleBarsNotification();
    void photoViewDidFinishLoading(const ns::Ref<ns::Notification>& notification);
    void fullScreenAnimationDidStop();
    std::shared_ptr<ZOPhotoViewController> strongSelf();

    ns::Ref<ZOPhotoSource> photoSource_;
    ns::Ref<ZOPhotoCaptionView> captionView_;
    std::vector<ns::Ref<ZOPhotoImageView>> photoViews_;
    ns::Ref<ui::ScrollView> scrollView_;
    int pageIndex_ = 0;
    ns::Ref<ui::PageControl> pageController_;
    bool rotating_ = false, barsHidden_ = false, fullScreen_ = false, fromPopover_ = false;
    ns::Ref<ui::BarButtonItem> leftButton_, rightButton_, actionButton_;
    bool storedOldStyles_ = false;
    ui::StatusBarStyle oldStatusBarStyle_ = ui::StatusBarStyle::Default;
    ui::BarStyle oldNavBarStyle_ = ui::BarStyle::Default;
    bool oldNavBarTranslucent_ = false;
    ns::Ref<ui::Color> oldNavBarTintColor_;
    // The app's bar picture, set aside while the viewer shows its black bar.
    ns::Ref<ui::Image> oldNavBarBackground_, oldNavBarLandscapeBackground_;
    // Not kept: the popover holds the viewer (through its content), and whoever shows it holds the popover.
    ns::Weak<ui::PopoverController> popoverController_;
    ns::Weak<ui::View> popoverView_;  // the popover frame around the viewer, while shown in one
    ns::Ref<ui::View> popoverOverlay_, transferView_;
    bool observingPopoverSize_ = false;
    ns::Weak<ZOPhotoViewController> popoverViewer_;  // the full-screen viewer's origin
};
