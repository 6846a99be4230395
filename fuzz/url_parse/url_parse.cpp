// URL parsing and relative resolution. Input: a base text, a line feed, then a reference text (without a
// line feed the whole input is one text). Never crashes, and every absolute string reads back as a URL
// with the same parts.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "platform/ns/URL.h"

using ns::URL;

namespace {

void require(bool ok) {
    if (!ok) std::abort();
}

void exercise(const ns::Ref<URL>& u) {
    if (!u) return;
    (void)u->host(), (void)u->port(), (void)u->user(), (void)u->password(), (void)u->path();
    (void)u->resourceSpecifier(), (void)u->lastPathComponent(), (void)u->pathExtension(), (void)u->isFileURL();
    (void)u->hash();
    require(u->isEqual(*u));

    // The absolute string is a URL of its own whose parts are the resolved ones.
    auto again = URL::withString(u->absoluteString());
    require(again != nullptr);
    require(again->absoluteString() == u->absoluteString());
    require(again->scheme() == u->scheme() && again->query() == u->query() && again->fragment() == u->fragment());
    require(again->host() == u->host() && again->port() == u->port() && again->user() == u->user());
    // A resolved path reads back the same, up to the guards recomposition puts before it ("/." or "./").
    if (u->baseURL())
        require(URL::removeDotSegments(again->resolvedComponents().path) ==
                URL::removeDotSegments(u->resolvedComponents().path));
    require(u->absoluteURL() != nullptr);

    auto appended = u->URLByAppendingPathComponent("x y");
    if (appended) require(URL::withString(appended->absoluteString()) != nullptr);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view in(reinterpret_cast<const char*>(data), size);
    auto nl = in.find('\n');
    if (nl == std::string_view::npos) {
        exercise(URL::withString(in));
        return 0;
    }
    auto base = URL::withString(in.substr(0, nl));
    exercise(base);
    auto ref = URL::withStringRelativeTo(in.substr(nl + 1), base);
    exercise(ref);
    return 0;
}
