/*
 * Turns a table's scrolling into three states, each with its own status text. A drag past the
 * trigger pull moves Normal to Pulling, and easing off moves it back. A release past it calls the
 * delegate, then enters Loading and opens an inset above the rows, which the owner's finish call
 * closes again. Every state change goes through setState, which needs the subviews built and the
 * object already held by a shared pointer. The delegate is held weakly, so each use locks it
 * first.
 */
#include "widgets/refresh/ZORefreshTableHeaderView.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "platform/cg/Log.h"
#include "platform/ns/Bundle.h"
#include "platform/ns/DateFormatter.h"
#include "platform/ns/String.h"
#include "platform/ns/UserDefaults.h"
#include "platform/ui/Transaction.h"
#include "platform/ui/ViewAnimation.h"
#include "platform/ui/graphics/Image.h"
#include "platform/ui/graphics/ScreenScale.h"

namespace {

std::string localized(const std::string& key) {
    auto bundle = ns::Bundle::mainBundle();
    return bundle ? bundle->localizedStringForKey(key, "") : key;
}

ns::Ref<ui::Label> makeLabel(const cg::Rect& frame, const ns::Ref<ui::Font>& font) {
    auto label = ui::makeView<ui::Label>(frame);
    label->setAutoresizingMask(ui::ViewAutoresizingFlexibleWidth);
    label->setFont(font);
    label->setTextColor(ui::Color::colorWithRed(30 / 255.0, 35 / 255.0, 40 / 255.0, 1));
    label->setBackgroundColor(ui::Color::clearColor());
    label->setTextAlignment(ui::TextAlignment::Center);
    return label;
}

// The other three sides are written as zero, so the header takes over the table's whole inset.
void setTopInset(ui::ScrollView& scrollView, double top) {
    scrollView.setContentInset(ui::edgeInsetsMake(top, 0, 0, 0));
}

}  // namespace

ns::Ref<ZORefreshTableHeaderView> ZORefreshTableHeaderView::make(const cg::Rect& frame,
                                                                 const std::string& arrowImageName,
                                                                 const ns::Ref<ui::Color>& textColor) {
    // The shared pointer must exist before the init call, which ends in setState and its
    // shared_from_this.
    auto header = std::make_shared<ZORefreshTableHeaderView>();
    header->initWithFrameArrowImageNameTextColor(frame, arrowImageName, textColor);
    return header;
}

void ZORefreshTableHeaderView::initWithFrame(const cg::Rect& frame) {
    initWithFrameArrowImageNameTextColor(frame, "blueArrow.png",
                                         ui::Color::colorWithRed(87 / 255.0, 108 / 255.0, 137 / 255.0, 1));
}

void ZORefreshTableHeaderView::initWithFrameArrowImageNameTextColor(const cg::Rect& frame,
                                                                    const std::string& arrowImageName,
                                                                    const ns::Ref<ui::Color>& /*textColor*/) {
    View::initWithFrame(frame);
    setAutoresizingMask(ui::ViewAutoresizingFlexibleWidth);
    setBackgroundColor(ui::Color::clearColor());
    // A frame the view refused leaves a zero one: the parts then sit at its top, still finite.
    const double w = bounds().size.width, h = bounds().size.height;

    // Each part is placed up from the bottom edge, the one nearest the rows. With h = 480 the date
    // line starts at 450, the status line at 432, the arrow at 415 and the spinner at 442.
    lastUpdatedLabel_ = makeLabel(cg::makeRect(0, h - 30, w, 20), ui::Font::systemFontOfSize(12));
    addSubview(lastUpdatedLabel_);
    statusLabel_ = makeLabel(cg::makeRect(0, h - 48, w, 20), ui::Font::boldSystemFontOfSize(13));
    addSubview(statusLabel_);

    arrowImage_ = ui::Layer::layer();
    arrowImage_->setFrame(cg::makeRect(25, h - 65, 30, 55));
    arrowImage_->setContentsGravity(ui::kGravityResizeAspect);
    if (auto image = ui::Image::imageNamed(arrowImageName)) {
        arrowImage_->setContents(image->cgImage());
    } else {
        cg::logLine("refresh header: no arrow picture \"" + arrowImageName + "\"; the arrow stays empty");
    }
    arrowImage_->setContentsScale(ui::mainScreenScale());
    layer()->addSublayer(arrowImage_);

    activityView_ = ui::ActivityIndicatorView::withStyle(ui::ActivityIndicatorViewStyle::Gray);
    activityView_->setFrame(cg::makeRect(25, h - 38, 20, 20));
    addSubview(activityView_);

    // Comes last because it touches both labels, the arrow and the spinner. After make no delegate
    // is set yet, so the date line starts empty.
    setState(Normal);
}

bool ZORefreshTableHeaderView::delegateIsLoading() {
    auto d = delegate_.lock();
    return d && d->implementsDataSourceIsLoading() && d->zoRefreshTableHeaderDataSourceIsLoading(*this);
}

