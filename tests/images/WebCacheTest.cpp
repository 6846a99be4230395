// Pictures from addresses on image views, buttons and annotation views: the last address wins, nil
// and failed addresses keep the placeholder, progressive loads show partials, and the view's slot.
#include <algorithm>

#include "images/WebCache.h"
#include "platform/ns/Activity.h"
#include "platform/ui/View.h"
#include "tests/images/WebImageFixture.h"

namespace {

ns::Ref<ui::Image> placeholderImage() { return ui::Image::imageWithData(dataOf(fakes::ImageHost::picture("1x1.png"))); }

class WebCacheTest : public WebImageTest {
  protected:
    ns::Ref<ui::ImageView> view = ui::makeView<ui::ImageView>(cg::Rect(0, 0, 100, 100));
    ns::Ref<ui::Image> placeholder = placeholderImage();
};

TEST_F(WebCacheTest, TheSecondAddressOnOneViewIsTheOneShown) {
    setImageWithURL(*view, url("rgb.png", "delay=200"), placeholder);
    EXPECT_EQ(view->image(), placeholder);
    setImageWithURL(*view, url("baseline.jpg"), placeholder);
    ASSERT_TRUE(spinUntilIdle());
    ASSERT_TRUE(view->image());
    EXPECT_EQ(view->image()->size().width, 160);
    // The first download was cancelled; nothing of it arrives later.
    spinUntil([] { return false; }, 0.4);
    EXPECT_EQ(view->image()->size().width, 160);
}

TEST_F(WebCacheTest, TheSameAddressSetTwiceRunsOnlyTheLiveCallsBlocks) {
    // The first call is cancelled by the second; its answer (from disk or the network) must not be
    // taken for the second's, whose blocks then never ran.
    struct Case {
        const char* what;
        std::string address;
        bool onDisk, succeeds;
    } cases[] = {
        {"from the network", url("rgb.png", "delay=100"), false, true},
        {"from the disk", url("baseline.jpg"), true, true},
        {"failing", url("missing.png"), false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.onDisk) {
            auto bytes = dataOf(fakes::ImageHost::picture("baseline.jpg"));
            cache()->storeImage(ui::Image::imageWithData(bytes), bytes, c.address, true);
            cache()->waitForDiskWrites();
            cache()->clearMemory();
        }
        int successes[2] = {0, 0}, failures[2] = {0, 0};
        for (int call = 0; call < 2; ++call)
            setImageWithURL(
                *view, c.address, placeholder, 0, [&, call](const ns::Ref<ui::Image>&) { ++successes[call]; },
                [&, call](const ns::Ref<ns::Error>&) { ++failures[call]; });
        ASSERT_TRUE(spinUntilIdle());
        spinUntil([] { return false; }, 0.2);
        EXPECT_EQ(successes[0] + failures[0], 0) << "the cancelled call";
        EXPECT_EQ(successes[1], c.succeeds ? 1 : 0);
        EXPECT_EQ(failures[1], c.succeeds ? 0 : 1);
    }
}

TEST_F(WebCacheTest, NilUnparsableFailedAndMissingAddressesKeepThePlaceholder) {
    struct Case {
        WebImageURL address;
        const char* what;
    } cases[] = {
        {nullptr, "nil"},
        {"http://[broken", "unparsable"},
        {url("missing.png"), "404"},
        {url("rgb.png", "status=500"), "500"},
        {url("page.png", "html=1"), "not a picture"},
        {url("rgb.png", "cut=200"), "cut short"},
        {url("huge.png"), "lying header"},
    };
    for (const auto& c : cases) {
        setImageWithURL(*view, c.address, placeholder);
        ASSERT_TRUE(spinUntilIdle()) << c.what;
        EXPECT_EQ(view->image(), placeholder) << c.what;
    }
}

TEST_F(WebCacheTest, AFailedAddressIsSilentUnlessRetried) {
    std::string address = url("page.png", "html=1");
    setImageWithURL(*view, address, placeholder);
    ASSERT_TRUE(spinUntilIdle());
    int failures = 0;
    setImageWithURL(*view, address, placeholder, 0, nullptr, [&](const ns::Ref<ns::Error>&) { ++failures; });
    ASSERT_TRUE(spinUntilIdle());
    EXPECT_EQ(failures, 0);
    setImageWithURL(*view, address, placeholder, ZWWebImageRetryFailed, nullptr,
                    [&](const ns::Ref<ns::Error>&) { ++failures; });
    ASSERT_TRUE(spinUntilIdle());
    EXPECT_EQ(failures, 1);
    EXPECT_EQ(host.requestCount("page.png"), 2u);
}

TEST_F(WebCacheTest, ProgressiveLoadsShowGrowingPartialsAndPlainOnesDoNot) {
    struct Case {
        unsigned options;
        bool partials;
    } cases[] = {{ZWWebImageProgressiveDownload, true}, {0, false}};
    for (const auto& c : cases) {
        ZWImageCache::sharedImageCache()->clearMemory();
        ZWImageCache::sharedImageCache()->clearDisk();
        // The host holds the second half back: long enough for the first half's decode to be shown even
        // when a sanitizer's build runs many tests at once.
        const std::string hold = c.partials ? "5000" : "1000";
        setImageWithURL(*view, url("big.jpg", "slow=" + hold + "&o=" + std::to_string(c.options)), placeholder,
                        c.options);
        bool sawPartial = false;
        while (ZWWebImageManager::sharedManager()->isBusy()) {
            spinUntil([] { return false; }, 0.02);
            auto shown = view->image();
            // A partial picture has its top rows and not yet its bottom ones.
            if (shown != placeholder && shown->cgImage()->pixel(0, 1535)[3] == 0) {
                sawPartial = true;
                EXPECT_EQ(shown->cgImage()->pixel(0, 0)[3], 255) << "rows fill from the top";
            }
        }
        EXPECT_EQ(sawPartial, c.partials) << c.options;
        EXPECT_EQ(view->image()->cgImage()->pixel(0, 1535)[3], 255) << "the final picture is whole";
    }
}

TEST_F(WebCacheTest, ButtonsSetThreeStatesForTheForegroundOrTheBackground) {
    auto button = ui::Button::buttonWithType(ui::ButtonType::Custom);
    // A new load on a button cancels its pending one of either kind: one after the other.
    setImageWithURL(*button, url("rgb.png"), placeholder);
    ASSERT_TRUE(spinUntilIdle());
    setBackgroundImageWithURL(*button, url("baseline.jpg"), placeholder);
    ASSERT_TRUE(spinUntilIdle());
    for (unsigned state : {ui::ControlStateNormal, ui::ControlStateSelected, ui::ControlStateHighlighted}) {
        ASSERT_TRUE(button->imageForState(state)) << state;
        EXPECT_EQ(button->imageForState(state)->size().width, 120) << state;
        ASSERT_TRUE(button->backgroundImageForState(state)) << state;
        EXPECT_EQ(button->backgroundImageForState(state)->size().width, 160) << state;
    }

    setImageWithURL(*button, url("grey.png", "delay=200"), placeholder);
    setBackgroundImageWithURL(*button, url("grey.jpg", "delay=200"), placeholder);
    cancelCurrentImageLoad(*button);
    ASSERT_TRUE(spinUntilIdle());
    EXPECT_EQ(host.requestCount("grey.png") + host.requestCount("grey.jpg"), 0u) << "both loads of the button end";
    EXPECT_EQ(button->imageForState(ui::ControlStateNormal), placeholder);
    EXPECT_EQ(button->backgroundImageForState(ui::ControlStateNormal), placeholder);
}

TEST_F(WebCacheTest, AnnotationViewsTakeThePictureAndItsSize) {
    auto pin = ui::AnnotationView::withAnnotation(nullptr, "pin");
    setImageWithURL(*pin, url("rgb.png"));
    ASSERT_TRUE(spinUntilIdle());
    ASSERT_TRUE(pin->image());
    EXPECT_EQ(pin->frame().size.width, 120);
}

TEST_F(WebCacheTest, TheViewIsHeldOnlyWhileItsRequestIsPending) {
    ns::Weak<ui::ImageView> weak = view;
    setImageWithURL(*view, url("rgb.png", "delay=100"));
    ASSERT_TRUE(view->associatedObject(kWebImageAdapterKey));
    view = nullptr;
    EXPECT_FALSE(weak.expired()) << "kept while the picture loads";
    ASSERT_TRUE(spinUntilIdle());
    EXPECT_TRUE(weak.expired()) << "let go once it has arrived";

    auto cancelled = ui::makeView<ui::ImageView>(cg::Rect(0, 0, 10, 10));
    weak = cancelled;
    setImageWithURL(*cancelled, url("rgb.png", "delay=100"));
    cancelCurrentImageLoad(*cancelled);
    cancelled = nullptr;
    EXPECT_TRUE(weak.expired()) << "and once its load is cancelled";
}

// The manager forgotten (a test's reset) with a picture still on the wire goes at once, and with it its hold on
// the activity count and on the view waiting for the picture: a downloader does not keep its manager, nor a
// view its adapter, so a load whose answer never comes keeps none of them.
TEST_F(WebCacheTest, AManagerForgottenWithALoadInFlightGoesWithTheViewItFed) {
    ns::Weak<ui::ImageView> weak = view;
    setImageWithURL(*view, url("rgb.png", "stall=1"));
    ASSERT_TRUE(spinUntil([&] { return manager()->downloaderCount() == 1; }));
    std::weak_ptr<ZWWebImageManager> old = manager();
    view = nullptr;
    EXPECT_FALSE(weak.expired()) << "kept while the picture loads";
    ZWWebImageManager::resetForTesting();
    // The answered look-up may hold the manager a moment longer: until the main thread lets go of it
    // for the reader queue.
    ASSERT_TRUE(spinUntil([&] { return old.expired(); }, 10));
    EXPECT_TRUE(weak.expired());
    const auto names = ns::Activity::pending();
    EXPECT_EQ(std::find(names.begin(), names.end(), "web images loading"), names.end());
}

TEST(ViewSlotTest, AssociatedObjectsAreKeptByKeyAndReleasedWithTheView) {
    auto view = ui::makeView<ui::View>(cg::Rect(0, 0, 1, 1));
    auto object = ns::String::make("kept");
    ns::Weak<ns::Object> weak = object;
    view->setAssociatedObject("a", object);
    object = nullptr;
    EXPECT_EQ(ns::description(view->associatedObject("a")), "kept");
    EXPECT_FALSE(view->associatedObject("b"));
    view->setAssociatedObject("b", ns::String::make("other"));
    view->setAssociatedObject("b", nullptr);
    EXPECT_FALSE(view->associatedObject("b"));
    view = nullptr;
    EXPECT_TRUE(weak.expired());
}

}  // namespace
