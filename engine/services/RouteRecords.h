// Result records of route replies: transit plans with their rides and change points, driving and walking
// routes with turn points and road stretches, and the candidates of an ambiguous start or end. The step
// texts are UTF-16; fixed texts are zero-ended GBK fields; geometry in hundredths of map units.
#pragma once

#include "engine/services/CityPoiRecords.h"

namespace zazengine {

/// A candidate start or end point.
struct tag_RPAddrPoi {
    char uid[32] = {};
    char name[100] = {};
    char addr[100] = {};
    CComplexPt point;
    int spare[3] = {};
};

/// Result type 23: the start or end of a route is ambiguous.
struct tag_RouteAddrRst {
    int spare[2] = {};
    int startCount = 0;
    int endCount = 0;
    int startIsCityList = 0;
    int endIsCityList = 0;
    int startSettled = 0;
    int endSettled = 0;
    int startCityCode = 0;
    int endCityCode = 0;
    char startCityName[100] = {};
    char endCityName[100] = {};
    char startKeyword[60] = {};
    char endKeyword[60] = {};
    /// 0 driving, 1 transit, 2 walking, set by the request manager; 3 until then.
    int routeKind = 3;
    int canNavigate = 0;
    CVArray<tag_RPAddrPoi> startPoints;
    CVArray<tag_RPAddrPoi> endPoints;
    CVArray<tag_CityInfo> startCities;
    CVArray<tag_CityInfo> endCities;
    tag_MapCityInfo city;
};

/// Start or end of a route.
struct tag_RouteNode {
    int isBusStop = 0;
    CComplexPt point;
    char uid[32] = {};
    char name[100] = {};
};

/// One ride of a transit plan.
struct tag_BusLine {
    int distance = 0;
    char getOnUid[32] = {};
    char getOffUid[32] = {};
    char name[100] = {};
    int stopCount = 0;
    int reserved = 0;
    /// 1 subway, else bus.
    int lineType = 0;
    /// Compared between alternatives for the "other lines" list; no reply fills it.
    char key[32] = {};
    CComplexPt line;
    CVString text;
    CVString markedText;
};

/// One change point: where the previous ride ends, the walk, where the next ride begins.
struct tag_BusTransStop {
    char getOnUid[32] = {};
    char getOffUid[32] = {};
    char getOnName[100] = {};
    char getOffName[100] = {};
    CComplexPt getOnPoint;
    CComplexPt getOffPoint;
    int walkDirection = 0;
    int walkDistance = 0;
    CComplexPt walkLine;
    CVString walkText;
    CVString markedWalkText;
    CVString boardingText;
    CVString alightingText;
};

/// One transit plan: per alternative a ride list and a change-point list one entry longer.
struct tag_BusRoute {
    CVArray<CVArray<tag_BusLine>> rides;
    CVArray<CVArray<tag_BusTransStop>> stops;
    CVArray<int, int> walkTotals;
};

/// Result type 14.
struct tag_BusRouteRst {
    int total = 0;
    int sySent = 0;
    int hasSubway = 0;
    /// "sy" 4 -> 6, 3 -> 5, 2 -> 4, else 3.
    int planType = 3;
    tag_MapCityInfo city;
    tag_RouteNode start;
    tag_RouteNode end;
    CVArray<tag_BusRoute> plans;
    CVString text;
};

/// A turn point of a driving or walking route.
struct tag_CarRouteKeyPt {
    int angle = 0;
    CComplexPt point;
    int action = 0;
    int turn = 0;
    char actionText[20] = {};
    char turnText[20] = {};
    CVString instruction;
    CVString instructionWithDistance;
    CVString markedInstruction;
};

/// A road stretch of a driving or walking route.
struct tag_Link {
    char roadName[100] = {};
    int roadType = 0;
    char roadTypeText[20] = {};
    int distance = 0;
    CComplexPt line;
    CVString text;
    CVString markedText;
};

struct tag_CarRoute {
    int distance = 0;
    int time = 0;
    CVArray<tag_CarRouteKeyPt> keyPoints;
    CVArray<tag_Link> links;
};

/// Result types 20 (driving) and 31 (walking).
struct tag_CarRouteRst {
    int total = 0;
    int sySent = 0;
    /// "sy", at most 3.
    int policy = 0;
    tag_MapCityInfo city;
    tag_RouteNode start;
    tag_RouteNode end;
    tag_CityInfo startCity;
    tag_CityInfo endCity;
    tag_CarRoute route;
    CVString text;
};

}  // namespace zazengine
