#include "demo/desktop/UprightScreen.h"

#include <cairo.h>

#include <cmath>
#include <utility>

#include "platform/ui/Renderer.h"
#include "platform/ui/Window.h"
#include "platform/ui/system/Application.h"
#include "platform/ui/system/Screen.h"

namespace desktop {

namespace {

cg::Size screenSize() {
    auto b = ui::Screen::mainScreen()->bounds();
    return {b.size.width, b.size.height};
}

// The quarter turn the interface stands at on the screen, as the window turns its root view: whole
// cosine and sine, so that pixels map onto pixels.
struct Turn {
    double cos = 1, sin = 0;
    bool none() const { return cos == 1; }
};
Turn interfaceTurn() {
    double angle =
        ui::Window::rotationAngleForOrientation(ui::Application::sharedApplication()->statusBarOrientation());
    return {std::round(std::cos(angle)), std::round(std::sin(angle))};
}

// The upright point `p` (of an upright area `upright` large) on a screen `screen` large: the turn
// about the centres.
cg::Point turnOnto(cg::Point p, cg::Size upright, cg::Size screen, Turn t) {
    double dx = p.x - upright.width / 2, dy = p.y - upright.height / 2;
    return {screen.width / 2 + t.cos * dx - t.sin * dy, screen.height / 2 + t.sin * dx + t.cos * dy};
}

}  // namespace

cg::Size uprightScreenSize() {
    cg::Size s = screenSize();
    if (interfaceTurn().cos == 0) std::swap(s.width, s.height);
    return s;
}

cg::Point screenPointFromUpright(cg::Point upright) {
    return turnOnto(upright, uprightScreenSize(), screenSize(), interfaceTurn());
}

ns::Ref<cg::Image> renderUprightScreen(double scale) {
    auto image = ui::Renderer::renderScreen(screenSize(), scale);
    const Turn t = interfaceTurn();
    if (!image || t.none()) return image;
    const int sw = int(image->width()), sh = int(image->height());
    const int uw = t.cos == 0 ? sh : sw, uh = t.cos == 0 ? sw : sh;
    cairo_surface_t* out = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, uw, uh);
    cairo_t* cr = cairo_create(out);
    cairo_set_source_surface(cr, image->surface(), 0, 0);
    // Each upright pixel takes the screen pixel it turns onto.
    cg::Point origin = turnOnto({0, 0}, {double(uw), double(uh)}, {double(sw), double(sh)}, t);
    cairo_matrix_t m;
    cairo_matrix_init(&m, t.cos, t.sin, -t.sin, t.cos, origin.x, origin.y);
    cairo_pattern_set_matrix(cairo_get_source(cr), &m);
    cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_NEAREST);
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_paint(cr);
    cairo_destroy(cr);
    return cg::Image::adoptSurface(out);
}

}  // namespace desktop
