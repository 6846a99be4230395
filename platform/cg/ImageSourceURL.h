// Image sources by address: the picture at an http(s) address is fetched synchronously on the
// calling thread through URL loading (cookies, cache and redirects as any load), within a time-out
// and a size cap, and read as an image source (pixel size from the header, images on demand). Any
// thread; the main thread waits for the answer, as the screens that size pictures this way expect.
#pragma once

#include <cstddef>

#include "platform/cg/ImageSource.h"
#include "platform/ns/Error.h"
#include "platform/ns/URL.h"

namespace cg {

struct ImageSourceURLLimits {
    double timeout = 10;                          // seconds for the whole fetch, redirects included
    std::size_t maxBytes = std::size_t(8) << 20;  // a larger body is not read
};

/// The source, or nil (with the reason in `error` when given) when the address is not http(s), the
/// fetch fails, times out, answers an HTTP error, passes the cap, or the bytes are no known image.
ns::Ref<ImageSource> createImageSourceWithURL(const ns::Ref<ns::URL>& url, const ImageSourceURLLimits& limits = {},
                                              ns::Ref<ns::Error>* error = nullptr);

/// The first image's properties of the picture at the address; nullopt when it cannot be read.
std::optional<ImageProperties> imagePropertiesAtURL(const ns::Ref<ns::URL>& url,
                                                    const ImageSourceURLLimits& limits = {});

}  // namespace cg
