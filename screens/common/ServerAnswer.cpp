/*
 * Turns a finished request into a dictionary a screen can show, or null when the call failed. Each
 * overload rejects failed exchanges and passes the parsed body to checkedAnswer(). They differ in
 * whether the screen does the parsing and whether the field description is given or looked up by
 * path. holdsRecord() is a separate test for details, to be applied to a record already read.
 */
#include "screens/common/ServerAnswer.h"

#include "core/FatherModel.h"
#include "json/zjson/ZJsonParsing.h"
#include "net/ZRHTTPRequest.h"
#include "platform/ns/Null.h"
#include "platform/ns/Unicode.h"
#include "screens/common/TenantAnswers.h"

namespace screens {
namespace {

// The path the request asked for: a redirect does not change which call this is.
std::string askedPath(const ns::Ref<ZRHTTPRequest>& request) {
    auto url = request->originalURL() ? request->originalURL() : request->url();
    return url ? url->path() : std::string();
}

}  // namespace

ns::Ref<ns::Dictionary> answerObject(ZMBaseViewController& screen, const ns::Ref<ZRHTTPRequest>& request) {
    std::size_t entries = 0;
    return answerObject(screen, request, entries);
}

ns::Ref<ns::Dictionary> answerObject(ZMBaseViewController& screen, const ns::Ref<ZRHTTPRequest>& request,
                                     std::size_t& entriesAsSent) {
    entriesAsSent = 0;
    // Parsing comes before the failure test on purpose: it also turns off the activity indicator,
    // which has to happen for a failed call too.
    const ns::Id parsed = screen.parseJsonRequest(request);
    if (!request || FatherModel::answeredWithFailure(request)) return nullptr;
    const AnswerShape* shape = answerShapeForPath(askedPath(request));
    auto answer = checkedAnswer(parsed, shape ? shape->fields : std::span<const AnswerField>());
    // Counts parsed, not answer, which may have lost fields. A non-null answer proves that parsed
    // is a dictionary, so the cast cannot give null here.
    if (answer) entriesAsSent = ns::as<ns::Dictionary>(parsed)->count();
    return answer;
}

ns::Ref<ns::Dictionary> answerObject(ZMBaseViewController& screen, const ns::Ref<ZRHTTPRequest>& request,
                                     const AnswerShape& shape) {
    const ns::Id parsed = screen.parseJsonRequest(request);
    if (!request || FatherModel::answeredWithFailure(request)) return nullptr;
    return checkedAnswer(parsed, shape.fields);
}

ns::Ref<ns::Dictionary> answerObject(const ns::Ref<ZRHTTPRequest>& request, const AnswerShape& shape) {
    if (!request || FatherModel::answeredWithFailure(request)) return nullptr;
    auto body = request->responseData();
    // A body that is not valid UTF-8 counts as a failed call and never reaches the JSON reader.
    if (!body || !ns::utf8IsValid(body->view())) return nullptr;
    return checkedAnswer(JSONValue(body->view()), shape.fields);
}

bool holdsRecord(const ns::Ref<ns::Dictionary>& record) {
    if (!record) return false;
    bool any = false;
    record->enumerateKeysAndObjects([&](const ns::Id&, const ns::Id& value, bool& stop) {
        // Stops at the first value that is not null. An empty string or a zero counts as a value.
        if (value && !ns::isNull(value)) any = stop = true;
    });
    return any;
}

}  // namespace screens
