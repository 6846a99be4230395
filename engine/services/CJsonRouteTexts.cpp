// The Chinese step texts of transit, driving and walking routes, plain and with font markup.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <string>

#include "engine/base/VCodePage.h"
#include "engine/services/CJsonRouteReplies.h"
#include "engine/services/ReplyText.h"

namespace zazengine {

namespace {

// A walk shorter than this is no walk: no walk text, the short alighting text.
constexpr int kShortestWalk = 11;

// Indexed by the key point's action. Slots 7 to 19 have no initializer and are null pointers,
// which setTableText turns into an empty field. Driving and walking differ only at index 4; 2, 5
// and 6 are the arrivals that isArrival tests for.
const char16_t* const kDrivingActions[20] = {u"",     u"从起点出发",       u"到达终点",        u"到达途经点",
                                             u"行驶", u"到达终点(在左侧)", u"到达终点(在右侧)"};
const char16_t* const kWalkingActions[20] = {u"",     u"从起点出发",       u"到达终点",        u"到达途经点",
                                             u"步行", u"到达终点(在左侧)", u"到达终点(在右侧)"};
// Indexes 1 to 12 are turns relative to the direction of travel and 13 to 20 are compass
// directions; 21 to 24 are null. The compass texts suit the start sentence: 13 gives "从起点向正北方向出发".
const char16_t* const kTurns[25] = {
    u"",         u"直行",       u"稍向右转",     u"右前方转弯", u"右转",       u"稍向右后转弯", u"右后方转弯",
    u"调头",     u"左后方转弯", u"稍向左后转弯", u"左转",       u"左前方转弯", u"稍向左转",     u"正北方向",
    u"东北方向", u"正东方向",   u"东南方向",     u"正南方向",   u"西南方向",   u"正西方向",     u"西北方向"};
// The order is fixed by the reply's type numbers, and roadName tests 1, 9, 12 and 16 directly. A
// Chinese character takes two bytes in GBK, so a 20-byte field holds at most nine of them with the
// terminator; new entries must fit.
const char16_t* const kRoadTypes[20] = {
    u"",           u"环岛",           u"无属性道路",     u"主路",      u"高速连接路", u"交叉点内路段",
    u"连接道路",   u"停车场内部道路", u"服务区内部道路", u"桥",        u"步行街",     u"辅路",
    u"匝道",       u"全封闭道路",     u"未定义交通区域", u"POI连接路", u"隧道",       u"步行道",
    u"公交专用道", u"提前右转道"};

const char16_t* const kBoldOpen = u"<font bold=\"1\">";
const char16_t* const kBoldClose = u"</font>";

// Texts are built as plain UTF-16 strings and stored into the records once each: every engine string
// operation would allocate.
using Text = std::u16string;

/// A table entry as GBK, converted once per process (once the code-page tables are loaded).
const std::string& tableGbk(const char16_t* text) {
    // The key is the address of the text, not its content. That works for the table literals,
    // which live as long as the process; a temporary buffer reused for other text would get the
    // old conversion back.
    static std::map<const char16_t*, std::string> cache;
    static std::mutex lock;
    // Held over both lookup and insertion. The returned reference stays valid after the lock is
    // released, because map nodes do not move and no entry is erased.
    std::lock_guard<std::mutex> hold(lock);
    auto it = cache.find(text);
    if (it != cache.end()) return it->second;
    std::string gbk;
    // The first call has no output buffer and only yields the length; the second fills the string
    // sized from it.
    int n = VWideCharToMultiByte(kCodePageGbk, text, -1, nullptr);
    if (n > 0) {
        gbk.resize(size_t(n));
        VWideCharToMultiByte(kCodePageGbk, text, -1, gbk.data());
    }
    static const std::string none;
    if (gbk.empty()) return none;  // tables not loaded yet: not cached
    return cache.emplace(text, std::move(gbk)).first->second;
}

/// A table entry into a 20-byte GBK field; a missing entry leaves the field empty.
void setTableText(char (&field)[20], const char16_t* text) {
    std::memset(field, 0, sizeof(field));
    if (!text || !*text) return;
    CopyGbk(field, int(sizeof(field)), tableGbk(text).c_str());
}

// A null text gives an empty result. The explicit length keeps the terminator out of the
// conversion, so the pieces can be joined without a zero unit in the middle.
Text wide(const char* gbk) {
    int n = gbk ? VMultiByteToWideChar(kCodePageGbk, gbk, int(std::strlen(gbk)), nullptr) : 0;
    Text t(size_t(n > 0 ? n : 0), u'\0');
    if (n > 0) VMultiByteToWideChar(kCodePageGbk, gbk, int(std::strlen(gbk)), t.data());
    return t;
}

Text number(int64_t v) {
    char buf[32];
    int n = std::snprintf(buf, sizeof(buf), "%lld", static_cast<long long>(v));
    return Text(buf, buf + n);
}

// An empty text clears the field, so a record formatted again does not keep its former text.
void store(CVString& field, const Text& text) {
    if (text.empty())
        field.Empty();
    else
        field = text.c_str();
}

bool endsWith(const Text& s, char16_t unit) { return !s.empty() && s.back() == unit; }

Text bold(const Text& text) { return kBoldOpen + text + kBoldClose; }

/// The distance text; empty below 1 metre.
Text distanceText(int metres) {
    if (metres < 1) return {};
    // Rounds to the nearest ten with a floor of 10: 3 gives 10米, 14 gives 10米, 15 gives 20米, and
    // 996 gives 1000米. From 1000 metres on, kilometres with one decimal are used, so 1560 gives
    // 1.6公里.
    if (metres < 1000) return number(metres <= 10 ? 10 : (metres + 5) / 10 * 10) + u"米";
    char buf[48];
    int n = std::snprintf(buf, sizeof(buf), "%.1f", double(float(metres) / 1000.0f));
    return Text(buf, buf + n) + u"公里";
}

/// A stop name with "站" unless it has it.
Text stationName(const char* gbk) {
    Text s = wide(gbk);
    if (!endsWith(s, u'站')) s += u"站";
    return s;
}

/// A line name cut before its first "(", with "路" unless it ends in "线" or "路".
Text lineName(const char* gbk) {
    Text s = wide(gbk);
    // For example "15路(上行)" becomes "15路", while "特5(上行)" becomes "特5路". The cut comes first so
    // that the ending is tested on the name alone.
    size_t paren = s.find(u'(');
    if (paren != Text::npos) s.resize(paren);
    if (!endsWith(s, u'线') && !endsWith(s, u'路')) s += u"路";
    return s;
}

// Needs at least one ride and exactly one more stop than rides. stops[0] describes the walk to the
// first ride; stops[j + 1] describes leaving ride j and the walk that follows it.
void formatAlternative(CVArray<tag_BusLine>& rides, CVArray<tag_BusTransStop>& stops) {
    int n = rides.GetSize();
    tag_BusTransStop& first = stops[0];
    Text s0 = stationName(first.getOnName);
    int d0 = first.walkDistance;
    Text d0Text = distanceText(d0);
    Text line = lineName(rides[0].name);
    store(first.alightingText, d0 >= kShortestWalk ? u"步行,到达" + s0 + u" - " + d0Text : u"步行,到达" + s0);
    store(first.boardingText, u"在" + s0 + u"上车,乘坐" + line + u" - " + number(rides[0].stopCount) + u"站");
    // The walk texts are written only from 11 metres up; for a shorter walk they are left
    // untouched.
    if (d0 >= kShortestWalk) {
        store(first.walkText, u"步行" + d0Text + u",到达" + s0);
        store(first.markedWalkText, bold(u"步行") + d0Text + u",到达" + bold(s0));
    }
    for (int j = 0; j < n; ++j) {
        tag_BusLine& ride = rides[j];
        // getOffName is where ride j ends, and getOnName is where the next ride starts or, after
        // the last ride, the destination.
        tag_BusTransStop& next = stops[j + 1];
        Text s2 = stationName(next.getOffName);
        Text s3 = stationName(next.getOnName);
        Text stopsPassed = number(ride.stopCount);
        store(ride.text, u"乘坐" + line + u", 经过" + stopsPassed + u"站, 到达" + s2);
        store(ride.markedText, u"乘坐" + bold(line) + u", 经过" + stopsPassed + u"站, 到达" + bold(s2));
        int d = next.walkDistance;
        if (d < kShortestWalk) {
            store(next.alightingText, u"在" + s2 + u"下车");
        } else {
            Text dText = distanceText(d);
            store(next.walkText, u"步行" + dText + u",到达" + s3);
            store(next.markedWalkText, bold(u"步行") + dText + u",到达" + bold(s3));
            store(next.alightingText, u"在" + s2 + u"下车,步行 - " + dText);
        }
        // No ride follows the last stop, so its getOnName is used as it stands, without an added
        // "站".
        if (j == n - 1) {
            store(next.boardingText, u"到达" + wide(next.getOnName));
        } else {
            // Also sets the name for the next pass, whose ride texts read line; without this they
            // would name the ride just left.
            line = lineName(rides[j + 1].name);
            store(next.boardingText,
                  u"在" + s3 + u"上车,乘坐" + line + u" - " + number(rides[j + 1].stopCount) + u"站");
        }
    }
}

void formatPlan(tag_BusRoute& plan) {
    // Emptied first, so that formatting the same plan again does not append its totals twice.
    plan.walkTotals.SetSize(0);
    int alternatives = plan.rides.GetSize() < plan.stops.GetSize() ? plan.rides.GetSize() : plan.stops.GetSize();
    for (int k = 0; k < alternatives; ++k) {
        CVArray<tag_BusLine>& rides = plan.rides[k];
        CVArray<tag_BusTransStop>& stops = plan.stops[k];
        // Keeps the precondition of formatAlternative, which reads stops[j + 1] for each ride: two
        // rides need three stops.
        if (rides.GetSize() < 1 || stops.GetSize() != rides.GetSize() + 1) continue;
        formatAlternative(rides, stops);
        // Summed in 64 bits and limited only when stored, so large distances cannot overflow the
        // sum.
        int64_t total = 0;
        for (int i = 0; i < stops.GetSize(); ++i) total += stops[i].walkDistance;
        plan.walkTotals.SetAtGrow(plan.walkTotals.GetSize(), SaturateToInt(double(total)));
    }
}

bool isArrival(int action) { return action == 2 || action == 5 || action == 6; }

// Built from pieces instead of the table text because only "终点" and the side are bold. Action 5
// adds the left side, 6 the right, and 2 neither.
Text markedEnd(int action) {
    Text s = u"到达" + bold(u"终点");
    if (action == 5) s += u"(在" + bold(u"左侧") + u")";
    if (action == 6) s += u"(在" + bold(u"右侧") + u")";
    return s;
}

/// The road's name for a text: its name, or the type text of a roundabout, bridge, ramp or tunnel.
Text roadName(const tag_Link& link) {
    if (link.roadName[0]) return wide(link.roadName);
    // These numbers are indexes into kRoadTypes. Other unnamed roads give an empty text, and
    // formatLink then leaves the road out of its sentences.
    int t = link.roadType;
    if (t == 1 || t == 9 || t == 12 || t == 16) return wide(link.roadTypeText);
    return {};
}

// Index j must be valid in both arrays. Link j gets the sentence for travelling along it, and key
// point j gets the turn from it into link j + 1. For the last link the instruction is just the
// turn text.
void formatLink(CVArray<tag_CarRouteKeyPt>& kps, CVArray<tag_Link>& links, int j) {
    tag_Link& link = links[j];
    tag_CarRouteKeyPt& kp = kps[j];
    Text r = roadName(link);
    // On a road 长安街 with driving action 4 and 300 metres, the link text becomes "沿长安街行驶300米,";
    // without a road name it starts at "行驶".
    Text a = wide(kp.actionText) + distanceText(link.distance) + u",";
    store(link.text, r.empty() ? a : u"沿" + r + a);
    store(link.markedText, r.empty() ? a : u"沿" + bold(r) + a);
    Text t = wide(kp.turnText);
    Text b = bold(t);
    Text w = t;
    if (j + 1 < links.GetSize()) {
        const tag_Link& next = links[j + 1];
        // A next link of zero length whose key point is an arrival is the end of the route, so the
        // arrival text follows the turn instead of a road name and distance.
        if (next.distance == 0 && j + 1 < kps.GetSize() && isArrival(kps[j + 1].action)) {
            t += wide(kps[j + 1].actionText);
            b += markedEnd(kps[j + 1].action);
            w = t;
        } else {
            Text r2 = roadName(next);
            if (!r2.empty()) {
                // An unnamed bridge or ramp is gone up onto, other roads are entered. Turn 4 into
                // an unnamed ramp of 200 metres gives "右转上匝道", and "右转上匝道 - 200米" with distance.
                bool onto = !next.roadName[0] && (next.roadType == 9 || next.roadType == 12);
                const char16_t* verb = onto ? u"上" : u"进入";
                t += verb + r2;
                b += verb + bold(r2);
            }
            Text d = distanceText(next.distance);
            w = d.empty() ? t : t + u" - " + d;
        }
    }
    store(kp.instruction, t);
    store(kp.instructionWithDistance, w);
    store(kp.markedInstruction, b);
}

}  // namespace

void CJsonRouteReplies::SetActionText(tag_CarRouteKeyPt* kp, int mode) {
    std::memset(kp->actionText, 0, sizeof(kp->actionText));
    std::memset(kp->turnText, 0, sizeof(kp->turnText));
    // The cast turns a negative action into a large number, so one comparison rejects both -1 and
    // 20. The field, cleared above, then stays empty, as it does for other modes.
    if (unsigned(kp->action) < 20 && (mode == 0 || mode == 2))
        setTableText(kp->actionText, (mode == 0 ? kDrivingActions : kWalkingActions)[kp->action]);
    if (unsigned(kp->turn) <= 24) setTableText(kp->turnText, kTurns[kp->turn]);
}

void CJsonRouteReplies::SetRoadTypeText(tag_Link* link) {
    std::memset(link->roadTypeText, 0, sizeof(link->roadTypeText));
    // The same single range check as for actions; a type outside 0 to 19 leaves the text empty.
    if (unsigned(link->roadType) < 20) setTableText(link->roadTypeText, kRoadTypes[link->roadType]);
}

// Below 1 metre *out keeps its content. Without the early return, store would clear it, since
// distanceText gives an empty text there.
void CJsonRouteReplies::FormatDistance(int metres, CVString* out) {
    if (metres < 1) return;
    store(*out, distanceText(metres));
}

void CJsonRouteReplies::FormatTransitText(int plan, tag_BusRouteRst* result) {
    int count = result->plans.GetSize();
    // The smaller of the announced total and the parsed plans counts: with total 3 and five plans,
    // the last two get no texts, and with total 0 none does.
    if (result->total < count) count = result->total;
    for (int p = 0; p < count; ++p) {
        if (plan >= 0 && p != plan) continue;
        formatPlan(result->plans[p]);
    }
}

void CJsonRouteReplies::FormatCarRouteText(tag_CarRouteRst* result) {
    CVArray<tag_CarRouteKeyPt>& kps = result->route.keyPoints;
    CVArray<tag_Link>& links = result->route.links;
    // Key point i goes with link i; key points without a link get no texts.
    int n = kps.GetSize() < links.GetSize() ? kps.GetSize() : links.GetSize();
    for (int i = 0; i < n; ++i) {
        tag_CarRouteKeyPt& kp = kps[i];
        // A link with length is formatted the usual way whatever its action; the special cases
        // below apply to zero-length links only.
        if (links[i].distance != 0) {
            formatLink(kps, links, i);
            continue;
        }
        if (isArrival(kp.action)) {
            Text end = wide(kp.actionText);
            store(kp.instruction, end);
            store(kp.instructionWithDistance, end);
            store(kp.markedInstruction, markedEnd(kp.action));
            // The arrival closes the route: key points and links after it get no texts.
            return;
        }
        if (kp.action != 1) {
            formatLink(kps, links, i);
            continue;
        }
        Text turn = wide(kp.turnText);
        Text start = u"从起点向" + turn + u"出发";
        store(kp.instruction, start);
        store(kp.instructionWithDistance, start);
        store(kp.markedInstruction, u"从" + bold(u"起点") + u"向" + turn + u"出发");
        // Formats the link after the start in the same pass; the increment keeps the loop from
        // taking it again, and the bound keeps it within both arrays.
        if (i + 1 < n) formatLink(kps, links, ++i);
    }
}

}  // namespace zazengine
