// Realistic answers of the map service's search, route, suggestion, geocode and location requests, set in
// the demo region (the merchants' city), as UTF-8 JSON with geometry in hundredths of map units and encoded
// by the fake's own point-string encoder. Beside each answer stand its hostile variants (required members
// missing in turn, wrong kinds, nulls, huge texts and numbers, odd geometry texts, deep nesting). Plain
// functions: any thread.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace fakes::search {

using Point = std::pair<int32_t, int32_t>;

/// A point: "." "=" twelve digits ";" (15 characters).
std::string PointString(Point p);
/// Two bounding corners and a polyline ("-") or polygon ("*") of one part: the type character at index 32.
std::string LineString(const std::vector<Point>& points, bool polygon = false);

/// One answer: its reply family (the name of the parser family that reads it), a name and the body.
struct Answer {
    std::string family;
    std::string name;
    std::string body;
};

/// Every answer the fake gives: POI lists (11, 12, 21, 45), POI details (6, one per extension source and
/// the stations), cities (4, 7 and the city reply), route candidates (23), bus lines (18), transit (14),
/// driving (20), walking (31), suggestions (506), geocode (35), reverse geocode (44), POI background data
/// (510), the small replies (26, 28, 33, 500) and the location reply.
std::vector<Answer> Answers();
/// The hostile variants of every answer, named after what they break.
std::vector<Answer> HostileAnswers();
/// The answer of a family and name from Answers(); empty when there is none.
std::string AnswerBody(const std::string& family, const std::string& name);

}  // namespace fakes::search
