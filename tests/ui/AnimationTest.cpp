// Animations on the manual clock: end states and completions, presentation values mid-way, timing
// functions, transactions and disabled actions, view animations.
#include <gtest/gtest.h>

#include <cmath>

#include "platform/ns/Clock.h"
#include "platform/ns/Log.h"
#include "platform/ns/Number.h"
#include "platform/ns/RunLoop.h"
#include "platform/ui/AnimatableValues.h"
#include "platform/ui/AnimationGroup.h"
#include "platform/ui/Animator.h"
#include "platform/ui/BasicAnimation.h"
#include "platform/ui/KeyframeAnimation.h"
#include "platform/ui/Renderer.h"
#include "platform/ui/ShapeLayer.h"
#include "platform/ui/Transaction.h"
#include "platform/ui/Transition.h"
#include "platform/ui/Value.h"
#include "platform/ui/View.h"
#include "platform/ui/ViewAnimation.h"

using namespace ui;

namespace {

// Gives the tests a manual clock starting at 100 and a root layer holding one 10 by 10 sublayer at
// position 0. Time moves when a test asks for it, so a value read after advancing 0.5 s is exact
// rather than dependent on machine speed. The animator is reset on both sides, so no animation or
// pending completion leaks from one test to the next, and the clock goes back to monotonic for
// whatever runs afterwards.
struct Fixture : ::testing::Test {
    void SetUp() override {
        ns::Clock::useManual(100);
        Animator::resetForTesting();
        root = Layer::layer();
        layer = Layer::layer();
        root->addSublayer(layer);
        layer->setBounds(cg::makeRect(0, 0, 10, 10));
    }
    void TearDown() override {
        Animator::resetForTesting();
        ns::Clock::useMonotonic();
    }
    ns::Ref<Layer> root, layer;
};

// Counts the delegate calls and keeps the last finished flag. A test uses a new one for each
// animation it watches, so a count of 1 belongs to that animation alone.
struct Recorder : AnimationDelegate {
    int starts = 0, stops = 0;
    bool finished = false;
    std::string tag;
    void animationDidStart(Animation&) override { ++starts; }
    void animationDidStop(Animation& a, bool f) override {
        ++stops;
        finished = f;
        // Reads back a value the test stored on the animation, showing that custom keys can still
        // be read in the stop callback. With no number under the key, the tag stays as it was.
        if (auto* s = ns::as<ns::Number>(a.valueForKey("tag"))) tag = std::to_string(s->intValue());
    }
};

// Boxes a plain double, because the from, to, by and keyframe values are held as generic objects.
ns::Id n(double v) { return ns::Number::numberWithDouble(v); }

}  // namespace

TEST(TimingFunction, StandardCurves) {
    // The inputs -3 and 7 check clamping: time outside 0..1 gives the end values 0 and 1 instead
    // of running along the curve. At half time ease-in and ease-out mirror each other, 0.3153 +
    // 0.6847 = 1. The wanted values have four digits, hence the tolerance of 2e-3.
    struct Case {
        const char* name;
        double t, want;
    } cases[] = {
        {kTimingFunctionLinear, 0.3, 0.3},
        {kTimingFunctionEaseIn, 0.5, 0.3153},
        {kTimingFunctionEaseOut, 0.5, 0.6847},
        {kTimingFunctionEaseInEaseOut, 0.5, 0.5},
        {kTimingFunctionEaseInEaseOut, 0.25, 0.1291},
        {kTimingFunctionDefault, 0.5, 0.8024},
        {kTimingFunctionEaseIn, 0, 0},
        {kTimingFunctionEaseIn, 1, 1},
        {kTimingFunctionEaseOut, -3, 0},
        {kTimingFunctionEaseOut, 7, 1},
    };
    for (auto& c : cases)
        EXPECT_NEAR(TimingFunction::functionWithName(c.name)->valueAt(c.t), c.want, 2e-3) << c.name << " " << c.t;
    // An unknown name falls back to linear, so 0.4 comes back as 0.4, and to a much tighter
    // tolerance than the curves.
    EXPECT_NEAR(TimingFunction::functionWithName("bogus")->valueAt(0.4), 0.4, 1e-9);
}

