// Layers: 3D transform arithmetic, geometry through anchor point and transform, the tree's
// refusals, and the hooks animations attach to (actions per key, redraw per key).
#include <gtest/gtest.h>

#include <cmath>

#include "platform/ui/Layer.h"

namespace {

using namespace ui;

// Checks layers by their numbers and records, without looking at pixels: matrices against affine
// ones and their inverses, frames derived from bounds, position, anchor point and transform, and a
// tree that refuses bad additions. In the hook cases a property change asks the layer's delegate
// for an action and, when that gives none, a default hook shared between layers, so the hook has
// to be restored. The matrix comparison reads sixteen doubles in a row from m11 and allows 1e-9
// for rounding.
void expectNear(const Transform3D& a, const Transform3D& b) {
    const double* p = &a.m11;
    const double* q = &b.m11;
    for (int i = 0; i < 16; ++i) EXPECT_NEAR(p[i], q[i], 1e-9) << "element " << i;
}

TEST(Transform3D, MatchesAffineInThePlaneAndInverts) {
    auto r = transform3DMakeRotation(0.3, 0, 0, 1);
    EXPECT_TRUE(transform3DIsAffine(r));
    auto a = transform3DGetAffineTransform(r), e = cg::affineTransformMakeRotation(0.3);
    EXPECT_NEAR(a.a, e.a, 1e-12);
    EXPECT_NEAR(a.b, e.b, 1e-12);
    EXPECT_NEAR(a.c, e.c, 1e-12);
    EXPECT_NEAR(a.d, e.d, 1e-12);
    // Concat applies the first argument first, as affine concatenation does.
    auto t = transform3DConcat(transform3DMakeScale(2, 2, 1), transform3DMakeTranslation(5, 0, 0));
    EXPECT_EQ(t.m41, 5);
    // Here the translation comes before the scale and is doubled by it: 5 x 2 = 10.
    EXPECT_EQ(transform3DTranslate(transform3DMakeScale(2, 2, 1), 5, 0, 0).m41, 10);
    Transform3D p = kTransform3DIdentity;
    // A nonzero m34 adds perspective, which an affine transform cannot hold; the matrix can still
    // be inverted.
    p.m34 = -1.0 / 500;
    auto full = transform3DRotate(p, 0.7, 0, 1, 0);
    EXPECT_FALSE(transform3DIsAffine(full));
    expectNear(transform3DConcat(full, transform3DInvert(full)), kTransform3DIdentity);
    // A zero axis or a singular matrix leaves things as they are.
    EXPECT_TRUE(transform3DIsIdentity(transform3DMakeRotation(1, 0, 0, 0)));
    auto flat = transform3DMakeScale(0, 1, 1);
    EXPECT_EQ(transform3DInvert(flat), flat);
}

TEST(LayerGeometry, AnchorPointAndTransformShapeTheFrame) {
    auto l = Layer::layer();
    l->setBounds(cg::makeRect(0, 0, 100, 40));
    l->setPosition({50, 50});
    // The anchor starts at the centre, so the origin is 50 - 100 / 2 = 0 and 50 - 40 / 2 = 30.
    // Moving the anchor to the corner keeps the position and shifts the frame instead.
    EXPECT_EQ(l->frame(), cg::makeRect(0, 30, 100, 40));
    l->setAnchorPoint({0, 0});
    EXPECT_EQ(l->frame(), cg::makeRect(50, 50, 100, 40));
    l->setAffineTransform(cg::affineTransformMakeScale(2, 0.5));
    // The transform scales about the anchor and shows in the frame: 100 x 2 and 40 x 0.5, with the
    // corner fixed at (50, 50).
    EXPECT_EQ(l->frame(), cg::makeRect(50, 50, 200, 20));
    // Back to identity first, because the frame is seen through the transform; then a set frame
    // maps directly to position and bounds.
    l->setAffineTransform(cg::kAffineTransformIdentity);
    l->setFrame(cg::makeRect(10, 10, 20, 20));
    EXPECT_EQ(l->position(), (cg::Point{10, 10}));
    EXPECT_EQ(l->bounds().size, (cg::Size{20, 20}));
    // Refused: the frame stays.
    l->setFrame(cg::makeRect(0, 0, NAN, 1));
    l->setBounds(cg::makeRect(0, 0, -1, 1));
    Transform3D bad = kTransform3DIdentity;
    bad.m34 = INFINITY;
    l->setTransform(bad);
    EXPECT_EQ(l->frame(), cg::makeRect(10, 10, 20, 20));
    EXPECT_TRUE(transform3DIsIdentity(l->transform()));
}

TEST(LayerTree, RefusesCyclesAndKeepsOrder) {
    auto a = Layer::layer(), b = Layer::layer(), c = Layer::layer(), d = Layer::layer();
    a->addSublayer(b);
    b->addSublayer(c);
    // a is already above c through b, so this would close a loop.
    c->addSublayer(a);
    b->addSublayer(b);
    a->addSublayer(nullptr);
    EXPECT_EQ(a->superlayer(), nullptr);
    EXPECT_TRUE(c->sublayers().empty());
    a->addSublayer(c);  // moves c up
    EXPECT_TRUE(b->sublayers().empty());
    a->insertSublayerBelow(d, c.get());
    EXPECT_EQ(a->sublayers(), (std::vector<ns::Ref<Layer>>{b, d, c}));
    // c is already a child, so it moves to the front and the count stays three.
    a->insertSublayerAtIndex(c, 0);
    EXPECT_EQ(a->sublayers(), (std::vector<ns::Ref<Layer>>{c, b, d}));
    d->removeFromSuperlayer();
    EXPECT_EQ(a->sublayers().size(), 2u);
    EXPECT_EQ(d->superlayer(), nullptr);
}

// An object as well as an action, so it can be returned as an Id and then run by the layer.
struct RecordingAction : ns::Object, Action {
    std::vector<std::string> keys;
    void runActionForKey(const std::string& key, Layer&) override { keys.push_back(key); }
};

// Answers for one key; null for the others passes the question on to the default hook.
struct ActionDelegate : LayerDelegate {
    ns::Ref<RecordingAction> action = std::make_shared<RecordingAction>();
    std::string only;
    ns::Id actionForLayer(Layer&, const std::string& key) override { return key == only ? action : nullptr; }
};

TEST(LayerHooks, ActionsRunForChangedKeys) {
    auto hookAction = std::make_shared<RecordingAction>();
    // The animation system's hook goes back in place at the end, for the tests that follow.
    auto installed = Layer::setDefaultActionHook([&](Layer&, const std::string&) -> ns::Id { return hookAction; });
    ActionDelegate delegate;
    delegate.only = "opacity";
    auto l = Layer::layer();
    l->setDelegate(&delegate);
    l->setOpacity(0.5);
    l->setPosition({1, 2});
    l->setOpacity(NAN);  // refused: no action
    // With no hook and no answer from the delegate, the corner radius changes without an action
    // and neither record grows.
    Layer::setDefaultActionHook(nullptr);
    l->setCornerRadius(3);
    Layer::setDefaultActionHook(installed);
    EXPECT_EQ(delegate.action->keys, (std::vector<std::string>{"opacity"}));
    EXPECT_EQ(hookAction->keys, (std::vector<std::string>{"position"}));
    EXPECT_EQ(&l->presentationLayer(), l.get());
}

// The setter stores the value before it reports the key, and the override below makes that key ask
// for a redraw.
struct Dial : Layer {
    double angle = 0;
    void setAngle(double a) {
        angle = a;
        didChange("angle");
    }
    bool needsDisplayForKey(const std::string& key) const override { return key == "angle"; }
};

TEST(LayerHooks, CustomKeysAskForRedraw) {
    auto d = std::make_shared<Dial>();
    // Clears the flag a layer may start with, so that a later one comes from the setters.
    d->displayIfNeeded();
    EXPECT_FALSE(d->needsDisplay());
    d->setPosition({3, 3});
    EXPECT_FALSE(d->needsDisplay());
    d->setAngle(1);
    EXPECT_TRUE(d->needsDisplay());
}

}  // namespace
