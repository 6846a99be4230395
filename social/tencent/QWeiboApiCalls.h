// What the synchronous and asynchronous OAuth 1.0 APIs build alike: the call's key and the parameters
// of a timeline or a post.
#pragma once

#include <optional>
#include <string>

#include "platform/ns/Dictionary.h"
#include "social/tencent/QOauthKey.h"

namespace qweibo {

using Text = std::optional<std::string>;

ns::Ref<QOauthKey> makeKey(const Text& consumerKey, const Text& consumerSecret, const Text& tokenKey,
                           const Text& tokenSecret);
/// "format" ("xml" for result type 0, else "json"), "pageflag", "reqnum".
ns::Ref<ns::MutableDictionary> timelineParameters(int resultType, int pageFlag, int reqNum);
/// "content" and "clientip" "127.0.0.1".
ns::Ref<ns::MutableDictionary> postParameters(const Text& content);

}  // namespace qweibo