TEST_F(Fixture, BasicAnimationsMidwayAndAtTheEnd) {
    // The rows vary which of from, to and by are given. A missing start is taken from the model:
    // bounds has just a target of 30 and a model width of 10, so half way reads 20. With from 0
    // and by 40 the target is 40 and half way is 20. With by 0.8 alone, the shadow opacity goes
    // from the model's 0 to 0.8, passing 0.4.
    struct Case {
        const char* key;
        ns::Id from, to, by;
        double midway, end;  // a scalar read of the presentation (after 0.5 of 1 s, after the end)
        std::function<double(const Layer&)> read;
    };
    auto px = [](const Layer& l) { return l.position().x; };
    Case cases[] = {
        {"opacity", n(0), n(1), nullptr, 0.5, 1, [](const Layer& l) { return l.opacity(); }},
        {"position.x", n(0), n(100), nullptr, 50, 0, px},
        {"position", Value::valueWithPoint({0, 0}), nullptr, Value::valueWithPoint({40, 0}), 20, 0, px},
        {"bounds", nullptr, Value::valueWithRect(cg::makeRect(0, 0, 30, 30)), nullptr, 20, 10,
         [](const Layer& l) { return l.bounds().size.width; }},
        {"transform.rotation.z", n(0), n(M_PI), nullptr, M_PI / 2, 0,
         [](const Layer& l) { return std::atan2(l.transform().m12, l.transform().m11); }},
        {"transform.scale", n(1), n(3), nullptr, 2, 1, [](const Layer& l) { return l.transform().m11; }},
        {"shadowOpacity", nullptr, nullptr, n(0.8), 0.4, 0, [](const Layer& l) { return l.shadowOpacity(); }},
        {"backgroundColor", cg::Color::makeRGB(0, 0, 0, 1), cg::Color::makeRGB(1, 0, 0, 1), nullptr, 0.5, -1,
         [](const Layer& l) {
             // The model has no background colour, so the reader returns -1 for a missing one.
             // That is the end value this row expects once the animation is gone, and no real
             // colour component can be mistaken for it.
             double r, g, b, a;
             if (!l.backgroundColor()) return -1.0;
             l.backgroundColor()->getRGBA(&r, &g, &b, &a);
             return r;
         }},
    };
    // All rows share one layer. That works because an animation is removed when it completes, so
    // the next row starts again from an untouched model.
    for (auto& c : cases) {
        SCOPED_TRACE(c.key);
        auto rec = std::make_shared<Recorder>();
        auto a = BasicAnimation::animationWithKeyPath(c.key);
        a->fromValue = c.from, a->toValue = c.to, a->byValue = c.by;
        a->duration = 1;
        a->delegate = rec;
        a->setValueForKey(ns::num(7), "tag");
        layer->addAnimation(a, "a");
        Animator::advance(0.5);
        EXPECT_NEAR(c.read(layer->presentationLayer()), c.midway, 1e-6);
        EXPECT_EQ(rec->starts, 1);
        EXPECT_EQ(rec->stops, 0);
        // Brings the total to 1.1 s, safely past the 1 s duration, so the stop does not hang on an
        // exact comparison at the boundary.
        Animator::advance(0.6);
        EXPECT_EQ(rec->stops, 1);
        EXPECT_TRUE(rec->finished);
        EXPECT_EQ(rec->tag, "7");
        // By default a finished animation leaves the layer, which is why the presentation read
        // below falls back to the model's value instead of holding the last animated one.
        EXPECT_FALSE(layer->animationForKey("a"));
        EXPECT_NEAR(c.read(layer->presentationLayer()), c.end, 1e-6);  // back to the model
    }
}

