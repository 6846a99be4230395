// The overlay's rounded dark box: a bold title, a content area (spinner, radial ring, still image,
// image animation or a completion mark) and a wrapped status text. It sizes itself from its texts
// and content and asks its delegate (the overlay) for the marks and for its centre. Texts are
// measured only when they change. Main thread.
#pragma once
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/ActivityIndicatorView.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/View.h"
#include "widgets/hud/ZMRadialProgressView.h"

class ZMHud;

class ZMHudDelegate {
  public:
    virtual ~ZMHudDelegate() = default;
    virtual ns::Ref<ui::Image> hudImageForCompletionState(ZMHud& hud, int state) = 0;
    virtual cg::Point hudCenterPointForDisplay(ZMHud& hud) = 0;
    virtual void hudDidCompleteProgress(ZMHud&) {}
};

class ZMHud : public ui::View {
  public:
    using Completion = std::function<void(bool finished)>;
    enum CompletionState { kCompletionNone = 0, kCompletionError = 1, kCompletionSuccess = 2 };

    std::string className() const override { return "ZMHud"; }
    void initWithFrame(const cg::Rect& frame) override;

    const ns::Ref<ui::Label>& titleLabel();
    const ns::Ref<ui::Label>& statusLabel();
    const ns::Ref<ui::View>& progressViewContainer();
    const ns::Ref<ui::ImageView>& imageView();
    const ns::Ref<ZMRadialProgressView>& radialProgressView();
    const ns::Ref<ui::ActivityIndicatorView>& activityIndicator();

    const std::string& titleText() const { return titleText_; }
    void setTitleText(const std::string& t);
    const std::string& messageText() const { return messageText_; }
    void setMessageText(const std::string& m);
    const ns::Ref<ui::Image>& image() const { return image_; }
    void setImage(const ns::Ref<ui::Image>& i) { image_ = i; }
    const std::vector<ns::Ref<ui::Image>>& animationImages() const { return animationImages_; }
    void setAnimationImages(const std::vector<ns::Ref<ui::Image>>& i) { animationImages_ = i; }
    int completionState() const { return completionState_; }
    void setCompletionState(int s) { completionState_ = s; }
    int displayStyle() const { return displayStyle_; }
    void setDisplayStyle(int s);
    int progressStyle() const { return progressStyle_; }
    void setProgressStyle(int s) { progressStyle_ = s; }
    double progress() const { return progress_; }
    void setProgress(double p) { setProgressAnimated(p, true); }
    /// NaN counts as 0; the delegate hears of completion once an animation to 1 or more has finished.
    void setProgressAnimated(double p, bool animated);
    double animationLoopDuration() const { return animationLoopDuration_; }
    void setAnimationLoopDuration(double d) { animationLoopDuration_ = d; }
    ZMHudDelegate* delegate() const { return delegate_.lock().get(); }
    void setDelegate(std::weak_ptr<ZMHudDelegate> d) { delegate_ = std::move(d); }
    bool needsUpdate() const { return needsUpdate_; }
    void setNeedsUpdate(bool n) { needsUpdate_ = n; }
    bool isVisible() const { return visible_; }
    void setVisible(bool v) { visible_ = v; }
    cg::Rect titleFrame() const { return titleFrame_; }
    cg::Rect statusFrame() const { return statusFrame_; }
    cg::Rect contentAreaFrame() const { return contentAreaFrame_; }

    void configureInitialDisplayAttributes();
    void updateTitleAnimated(const std::string& title, bool animated);
    void updateMessageAnimated(const std::string& message, bool animated);
    void updateTitleMessageAnimated(const std::string& title, const std::string& message, bool animated);
    void updateAnimatedWithCompletion(bool animated, Completion completion);
    void buildHUDAnimated(bool animated);
    void prepareForReuse();
    void updateLayoutFrames();
    void applyLayoutFrames();

    cg::Size titleLabelSizeForTitleText(const std::string& title);
    cg::Size statusSizeForMessageText(const std::string& message);
    ui::ViewContentMode contentModeForImage(const ns::Ref<ui::Image>& image);

    /// Text measurements made so far (each width step of a search counts one).
    int measureCount() const { return measureCount_; }

  private:
    void layoutContentAreaForCurrentState();
    void layoutLabelFramesForStatusSize(cg::Size status, cg::Size title);
    void layoutChildContentFramesForFinalHUDBounds(const cg::Rect& bounds);
    void layoutContentArea();
    void frameInitialHUDPositionOffscreen(const cg::Rect& r);
    void frameHUDPositionPreservingCenter(const cg::Rect& r);
    cg::Size measure(const std::string& text, const ns::Ref<ui::Font>& font, cg::Size constraint);
    ns::Ref<ui::Font> statusFont() const;

    ns::Ref<ui::Label> titleLabel_, statusLabel_;
    ns::Ref<ui::View> container_;
    ns::Ref<ui::ImageView> imageView_;
    ns::Ref<ZMRadialProgressView> radial_;
    ns::Ref<ui::ActivityIndicatorView> spinner_;
    std::string titleText_, messageText_;
    ns::Ref<ui::Image> image_;
    std::vector<ns::Ref<ui::Image>> animationImages_;
    int completionState_ = 0;
    int displayStyle_ = 0;
    int progressStyle_ = 0;
    double progress_ = 0;
    double animationLoopDuration_ = 0;
    std::weak_ptr<ZMHudDelegate> delegate_;
    bool needsUpdate_ = true;
    bool visible_ = false;
    cg::Rect titleFrame_{}, statusFrame_{}, contentAreaFrame_{};
    // Sizes of the texts last measured, so a re-layout with unchanged texts measures nothing.
    std::string measuredTitle_, measuredStatus_;
    ns::Ref<ui::Font> measuredStatusFont_;
    cg::Size titleSize_{}, statusSize_{};
    int measureCount_ = 0;
};
