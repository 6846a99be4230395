/*
 * Loads pictures by address from a local fake server and checks both what comes back and how
 * failures are reported. The fixture registers one handler per kind of answer before it starts the
 * server, and the tests then build addresses from the running server. Good addresses must give the
 * pixel size and a decodable image, a redirect included. Bad ones must give no source, an error
 * and a prompt return, under limits on time and on size.
 */
#include <gtest/gtest.h>

#include <chrono>

#include "fakes/kit/FakeServer.h"
#include "platform/cg/Context.h"
#include "platform/cg/ImageSourceURL.h"
#include "platform/ns/URLConnection.h"

namespace {

// Draws a plain red bitmap of the given size and encodes it, so the tests need no picture file and
// know the dimensions in advance.
std::string pngBytes(int w, int h) {
    auto ctx = cg::Context::createBitmap(
        nullptr, w, h, 8, 0, cg::ColorSpace::deviceRGB(),
        static_cast<uint32_t>(cg::AlphaInfo::PremultipliedFirst) | cg::kBitmapByteOrder32Little);
    ctx->setRGBFillColor(1, 0, 0, 1);
    ctx->fillRect(cg::Rect(0, 0, w, h));
    auto data = cg::pngRepresentation(ctx->createImage());
    // The length is passed explicitly because PNG data contains zero bytes, at which a plain C
    // string would end.
    return std::string(reinterpret_cast<const char*>(data->bytes()), data->length());
}

class ImageSourceURL : public ::testing::Test {
  protected:
    void SetUp() override {
        // The returned handler holds its own copy of the bytes, since it runs long after this
        // function has returned. It labels them image/png whatever they are, so the corrupt and
        // plain-text cases have to be refused for their content, not for their type.
        auto picture = [](std::string bytes) {
            return [bytes](const fakes::RecordedRequest&) {
                fakes::Response r = fakes::Response::text(bytes);
                r.contentType = "image/png";
                return r;
            };
        };
        server.get("/600x400.png", picture(pngBytes(600, 400)));
        server.get("/moved.png",
                   [](const fakes::RecordedRequest&) { return fakes::Response::redirect(302, "/600x400.png"); });
        // The bytes open with the genuine PNG signature, so a look at the first eight bytes is not
        // enough to refuse them.
        server.get("/corrupt.png", picture("\x89PNG\r\n\x1a\nthis is not a picture"));
        server.get("/text", picture("plain words"));
        server.get("/huge.png", [](const fakes::RecordedRequest&) {
            fakes::Response r;
            // The body is 4 MiB, four times the 1 MiB that the table below allows for this
            // address.
            r.generatedBodySize = std::size_t(4) << 20;
            r.contentType = "image/png";
            return r;
        });
        server.get("/slow.png", [](const fakes::RecordedRequest&) {
            fakes::Response r = fakes::Response::text("x");
            r.delayBeforeHeaders = std::chrono::milliseconds(3000);
            return r;
        });
        server.start();
    }
    ns::Ref<ns::URL> url(const std::string& path) { return ns::URL::withString(server.url(path)); }
    fakes::FakeServer server;
};

TEST_F(ImageSourceURL, ReadsThePixelSizeOfAPictureByAddress) {
    for (const char* path : {"/600x400.png", "/moved.png"}) {
        auto props = cg::imagePropertiesAtURL(url(path));
        ASSERT_TRUE(props) << path;
        EXPECT_EQ(props->pixelWidth, 600u);
        EXPECT_EQ(props->pixelHeight, 400u);
    }
    auto source = cg::createImageSourceWithURL(url("/600x400.png"));
    ASSERT_TRUE(source);
    EXPECT_TRUE(source->createImageAtIndex(0));
}

TEST_F(ImageSourceURL, UnreadableAddressesGiveNothingWithAReason) {
    struct Case {
        std::string address;
        cg::ImageSourceURLLimits limits;
        long code;  // 0: any error
    };
    Case cases[] = {
        {server.url("/missing.png"), {}, 404},
        {server.url("/corrupt.png"), {}, 0},
        {server.url("/text"), {}, 0},
        {server.url("/huge.png"), {10, 1 << 20}, ns::URLErrorDataLengthExceedsMaximum},
        {server.url("/slow.png"), {0.3, 1 << 20}, ns::URLErrorTimedOut},
        {"ftp://example.com/a.png", {}, ns::URLErrorUnsupportedURL},
        {"http://127.0.0.1:1/a.png", {}, ns::URLErrorCannotConnectToHost},
    };
    for (const auto& c : cases) {
        // Declared inside the loop so that a reason left by an earlier case cannot satisfy the
        // check for this one.
        ns::Ref<ns::Error> error;
        auto start = std::chrono::steady_clock::now();
        EXPECT_FALSE(cg::createImageSourceWithURL(ns::URL::withString(c.address), c.limits, &error)) << c.address;
        double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        ASSERT_TRUE(error) << c.address;
        if (c.code) {
            EXPECT_EQ(error->code(), c.code) << c.address;
        }
        // The bound lies below the slow handler's 3 s delay, so a call that waited for those
        // headers instead of stopping at its 0.3 s limit would fail here.
        EXPECT_LT(seconds, 2.5) << c.address;
        EXPECT_FALSE(cg::imagePropertiesAtURL(ns::URL::withString(c.address), c.limits)) << c.address;
    }
    EXPECT_FALSE(cg::createImageSourceWithURL(nullptr));
}

}  // namespace