// Colours and paths interpolate component by component; paths of different shapes jump at the end.
TEST_F(Fixture, ShadowsAndPathsInterpolate) {
    // The keys path and fillColor belong to shape layers, so those cases need a target of this
    // type next to the fixture's plain layer.
    auto shape = ShapeLayer::layer();
    root->addSublayer(shape);
    auto rect = [](double side) { return cg::Path::withRect(cg::makeRect(0, 0, side, side)); };
    // Gives -1 when there is no path. The models never get a path or shadow colour, so an end
    // value of -1 in the table means the animated value has gone and nothing was written to the
    // model.
    auto width = [](const ns::Ref<cg::Path>& p) { return p ? p->boundingBox().size.width : -1.0; };
    auto red = [](const ns::Ref<cg::Color>& c) {
        double r = -1, g, b, a;
        if (c) c->getRGBA(&r, &g, &b, &a);
        return r;
    };
    // The triangle's bounding box is 50 wide and the rectangle's 10. Blending the two would give
    // 30 half way, so a reading of exactly 10 shows that the start shape was held.
    auto triangle = cg::Path::create();
    triangle->moveToPoint(0, 0);
    triangle->addLineToPoint(50, 0);
    triangle->addLineToPoint(0, 50);
    triangle->closeSubpath();
    struct Case {
        const char* key;
        Layer* target;
        ns::Id from, to;
        double midway, end;  // after 0.5 of 1 s, and after the end (the model)
        // The path readers cast the layer down to a shape layer. This is valid because those rows
        // target the shape, whose presentation copy must be of the same type. A row with a plain
        // layer must not use them.
        std::function<double(const Layer&)> read;
    } cases[] = {
        {"shadowColor", layer.get(), cg::Color::makeRGB(0, 0, 0, 1), cg::Color::makeRGB(1, 0, 0, 1), 0.5, -1,
         [&](const Layer& l) { return red(l.shadowColor()); }},
        {"shadowPath", layer.get(), rect(10), rect(30), 20, -1, [&](const Layer& l) { return width(l.shadowPath()); }},
        {"path", shape.get(), rect(10), rect(30), 20, -1,
         [&](const Layer& l) { return width(static_cast<const ShapeLayer&>(l).path()); }},
        // A rectangle cannot be mixed with a triangle: the start holds until the end.
        {"path", shape.get(), rect(10), triangle, 10, -1,
         [&](const Layer& l) { return width(static_cast<const ShapeLayer&>(l).path()); }},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.key);
        auto rec = std::make_shared<Recorder>();
        auto a = BasicAnimation::animationWithKeyPath(c.key);
        a->fromValue = c.from, a->toValue = c.to, a->duration = 1;
        // Linear is set explicitly so that the half-way figures are plain averages: widths 10 and
        // 30 give 20, red 0 and 1 give 0.5.
        a->timingFunction = TimingFunction::functionWithName(kTimingFunctionLinear);
        a->delegate = rec;
        c.target->addAnimation(a, "a");
        Animator::advance(0.5);
        EXPECT_NEAR(c.read(c.target->presentationLayer()), c.midway, 1e-6);
        Animator::advance(0.6);
        EXPECT_EQ(rec->stops, 1);
        EXPECT_TRUE(rec->finished);
        EXPECT_NEAR(c.read(c.target->presentationLayer()), c.end, 1e-6);
    }
    // The fill colour of a shape layer animates; a plain layer does not know its key.
    auto fill = BasicAnimation::animationWithKeyPath("fillColor");
    fill->fromValue = cg::Color::makeRGB(0, 0, 0, 1), fill->toValue = cg::Color::makeRGB(1, 0, 0, 1);
    fill->duration = 1;
    fill->timingFunction = TimingFunction::functionWithName(kTimingFunctionLinear);
    shape->addAnimation(fill, "f");
    // A quarter of the way shows a real ramp from 0 to 1, where a half-way reading could also come
    // from a symmetric curve.
    Animator::advance(0.25);
    EXPECT_NEAR(red(static_cast<const ShapeLayer&>(shape->presentationLayer()).fillColor()), 0.25, 1e-6);
    EXPECT_FALSE(isAnimatableKeyPath(*layer, "fillColor"));
}

TEST_F(Fixture, TimingModesRepeatsAndFill) {
    // The animation runs from 0 to 1 while the model stays at 0.2, so a reading tells which of the
    // two is showing. For autoreverse, 1.5 s is half way back, 0.5. With a repeat count of 3, 2.25
    // s is a quarter into the third pass, 0.25. With a begin time one second ahead, 1.5 s is half
    // way through and 0.5 s is still before the start.
    struct Case {
        const char* what;
        // Changes a new animation before it is added. The begin-time rows read the clock inside
        // the callback, when their row runs, not when the table is built. This matters because an
        // earlier row moves the clock on by 1000.75 s.
        std::function<void(Animation&)> set;
        double at, want;  // presentation opacity at `at` seconds after adding (0 -> 1 over 1 s)
    } cases[] = {
        {"autoreverse back half way", [](Animation& a) { a.autoreverses = true; }, 1.5, 0.5},
        {"repeat second pass", [](Animation& a) { a.repeatCount = 3; }, 2.25, 0.25},
        {"repeat forever", [](Animation& a) { a.repeatCount = INFINITY; }, 1000.75, 0.75},
        {"fill forwards keeps the end",
         [](Animation& a) {
             // Both settings are needed to keep the end value. The row below keeps the animation
             // on the layer without a fill mode, and there the model's 0.2 shows through.
             a.fillMode = kFillModeForwards;
             a.removedOnCompletion = false;
         },
         5, 1},
        {"not removed but no fill shows the model", [](Animation& a) { a.removedOnCompletion = false; }, 5, 0.2},
        {"begin time delays", [](Animation& a) { a.beginTime = ns::Clock::now() + 1; }, 1.5, 0.5},
        {"before begin shows the model", [](Animation& a) { a.beginTime = ns::Clock::now() + 1; }, 0.5, 0.2},
        {"ease in", [](Animation& a) { a.timingFunction = TimingFunction::functionWithName(kTimingFunctionEaseIn); },
         0.5, 0.3153},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Some rows leave their animation attached, either repeating forever or not removed on
        // completion. Clearing first keeps those from showing through in the next row.
        layer->removeAllAnimations();
        layer->setOpacity(0.2);
        auto a = BasicAnimation::animationWithKeyPath("opacity");
        a->fromValue = n(0), a->toValue = n(1), a->duration = 1;
        c.set(*a);
        layer->addAnimation(a, "o");
        Animator::advance(c.at);
        EXPECT_NEAR(layer->presentationLayer().opacity(), c.want, 2e-3);
        EXPECT_DOUBLE_EQ(layer->opacity(), 0.2);  // the model never moves
    }
}

