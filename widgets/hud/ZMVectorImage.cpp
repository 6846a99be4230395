/*
 * Turns lists of "x,y" pairs into filled polygons. The image method opens a square bitmap context,
 * has the drawing method scale and fill the points in it, then takes the picture and closes the
 * context. The drawing method also works alone wherever a context is current.
 */
#include "widgets/hud/ZMVectorImage.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <sstream>

#include "platform/ui/graphics/ImageContext.h"
#include "platform/ui/graphics/ScreenScale.h"

const char* ZMVectorImage::checkMarkVectorString() {
    return "434.442,58.997 195.559,297.881 77.554,179.88 0,257.438 195.559,453.003 512,136.551";
}

const char* ZMVectorImage::xMarkVectorString() {
    return "512,120.859 391.141,0 255.997,135.146 120.855,0 0,120.859 135.132,256.006 0,391.146 120.855,512 "
           "255.997,376.872 391.141,512 512,391.146 376.862,256.006";
}

std::string ZMVectorImage::vectorPointStringForShapeType(int type) {
    if (type == kCheckMark) return checkMarkVectorString();
    if (type == kXMark) return xMarkVectorString();
    return {};
}

void ZMVectorImage::drawShapeOfType(int type, cg::Size size, const ns::Ref<ui::Color>& fillColor) {
    auto ctx = ui::graphicsGetCurrentContext();
    std::string points = vectorPointStringForShapeType(type);
    if (!ctx || points.empty()) return;
    std::istringstream in(points);
    std::string pair;
    bool first = true;
    ctx->beginPath();
    while (in >> pair) {
        auto comma = pair.find(',');
        if (comma == std::string::npos) continue;
        // The first strtod stops at the comma. For a side of 28, "434.442,58.997" lands at about
        // 23.76, 3.23.
        double x = std::strtod(pair.c_str(), nullptr), y = std::strtod(pair.c_str() + comma + 1, nullptr);
        x = size.width * x / 512, y = size.height * y / 512;
        if (first)
            ctx->moveToPoint(x, y);
        else
            ctx->addLineToPoint(x, y);
        first = false;
    }
    if (first) return;
    ctx->closePath();
    // With no colour given, the context's current fill colour is used.
    if (fillColor) fillColor->setFill();
    ctx->fillPath();
}

ns::Ref<ui::Image> ZMVectorImage::vectorImageShapeOfType(int type, cg::Size size, const ns::Ref<ui::Color>& fillColor) {
    // A size of 20 x 30 gives a 30 x 30 square, which keeps the shape's proportions.
    double side = std::max(size.width, size.height);
    if (!std::isfinite(side) || side <= 0) return nullptr;
    cg::Size square{side, side};
    ui::graphicsBeginImageContextWithOptions(square, false, ui::mainScreenScale());
    // An unknown type draws nothing, yet the caller still gets an image, a blank one.
    drawShapeOfType(type, square, fillColor);
    auto image = ui::graphicsGetImageFromCurrentImageContext();
    ui::graphicsEndImageContext();
    return image;
}
