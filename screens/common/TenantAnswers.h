// The answers of the tenant server's calls and of the store lookup, as the screens read them: one
// description per call, found by the path the call asks for. Main thread.
#pragma once

#include <string_view>

#include "screens/common/AnswerShape.h"

namespace screens {

/// The description of the call whose address path ends with the call's path; nil for an address no
/// screen reads as a JSON answer.
const AnswerShape* answerShapeForPath(std::string_view addressPath);

/// The store lookup's answer: its count and its records, the last of which names a version.
const AnswerShape& storeLookupShape();

}  // namespace screens