TEST_F(Fixture, RemovalStopsUnfinished) {
    auto rec = std::make_shared<Recorder>();
    auto a = BasicAnimation::animationWithKeyPath("opacity");
    // With no target value the animation runs towards the model's current opacity. The delegate is
    // set on this animation and not on its replacement, so the count below concerns the replaced
    // one.
    a->fromValue = n(0), a->duration = 1, a->delegate = rec;
    layer->addAnimation(a, "o");
    auto b = BasicAnimation::animationWithKeyPath("opacity");
    b->fromValue = n(0.5), b->duration = 1;
    layer->addAnimation(b, "o");  // replaces
    // The test looks for the stop after a tick, without moving the clock. The animation had a full
    // second left, which is why finished must be false.
    Animator::tick();
    EXPECT_EQ(rec->stops, 1);
    EXPECT_FALSE(rec->finished);
    EXPECT_EQ(layer->animationForKey("o"), b);
    layer->removeAllAnimations();
    EXPECT_TRUE(layer->animationKeys().empty());
}

TEST_F(Fixture, UnknownKeyPathIsIgnoredButCompletes) {
    // The first call comes before the animation is added, so that the second call, in the loop
    // below, returns the warning written by the add. The check wants the offending key path named
    // in the log, not merely some log line.
    ns::captureLogForTesting();
    auto rec = std::make_shared<Recorder>();
    auto a = BasicAnimation::animationWithKeyPath("noSuchKey.x");
    a->fromValue = n(0), a->toValue = n(1), a->delegate = rec;
    layer->addAnimation(a, "bad");
    bool logged = false;
    for (auto& l : ns::captureLogForTesting()) logged = logged || l.find("noSuchKey.x") != std::string::npos;
    EXPECT_TRUE(logged);
    Animator::advance(0.1);
    // A key path that leads nowhere must not disturb other properties, so opacity stays at its
    // model value of 1. The animation still keeps its time and reports one stop, so code waiting
    // on a completion does not hang.
    EXPECT_EQ(layer->presentationLayer().opacity(), 1);
    Animator::advance(1);
    EXPECT_EQ(rec->stops, 1);
    // Nothing is asserted afterwards: the test just needs the call to return normally with a null
    // animation.
    layer->addAnimation(nullptr, "nil");  // refused
}

TEST_F(Fixture, KeyframesValuesPathsAndModes) {
    // Without key times the three values sit at 0, 0.5 and 1, so 0.25 is half way from 0 to 100.
    // With a key time of 0.8, half way moves to 0.4. Discrete mode gives each value a third of the
    // time: 0.2 still shows 0, and 0.4 shows 100. Cubic passes through 100 at 0.5; at 0.25 a
    // Catmull-Rom curve with the first value repeated gives (9 * 100 - 300) / 16 = 37.5.
    struct Case {
        const char* mode;
        std::vector<double> keyTimes;
        double at, want;
    } cases[] = {
        {kAnimationLinear, {}, 0.25, 50},  {kAnimationLinear, {0, 0.8, 1}, 0.4, 50}, {kAnimationDiscrete, {}, 0.4, 100},
        {kAnimationDiscrete, {}, 0.2, 0},  {kAnimationPaced, {}, 0.5, 100},          {kAnimationCubic, {}, 0.5, 100},
        {kAnimationCubic, {}, 0.25, 37.5},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(std::string(c.mode) + " " + std::to_string(c.at));
        auto k = KeyframeAnimation::animationWithKeyPath("position.x");
        k->values = {n(0), n(100), n(300)};  // paced: 100 then 200
        // The paced row uses evenly spaced values, so constant speed reaches 100 at half time.
        if (std::string(c.mode) == kAnimationPaced) k->values = {n(0), n(100), n(200)};
        k->keyTimes = c.keyTimes;
        k->calculationMode = c.mode;
        k->duration = 1;
        layer->addAnimation(k, "k");
        Animator::advance(c.at);
        EXPECT_NEAR(layer->presentationLayer().position().x, c.want, 1e-6);
        // The animation still has time left when its row has been checked, so it is taken off
        // before the next row.
        layer->removeAllAnimations();
    }
    // Along a path, turning with it.
    auto path = cg::Path::create();
    // Two legs of length 100 over 2 s take one second each. At 1.5 s the layer is half way along
    // the second, at (100, 50). That leg runs in the direction of positive y, so automatic
    // rotation turns the layer by a quarter turn, read back from the matrix with atan2.
    path->moveToPoint(0, 0);
    path->addLineToPoint(100, 0);
    path->addLineToPoint(100, 100);
    auto k = KeyframeAnimation::animationWithKeyPath("position");
    k->path = path;
    k->rotationMode = kAnimationRotateAuto;
    k->duration = 2;
    layer->addAnimation(k, "path");
    Animator::advance(1.5);
    const auto& p = layer->presentationLayer();
    EXPECT_NEAR(p.position().x, 100, 1e-6);
    EXPECT_NEAR(p.position().y, 50, 1e-6);
    EXPECT_NEAR(std::atan2(p.transform().m12, p.transform().m11), M_PI / 2, 1e-6);
}

