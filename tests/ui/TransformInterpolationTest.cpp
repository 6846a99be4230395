// 3D transforms taken apart and blended part by part: round trips, blends that pass through the
// middle angle, the rotation and translation key paths, and animations of them on the manual clock.
#include <gtest/gtest.h>

#include <cmath>

#include "platform/ns/Clock.h"
#include "platform/ns/Coercion.h"
#include "platform/ns/Number.h"
#include "platform/ui/Animator.h"
#include "platform/ui/BasicAnimation.h"
#include "platform/ui/Value.h"

namespace {

using namespace ui;

// Equal as projective maps: both normalised by m44.
void expectSameMap(const Transform3D& a, const Transform3D& b, double tol = 1e-9) {
    // Walks the matrix as 16 consecutive doubles from m11, so the fields must stay contiguous and
    // in the same order. Dividing by m44 makes matrices that differ only by a common factor equal;
    // m44 must not be zero.
    const double* p = &a.m11;
    const double* q = &b.m11;
    for (int i = 0; i < 16; ++i) EXPECT_NEAR(p[i] / a.m44, q[i] / b.m44, tol) << "element " << i;
}

Transform3D perspective(double eye) {
    Transform3D t;
    // An eye distance of 500 gives m34 = -0.002; eye must not be zero.
    t.m34 = -1 / eye;
    return t;
}

Transform3D rotY(double a) { return transform3DMakeRotation(a, 0, 1, 0); }

TEST(TransformDecomposition, RecomposesWhatItTakesApart) {
    // The 0.7 shears x by y, and 3 and 4 are the translation.
    auto skew = transform3DMakeAffineTransform({1, 0, 0.7, 1, 3, 4});
    struct Case {
        const char* what;
        Transform3D t;
    } cases[] = {
        {"identity", kTransform3DIdentity},
        {"translation", transform3DMakeTranslation(5, -7, 2)},
        {"scale", transform3DMakeScale(2, 3, 4)},
        {"skew", skew},
        {"mirror", transform3DMakeScale(-1, 1, 1)},
        {"turn about an oblique axis", transform3DMakeRotation(1.1, 1, 2, 3)},
        {"half turn about x", transform3DMakeRotation(M_PI, 1, 0, 0)},
        {"half turn about y", rotY(M_PI)},
        {"half turn about z", transform3DMakeRotation(M_PI, 0, 0, 1)},
        {"rotation then perspective", transform3DRotate(perspective(500), 0.8, 0, 1, 0)},
        {"everything", transform3DTranslate(
                           transform3DScale(transform3DRotate(perspective(300), 2.5, 1, 1, 0), 2, 0.5, 1), 10, 20, 30)},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.what);
        DecomposedTransform3D d;
        ASSERT_TRUE(transform3DDecompose(c.t, &d));
        // The rebuilt matrix is compared, not the parts, because different parts can describe the
        // same map: a mirror in x is also a mirror in y followed by a half turn about z.
        expectSameMap(transform3DRecompose(d), c.t);
    }
    // Three inputs that cannot be taken apart: a zero y scale makes the matrix singular, a zero
    // m44 leaves nothing to normalise by, and a NaN spoils the arithmetic. Each must give false.
    Transform3D flat = transform3DMakeScale(1, 0, 1), noW = kTransform3DIdentity, nan = kTransform3DIdentity;
    noW.m44 = 0;
    nan.m22 = NAN;
    DecomposedTransform3D d;
    for (const auto& bad : {flat, noW, nan}) EXPECT_FALSE(transform3DDecompose(bad, &d));
}

// Blending the elements of the identity and a half turn about y would average 1 and -1 to 0 and
// never produce the sine terms, so the picture would collapse. Blending the angle gives a real
// quarter turn.
TEST(TransformDecomposition, BlendsPartByPart) {
    auto persp = perspective(500);
    struct Case {
        const char* what;
        Transform3D from, to;
        double f;
        Transform3D want;
    } cases[] = {
        {"half turn about y passes through a quarter turn", kTransform3DIdentity, rotY(M_PI), 0.5, rotY(M_PI / 2)},
        {"with perspective", persp, transform3DRotate(persp, M_PI, 0, 1, 0), 0.5,
         transform3DRotate(persp, M_PI / 2, 0, 1, 0)},
        {"about z", transform3DMakeRotation(0.2, 0, 0, 1), transform3DMakeRotation(1.4, 0, 0, 1), 0.25,
         transform3DMakeRotation(0.5, 0, 0, 1)},
        {"scale and translation", transform3DMakeTranslation(0, 10, 0),
         transform3DConcat(transform3DMakeScale(3, 3, 1), transform3DMakeTranslation(20, 10, 0)), 0.5,
         transform3DConcat(transform3DMakeScale(2, 2, 1), transform3DMakeTranslation(10, 10, 0))},
        {"the shorter way round", rotY(-3), rotY(3), 0.5, rotY(M_PI)},
        {"flat start: element by element", transform3DMakeScale(0, 0, 1), kTransform3DIdentity, 0.5,
         transform3DMakeScale(0.5, 0.5, 1)},
        {"ends", rotY(0.3), rotY(1.3), 1, rotY(1.3)},
    };
    // Worked numbers: about z, 0.2 + 0.25 * (1.4 - 0.2) = 0.5. From -3 to 3 the direct way is 6
    // radians but the way through pi is only about 0.28, so the middle is pi. The flat start
    // cannot be decomposed, so its elements are averaged: 0 and 1 give 0.5.
    for (auto& c : cases) {
        SCOPED_TRACE(c.what);
        expectSameMap(transform3DInterpolate(c.from, c.to, c.f), c.want, 1e-9);
    }
}

