// Hit testing: through offsets, transforms (affine and perspective), past hidden, transparent and
// non-interactive views, and outside a parent's bounds; overridable at any level.
#include <gtest/gtest.h>

#include <cmath>

#include "platform/ui/View.h"

namespace {

using namespace ui;

// root (0,0,320,480)
//  ├─ panel   tag 1 (20,20,200,200), clips; child tag 2 (150,150,100,100) pokes out of it
//  ├─ hidden  tag 3 (0,300,100,100) hidden
//  ├─ faint   tag 4 (100,300,100,100) alpha 0.005
//  ├─ inert   tag 5 (200,300,100,100) interaction off, with child tag 6 filling it
//  ├─ turned  tag 7 centred at (160,440), 100 x 20 turned 90 degrees (so 20 wide, 100 tall)
//  └─ wide    tag 8 (0,250,40,40) whose pointInside takes 20 points more on the right
struct Wide : View {
    bool pointInside(cg::Point p, Event*) const override {
        return cg::rectContainsPoint(cg::rectInset(bounds(), -20, 0), p);
    }
};

class HitTest : public ::testing::Test {
  protected:
    void SetUp() override {
        root = makeView(cg::makeRect(0, 0, 320, 480));
        add(root, cg::makeRect(20, 20, 200, 200), 1)->setClipsToBounds(true);
        add(root->viewWithTag(1), cg::makeRect(150, 150, 100, 100), 2);
        add(root, cg::makeRect(0, 300, 100, 100), 3)->setHidden(true);
        add(root, cg::makeRect(100, 300, 100, 100), 4)->setAlpha(0.005);
        add(root, cg::makeRect(200, 300, 100, 100), 5)->setUserInteractionEnabled(false);
        add(root->viewWithTag(5), cg::makeRect(0, 0, 100, 100), 6);
        auto turned = add(root, cg::makeRect(110, 430, 100, 20), 7);
        turned->setTransform(cg::affineTransformMakeRotation(M_PI / 2));
        auto wide = makeView<Wide>(cg::makeRect(0, 250, 40, 40));
        wide->setTag(8);
        root->addSubview(wide);
    }
    View* add(View* parent, cg::Rect frame, long tag) {
        auto v = makeView(frame);
        v->setTag(tag);
        parent->addSubview(v);
        return v.get();
    }
    View* add(const ns::Ref<View>& parent, cg::Rect frame, long tag) { return add(parent.get(), frame, tag); }
    long hit(cg::Point p) {
        auto* v = root->hitTest(p, nullptr);
        return v ? v->tag() : -1;
    }
    ns::Ref<View> root;
};

TEST_F(HitTest, FindsTheDeepestTakingView) {
    struct Case {
        cg::Point p;
        long tag;
    } cases[] = {
        {{30, 30}, 1},                     // panel
        {{200, 200}, 2},                   // child, inside the panel's bounds
        {{230, 230}, 0},                   // child's part outside the panel: the root
        {{50, 350}, 0},                    // hidden: behind it
        {{150, 350}, 0},                   // nearly transparent
        {{250, 350}, 0},                   // interaction off hides its child too
        {{160, 400}, 7},                   // turned view: its long side now runs down
        {{120, 440}, 0},                   // where it was before turning
        {{50, 260}, 8},                    // the enlarged area of an overridden pointInside
        {{70, 260}, 0},  {{400, 10}, -1},  // outside the root
    };
    for (auto& c : cases) EXPECT_EQ(hit(c.p), c.tag) << cg::stringFromPoint(c.p);
}

TEST_F(HitTest, FrontmostSiblingWins) {
    auto over = makeView(cg::makeRect(0, 0, 100, 100));
    over->setTag(9);
    root->viewWithTag(1)->addSubview(over);
    EXPECT_EQ(hit({30, 30}), 9);
    root->viewWithTag(1)->sendSubviewToBack(over.get());
    EXPECT_EQ(hit({30, 30}), 9);  // still above the panel's own area
    auto top = makeView(cg::makeRect(0, 0, 320, 480));
    top->setTag(10);
    root->addSubview(top);
    EXPECT_EQ(hit({30, 30}), 10);
    root->sendSubviewToBack(top.get());
    EXPECT_EQ(hit({30, 30}), 9);
}

TEST(HitTestPerspective, FollowsTheProjectedShape) {
    auto root = makeView(cg::makeRect(0, 0, 320, 480));
    auto panel = makeView(cg::makeRect(100, 100, 100, 100));
    panel->setTag(1);
    Transform3D t = kTransform3DIdentity;
    t.m34 = -1.0 / 300;
    panel->layer()->setTransform(transform3DRotate(t, M_PI / 4, 0, 1, 0));
    root->addSubview(panel);
    // The far (right) edge shrinks towards the centre line: its top corner is no longer covered,
    // while the near (left) edge grows beyond the old frame.
    auto farTop = panel->layer()->convertPointToSuperlayer({100, 0});
    auto nearTop = panel->layer()->convertPointToSuperlayer({0, 0});
    EXPECT_GT(farTop.y, 100);
    EXPECT_LT(nearTop.y, 100);
    auto* v = root->hitTest({farTop.x - 1, 101}, nullptr);
    EXPECT_EQ(v, root.get());
    v = root->hitTest({nearTop.x + 2, nearTop.y + 2}, nullptr);
    EXPECT_EQ(v, panel.get());
    // Conversion goes both ways through the projection.
    auto local = panel->convertPointFromView({nearTop.x + 2, nearTop.y + 2}, root.get());
    auto again = panel->convertPointToView(local, root.get());
    EXPECT_NEAR(again.x, nearTop.x + 2, 1e-6);
    EXPECT_NEAR(again.y, nearTop.y + 2, 1e-6);
}

TEST(HitTestLayers, DeepestVisibleLayer) {
    auto root = Layer::layer();
    root->setFrame(cg::makeRect(0, 0, 100, 100));
    auto a = Layer::layer();
    a->setFrame(cg::makeRect(10, 10, 50, 50));
    auto b = Layer::layer();
    b->setFrame(cg::makeRect(40, 40, 50, 50));  // outside a, which does not mask
    a->addSublayer(b);
    root->addSublayer(a);
    EXPECT_EQ(root->hitTest({20, 20}), a.get());
    EXPECT_EQ(root->hitTest({90, 90}), b.get());
    a->setMasksToBounds(true);
    EXPECT_EQ(root->hitTest({90, 90}), root.get());
    b->setHidden(true);
    EXPECT_EQ(root->hitTest({55, 55}), a.get());
}

}  // namespace