TEST_F(Fixture, SegmentTimingFunctions) {
    auto k = KeyframeAnimation::animationWithKeyPath("opacity");
    // Three values make two segments, each one second long and with its own timing function. At
    // 0.5 s the first is half way under ease-in, 0.3153. At 1.5 s the second is half way from 1 to
    // 0 under linear, 0.5; had ease-in been used there too, it would read about 0.6847.
    k->values = {n(0), n(1), n(0)};
    k->timingFunctions = {TimingFunction::functionWithName(kTimingFunctionEaseIn),
                          TimingFunction::functionWithName(kTimingFunctionLinear)};
    k->duration = 2;
    layer->addAnimation(k, "k");
    Animator::advance(0.5);
    EXPECT_NEAR(layer->presentationLayer().opacity(), 0.3153, 2e-3);
    Animator::advance(1);
    EXPECT_NEAR(layer->presentationLayer().opacity(), 0.5, 1e-6);
}

TEST_F(Fixture, GroupsRunChildrenOnTheirTimeline) {
    auto g = AnimationGroup::animation();
    auto fade = BasicAnimation::animationWithKeyPath("opacity");
    fade->fromValue = n(0), fade->toValue = n(1), fade->duration = 1;
    auto move = BasicAnimation::animationWithKeyPath("position.y");
    // A child's begin time counts from the start of the group, not from the clock, which stands at
    // 100 here. The move therefore runs from 1 s to 2 s, and at 1.5 s it is half way, at 50.
    move->fromValue = n(0), move->toValue = n(100), move->duration = 1, move->beginTime = 1;
    g->animations = {fade, move};
    g->duration = 2;
    auto rec = std::make_shared<Recorder>();
    g->delegate = rec;
    layer->addAnimation(g, "g");
    Animator::advance(0.5);
    EXPECT_NEAR(layer->presentationLayer().opacity(), 0.5, 1e-9);
    EXPECT_NEAR(layer->presentationLayer().position().y, 0, 1e-9);  // not started: model
    Animator::advance(1);
    EXPECT_NEAR(layer->presentationLayer().position().y, 50, 1e-9);
    Animator::advance(1);
    // At 2.5 s the 2 s group is over. The delegate sits on the group and gets a single stop for
    // it, however many children ran.
    EXPECT_EQ(rec->stops, 1);
}

TEST_F(Fixture, ImplicitActionsAndTransactions) {
    // Implicit animation depends on a layer having been shown before. Asking for the presentation
    // layers stands in for that first drawing, and the fresh layer at the end of the test, which
    // skips this, does not animate.
    root->presentationLayer();
    layer->presentationLayer();  // drawn once: changes now animate
    layer->setOpacity(0.2);
    EXPECT_TRUE(layer->animationForKey("opacity"));
    EXPECT_DOUBLE_EQ(layer->opacity(), 0.2);
    // The model has already changed, but no time has passed, so the screen value is still the old
    // 1. It reaches 0.2 after 0.3 s, which outlasts the default duration.
    EXPECT_DOUBLE_EQ(layer->presentationLayer().opacity(), 1);
    Animator::advance(0.3);
    EXPECT_DOUBLE_EQ(layer->presentationLayer().opacity(), 0.2);

    Transaction::begin();
    // The layer has been drawn by now, so this position change would animate without the setting.
    // It applies to the open transaction: the corner radius change in the next one animates again.
    Transaction::setDisableActions(true);
    layer->setPosition({50, 50});
    Transaction::commit();
    EXPECT_FALSE(layer->animationForKey("position"));

    int done = 0;
    Transaction::begin();
    Transaction::setAnimationDuration(2);
    // The block waits for the animations started within the transaction, not for the commit. With
    // a duration of 2 s it has not run at 1 s and has run once at 2.1 s.
    Transaction::setCompletionBlock([&] { ++done; });
    layer->setCornerRadius(4);
    Transaction::commit();
    EXPECT_EQ(layer->animationForKey("cornerRadius")->effectiveDuration(), 2);
    Animator::advance(1);
    // Half way in time the default curve is already at 0.8024, so a radius going from 0 to 4 reads
    // about 3.21.
    EXPECT_NEAR(layer->presentationLayer().cornerRadius(), 4 * 0.8024, 1e-2);  // the default curve
    EXPECT_EQ(done, 0);
    Animator::advance(1.1);
    EXPECT_EQ(done, 1);

    Transaction::begin();
    Transaction::setCompletionBlock([&] { ++done; });
    Transaction::commit();  // nothing animated: next tick
    Animator::tick();
    EXPECT_EQ(done, 2);
    Transaction::commit();  // unmatched: ignored
    auto fresh = Layer::layer();
    root->addSublayer(fresh);
    fresh->setOpacity(0.5);  // never drawn: no animation
    EXPECT_FALSE(fresh->animationForKey("opacity"));
}

