// The Chinese step texts of transit, driving and walking routes, plain and with font markup.
#include <cstring>

#include "engine/base/VCodePage.h"
#include "engine/services/CJsonReplyParser.h"
#include "engine/services/ReplyText.h"

namespace zazengine {

namespace {

// A walk shorter than this is no walk: no walk text, the short alighting text.
constexpr int kShortestWalk = 11;

const char16_t* const kDrivingActions[20] = {u"",     u"从起点出发",       u"到达终点",        u"到达途经点",
                                             u"行驶", u"到达终点(在左侧)", u"到达终点(在右侧)"};
const char16_t* const kWalkingActions[20] = {u"",     u"从起点出发",       u"到达终点",        u"到达途经点",
                                             u"步行", u"到达终点(在左侧)", u"到达终点(在右侧)"};
const char16_t* const kTurns[25] = {
    u"",         u"直行",       u"稍向右转",     u"右前方转弯", u"右转",       u"稍向右后转弯", u"右后方转弯",
    u"调头",     u"左后方转弯", u"稍向左后转弯", u"左转",       u"左前方转弯", u"稍向左转",     u"正北方向",
    u"东北方向", u"正东方向",   u"东南方向",     u"正南方向",   u"西南方向",   u"正西方向",     u"西北方向"};
const char16_t* const kRoadTypes[20] = {
    u"",           u"环岛",           u"无属性道路",     u"主路",      u"高速连接路", u"交叉点内路段",
    u"连接道路",   u"停车场内部道路", u"服务区内部道路", u"桥",        u"步行街",     u"辅路",
    u"匝道",       u"全封闭道路",     u"未定义交通区域", u"POI连接路", u"隧道",       u"步行道",
    u"公交专用道", u"提前右转道"};

const char16_t* const kBoldOpen = u"<font bold=\"1\">";
const char16_t* const kBoldClose = u"</font>";

/// A table entry into a 20-byte GBK field; a missing entry leaves the field empty.
void setTableText(char (&field)[20], const char16_t* text) {
    std::memset(field, 0, sizeof(field));
    if (!text || !*text) return;
    char gbk[64] = {};
    int n = VWideCharToMultiByte(kCodePageGbk, text, -1, nullptr);
    if (n <= 0 || n >= int(sizeof(gbk))) return;
    VWideCharToMultiByte(kCodePageGbk, text, -1, gbk);
    CopyGbk(field, int(sizeof(field)), gbk);
}

bool endsWith(const CVString& s, char16_t unit) {
    int n = s.GetLength();
    return n > 0 && s[n - 1] == unit;
}

CVString bold(const CVString& text) { return kBoldOpen + text + kBoldClose; }

CVString distanceText(int metres) {
    CVString d;
    CJsonReplyParser::FormatDistance(metres, &d);
    return d;
}

/// A stop name with "站" unless it has it.
CVString stationName(const char* gbk) {
    CVString s(gbk);
    if (!endsWith(s, u'站')) s += u"站";
    return s;
}

/// A line name cut before its first "(", with "路" unless it ends in "线" or "路".
CVString lineName(const char* gbk) {
    CVString s(gbk);
    int paren = s.Find(u'(');
    if (paren >= 0) s = s.Left(paren);
    if (!endsWith(s, u'线') && !endsWith(s, u'路')) s += u"路";
    return s;
}

CVString stopsText(const char16_t* format, int n) {
    CVString s;
    s.Format(format, n);
    return s;
}

void formatAlternative(CVArray<tag_BusLine>& rides, CVArray<tag_BusTransStop>& stops) {
    int n = rides.GetSize();
    tag_BusTransStop& first = stops[0];
    CVString s0 = stationName(first.getOnName);
    int d0 = first.walkDistance;
    CVString d0Text = distanceText(d0);
    first.alightingText = CVString(u"步行,到达") + s0;
    if (d0 >= kShortestWalk) first.alightingText += CVString(u" - ") + d0Text;
    first.boardingText =
        CVString(u"在") + s0 + u"上车,乘坐" + lineName(rides[0].name) + stopsText(u" - %d站", rides[0].stopCount);
    if (d0 >= kShortestWalk) {
        first.walkText = CVString(u"步行") + d0Text + u",到达" + s0;
        first.markedWalkText = bold(u"步行") + d0Text + u",到达" + bold(s0);
    }
    for (int j = 0; j < n; ++j) {
        tag_BusLine& ride = rides[j];
        tag_BusTransStop& next = stops[j + 1];
        CVString s2 = stationName(next.getOffName);
        CVString s3 = stationName(next.getOnName);
        CVString line = lineName(ride.name);
        ride.text = CVString(u"乘坐") + line + stopsText(u", 经过%d站, 到达", ride.stopCount) + s2;
        ride.markedText = CVString(u"乘坐") + kBoldOpen + line +
                          stopsText(u"</font>, 经过%d站, 到达<font bold=\"1\">", ride.stopCount) + s2 + kBoldClose;
        int d = next.walkDistance;
        if (d < kShortestWalk) {
            next.alightingText = CVString(u"在") + s2 + u"下车";
        } else {
            CVString dText = distanceText(d);
            next.walkText = CVString(u"步行") + dText + u",到达" + s3;
            next.markedWalkText = bold(u"步行") + dText + u",到达" + bold(s3);
            next.alightingText = CVString(u"在") + s2 + u"下车,步行 - " + dText;
        }
        if (j == n - 1)
            next.boardingText = CVString(u"到达") + CVString(next.getOnName);
        else
            next.boardingText = CVString(u"在") + s3 + u"上车,乘坐" + lineName(rides[j + 1].name) +
                                stopsText(u" - %d站", rides[j + 1].stopCount);
    }
}

void formatPlan(tag_BusRoute& plan) {
    plan.walkTotals.SetSize(0);
    int alternatives = plan.rides.GetSize() < plan.stops.GetSize() ? plan.rides.GetSize() : plan.stops.GetSize();
    for (int k = 0; k < alternatives; ++k) {
        CVArray<tag_BusLine>& rides = plan.rides[k];
        CVArray<tag_BusTransStop>& stops = plan.stops[k];
        if (rides.GetSize() < 1 || stops.GetSize() != rides.GetSize() + 1) continue;
        formatAlternative(rides, stops);
        int64_t total = 0;
        for (int i = 0; i < stops.GetSize(); ++i) total += stops[i].walkDistance;
        plan.walkTotals.SetAtGrow(plan.walkTotals.GetSize(), SaturateToInt(double(total)));
    }
}

bool isArrival(int action) { return action == 2 || action == 5 || action == 6; }

CVString markedEnd(int action) {
    CVString s = CVString(u"到达") + bold(u"终点");
    if (action == 5) s += CVString(u"(在") + bold(u"左侧") + u")";
    if (action == 6) s += CVString(u"(在") + bold(u"右侧") + u")";
    return s;
}

/// The road's name for a text: its name, or the type text of a roundabout, bridge, ramp or tunnel.
CVString roadName(const tag_Link& link) {
    if (link.roadName[0]) return CVString(link.roadName);
    int t = link.roadType;
    if (t == 1 || t == 9 || t == 12 || t == 16) return CVString(link.roadTypeText);
    return CVString();
}

void formatLink(CVArray<tag_CarRouteKeyPt>& kps, CVArray<tag_Link>& links, int j) {
    tag_Link& link = links[j];
    tag_CarRouteKeyPt& kp = kps[j];
    CVString r = roadName(link);
    CVString a = CVString(kp.actionText) + distanceText(link.distance) + u",";
    link.text = r.IsEmpty() ? a : CVString(u"沿") + r + a;
    link.markedText = r.IsEmpty() ? a : CVString(u"沿") + bold(r) + a;
    CVString t(kp.turnText);
    CVString b = bold(t);
    CVString w = t;
    if (j + 1 < links.GetSize()) {
        const tag_Link& next = links[j + 1];
        if (next.distance == 0 && j + 1 < kps.GetSize() && isArrival(kps[j + 1].action)) {
            t += kps[j + 1].actionText;
            b += markedEnd(kps[j + 1].action);
            w = t;
        } else {
            CVString r2 = roadName(next);
            if (!r2.IsEmpty()) {
                bool onto = !next.roadName[0] && (next.roadType == 9 || next.roadType == 12);
                const char16_t* verb = onto ? u"上" : u"进入";
                t += CVString(verb) + r2;
                b += CVString(verb) + bold(r2);
            }
            CVString d = distanceText(next.distance);
            w = d.IsEmpty() ? t : t + u" - " + d;
        }
    }
    kp.instruction = t;
    kp.instructionWithDistance = w;
    kp.markedInstruction = b;
}

}  // namespace

void CJsonReplyParser::SetActionText(tag_CarRouteKeyPt* kp, int mode) {
    std::memset(kp->actionText, 0, sizeof(kp->actionText));
    std::memset(kp->turnText, 0, sizeof(kp->turnText));
    if (unsigned(kp->action) < 20 && (mode == 0 || mode == 2))
        setTableText(kp->actionText, (mode == 0 ? kDrivingActions : kWalkingActions)[kp->action]);
    if (unsigned(kp->turn) <= 24) setTableText(kp->turnText, kTurns[kp->turn]);
}

void CJsonReplyParser::SetRoadTypeText(tag_Link* link) {
    std::memset(link->roadTypeText, 0, sizeof(link->roadTypeText));
    if (unsigned(link->roadType) < 20) setTableText(link->roadTypeText, kRoadTypes[link->roadType]);
}

void CJsonReplyParser::FormatDistance(int metres, CVString* out) {
    if (metres < 1) return;
    if (metres < 1000) {
        out->Format(u"%d米", metres <= 10 ? 10 : (metres + 5) / 10 * 10);
        return;
    }
    float km = float(metres) / 1000.0f;
    out->Format(u"%.1f公里", double(km));
}

void CJsonReplyParser::FormatTransitText(int plan, tag_BusRouteRst* result) {
    int count = result->plans.GetSize();
    if (result->total < count) count = result->total;
    for (int p = 0; p < count; ++p) {
        if (plan >= 0 && p != plan) continue;
        formatPlan(result->plans[p]);
    }
}

void CJsonReplyParser::FormatCarRouteText(tag_CarRouteRst* result) {
    CVArray<tag_CarRouteKeyPt>& kps = result->route.keyPoints;
    CVArray<tag_Link>& links = result->route.links;
    // Key point i goes with link i; key points without a link get no texts.
    int n = kps.GetSize() < links.GetSize() ? kps.GetSize() : links.GetSize();
    for (int i = 0; i < n; ++i) {
        tag_CarRouteKeyPt& kp = kps[i];
        if (links[i].distance != 0) {
            formatLink(kps, links, i);
            continue;
        }
        if (isArrival(kp.action)) {
            kp.instruction = kp.actionText;
            kp.instructionWithDistance = kp.actionText;
            kp.markedInstruction = markedEnd(kp.action);
            return;
        }
        if (kp.action != 1) {
            formatLink(kps, links, i);
            continue;
        }
        CVString turn(kp.turnText);
        kp.instruction = CVString(u"从起点向") + turn + u"出发";
        kp.instructionWithDistance = kp.instruction;
        kp.markedInstruction = CVString(u"从") + bold(u"起点") + u"向" + turn + u"出发";
        if (i + 1 < n) formatLink(kps, links, ++i);
    }
}

}  // namespace zazengine