void ZORefreshTableHeaderView::refreshLastUpdatedDate() {
    auto d = delegate_.lock();
    if (!d || !d->implementsDataSourceLastUpdated()) {
        // Returns before the store below, so a text saved by an earlier refresh stays in the
        // defaults.
        lastUpdatedLabel_->setText("");
        return;
    }
    auto date = d->zoRefreshTableHeaderDataSourceLastUpdated(*this);
    auto formatter = ns::DateFormatter::make();
    formatter->setDateFormat("yyyy-MM-dd hh:mm");
    // The styles come last and decide: the locale's short date and short time.
    formatter->setDateStyle(ns::DateFormatterStyle::shortStyle);
    formatter->setTimeStyle(ns::DateFormatterStyle::shortStyle);
    const std::string when = date ? formatter->stringFromDate(*date) : "(null)";
    std::string text = localized("最后更新时间: %@");
    // Fills the first placeholder only. A translation without one is shown as it stands, with no
    // date.
    if (auto at = text.find("%@"); at != std::string::npos) text.replace(at, 2, when);
    lastUpdatedLabel_->setText(text);
    auto defaults = ns::UserDefaults::standardUserDefaults();
    defaults->setObject(ns::String::make(text), kLastRefreshKey);
    defaults->synchronize();
}

void ZORefreshTableHeaderView::setState(int state) {
    // The Normal case asks the delegate for a date, and that code may drop the last outside
    // reference. This one keeps the object alive until state_ is written.
    auto keep = shared_from_this();
    switch (state) {
        case Pulling:
            statusLabel_->setText(localized("松开刷新..."));
            ui::Transaction::begin();
            ui::Transaction::setAnimationDuration(0.18);
            // Neither the arrow's visibility nor the spinner is touched here, so this case relies
            // on Normal having been shown before it.
            arrowImage_->setTransform(ui::transform3DMakeRotation(std::numbers::pi, 0, 0, 1));
            ui::Transaction::commit();
            break;
        case Normal:
            if (state_ == Pulling) {
                ui::Transaction::begin();
                ui::Transaction::setAnimationDuration(0.18);
                arrowImage_->setTransform(ui::kTransform3DIdentity);
                ui::Transaction::commit();
            }
            statusLabel_->setText(localized("下拉可以刷新..."));
            activityView_->stopAnimating();
            ui::Transaction::begin();
            // Layer property changes animate by themselves; with actions disabled the arrow
            // reappears at once.
            ui::Transaction::setDisableActions(true);
            arrowImage_->setHidden(false);
            arrowImage_->setTransform(ui::kTransform3DIdentity);
            ui::Transaction::commit();
            refreshLastUpdatedDate();
            break;
        case Loading:
            statusLabel_->setText(localized("加载中..."));
            activityView_->startAnimating();
            ui::Transaction::begin();
            ui::Transaction::setDisableActions(true);
            arrowImage_->setHidden(true);
            ui::Transaction::commit();
            break;
        default:
            break;
    }
    // Written last because the Normal case tests the old state. Delegate code asked for the date
    // therefore still reads the previous value from state().
    state_ = state;
}

void ZORefreshTableHeaderView::zoRefreshScrollViewDidScroll(ui::ScrollView& scrollView) {
    const double y = scrollView.contentOffset().y;
    if (!std::isfinite(y)) return;  // the scroll view refuses such offsets; nothing to follow
    if (state_ == Loading) {
        // The band follows the offset between 0 and 60: y = -80 gives 60, y = -25 gives 25 and y =
        // 10 gives 0.
        setTopInset(scrollView, std::min(std::max(-y, 0.0), kLoadingBand));
        return;
    }
    if (!scrollView.isDragging()) return;
    auto keep = shared_from_this();
    const bool loading = delegateIsLoading();
    // An offset of exactly -65 meets neither test, so the state on show stays.
    if (state_ == Pulling && y > -kTriggerPull && y < 0 && !loading) {
        setState(Normal);
    } else if (state_ == Normal && y < -kTriggerPull && !loading) {
        setState(Pulling);
    }
    if (scrollView.contentInset().top != 0) scrollView.setContentInset({});
}

// The offset test is a negated comparison, so a NaN offset, which compares false, returns as well.
void ZORefreshTableHeaderView::zoRefreshScrollViewDidEndDragging(ui::ScrollView& scrollView) {
    auto keep = shared_from_this();
    const bool loading = delegateIsLoading();
    // Only the offset decides, not the state: a release at the threshold triggers whatever was shown.
    if (!(scrollView.contentOffset().y <= -kTriggerPull) || loading) return;
    const unsigned finishesBefore = finishes_;
    if (auto d = delegate_.lock(); d && d->implementsDidTriggerRefresh())
        d->zoRefreshTableHeaderDidTriggerRefresh(*this);
    // An owner whose reload ended inside the trigger has already closed the band: entering the
    // loading state now would keep the spinner and the band for ever, as no finish call follows.
    if (finishes_ != finishesBefore) return;
    // The state changes before the inset, so a scroll reported by the inset change takes the
    // Loading branch of didScroll.
    setState(Loading);
    ui::ViewAnimation::animate(0.2, [&scrollView] { setTopInset(scrollView, kLoadingBand); });
}

void ZORefreshTableHeaderView::zoRefreshScrollViewDataSourceDidFinishedLoading(ui::ScrollView& scrollView) {
    auto keep = shared_from_this();
    ++finishes_;
    // Normal is set before the inset closes; were the state still Loading, a scroll reported
    // meanwhile would set the band again.
    setState(Normal);
    ui::ViewAnimation::animate(0.3, [&scrollView] { scrollView.setContentInset({}); });
}