// A layer whose drawing depends on a key of its own, which is not a built-in property. It notes
// the value in force when it draws, so a test can tell whether drawing saw the animated value or
// the model's.
struct Progress : Layer {
    int draws = 0;
    double seen = -1;
    // Declares that a change of progress makes the drawing stale. Other keys go to the base class,
    // so its own redraw rules stay in force.
    bool needsDisplayForKey(const std::string& key) const override {
        return key == "progress" || Layer::needsDisplayForKey(key);
    }
    bool drawsContent() override { return true; }
    void drawInContext(cg::Context&) override {
        ++draws;
        seen = doubleForKey("progress");
        // Drawing can run on a presentation copy, while the test holds the model. The value is
        // therefore written through to the model's field, and the const casts are there because
        // the model is reached through a read-only reference.
        const_cast<Progress&>(static_cast<const Progress&>(modelLayer())).seen = seen;
    }
    // The copy must have this same type. A copy made as a plain layer would lose the overridden
    // drawing and the value would never be recorded.
    ns::Ref<Layer> makePresentationCopy() const override { return ns::Ref<Layer>(new Progress(*this)); }
};

TEST_F(Fixture, CustomKeysRedrawFromPresentationValues) {
    auto p = std::make_shared<Progress>();
    p->setBounds(cg::makeRect(0, 0, 4, 4));
    p->setValueForKey(n(1), "progress");
    auto a = BasicAnimation::animationWithKeyPath("progress");
    // With no target value the animation ends at the model's value, set to 1 just before. Linear
    // timing then makes the value drawn equal the elapsed seconds: 0.25, then 0.75.
    a->fromValue = n(0), a->duration = 1;
    a->timingFunction = TimingFunction::functionWithName(kTimingFunctionLinear);
    p->addAnimation(a, "p");
    Animator::advance(0.25);
    auto& pres = const_cast<Layer&>(p->presentationLayer());
    pres.displayIfNeeded();
    EXPECT_NEAR(p->seen, 0.25, 1e-9);
    Animator::advance(0.5);
    // The presentation layer is fetched again after the advance, so the second drawing uses values
    // for the new time.
    const_cast<Layer&>(p->presentationLayer()).displayIfNeeded();
    EXPECT_NEAR(p->seen, 0.75, 1e-9);
    EXPECT_DOUBLE_EQ(p->doubleForKey("progress"), 1);
}

TEST_F(Fixture, ViewAnimationsBlockForm) {
    // The centre starts at (5, 5), the middle of the frame, and goes to (105, 5). With a delay of
    // 0.5 s and a duration of 1 s, a total of 1 s is half way: x is 55 and alpha 0.5. The end
    // comes at 1.5 s, so the completion is still due at 1 s and has run by 1.6 s.
    auto v = makeView(cg::makeRect(0, 0, 10, 10));
    bool called = false, finished = false;
    ViewAnimation::animate(
        1, 0.5, ViewAnimationOptionCurveLinear,
        [&] {
            v->setAlpha(0);
            v->setCenter({105, 5});
        },
        [&](bool f) { called = true, finished = f; });
    EXPECT_DOUBLE_EQ(v->alpha(), 0);  // the model at once
    Animator::advance(0.25);
    EXPECT_DOUBLE_EQ(v->layer()->presentationLayer().opacity(), 1);  // delayed
    Animator::advance(0.75);
    EXPECT_NEAR(v->layer()->presentationLayer().opacity(), 0.5, 1e-9);
    EXPECT_NEAR(v->layer()->presentationLayer().position().x, 55, 1e-9);
    EXPECT_FALSE(called);
    Animator::advance(0.6);
    EXPECT_TRUE(called);
    EXPECT_TRUE(finished);

    // Interrupted by a new animation of the same property: finished is false; from current state.
    called = false;
    ViewAnimation::animate(
        1, 0, ViewAnimationOptionCurveLinear, [&] { v->setAlpha(1); }, [&](bool f) { called = true, finished = f; });
    Animator::advance(0.5);
    // Starting from the current state picks up the alpha on screen, 0.5, though the model already
    // says 1. Without the option the fade could start with a jump. Taking over the property also
    // ends the earlier animation, whose completion then reports false.
    ViewAnimation::animate(1, 0, ViewAnimationOptionBeginFromCurrentState | ViewAnimationOptionCurveLinear,
                           [&] { v->setAlpha(0); });
    EXPECT_NEAR(v->layer()->presentationLayer().opacity(), 0.5, 1e-9);
    Animator::tick();
    EXPECT_TRUE(called);
    EXPECT_FALSE(finished);

    // Outside a block, view changes do not animate; with no change the completion still comes.
    v->setAlpha(0.3);
    EXPECT_FALSE(v->layer()->animationForKey("opacity") &&
                 v->layer()->animationForKey("opacity")->className() == "none");
    called = false;
    // The empty block changes nothing, so there is no animation to wait for. The completion comes
    // on the next tick and counts as finished.
    ViewAnimation::animate(
        1, [] {}, [&](bool f) { called = true, finished = f; });
    Animator::tick();
    EXPECT_TRUE(called && finished);
}

