// Helpers the reply parsers share for numbers and fixed GBK fields.
#pragma once

#include <string>

struct cJSON;

namespace zazengine {

/// A UTF-8 reply body as GBK bytes; false when it is not UTF-8 or cannot be converted.
bool ReplyBodyToGbk(const char* body, int length, std::string& out);
/// Toward zero, saturated at the 32-bit limits; NaN gives 0.
int SaturateToInt(double v);
/// A numeric text read as a double, then SaturateToInt; null or non-numeric gives 0.
int TextToInt(const char* text);
/// A numeric text as a double; null, non-numeric or NaN gives 0.
double TextToDouble(const char* text);
/// Bytes of `text` that fit in `limit` without splitting a two-byte GBK character.
int GbkFitLength(const char* text, int limit);
/// `text` into a field of `size` bytes: what fits whole (GbkFitLength of size - 1), then a zero.
void CopyGbk(char* field, int size, const char* text);

}  // namespace zazengine

#include <cjson/cJSON.h>

#include <cstddef>

#include "engine/services/CJsonReplyParser.h"

namespace zazengine {

/// GetString into a fixed field, its size taken from the field.
template <size_t N>
int GetField(const cJSON* object, const char* name, char (&field)[N], bool dropRepeats = false) {
    return CJsonReplyParser::GetString(object, name, field, int(N), dropRepeats);
}

/// An optional number: the field keeps its value when the member is missing or not a number.
inline void OptInt(const cJSON* object, const char* name, int* field) {
    int v = 0;
    if (CJsonReplyParser::GetInt(object, name, &v)) *field = v;
}

/// The member when it has cJSON kind `kind` (an object argument that is not an object gives null).
const cJSON* Member(const cJSON* object, const char* name);
const cJSON* ObjectMember(const cJSON* object, const char* name);
const cJSON* ArrayMember(const cJSON* object, const char* name);
/// The member's text when it is a string, else null.
const char* StringMember(const cJSON* object, const char* name);

}  // namespace zazengine

namespace zazengine {

/// Parses straight into a new last element of `list` (no copy of a finished record); the element is
/// removed again when `parse` gives 0. 1 when it stays.
template <class T, class ARG, class F>
int AppendParsed(CVArray<T, ARG>& list, F&& parse) {
    int n = list.GetSize();
    if (!list.SetSize(n + 1)) return 0;
    if (parse(list[n])) return 1;
    list.SetSize(n);
    return 0;
}

}  // namespace zazengine

namespace zazengine {

/// Every item of `array` through parse(item, element) into a new last element of `list`; items that do not
/// parse are left out.
template <class T, class ARG, class F>
void AppendEach(const cJSON* array, CVArray<T, ARG>& list, F&& parse) {
    const cJSON* item = nullptr;
    cJSON_ArrayForEach(item, array) {
        AppendParsed(list, [&](T& element) { return parse(item, &element); });
    }
}

}  // namespace zazengine
