// Turns a form submission into the request it sends: the fields form-encoded (UTF-8, spaces as "+"),
// in the address's query for GET (replacing any query the action had) or in the body for POST.
// Pure functions; any thread.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "platform/ns/URLRequest.h"
#include "platform/ui/web/WebPage.h"

namespace ui {

/// "a=1&b=x+y": names and values escaped as forms send them.
std::string formEncode(const std::vector<std::pair<std::string, std::string>>& fields);

/// The request; nil when the action is not a usable address.
ns::Ref<ns::URLRequest> makeFormRequest(const WebFormSubmission& submission, double timeoutInterval = 60.0);

}  // namespace ui