// With animated content a view that draws itself is drawn again at each size it passes through;
// without, its last drawing is stretched.
TEST_F(Fixture, AllowAnimatedContentRedrawsEachFrame) {
    // Records the width at each drawing, so the list gives both how often the view was drawn and
    // at what sizes.
    struct Drawn : View {
        std::vector<double> widths;
        void drawRect(const cg::Rect&) override { widths.push_back(bounds().size.width); }
    };
    for (bool animatedContent : {false, true}) {
        SCOPED_TRACE(animatedContent ? "animated content" : "stretched");
        // This root is a view and hides the fixture's root layer of the same name within the loop.
        auto root = makeView(cg::makeRect(0, 0, 100, 20));
        auto v = makeView<Drawn>(cg::makeRect(0, 0, 20, 20));
        root->addSubview(v);
        // The first rendering draws the view at 20, the one entry both modes share. It also means
        // the view has been shown before its frame starts to animate.
        Renderer::renderView(*root, 1);
        ASSERT_EQ(v->widths, std::vector<double>{20});
        unsigned options = ViewAnimationOptionCurveLinear;
        if (animatedContent) options |= ViewAnimationOptionAllowAnimatedContent;
        ViewAnimation::animate(1, 0, options, [&] { v->setFrame(cg::makeRect(0, 0, 60, 20)); });
        // Width goes from 20 to 60 linearly, 10 more every quarter second, so the three frames
        // show 30, 40 and 50. Together with the first drawing and the model's own at 60, this
        // gives 20, 60, 30, 40, 50. Without the option the list stays at the single 20.
        for (int i = 0; i < 3; ++i) {
            Animator::advance(0.25);
            Renderer::renderView(*root, 1);
        }
        // The model is drawn once at its final size, then each frame at the size it shows.
        auto drawn = animatedContent ? std::vector<double>{20, 60, 30, 40, 50} : std::vector<double>{20};
        EXPECT_EQ(v->widths, drawn);
        Animator::advance(0.5);
        Renderer::renderView(*root, 1);
        EXPECT_EQ(v->widths, drawn);  // the end shows the model's drawing
    }
}

// A transaction that disables actions keeps its changes out of an enclosing view animation.
TEST_F(Fixture, DisabledActionsInsideAViewAnimation) {
    auto v = makeView(cg::makeRect(0, 0, 10, 10));
    ViewAnimation::animate(1, [&] {
        v->setAlpha(0.5);
        Transaction::begin();
        Transaction::setDisableActions(true);
        v->setCenter({50, 50});
        Transaction::commit();
    });
    EXPECT_TRUE(v->layer()->animationForKey("opacity"));
    EXPECT_FALSE(v->layer()->animationForKey("position"));
    // With no time advanced, the presentation is already at 50. The centre took effect at once,
    // while alpha, changed in the same block but before the inner transaction, got an animation.
    EXPECT_DOUBLE_EQ(v->layer()->presentationLayer().position().x, 50);
}

TEST_F(Fixture, ViewAnimationsBeginCommitWithDidStopSelector) {
    auto v = makeView(cg::makeRect(0, 0, 10, 10));
    auto delegate = std::make_shared<ns::Object>();
    std::string gotID;
    void* gotCtx = nullptr;
    bool gotFinished = false;
    int ctx = 42;
    // The identifier and context are passed through untouched to the stop callback. The context is
    // compared by address, so it must point to something that outlives the animation, here a local
    // of the test.
    ViewAnimation::beginAnimations("slide", &ctx);
    ViewAnimation::setAnimationDuration(0.5);
    ViewAnimation::setAnimationCurve(ViewAnimationCurve::Linear);
    ViewAnimation::setAnimationDelegate(delegate);
    ViewAnimation::setAnimationDidStopSelector(
        "animationDidStop:finished:context:",
        [&](const std::string& id, bool f, void* c) { gotID = id, gotFinished = f, gotCtx = c; });
    // The settings above come before this change, so it is made under them. Width goes from 10 to
    // 20 in 0.5 s and is 15 at 0.25 s.
    v->setFrame(cg::makeRect(100, 0, 20, 10));
    ViewAnimation::commitAnimations();
    Animator::advance(0.25);
    EXPECT_NEAR(v->layer()->presentationLayer().bounds().size.width, 15, 1e-9);
    Animator::advance(0.3);
    EXPECT_EQ(gotID, "slide");
    EXPECT_EQ(gotCtx, &ctx);
    EXPECT_TRUE(gotFinished);
    ViewAnimation::commitAnimations();  // unmatched: ignored
}

