// A delegate of every SDK protocol that records each call as one line ("poi(n=1,11,0)", "transit(nil,310)",
// "offline(4,0)") and keeps the last result objects; it answers only the selectors it is told to (all when
// none are named).
#pragma once

#include <set>
#include <string>
#include <vector>

#include "mapsdk/ZAZSearchDelegate.h"

// Stands in for an app's delegate in the SDK tests: a callback is turned into a line of text and
// appended to calls, and its result object, nil included, replaces the one kept from before. The
// three route callbacks go through plan() and so share lastPlan, told apart only by the name in
// the line. A test fills answers, triggers callbacks, then compares what take() hands over; take()
// leaves the kept result objects in place.
class SearchDelegateRecorder : public ns::Object,
                               public ZAZSearchDelegate,
                               public ZAZGeneralDelegate,
                               public ZAZOfflineMapDelegate {
  public:
    bool respondsToSelector(const ns::Selector& s) const override { return answers.empty() || answers.count(s); }

    void onGetPoiResult(const ZAZList& list, int type, int error) override {
        lastPois = list;
        add("poi(" + (list ? "n=" + std::to_string(list->count()) : std::string("nil")) + "," + std::to_string(type) +
            "," + std::to_string(error) + ")");
    }
    void onGetTransitRouteResult(const ns::Ref<ZAZPlanResult>& r, int error) override { plan("transit", r, error); }
    void onGetDrivingRouteResult(const ns::Ref<ZAZPlanResult>& r, int error) override { plan("driving", r, error); }
    void onGetWalkingRouteResult(const ns::Ref<ZAZPlanResult>& r, int error) override { plan("walking", r, error); }
    void onGetAddrResult(const ns::Ref<ZAZAddrInfo>& r, int error) override {
        lastAddr = r;
        add(one("addr", r != nullptr, error));
    }
    void onGetSuggestionResult(const ns::Ref<ZAZSuggestionResult>& r, int error) override {
        lastSuggestion = r;
        add(one("suggestion", r != nullptr, error));
    }
    void onGetBusDetailResult(const ns::Ref<ZAZBusLineResult>& r, int error) override {
        lastBus = r;
        add(one("bus", r != nullptr, error));
    }
    void onGetNetworkState(int error) override { add("network(" + std::to_string(error) + ")"); }
    void onGetOfflineMapState(int type, int state) override {
        add("offline(" + std::to_string(type) + "," + std::to_string(state) + ")");
    }

    // Empties calls while handing them over, so the next take() returns only what came after this
    // one.
    std::vector<std::string> take() { return std::exchange(calls, {}); }

    std::set<std::string> answers;
    std::vector<std::string> calls;
    ZAZList lastPois;
    // A strong reference, so the result can still be examined after the callback has returned.
    ns::Ref<ZAZPlanResult> lastPlan;
    ns::Ref<ZAZAddrInfo> lastAddr;
    ns::Ref<ZAZSuggestionResult> lastSuggestion;
    ns::Ref<ZAZBusLineResult> lastBus;

  private:
    static std::string one(const char* name, bool set, int error) {
        // Only presence is recorded, not content: one("addr", false, 310) gives "addr(nil,310)".
        return std::string(name) + "(" + (set ? "obj" : "nil") + "," + std::to_string(error) + ")";
    }
    void plan(const char* name, const ns::Ref<ZAZPlanResult>& r, int error) {
        lastPlan = r;
        add(one(name, r != nullptr, error));
    }
    void add(std::string call) { calls.push_back(std::move(call)); }
};