TEST(TransformKeyPaths, RotationAndTranslationReadAndWrite) {
    auto layer = Layer::layer();
    auto n = [](double v) { return ns::Number::numberWithDouble(v); };
    auto read = [&](const char* key) { return ns::doubleValue(layer->valueForKeyPath(key)); };

    layer->setValueForKeyPath(n(0.4), "transform.rotation.y");
    expectSameMap(layer->transform(), rotY(0.4));
    // Setting the turn about z keeps the turn about y (a plain 2D rewrite would drop it).
    layer->setValueForKeyPath(n(0.3), "transform.rotation.z");
    // The new z turn is concatenated after the y turn. The reads below must then recover 0.4, 0.3
    // and 0 from the combined matrix, without one angle leaking into another.
    expectSameMap(layer->transform(), transform3DConcat(rotY(0.4), transform3DMakeRotation(0.3, 0, 0, 1)));
    EXPECT_NEAR(read("transform.rotation.y"), 0.4, 1e-9);
    EXPECT_NEAR(read("transform.rotation.z"), 0.3, 1e-9);
    EXPECT_NEAR(read("transform.rotation.x"), 0, 1e-9);

    layer->setTransform(transform3DMakeScale(2, 2, 1));
    layer->setValueForKeyPath(n(0.5), "transform.rotation.x");
    expectSameMap(layer->transform(),
                  transform3DConcat(transform3DMakeScale(2, 2, 1), transform3DMakeRotation(0.5, 1, 0, 0)));
    // After the turn about x, m22 is 2 * cos(0.5), about 1.76. The scale must still read 2, so it
    // has to come from the decomposition and not from the diagonal.
    EXPECT_NEAR(read("transform.scale.y"), 2, 1e-9);

    layer->setTransform(kTransform3DIdentity);
    // A size carries the two offsets, width to x and height to y; z stays 0. Reading the same key
    // path gives a size back.
    layer->setValueForKeyPath(Value::valueWithSize({3, -4}), "transform.translation");
    EXPECT_EQ(layer->transform(), transform3DMakeTranslation(3, -4, 0));
    auto boxed = layer->valueForKeyPath("transform.translation");
    auto* v = ns::as<Value>(boxed);
    ASSERT_TRUE(v);
    EXPECT_EQ(v->sizeValue(), (cg::Size{3, -4}));
    layer->setValueForKeyPath(n(7), "transform.translation");  // wrong type: ignored
    EXPECT_EQ(layer->transform(), transform3DMakeTranslation(3, -4, 0));
}

// Puts a layer with a perspective under a root on a manual clock, so that an animation moves only
// when a test advances time.
struct ClockFixture : ::testing::Test {
    void SetUp() override {
        ns::Clock::useManual(100);
        Animator::resetForTesting();
        root->addSublayer(layer);
        layer->setBounds(cg::makeRect(0, 0, 10, 10));
        layer->setTransform(perspective(500));
    }
    void TearDown() override {
        // Animations timed on the manual clock are dropped before the real clock comes back.
        Animator::resetForTesting();
        ns::Clock::useMonotonic();
    }
    ns::Ref<Layer> root = Layer::layer(), layer = Layer::layer();
};

// The first two cases animate only the angle and must keep the model's perspective; the last
// blends two whole matrices. All three must match the perspective turned by the expected angle.
TEST_F(ClockFixture, TurnsAboutYPassThroughEveryAngle) {
    auto persp = perspective(500);
    struct Case {
        const char* keyPath;
        ns::Id from, to;
        double at, angle;
    } cases[] = {
        {"transform.rotation.y", ns::Number::numberWithDouble(0), ns::Number::numberWithDouble(M_PI), 0.5, M_PI / 2},
        {"transform.rotation.y", ns::Number::numberWithDouble(0), ns::Number::numberWithDouble(M_PI), 0.75,
         0.75 * M_PI},
        {"transform", Value::valueWithTransform3D(persp),
         Value::valueWithTransform3D(transform3DRotate(persp, M_PI, 0, 1, 0)), 0.5, M_PI / 2},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(std::string(c.keyPath) + " at " + std::to_string(c.at));
        auto a = BasicAnimation::animationWithKeyPath(c.keyPath);
        a->fromValue = c.from, a->toValue = c.to, a->duration = 1;
        // With linear timing and a duration of 1, the seconds advanced equal the fraction of the
        // turn: 0.75 s gives 0.75 * pi.
        a->timingFunction = TimingFunction::functionWithName(kTimingFunctionLinear);
        layer->addAnimation(a, "turn");
        Animator::advance(c.at);
        expectSameMap(layer->presentationLayer().transform(), transform3DRotate(persp, c.angle, 0, 1, 0), 1e-9);
        // Brings the total to at least 1.5 s, past the end of the animation. The model was never
        // changed, so exact equality with the perspective is expected, not just closeness.
        Animator::advance(1);
        EXPECT_EQ(layer->presentationLayer().transform(), persp);  // removed: the model again
    }
}

}  // namespace