TEST_F(Fixture, CrossDissolveTransitionAndTimerDrivesFrames) {
    auto parent = makeView(cg::makeRect(0, 0, 10, 10));
    auto a = makeView(cg::makeRect(0, 0, 10, 10));
    auto b = makeView(cg::makeRect(0, 0, 10, 10));
    parent->addSubview(a);
    bool done = false;
    ViewAnimation::transitionFromView(*a, b, 1,
                                      ViewAnimationOptionTransitionCrossDissolve | ViewAnimationOptionCurveLinear,
                                      [&](bool f) { done = f; });
    // The hierarchy is swapped at once, before any time passes: the new view has the parent and
    // the old one has none. What takes a second is the visual change, carried by a transition on
    // the parent's layer.
    EXPECT_EQ(b->superview(), parent.get());
    EXPECT_FALSE(a->superview());
    EXPECT_TRUE(parent->layer()->animationForKey(kTransition));
    int frames = 0;
    Animator::setFrameHandler([&] { ++frames; });
    // This moves the clock alone, without stepping the animator as the other tests do. The frames
    // and the completion must therefore come from the timer on the run loop, which is given a
    // limit so a missing completion fails rather than hangs.
    ns::Clock::advance(1.5);
    ns::RunLoop::main()->runUntil([&] { return done; }, 2);
    EXPECT_TRUE(done);
    EXPECT_GE(frames, 1);
}

TEST_F(Fixture, RendererDrawsPresentationValues) {
    auto parent = makeView(cg::makeRect(0, 0, 20, 10));
    auto box = makeView(cg::makeRect(0, 0, 10, 10));
    box->setBackgroundColor(Color::redColor());
    parent->addSubview(box);
    ViewAnimation::animate(1, 0, ViewAnimationOptionCurveLinear, [&] { box->setCenter({15, 5}); });
    Animator::advance(0.5);  // half way: the box covers x 5..15
    auto img = Renderer::renderView(*parent, 1);
    // Reads the alpha byte of a pixel in row 5 of a 20 pixel wide image: x = 10 gives (5 * 20 +
    // 10) * 4 + 3 = 443. The parent has no background, so alpha is 0 wherever the box is not. The
    // image is captured by reference, so after the second rendering the same helper reads the new
    // one.
    auto px = [&](int x) {
        return img->copyPixels(static_cast<uint32_t>(cg::AlphaInfo::PremultipliedLast) |
                               cg::kBitmapByteOrder32Big)[static_cast<std::size_t>(5 * 20 + x) * 4 + 3];
    };
    EXPECT_EQ(px(2), 0);
    EXPECT_EQ(px(10), 255);
    EXPECT_EQ(px(17), 0);
    Animator::advance(1);
    img = Renderer::renderView(*parent, 1);
    // At the end the centre is at 15 and the box covers x 10 to 20, so the pixel that was empty
    // half way is now solid.
    EXPECT_EQ(px(17), 255);
}

TEST_F(Fixture, LayerRenderingShowsTheLayersOwnAnimations) {
    layer->setBackgroundColor(cg::Color::makeRGB(1, 0, 0, 1));
    auto linear = TimingFunction::functionWithName(kTimingFunctionLinear);
    auto colour = BasicAnimation::animationWithKeyPath("backgroundColor");
    colour->fromValue = cg::Color::makeRGB(1, 0, 0, 1), colour->toValue = cg::Color::makeRGB(0, 0, 1, 1);
    // No start value is given, so growth begins at the model's width of 10. Half way to 30 is 20,
    // and the rendered image takes that size, not the model's.
    auto grow = BasicAnimation::animationWithKeyPath("bounds");
    grow->toValue = Value::valueWithRect(cg::makeRect(0, 0, 30, 30));
    for (auto& a : {colour, grow}) a->duration = 1, a->timingFunction = linear;
    layer->addAnimation(colour, "colour");
    layer->addAnimation(grow, "grow");
    Animator::advance(0.5);
    auto img = Renderer::renderLayer(*layer, 1);
    ASSERT_TRUE(img);
    EXPECT_EQ(img->width(), 20u);
    // Half way from red to blue leaves both components near 255 / 2. The tolerance of 2 allows for
    // rounding to bytes.
    auto p = img->pixel(5, 5);
    EXPECT_NEAR(p[0], 128, 2);
    EXPECT_NEAR(p[2], 128, 2);
    Animator::advance(1);
    // Both animations are over, so the image is back to the model's 10 pixels and pure red.
    img = Renderer::renderLayer(*layer, 1);
    EXPECT_EQ(img->width(), 10u);
    EXPECT_EQ(img->pixel(5, 5)[0], 255);
}
