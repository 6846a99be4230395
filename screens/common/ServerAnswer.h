// Reading a tenant server answer the way every screen must: a call failed when its exchange finished
// with a status of 400 or more or with a body that is not the JSON object the call needs, and such an
// answer takes the screen's failure path (its message, its retry) rather than reading as an empty page.
// Main thread.
#pragma once

#include "screens/base/ZMBaseViewController.h"
#include "platform/ns/Dictionary.h"

class ZRHTTPRequest;

namespace screens {

/// The answer as a JSON object, or nil when the call failed (see above). Reads the body through the
/// screen's parseJsonRequest, so the network activity indicator goes off as for any answer.
ns::Ref<ns::Dictionary> answerObject(ZMBaseViewController& screen, const ns::Ref<ZRHTTPRequest>& request);

/// Whether a detail's record holds any value: an empty object (the server's answer for an unknown id)
/// or a record whose every field is null is no record, and the detail reports a failure.
bool holdsRecord(const ns::Ref<ns::Dictionary>& record);

}  // namespace screens
