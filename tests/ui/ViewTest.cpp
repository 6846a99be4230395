// The view tree: autoresizing, ordering, refusals of bad input, callbacks, coordinate conversion,
// tags, tint, layout and sizing.
#include <gtest/gtest.h>

#include <cmath>

#include "platform/ui/ShapeLayer.h"
#include "platform/ui/Window.h"

namespace {

using ui::makeView;

// One table row: a mask of OR-ed flags and the frame the subview must have after the superview has
// grown. The starting frames are fixed in the test body, so a new row needs only these values.
struct ResizeCase {
    const char* name;
    unsigned mask;
    cg::Rect expected;
};

// Readable test names in ctest's list.
void PrintTo(const ResizeCase& c, std::ostream* os) { *os << c.name; }

// Empty because the fixture only carries the parameter; each test run builds its own two views.
class Autoresizing : public ::testing::TestWithParam<ResizeCase> {};

// Superview 100 x 100 grows to 200 x 150; the subview starts at (10, 20, 30, 40), so its margins are
// 10 / 60 across and 20 / 40 down.
TEST_P(Autoresizing, SharesTheChangeAmongFlexibleParts) {
    auto parent = makeView(cg::makeRect(0, 0, 100, 100));
    auto child = makeView(cg::makeRect(10, 20, 30, 40));
    // The mask has to be in place before the superview changes size, since the new frame is worked
    // out during that setFrame call.
    child->setAutoresizingMask(GetParam().mask);
    parent->addSubview(child);
    // Adds 100 across and 50 down in one step, so a row that names flags for one axis also proves
    // that the other axis stays put.
    parent->setFrame(cg::makeRect(0, 0, 200, 150));
    auto f = child->frame(), e = GetParam().expected;
    // Compared with a tolerance because shares such as 100 * 10 / 70 have no exact binary value.
    EXPECT_NEAR(f.origin.x, e.origin.x, 1e-9);
    EXPECT_NEAR(f.origin.y, e.origin.y, 1e-9);
    EXPECT_NEAR(f.size.width, e.size.width, 1e-9);
    EXPECT_NEAR(f.size.height, e.size.height, 1e-9);
}

using namespace ui;
// Extra space is split in proportion to the starting sizes of the flexible parts on that axis.
// With all three flexible across, 100 is shared 10 : 30 : 60, so x goes from 10 to 20 and the
// width from 30 to 60. With height and bottom margin flexible, 50 is shared 40 : 40 and the height
// becomes 65. With no flexible part, or only the right margin, the frame stays as it was and the
// far margin takes the change.
INSTANTIATE_TEST_SUITE_P(
    Masks, Autoresizing,
    ::testing::Values(
        ResizeCase{"None", ViewAutoresizingNone, {10, 20, 30, 40}},
        ResizeCase{"Width", ViewAutoresizingFlexibleWidth, {10, 20, 130, 40}},
        ResizeCase{"LeftMargin", ViewAutoresizingFlexibleLeftMargin, {110, 20, 30, 40}},
        ResizeCase{"RightMargin", ViewAutoresizingFlexibleRightMargin, {10, 20, 30, 40}},
        ResizeCase{"BothMargins",
                   ViewAutoresizingFlexibleLeftMargin | ViewAutoresizingFlexibleRightMargin,
                   {10 + 100.0 * 10 / 70, 20, 30, 40}},
        ResizeCase{
            "AllAcross",
            ViewAutoresizingFlexibleLeftMargin | ViewAutoresizingFlexibleWidth | ViewAutoresizingFlexibleRightMargin,
            {20, 20, 60, 40}},
        ResizeCase{"Height", ViewAutoresizingFlexibleHeight, {10, 20, 30, 90}},
        ResizeCase{"TopMargin", ViewAutoresizingFlexibleTopMargin, {10, 70, 30, 40}},
        ResizeCase{"TopAndBottom",
                   ViewAutoresizingFlexibleTopMargin | ViewAutoresizingFlexibleBottomMargin,
                   {10, 20 + 50.0 * 20 / 60, 30, 40}},
        ResizeCase{"WidthAndHeight", ViewAutoresizingFlexibleWidth | ViewAutoresizingFlexibleHeight, {10, 20, 130, 90}},
        ResizeCase{"HeightAndBottom",
                   ViewAutoresizingFlexibleHeight | ViewAutoresizingFlexibleBottomMargin,
                   {10, 20, 30, 40 + 50.0 * 40 / 80}}),
    [](const auto& info) { return std::string(info.param.name); });

// Shrinking uses the same rule with a negative change: the superview loses 50 x 40, so the 80 x 80
// child becomes 30 x 40 and its origin stays at (10, 10). The resize comes through setBounds here,
// where the parameterised test uses setFrame.
TEST(AutoresizingRules, ShrinkingAndSwitchingOff) {
    auto parent = makeView(cg::makeRect(0, 0, 100, 100));
    auto child = makeView(cg::makeRect(10, 10, 80, 80));
    child->setAutoresizingMask(ViewAutoresizingFlexibleWidth | ViewAutoresizingFlexibleHeight);
    parent->addSubview(child);
    parent->setBounds(cg::makeRect(0, 0, 50, 60));
    EXPECT_EQ(child->frame(), cg::makeRect(10, 10, 30, 40));
    // A size that would go negative stops at zero.
    parent->setBounds(cg::makeRect(0, 0, 5, 5));
    // The changes are -45 and -55 against a child of 30 x 40, so both sides would fall below zero.
    EXPECT_EQ(child->frame().size, (cg::Size{0, 0}));
    parent->setBounds(cg::makeRect(0, 0, 100, 100));
    parent->setAutoresizesSubviews(false);
    // Taken after the superview has grown back with autoresizing still on, so the check compares
    // against whatever frame that left and depends only on the switch.
    auto before = child->frame();
    parent->setBounds(cg::makeRect(0, 0, 300, 300));
    EXPECT_EQ(child->frame(), before);
}

// A bad rectangle is refused whole: one NaN, infinite or negative-size component leaves the
// previous frame untouched, and the good components are not applied either.
TEST(ViewGeometry, RefusesAbsurdValues) {
    auto v = makeView(cg::makeRect(1, 2, 3, 4));
    for (auto bad : {cg::makeRect(NAN, 0, 1, 1), cg::makeRect(0, 0, INFINITY, 1), cg::makeRect(0, 0, -5, 1),
                     cg::makeRect(0, -INFINITY, 1, 1)}) {
        // Both setters run before the check, so a bad value let through by either one shows up in
        // the frame.
        v->setFrame(bad);
        v->setBounds(bad);
        EXPECT_EQ(v->frame(), cg::makeRect(1, 2, 3, 4));
    }
    v->setCenter({NAN, 0});
    v->setAlpha(NAN);
    // The centre still follows from the first frame: 1 + 3 / 2 = 2.5 and 2 + 4 / 2 = 4.
    EXPECT_EQ(v->center(), (cg::Point{2.5, 4}));
    EXPECT_EQ(v->alpha(), 1);
    // At creation there is no earlier frame to keep, so the result is the zero rectangle, and even
    // the valid 10 x 10 size is dropped.
    auto nanFrame = makeView(cg::makeRect(NAN, NAN, 10, 10));
    EXPECT_EQ(nanFrame->frame(), cg::kRectZero);
}

// The frame is derived from centre, bounds size and transform. After a quarter turn about (60, 45)
// the 100 x 50 view covers 50 x 100, so its origin is 60 - 25 = 35 and 45 - 50 = -5, while the
// bounds keep their size.
TEST(ViewGeometry, FrameBoundsCentreAndTransform) {
    auto v = makeView(cg::makeRect(10, 20, 100, 50));
    EXPECT_EQ(v->center(), (cg::Point{60, 45}));
    EXPECT_EQ(v->bounds(), cg::makeRect(0, 0, 100, 50));
    v->setTransform(cg::affineTransformMakeRotation(M_PI / 2));
    auto f = v->frame();
    EXPECT_NEAR(f.origin.x, 35, 1e-9);
    EXPECT_NEAR(f.origin.y, -5, 1e-9);
    EXPECT_NEAR(f.size.width, 50, 1e-9);
    EXPECT_NEAR(f.size.height, 100, 1e-9);
    EXPECT_EQ(v->bounds().size, (cg::Size{100, 50}));
    v->setTransform(cg::kAffineTransformIdentity);
    // The centre stays at x = 60, so a width of 200 puts the left edge at 60 - 100 = -40. The
    // bounds origin (5, 5) affects only the view's own coordinates and leaves the frame alone.
    v->setBounds(cg::makeRect(5, 5, 200, 50));  // grows about the centre
    EXPECT_EQ(v->frame(), cg::makeRect(-40, 20, 200, 50));
}

// Builds the chain a, b, c and then tries to put a inside itself, its grandchild and its child, by
// both adding and inserting. Each attempt must be ignored without detaching anything, so the
// counts are checked on views and layers alike.
TEST(ViewTree, RefusesCycles) {
    auto a = makeView(cg::makeRect(0, 0, 10, 10));
    auto b = makeView(cg::makeRect(0, 0, 10, 10));
    auto c = makeView(cg::makeRect(0, 0, 10, 10));
    a->addSubview(b);
    b->addSubview(c);
    a->addSubview(a);
    c->addSubview(a);
    b->addSubview(a);
    b->insertSubviewAtIndex(a, 0);
    a->addSubview(nullptr);
    EXPECT_EQ(a->superview(), nullptr);
    ASSERT_EQ(a->subviews().size(), 1u);
    EXPECT_EQ(b->subviews().size(), 1u);
    EXPECT_TRUE(c->subviews().empty());
    EXPECT_EQ(a->layer()->sublayers().size(), 1u);
    EXPECT_TRUE(c->isDescendantOfView(a.get()));
    EXPECT_FALSE(a->isDescendantOfView(c.get()));
}

// Reduces the subview order, back to front, to a list of numbers that is easy to compare.
std::vector<long> tags(const View& v) {
    std::vector<long> out;
    for (auto& s : v.subviews()) out.push_back(s->tag());
    return out;
}
// Walks the sublayers in layer order and looks up the subview that owns each one, so the result
// equals tags() only when both trees have the same order.
std::vector<long> layerTags(const View& parent) {
    std::vector<long> out;
    for (auto& l : parent.layer()->sublayers())
        for (auto& s : parent.subviews())
            if (s->layer() == l) out.push_back(s->tag());
    return out;
}

// The tags 1 to 4 belong to v[0] to v[3], and the last subview in the list is the frontmost. The
// steps build on one another, so changing one alters every later expected list.
TEST(ViewTree, OrderingKeepsLayersInStep) {
    auto p = makeView(cg::makeRect(0, 0, 10, 10));
    std::vector<ns::Ref<View>> v;
    for (long i = 1; i <= 4; ++i) {
        v.push_back(makeView(cg::kRectZero));
        v.back()->setTag(i);
    }
    p->addSubview(v[0]);
    p->addSubview(v[1]);
    p->insertSubviewAtIndex(v[2], 1);
    EXPECT_EQ(tags(*p), (std::vector<long>{1, 3, 2}));
    p->insertSubviewBelowSubview(v[3], v[0].get());
    EXPECT_EQ(tags(*p), (std::vector<long>{4, 1, 3, 2}));
    // Tag 4 is already a subview, so this is a move: taking it out leaves 1, 3, 2, and it goes in
    // again just after 3.
    p->insertSubviewAboveSubview(v[3], v[2].get());
    EXPECT_EQ(tags(*p), (std::vector<long>{1, 3, 4, 2}));
    p->bringSubviewToFront(v[0].get());
    EXPECT_EQ(tags(*p), (std::vector<long>{3, 4, 2, 1}));
    p->sendSubviewToBack(v[1].get());
    EXPECT_EQ(tags(*p), (std::vector<long>{2, 3, 4, 1}));
    p->exchangeSubviewAtIndex(0, 2);
    EXPECT_EQ(tags(*p), (std::vector<long>{4, 3, 2, 1}));
    // An index past the end means the end. Tag 1 is already last, so the list is unchanged, and it
    // must not appear twice.
    p->insertSubviewAtIndex(v[0], 99);
    EXPECT_EQ(tags(*p), (std::vector<long>{4, 3, 2, 1}));
    EXPECT_EQ(layerTags(*p), tags(*p));
    // Moving to another parent takes it out of the first.
    auto q = makeView(cg::kRectZero);
    q->addSubview(v[2]);
    EXPECT_EQ(tags(*p), (std::vector<long>{4, 2, 1}));
    EXPECT_EQ(v[2]->superview(), q.get());
    v[2]->removeFromSuperview();
    EXPECT_EQ(v[2]->superview(), nullptr);
    EXPECT_TRUE(q->layer()->sublayers().empty());
}

// Logs the move callbacks and counts layouts and tint changes. The move callbacks write through
// log without a null check, so a test must set it before adding the view anywhere.
class Recorder : public View {
  public:
    std::vector<std::string>* log = nullptr;
    int layouts = 0;
    int tintChanges = 0;
    void willMoveToSuperview(View* s) override { log->push_back(s ? "willSuper" : "willSuper(nil)"); }
    void didMoveToSuperview() override { log->push_back("didSuper"); }
    void willMoveToWindow(Window* w) override { log->push_back(w ? "willWindow" : "willWindow(nil)"); }
    void didMoveToWindow() override { log->push_back("didWindow"); }
    void layoutSubviews() override { ++layouts; }
    void tintColorDidChange() override { ++tintChanges; }
    // A fixed answer that ignores the offered size, so sizeToFit has a known result.
    cg::Size sizeThatFits(cg::Size) const override { return {42, 7}; }
};

// The window callbacks are nested inside the superview callbacks, both on the way in and on the
// way out. The child's own superview does not change when r moves, so it hears only about the
// window.
TEST(ViewTree, MoveCallbacksInOrder) {
    Window::resetForTesting();
    std::vector<std::string> log;
    auto w = makeView<Window>(cg::makeRect(0, 0, 320, 480));
    auto r = makeView<Recorder>(cg::kRectZero);
    r->log = &log;
    auto child = makeView<Recorder>(cg::kRectZero);
    std::vector<std::string> childLog;
    child->log = &childLog;
    r->addSubview(child);
    childLog.clear();
    w->addSubview(r);
    EXPECT_EQ(log, (std::vector<std::string>{"willSuper", "willWindow", "didWindow", "didSuper"}));
    EXPECT_EQ(childLog, (std::vector<std::string>{"willWindow", "didWindow"}));
    EXPECT_EQ(child->window(), w.get());
    log.clear();
    r->removeFromSuperview();
    EXPECT_EQ(log, (std::vector<std::string>{"willSuper(nil)", "willWindow(nil)", "didWindow", "didSuper"}));
    EXPECT_EQ(child->window(), nullptr);
    // A window that goes leaves no dangling window behind in views kept elsewhere.
    w->addSubview(r);
    log.clear();
    // The locals r and child keep both views alive after this, so their window and superview
    // pointers can still be inspected.
    w.reset();
    EXPECT_EQ(r->window(), nullptr);
    EXPECT_EQ(child->window(), nullptr);
    EXPECT_EQ(r->superview(), nullptr);
}

// Going up, each step subtracts the superview's bounds origin and adds its position: (1, 2) + (5,
// 5) + (10, 20) = (16, 27). A null target means the top of the tree, here root.
TEST(ViewCoordinates, ConvertThroughOffsetsBoundsAndTransforms) {
    auto root = makeView(cg::makeRect(0, 0, 320, 480));
    auto a = makeView(cg::makeRect(10, 20, 100, 100));
    auto b = makeView(cg::makeRect(5, 5, 50, 50));
    root->addSubview(a);
    a->addSubview(b);
    EXPECT_EQ(b->convertPointToView({1, 2}, root.get()), (cg::Point{16, 27}));
    EXPECT_EQ(root->convertPointToView({16, 27}, b.get()), (cg::Point{1, 2}));
    EXPECT_EQ(b->convertPointToView({1, 2}, nullptr), (cg::Point{16, 27}));
    a->setBounds(cg::makeRect(-10, 0, 100, 100));  // scrolled content
    // The bounds origin of -10 shifts content right: 5 + 10 + 10 = 25 across and 5 + 20 = 25 down.
    EXPECT_EQ(b->convertPointToView({0, 0}, root.get()), (cg::Point{25, 25}));
    a->setTransform(cg::affineTransformMakeScale(2, 2));  // about a's centre (60, 70)
    auto p = b->convertPointToView({0, 0}, root.get());
    // In a, the point lies at (15, 5) from the bounds' corner, and scaling acts on its distance
    // from the middle at (50, 50), giving (-10, -20).
    EXPECT_NEAR(p.x, 60 + 2 * (15 - 50), 1e-9);
    EXPECT_NEAR(p.y, 70 + 2 * (5 - 50), 1e-9);
    auto back = root->convertPointToView(p, b.get());
    EXPECT_NEAR(back.x, 0, 1e-9);
    EXPECT_NEAR(back.y, 0, 1e-9);
    auto r = b->convertRectToView(cg::makeRect(0, 0, 10, 10), root.get());
    EXPECT_NEAR(r.size.width, 20, 1e-9);
    EXPECT_EQ(root->convertRectFromView(cg::makeRect(0, 0, 10, 10), b.get()), r);
}

// a1 is found before b although b is nearer the root, because a's whole subtree is searched first.
// An untagged view has tag 0, so searching for 0 returns the root itself.
TEST(ViewTags, DepthFirstIncludingSelf) {
    auto root = makeView(cg::kRectZero);
    auto a = makeView(cg::kRectZero), a1 = makeView(cg::kRectZero), b = makeView(cg::kRectZero);
    a->setTag(1);
    a1->setTag(2);
    b->setTag(2);
    root->addSubview(a);
    a->addSubview(a1);
    root->addSubview(b);
    EXPECT_EQ(root->viewWithTag(2), a1.get());
    EXPECT_EQ(root->viewWithTag(0), root.get());
    EXPECT_EQ(root->viewWithTag(9), nullptr);
}

TEST(ViewTint, InheritedAndAnnounced) {
    auto root = makeView(cg::kRectZero);
    auto child = makeView<Recorder>(cg::kRectZero);
    std::vector<std::string> log;
    child->log = &log;
    root->addSubview(child);
    // Read after addSubview, so any announcement caused by joining the tree does not disturb the
    // counts.
    int before = child->tintChanges;
    auto red = Color::redColor();
    root->setTintColor(red);
    EXPECT_EQ(child->tintColor(), red);
    EXPECT_EQ(child->tintChanges, before + 1);
    child->setTintColor(Color::greenColor());
    root->setTintColor(Color::blueColor());  // the child keeps its own
    // The second change is the child's own green; root turning blue adds none.
    EXPECT_EQ(child->tintChanges, before + 2);
    EXPECT_TRUE(ns::isEqual(child->tintColor(), Color::greenColor()));
}

// The first pass clears the layout pending from creation. After that, two requests collapse into
// one pass, moving the centre causes none, and a new size causes one.
TEST(ViewLayout, RunsOnceWhenNeededAndAfterSizeChanges) {
    auto v = makeView<Recorder>(cg::makeRect(0, 0, 10, 10));
    std::vector<std::string> log;
    v->log = &log;
    v->layoutIfNeeded();
    int base = v->layouts;
    v->layoutIfNeeded();
    EXPECT_EQ(v->layouts, base);
    v->setNeedsLayout();
    v->setNeedsLayout();
    v->layoutIfNeeded();
    EXPECT_EQ(v->layouts, base + 1);
    v->setCenter({50, 50});
    v->layoutIfNeeded();
    EXPECT_EQ(v->layouts, base + 1);
    v->setFrame(cg::makeRect(0, 0, 20, 10));
    v->layoutIfNeeded();
    EXPECT_EQ(v->layouts, base + 2);
    v->sizeToFit();
    // The size comes from Recorder::sizeThatFits, and the top-left corner stays in place, not the
    // centre.
    EXPECT_EQ(v->frame(), cg::makeRect(0, 0, 42, 7));
}

// Uses make_shared in place of makeView so that initWithCoder does all the setting up, even with a
// null coder.
TEST(ViewCoder, SetsUpWithoutInterfaceFiles) {
    struct Awake : View {
        bool awoke = false;
        void awakeFromNib() override { awoke = true; }
    };
    auto v = std::make_shared<Awake>();
    v->initWithCoder(nullptr);
    EXPECT_TRUE(v->awoke);
    ASSERT_TRUE(v->layer());
    EXPECT_EQ(v->frame(), cg::kRectZero);
}

// The layer has to be made after construction, because a virtual call from the View constructor
// would not reach this override.
TEST(ViewLayerClass, SubclassesChooseTheirLayer) {
    struct ShapeView : View {
        ns::Ref<Layer> makeLayer() override { return ShapeLayer::layer(); }
    };
    auto v = makeView<ShapeView>(cg::makeRect(0, 0, 5, 5));
    EXPECT_TRUE(ns::as<ShapeLayer>(v->layer()));
    EXPECT_EQ(v->layer()->delegate(), v.get());
}

}  // namespace
