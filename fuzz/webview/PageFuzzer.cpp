// Any bytes as a page: parsed (nesting capped), laid out at two widths, drawn, asked for its text,
// links and forms, and tapped, as the web view does with what a server sends.
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/cg/Context.h"
#include "platform/ui/web/DataDetectors.h"
#include "platform/ui/web/WebPage.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string html(reinterpret_cast<const char*>(data), size);
    auto images = std::make_shared<ui::WebImageMap>();
    ui::WebPage page(html, ns::URL::withString("http://example.com/a/page.html"), images);
    page.layout(320, 480);
    page.layout(97, 100);
    static auto ctx = cg::Context::createBitmap(nullptr, 160, 240, 8, 0, cg::ColorSpace::deviceRGB(),
                                                static_cast<uint32_t>(cg::AlphaInfo::PremultipliedFirst));
    page.draw(*ctx, cg::Rect(0, 0, 97, 240));
    std::string text = page.innerText();
    (void)ui::detectData(text, ui::DataDetectorTypeAll);
    (void)page.title();
    for (const auto& link : page.links()) (void)page.resolve(link.href);
    for (std::size_t i = 0; i < page.formCount() && i < 4; ++i) (void)page.submission(i);
    (void)page.linkAtPoint(20, 20);
    (void)page.textAtPoint(30, 12);
    (void)page.submissionAtPoint(10, 30);
    (void)page.countOfTag("div");
    if (page.addStyle("body", 0, "height: 50px")) page.layout(320, 480);
    return 0;
}
