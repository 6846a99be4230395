/*
 * Builds errors and derives their texts from the user-info dictionary, which the constructor
 * replaces with an empty one when none is given, so the readers here use it without a null test.
 */
#include "platform/ns/Error.h"

namespace ns {

Ref<Error> Error::withDescription(std::string domain, long code, std::string description) {
    return make(std::move(domain), code,
                Dictionary::withStringPairs({{kLocalizedDescriptionKey, str(std::move(description))}}));
}

std::string Error::localizedDescription() const {
    // An entry of another type counts as missing, and the text is then composed from domain and
    // code.
    if (auto* s = asString(userInfo_->objectForStringKey(kLocalizedDescriptionKey))) return *s;
    return "The operation couldn\u2019t be completed. (" + domain_ + " error " + std::to_string(code_) + ".)";
}

std::string Error::localizedFailureReason() const {
    auto* s = asString(userInfo_->objectForStringKey(kLocalizedFailureReasonErrorKey));
    return s ? *s : std::string();
}

Ref<Error> Error::underlyingError() const { return asRef<Error>(userInfo_->objectForStringKey(kUnderlyingErrorKey)); }

std::string Error::description() const {
    std::string out =
        "Error Domain=" + domain_ + " Code=" + std::to_string(code_) + " \"" + localizedDescription() + "\"";
    // An empty user info is left out of the text.
    if (userInfo_->count()) out += " UserInfo=" + userInfo_->description();
    return out;
}

bool Error::isEqual(const Object& other) const {
    if (this == &other) return true;
    auto* o = dynamic_cast<const Error*>(&other);
    // The cheap fields come first; the dictionaries are compared last.
    return o && o->domain_ == domain_ && o->code_ == code_ && userInfo_->isEqual(*o->userInfo_);
}

}  // namespace ns
