/*
 * Builds the blocks that place a drawer view for a given percentage. Each block finds the view
 * through drawerView, gives up when there is none, resets the alpha or hinge where its own look
 * does not set them, and computes a transform from the percentage and the drawer's widths, keeping
 * nothing between calls. Left and right are mirror images. Parallax and the default look share the
 * stretch past full width.
 */
#include "widgets/drawer/ZMDrawerVisualState.h"

#include <cmath>

#include "platform/ns/Log.h"
#include "platform/ui/system/Screen.h"

namespace {

// The drawer's view for side 1 (left) or 2 (right); null for any other side or a missing drawer.
ui::View* drawerView(ZMDrawerController& d, int side) {
    ui::ViewController* vc = d.sideDrawerViewControllerForSide(side);
    if (side != 1 && side != 2) return nullptr;
    return vc ? vc->view().get() : nullptr;
}

double maximumWidth(ZMDrawerController& d, int side) {
    return side == 1 ? d.maximumLeftDrawerWidth() : d.maximumRightDrawerWidth();
}

double visibleWidth(ZMDrawerController& d, int side) {
    return side == 1 ? d.visibleLeftDrawerWidth() : d.visibleRightDrawerWidth();
}

// Takes back what another look set on the drawer when the chooser changes looks while the drawer is
// out: the door's hinge at an edge (left there, the drawer stood half its width off its place) and the
// fade of slide and scale (left there, a half-open drawer stayed half transparent).
void undoOtherLooks(ui::View& v, bool keepAlpha = false) {
    const auto& layer = v.layer();
    if (layer->anchorPoint() != cg::makePoint(0.5, 0.5)) layer->setAnchorPoint(cg::makePoint(0.5, 0.5));
    if (!keepAlpha && v.alpha() != 1) v.setAlpha(1);
}

// Past full width: stretched along x and moved out by half the stretch.
ui::Transform3D overshoot(ZMDrawerController& d, int side, double percent) {
    // With width 280 and percent 1.1 the stretch about the middle adds 14 on each side; moving a
    // left drawer by +14 keeps its outer edge still and puts all 28 toward the centre. This needs
    // the anchor in the middle, which undoOtherLooks restores beforehand.
    double dx = (percent - 1) * maximumWidth(d, side) / 2 * (side == 1 ? 1 : -1);
    return ui::transform3DConcat(ui::transform3DMakeScale(percent, 1, 1), ui::transform3DMakeTranslation(dx, 0, 0));
}

}  // namespace

ZMDrawerControllerDrawerVisualStateBlock ZMDrawerVisualState::slideAndScaleVisualStateBlock() {
    return [](ZMDrawerController& d, int side, double percent) {
        ui::View* v = drawerView(d, side);
        if (!v) return;
        undoOtherLooks(*v, true);
        // At percent 0.5 the scale is 0.95 and a left drawer stands 25 points to the right of its
        // place, half transparent.
        double scale = 0.9 + 0.1 * percent;
        double dx = (50 - 50 * percent) * (side == 1 ? 1 : -1);
        v->layer()->setTransform(ui::transform3DConcat(ui::transform3DMakeScale(scale, scale, scale),
                                                       ui::transform3DMakeTranslation(dx, 0, 0)));
        v->setAlpha(percent);
    };
}

ZMDrawerControllerDrawerVisualStateBlock ZMDrawerVisualState::slideVisualStateBlock() {
    return parallaxVisualStateBlockWithParallaxFactor(1.0);
}

ZMDrawerControllerDrawerVisualStateBlock ZMDrawerVisualState::swingingDoorVisualStateBlock() {
    return [](ZMDrawerController& d, int side, double percent) {
        ui::View* v = drawerView(d, side);
        if (!v) return;
        bool left = side == 1;
        if (v->alpha() != 1) v->setAlpha(1);
        double w = std::max(maximumWidth(d, side), visibleWidth(d, side));
        const auto& layer = v->layer();
        // Moving the anchor leaves the layer's position alone, so the layer shifts by half its
        // width; the w / 2 in the offsets below makes up for that. With w 280, a left drawer's
        // xOffset runs from -140 at percent 0 to 140 at percent 1.
        layer->setAnchorPoint(cg::makePoint(left ? 1.0 : 0.0, 0.5));
        layer->setShouldRasterize(true);
        layer->setRasterizationScale(ui::Screen::mainScreen()->scale());
        if (percent <= 1) {
            double xOffset = left ? w * percent - w / 2 : w / 2 - w * percent;
            double angle = left ? percent * M_PI / 2 - M_PI / 2 : M_PI / 2 - percent * M_PI / 2;
            ui::Transform3D t = ui::kTransform3DIdentity;
            // Perspective has to be in the matrix before the rotation is applied to it. The angle
            // goes from a quarter turn, edge on, at percent 0 to flat at 1.
            t.m34 = -1.0 / 1000;
            t = ui::transform3DRotate(t, angle, 0, 1, 0);
            layer->setTransform(ui::transform3DConcat(t, ui::transform3DMakeTranslation(xOffset, 0, 0)));
        } else {
            layer->setTransform(ui::transform3DConcat(ui::transform3DMakeScale(percent, 1, 1),
                                                      ui::transform3DMakeTranslation(left ? w / 2 : -w / 2, 0, 0)));
        }
    };
}

ZMDrawerControllerDrawerVisualStateBlock ZMDrawerVisualState::parallaxVisualStateBlockWithParallaxFactor(
    double factor) {
    // Zero would divide by zero below, and a negative factor would start the drawer on the wrong
    // side. Infinity is replaced as well.
    if (!std::isfinite(factor) || factor <= 0) {
        ns::log("drawer: parallax factor " + std::to_string(factor) + " replaced by 1");
        factor = 1;
    }
    return [factor](ZMDrawerController& d, int side, double percent) {
        ui::View* v = drawerView(d, side);
        if (!v) return;
        undoOtherLooks(*v);
        if (percent > 1) {
            v->layer()->setTransform(overshoot(d, side, percent));
            return;
        }
        double distance = std::max(maximumWidth(d, side), visibleWidth(d, side));
        // With distance 280 and factor 2 a left drawer is at -140 for percent 0, -70 for 0.5 and 0
        // for 1.
        double dx = side == 1 ? distance * percent / factor - distance / factor
                              : distance / factor - distance * percent / factor;
        v->layer()->setTransform(ui::transform3DMakeTranslation(dx, 0, 0));
    };
}

ZMDrawerControllerDrawerVisualStateBlock ZMDrawerVisualState::defaultVisualStateBlock() {
    return [](ZMDrawerController& d, int side, double percent) {
        ui::View* v = drawerView(d, side);
        if (!v) return;
        undoOtherLooks(*v);
        // Setting the identity also removes a transform that another look left behind.
        v->layer()->setTransform(percent > 1 ? overshoot(d, side, percent) : ui::kTransform3DIdentity);
    };
}
