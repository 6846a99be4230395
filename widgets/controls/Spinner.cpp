/*
 * Builds a pick list as an overlay of plain views and turns a tapped row back into an array index.
 * Whether view_ is set is the only record of the list being shown: showList fills it, and
 * removeView clears it for a tap, an outside call or a stale row. A tap copies the text first,
 * closes the list second and reports last.
 */
#include "widgets/controls/Spinner.h"

#include <algorithm>

#include "platform/cg/Log.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/graphics/Image.h"

namespace {

constexpr long kRowPitch = 61;    // a 59-point row and a 2-point separator
constexpr long kVisibleRows = 5;  // more scroll
constexpr double kPanelWidth = 298;

// A missing picture is only logged; the button still comes back, so the panel gets both its edges.
ns::Ref<ui::Button> edgeButton(const cg::Rect& frame, const char* image) {
    auto edge = ui::makeView<ui::Button>(frame);
    if (auto picture = ui::Image::imageNamed(image)) {
        edge->setBackgroundImage(picture, ui::ControlStateNormal);
    } else {
        cg::logLine(std::string("drop-down list: no picture \"") + image + "\"; the edge stays empty");
    }
    edge->setAlpha(1);
    return edge;
}

}  // namespace

// Missing data becomes an empty array here, so showList and btnItemClicked can ask pData_ for its
// count without a null test.
ns::Ref<Spinner> Spinner::make(const cg::Rect& frame, const ns::Ref<ns::Array>& data, const ns::Ref<ui::View>& view) {
    cg::Rect f = frame;
    f.size.width = std::max(f.size.width, 50.0);
    auto spinner = ui::makeView<Spinner>(f);
    spinner->pData_ = data ? data : ns::MutableArray::array();
    spinner->supView_ = view;
    return spinner;
}

void Spinner::showList() {
    const long n = long(pData_->count());
    if (n < 1) return;
    if (!supView_) {
        cg::logLine("drop-down list: no view to show the list in");
        return;
    }
    if (view_) {
        cg::logLine("drop-down list: already shown");
        return;
    }
    // Three rows give 183; five or more give 305, and the rest is reached by scrolling.
    const long h = n < 6 ? kRowPitch * n : kRowPitch * kVisibleRows;

    view_ = ui::makeView<ui::View>(cg::makeRect(0, 0, 320, 480));
    view_->setBackgroundColor(ui::Color::colorWithRed(0.3, 0.3, 0.3, 0.3));
    // The height is two 8-point edges around a list of h - 1. For three rows the panel starts at
    // (351 - 183) / 2 = 84 and is 198 high.
    auto panel = ui::makeView<ui::View>(cg::makeRect(11, double((351 - h) / 2), kPanelWidth, double(h + 15)));
    panel->addSubview(edgeButton(cg::makeRect(0, 0, kPanelWidth, 8), "spn_top.gif"));
    panel->addSubview(edgeButton(cg::makeRect(0, double(h + 7), kPanelWidth, 8), "spn_bottom.gif"));

    auto list = ui::makeView<ui::ScrollView>(cg::makeRect(0, 8, kPanelWidth, double(h - 1)));
    list->setBackgroundColor(ui::Color::whiteColor());
    // Ends at the last row's lower edge, as no separator follows it: three rows give 182, exactly
    // the list's height, so up to five rows fit without scrolling.
    list->setContentSize({kPanelWidth, double(kRowPitch * n - 1)});
    // Weak, because the spinner owns the overlay and with it the rows and their actions; a strong
    // reference would close a cycle and the destructor would never run.
    ns::Weak<Spinner> weakSelf = std::static_pointer_cast<Spinner>(shared_from_this());
    for (long i = 0; i < n; ++i) {
        auto row = ui::Button::buttonWithType(ui::ButtonType::Custom);
        row->setFrame(cg::makeRect(59, double(kRowPitch * i + 1), 180, 59));
        row->setBackgroundColor(ui::Color::whiteColor());
        row->setTitleColor(ui::Color::blueColor(), ui::ControlStateNormal);
        row->setTitle(ns::description(pData_->objectAtIndex(std::size_t(i))), ui::ControlStateNormal);
        // The tag carries the array index that btnItemClicked reads back.
        row->setTag(i);
        row->addTarget(self(), ns::Selector("btnItemClicked:"), ui::ControlEventTouchUpInside,
                       [weakSelf](ui::Control& sender, ui::Event*) {
                           if (auto s = weakSelf.lock()) s->btnItemClicked(static_cast<ui::Button&>(sender));
                       });
        list->addSubview(row);
        if (i + 1 < n) {
            auto line = ui::makeView<ui::View>(cg::makeRect(0, double(kRowPitch * i + 60), kPanelWidth, 2));
            line->setBackgroundColor(ui::Color::colorWithWhite(0.5, 0.3));
            list->addSubview(line);
        }
    }
    panel->addSubview(list);
    view_->addSubview(panel);
    supView_->addSubview(view_);
}

void Spinner::btnItemClicked(ui::Button& sender) {
    // The row goes with the overlay; it must outlive its own action.
    auto keepSender = sender.shared_from_this();
    auto keepSelf = shared_from_this();
    const long index = sender.tag();
    // The array is held by reference and may have shrunk since the rows were built, so the index
    // is checked again.
    if (index < 0 || std::size_t(index) >= pData_->count()) {
        cg::logLine("drop-down list: the tapped row is no longer in the list");
        removeView();
        return;
    }
    title_ = ns::description(pData_->objectAtIndex(std::size_t(index)));
    // Closing before reporting leaves view_ empty, so the delegate may call showList again from
    // within sendTitle.
    removeView();
    if (auto d = delegate_.lock()) d->sendTitle(*title_, index);
}

Spinner::~Spinner() {
    // The view it was shown in keeps the overlay; left there, its grey cover would swallow every
    // touch on the screen and its rows would answer to a list that is gone.
    if (view_) view_->removeFromSuperview();
}

void Spinner::removeView() {
    if (!view_) return;
    view_->removeFromSuperview();
    view_.reset();
}
