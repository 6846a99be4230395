#include "screens/common/ListPaging.h"

#include "net/ZRHTTPRequest.h"
#include "net/ZRHTTPRequestError.h"
#include "platform/ns/Coercion.h"
#include "platform/ns/Error.h"
#include "platform/ns/String.h"

namespace screens {

ns::Ref<ns::Array> arrayIn(const ns::Id& answer, std::string_view key) {
    auto dictionary = ns::asRef<ns::Dictionary>(answer);
    return dictionary ? ns::asRef<ns::Array>(dictionary->objectForStringKey(key)) : nullptr;
}

ns::Ref<ns::Dictionary> recordAt(const ns::Ref<ns::Array>& list, std::size_t index) {
    auto record = list ? ns::asRef<ns::Dictionary>(list->objectAtIndexOrNil(index)) : nullptr;
    return record ? record : ns::Dictionary::dictionary();
}

std::optional<std::string> optionalText(const ns::Ref<ns::Dictionary>& record, std::string_view key) {
    if (!record) return std::nullopt;
    const std::string* text = ns::asString(record->objectForStringKey(key));
    return text ? std::optional<std::string>(*text) : std::nullopt;
}

std::string textField(const ns::Ref<ns::Dictionary>& record, std::string_view key) {
    return optionalText(record, key).value_or("");
}

long longField(const ns::Ref<ns::Dictionary>& record, std::string_view key) {
    return record ? ns::integerValue(record->objectForStringKey(key)) : 0;
}

bool wasReplaced(const ns::Ref<ZRHTTPRequest>& request) {
    auto error = request ? request->error() : nullptr;
    return error && error->domain() == kZRHTTPRequestErrorDomain && error->code() == ZRRequestCancelledErrorType;
}

long PageCursor::restart() {
    if (!inFlight_) before_ = page_;
    page_ = 1;
    inFlight_ = true;
    return page_;
}

std::optional<long> PageCursor::next() {
    if (inFlight_ || !more_) return std::nullopt;
    before_ = page_;
    ++page_;
    inFlight_ = true;
    return page_;
}

void PageCursor::finished(std::size_t records) {
    inFlight_ = false;
    if (records == 0 && page_ > 1) {
        more_ = false;
        page_ = before_;
    }
}

void PageCursor::failed() {
    inFlight_ = false;
    page_ = before_;
}

}  // namespace screens
