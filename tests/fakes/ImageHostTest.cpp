// The image host: each picture is the kind its name promises (the tests lean on it), the tenant's files
// are served beside them, and faults chosen in the address reach the client.
#include <gtest/gtest.h>
#include <httplib.h>

#include <string>

#include "fakes/images/ImageHost.h"
#include "fakes/tenant/TenantServer.h"

namespace {

// Reads four bytes as a big-endian number, so 00 00 75 30 gives 30000. The casts to uint8_t keep
// bytes of 0x80 and above from being sign-extended where char is signed. The caller must make sure
// that at + 3 lies inside the string.
uint32_t be32(const std::string& s, std::size_t at) {
    return uint32_t(uint8_t(s[at])) << 24 | uint32_t(uint8_t(s[at + 1])) << 16 | uint32_t(uint8_t(s[at + 2])) << 8 |
           uint8_t(s[at + 3]);
}

TEST(ImageHost, PicturesAreTheKindTheirNamesSay) {
    struct Png {
        const char* name;
        uint32_t width, height;
        // These are PNG's own codes: colour type 0 is grey, 2 is RGB, 3 is palette and 6 is RGBA;
        // interlace 1 is Adam7.
        int colourType, interlace;
    } pngs[] = {
        {"rgb.png", 120, 90, 2, 0},     {"rgba.png", 120, 90, 6, 0},       {"grey.png", 120, 90, 0, 0},
        {"palette.png", 120, 90, 3, 0}, {"interlaced.png", 120, 90, 2, 1}, {"1x1.png", 1, 1, 2, 0},
        {"photo@2x.png", 80, 60, 2, 0}, {"huge.png", 30000, 30000, 2, 0},  {"gen/3.png", 200, 200, 2, 0},
    };
    for (const auto& p : pngs) {
        std::string bytes = fakes::ImageHost::picture(p.name);
        // A PNG's signature and complete IHDR chunk take 33 bytes: 8, then 4 for the length, 4 for
        // the type, 13 of data and 4 of CRC. Passing this check keeps the fixed offsets below in
        // range.
        ASSERT_GT(bytes.size(), 33u) << p.name;
        EXPECT_EQ(bytes.substr(1, 3), "PNG") << p.name;
        // IHDR data starts at byte 16 with the width, then the height at 20, the colour type at 25
        // and the interlace method at 28. Nothing is decoded, so even the 30000 by 30000 picture
        // is cheap to check.
        EXPECT_EQ(be32(bytes, 16), p.width) << p.name;
        EXPECT_EQ(be32(bytes, 20), p.height) << p.name;
        EXPECT_EQ(int(bytes[25]), p.colourType) << p.name;
        EXPECT_EQ(int(bytes[28]), p.interlace) << p.name;
    }
    struct Jpeg {
        const char* name;
        bool progressive;
    } jpegs[] = {{"baseline.jpg", false},       {"progressive.jpg", true}, {"grey.jpg", false}, {"big.jpg", false},
                 {"big-progressive.jpg", true}, {"photo@2x.jpeg", false},  {"gen/3.jpg", false}};
    for (const auto& j : jpegs) {
        std::string bytes = fakes::ImageHost::picture(j.name);
        ASSERT_EQ(bytes.substr(0, 2), "\xFF\xD8") << j.name;
        // FF C2 is the frame header marker of a progressive JPEG. Compressed scan data cannot
        // imitate it, because an FF there is followed by a stuffed 00 or a restart marker.
        EXPECT_EQ(bytes.find("\xFF\xC2") != std::string::npos, j.progressive) << j.name;
    }
    EXPECT_EQ(fakes::ImageHost::picture("animated.gif").substr(0, 3), "GIF");
    // Two calls must give identical bytes, as the next test compares served bodies with a picture
    // it fetched separately.
    EXPECT_EQ(fakes::ImageHost::picture("rgb.png"), fakes::ImageHost::picture("rgb.png"));
    // A known extension is not enough: an unknown name gives an empty string.
    EXPECT_TRUE(fakes::ImageHost::picture("nothing.png").empty());
}

TEST(ImageHost, FaultsChosenInTheAddressReachTheClient) {
    fakes::ImageHost host;
    int port = host.start();
    httplib::Client client("127.0.0.1", port);
    std::string rgb = fakes::ImageHost::picture("rgb.png");
    struct Case {
        const char* target;
        int status;
        bool whole;  // the picture's bytes arrive whole
    } cases[] = {
        {"/images/rgb.png", 200, true},
        {"/images/rgb.png?status=500", 500, false},
        {"/images/missing.png", 404, false},
        {"/images/rgb.png?html=1", 200, false},
        {"/images/rgb.png?nolength=1&chunk=100", 200, true},
        {"/images/rgb.png?slow=50", 200, true},
        {"/images/rgb.png?delay=50", 200, true},
    };
    for (const auto& c : cases) {
        auto res = client.Get(c.target);
        ASSERT_TRUE(res) << c.target;
        EXPECT_EQ(res->status, c.status) << c.target;
        // Status and content are checked apart, since a fault can hide behind a 200: the html=1
        // answer succeeds but is not the picture.
        EXPECT_EQ(res->body == rgb, c.whole) << c.target;
    }
    auto nolength = client.Get("/images/rgb.png?nolength=1");
    ASSERT_TRUE(nolength);
    EXPECT_FALSE(nolength->has_header("Content-Length"));
    auto gzip = client.Get("/images/rgb.png?gzip=1");
    ASSERT_TRUE(gzip);
    EXPECT_EQ(gzip->get_header_value("Content-Encoding"), "gzip");
    EXPECT_FALSE(client.Get("/images/rgb.png?cut=100")) << "the connection drops inside the body";
    // Faulty answers count too, and the query is not part of the name: six rows of the table plus
    // the nolength, gzip and cut requests make nine.
    EXPECT_EQ(host.requestCount("rgb.png"), 9u);
    EXPECT_EQ(host.requestCount("missing.png"), 1u);
    host.stop();
}

TEST(ImageHost, TheTenantServesItsOwnFilesAndTheHostsPictures) {
    fakes::TenantServer tenant;
    int port = tenant.start();
    httplib::Client client("127.0.0.1", port);
    for (const char* name : {"p200x100.png", "p600x400.jpg", "broken.png", "baseline.jpg"}) {
        auto res = client.Get(std::string("/images/") + name);
        ASSERT_TRUE(res) << name;
        EXPECT_EQ(res->status, 200) << name;
    }
    // A path that climbs out of /images/ must find nothing.
    auto missing = client.Get("/images/../tenant.json");
    ASSERT_TRUE(missing);
    EXPECT_EQ(missing->status, 404);
    tenant.stop();
}

}  // namespace
