// Reading a tenant server answer the way every screen must: a call failed when its exchange finished
// with a status of 400 or more, or with a body that is not the JSON object the call's description
// (TenantAnswers) asks for, and such an answer takes the screen's failure path (its message, its retry)
// rather than reading as an empty page or a page of defaults. Main thread.
#pragma once

#include "platform/ns/Dictionary.h"
#include "screens/base/ZMBaseViewController.h"
#include "screens/common/AnswerShape.h"

class ZRHTTPRequest;

namespace screens {

/// The answer as a JSON object that holds what its call needs (the description found by the path the
/// request asked for; any object for a path without one), or nil when the call failed (see above).
/// Optional fields of the wrong kind are taken out. Reads the body through the screen's
/// parseJsonRequest, so the network activity indicator goes off as for any answer.
ns::Ref<ns::Dictionary> answerObject(ZMBaseViewController& screen, const ns::Ref<ZRHTTPRequest>& request);
/// The same, also giving how many entries the object held as it came, before optional fields of
/// another kind were taken out (0 when the call failed): a screen that judges an answer by its size
/// judges what the server sent.
ns::Ref<ns::Dictionary> answerObject(ZMBaseViewController& screen, const ns::Ref<ZRHTTPRequest>& request,
                                     std::size_t& entriesAsSent);
/// The same, held to the description given.
ns::Ref<ns::Dictionary> answerObject(ZMBaseViewController& screen, const ns::Ref<ZRHTTPRequest>& request,
                                     const AnswerShape& shape);
/// The same for a reader that is no screen: the body read as UTF-8 JSON, nothing else touched.
ns::Ref<ns::Dictionary> answerObject(const ns::Ref<ZRHTTPRequest>& request, const AnswerShape& shape);

/// Whether a detail's record holds any value: an empty object (the server's answer for an unknown id)
/// or a record whose every field is null is no record, and the detail reports a failure.
bool holdsRecord(const ns::Ref<ns::Dictionary>& record);

}  // namespace screens
