/*
 * Checks a parsed answer against its expected fields and returns a dictionary that fits, or null.
 * checkedAnswer() asks holds() about each value, and holds() calls back into checkedAnswer() for
 * nested records, so the check goes as deep as the description does. Copying waits until an
 * optional field has to be removed.
 */
#include "screens/common/AnswerShape.h"

#include "platform/ns/Array.h"
#include "platform/ns/Null.h"
#include "platform/ns/Number.h"
#include "platform/ns/String.h"

namespace screens {
namespace {

using Kind = AnswerField::Kind;

bool isText(const ns::Id& value) { return ns::asString(value) != nullptr; }
bool isNumber(const ns::Id& value) { return ns::as<ns::Number>(value) != nullptr; }

// Whether the value is of the field's kind, its inner fields included.
bool holds(const ns::Id& value, const AnswerField& field) {
    switch (field.kind) {
        case Kind::Text:
            return isText(value);
        case Kind::Number:
            return isNumber(value);
        case Kind::TextOrNumber:
            return isText(value) || isNumber(value);
        case Kind::Record:
            // Only the verdict is used. The inner result is dropped, so an unfit optional field
            // inside a nested record stays in the outer answer.
            return checkedAnswer(value, field.inner) != nullptr;
        case Kind::Records: {
            auto* list = ns::as<ns::Array>(value);
            if (!list) return false;
            // An empty array passes, while a single unfit element rejects the whole array.
            for (std::size_t i = 0; i < list->count(); ++i)
                if (!checkedAnswer(list->objectAtIndex(i), field.inner)) return false;
            return true;
        }
    }
    return false;
}

}  // namespace

ns::Ref<ns::Dictionary> checkedAnswer(const ns::Id& parsed, std::span<const AnswerField> fields) {
    auto answer = ns::asRef<ns::Dictionary>(parsed);
    if (!answer) return nullptr;
    ns::Ref<ns::MutableDictionary> trimmed;
    for (const auto& field : fields) {
        const ns::Id value = answer->objectForStringKey(field.key);
        if (value && !ns::isNull(value) && holds(value, field)) continue;
        if (field.required) return nullptr;
        // An absent optional field needs no removal and so no copy. An explicit null is a value
        // and goes on to be taken out.
        if (!value) continue;
        if (!trimmed) trimmed = ns::asRef<ns::MutableDictionary>(answer->mutableCopy());
        trimmed->removeObjectForKey(field.key);
    }
    if (trimmed) return trimmed;
    return answer;
}

}  // namespace screens
