// The overlay box's radial progress ring: a translucent ring with a white wedge growing clockwise from
// 12 o'clock. The layer's "progress" is animatable: the presentation redraws at each step. Main thread.
#pragma once
#include <functional>
#include <string>

#include "platform/ui/Layer.h"
#include "platform/ui/View.h"

class ZMRadialProgressLayer : public ui::Layer {
  public:
    ZMRadialProgressLayer() = default;
    std::string className() const override { return "ZMRadialProgressLayer"; }
    ns::Ref<ui::Layer> makePresentationCopy() const override;

    /// Not finite reads as 0; values beyond 0-1 draw an empty or a full ring.
    double progress() const { return doubleForKey("progress"); }
    void setProgress(double p);

    bool needsDisplayForKey(const std::string& key) const override;
    ns::Id actionForKey(const std::string& key) override;
    bool drawsContent() override { return true; }
    void drawInContext(cg::Context& ctx) override;

  protected:
    ZMRadialProgressLayer(const ZMRadialProgressLayer& model) : ui::Layer(model) {}
};

class ZMRadialProgressView : public ui::View {
  public:
    using Completion = std::function<void(bool finished)>;
    static constexpr double kAnimationDuration = 0.25;

    std::string className() const override { return "ZMRadialProgressView"; }
    ns::Ref<ui::Layer> makeLayer() override { return std::make_shared<ZMRadialProgressLayer>(); }
    void initWithFrame(const cg::Rect& frame) override;

    ZMRadialProgressLayer& radialLayer() const { return static_cast<ZMRadialProgressLayer&>(*layer()); }
    double progress() const { return radialLayer().progress(); }
    void setProgress(double p) { setProgressAnimated(p, false); }
    void setProgressAnimated(double p, bool animated) { setProgressAnimatedWithCompletion(p, animated, {}); }
    /// The ring eases to `p` over 0.25 s (at once when not animated); `completion` runs at the end.
    void setProgressAnimatedWithCompletion(double p, bool animated, Completion completion);
};
