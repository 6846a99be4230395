// What a server answer must hold for its screen to show it: each field by key, with the kind of value it
// takes and whether the screen needs it. A field the screen needs that is missing, null or of another
// kind makes the answer no answer (the screen's failure path); an optional field of another kind is read
// as absent, never as a zero or an empty record. Main thread.
#pragma once

#include <span>
#include <string_view>

#include "platform/ns/Dictionary.h"

namespace screens {

struct AnswerField {
    enum class Kind {
        Text,          // a string
        Number,        // a JSON number
        TextOrNumber,  // either (a phone or an id the server sends both ways)
        Record,        // an object holding the required fields of `inner`
        Records,       // an array whose every element is an object holding the required fields of `inner`
    };
    std::string_view key;
    Kind kind;
    bool required = true;
    std::span<const AnswerField> inner = {};
};

/// A call's answer: its path (the end of the request's address path) and its fields.
struct AnswerShape {
    std::string_view path;
    std::span<const AnswerField> fields;
};

/// The answer when it is a JSON object holding every required field of `fields` in its kind, with the
/// optional fields of another kind (or null) taken out; nil otherwise. The object returned is a copy
/// whenever a field was taken out, so the parsed answer is left as it came.
ns::Ref<ns::Dictionary> checkedAnswer(const ns::Id& parsed, std::span<const AnswerField> fields);

}  // namespace screens
