// Recording stand-ins of system services: the saved-photos album and the map's annotation view.
#include <gtest/gtest.h>

#include "platform/ns/Log.h"
#include "platform/ns/RunLoop.h"
#include "platform/ns/String.h"
#include "platform/ui/AnnotationView.h"
#include "platform/ui/Layer.h"
#include "platform/ui/SavedPhotosAlbum.h"
#include "platform/ui/graphics/ImageContext.h"

namespace {

using namespace ui;

// Draws nothing: the image is whatever an empty bitmap context holds. The size is in points, so
// blank(20, 5, 2.0) still reports 20 by 5 and only its pixel count grows. The image must be
// fetched before the context ends, and each begin needs its end, or later drawing would land in a
// context left open.
ns::Ref<Image> blank(double w, double h, double scale = 1.0) {
    graphicsBeginImageContextWithOptions(cg::Size{w, h}, false, scale);
    auto image = graphicsGetImageFromCurrentImageContext();
    graphicsEndImageContext();
    return image;
}

TEST(SavedPhotosAlbum, KeepsPicturesInOrderAndReportsAfterTheWrite) {
    // The album is shared by the whole process, so pictures left by another test would break the
    // exact list comparison below.
    clearSavedPhotosForTesting();
    auto a = blank(4, 4), b = blank(2, 6);
    std::vector<std::pair<ns::Ref<Image>, ns::Ref<ns::Error>>> reports;
    auto record = [&](const ns::Ref<Image>& i, const ns::Ref<ns::Error>& e) { reports.emplace_back(i, e); };
    imageWriteToSavedPhotosAlbum(a, record);
    imageWriteToSavedPhotosAlbum(b);
    // Drops what was logged so far, so the count of 1 below belongs to the null write alone.
    ns::captureLogForTesting();
    imageWriteToSavedPhotosAlbum(nullptr, record);
    EXPECT_EQ(ns::captureLogForTesting().size(), 1u);
    EXPECT_EQ(savedPhotosForTesting(), (std::vector<ns::Ref<Image>>{a, b}));
    // No report arrives inside the write call itself; both wait for the main run loop. Three
    // writes give two reports because b was written without a callback.
    EXPECT_TRUE(reports.empty());
    // An assertion rather than an expectation, since the lines below index both reports.
    ASSERT_TRUE(ns::RunLoop::main()->runUntil([&] { return reports.size() == 2; }, 5));
    EXPECT_EQ(reports[0].first, a);
    EXPECT_FALSE(reports[0].second);
    EXPECT_FALSE(reports[1].first);
    ASSERT_TRUE(reports[1].second);
}

TEST(AnnotationView, TakesTheSizeOfItsImageAroundItsCentre) {
    auto annotation = ns::str("merchant");
    auto view = AnnotationView::withAnnotation(annotation, "Annotationputong");
    EXPECT_EQ(view->annotation(), annotation);
    EXPECT_EQ(view->reuseIdentifier(), "Annotationputong");
    view->setCenter(cg::Point{100, 50});
    struct Case {
        ns::Ref<Image> image;
        cg::Size size;
    };
    const Case cases[] = {
        {blank(20, 30), {20, 30}},
        {blank(20, 5, 2.0), {20, 5}},  // points, not pixels
        {nullptr, {20, 5}},            // no picture keeps the size
    };
    // The cases share one view and depend on their order: the null image expects 20 by 5 because
    // the case before it left that size. The centre is checked each time because resizing has to
    // grow the view around it, not from its origin.
    for (const auto& c : cases) {
        view->setImage(c.image);
        EXPECT_EQ(view->image(), c.image);
        EXPECT_EQ(view->bounds().size.width, c.size.width);
        EXPECT_EQ(view->bounds().size.height, c.size.height);
        EXPECT_EQ(view->center().x, 100);
        EXPECT_EQ(view->center().y, 50);
        EXPECT_EQ(view->layer()->contents(), c.image ? c.image->cgImage() : nullptr);
        if (c.image) {
            EXPECT_EQ(view->layer()->contentsScale(), c.image->scale());
        }
    }
    view->setSelected(true);
    view->setCenterOffset(cg::Point{0, -15});
    // Reuse drops the selection but keeps the centre offset, so the two values set just above part
    // ways here.
    view->prepareForReuse();
    EXPECT_FALSE(view->isSelected());
    EXPECT_EQ(view->centerOffset().y, -15);
}

}  // namespace
