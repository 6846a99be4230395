// The notifier's dispatch: for each (message, wParam, lParam), with the search control holding the record or
// not and the delegate answering the method or not, the one delegate call made (or none). Records are put
// into the process's search control as the engine would store them.
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "MapSdkFixture.h"
#include "SearchDelegateRecorder.h"
#include "mapsdk/ZAZNotifier.h"
#include "mapsdk/ZAZSearch.h"
#include "platform/ns/Log.h"

using namespace zazengine;

namespace {

// Fixture with one recorder in all three delegate slots, so a message handed to the wrong protocol
// shows up as a different line. ctl is the engine's own control, made by ZAZSearch::create();
// tests store records in it with SetResult() and then send the message that makes the notifier
// read them back.
class Notifier : public MapSdk {
  protected:
    void SetUp() override {
        MapSdk::SetUp();
        app = build();
        ASSERT_NE(app, nullptr);
        search = ZAZSearch::create();
        ctl = app->m_pSearchControl;
        ASSERT_NE(ctl, nullptr) << "the first search object makes the engine's search control";
        delegate = std::make_shared<SearchDelegateRecorder>();
        search->setDelegate(delegate);
        ZAZNotifier::setGeneralDelegate(delegate);
        ZAZNotifier::setOfflineDelegate(delegate);
    }
    void TearDown() override {
        // initDelegate() leaves the offline slot alone, so it is emptied by hand; the search slot
        // is emptied by the search object going away.
        ZAZNotifier::setOfflineDelegate(nullptr);
        search.reset();
        MapSdk::TearDown();
    }
    void clearRecords() {
        // Removes the records of the previous case, including those that point into this fixture.
        // A record type added to the cases must be added here too, or it stays visible to later
        // cases.
        for (int type : {7, 14, 18, 20, 23, 31, 33, 35, 44, 45, 506}) ctl->SetResult(nullptr, type);
    }

    CMapApp* app = nullptr;
    CSearchControl* ctl = nullptr;
    ns::Ref<ZAZSearch> search;
    ns::Ref<SearchDelegateRecorder> delegate;
    // Records kept by pointer live here, beside the control that points at them.
    tag_CityListRst cityList;
    tag_PoiSearchRst reverse;
    tag_GeocodeRst geocode;
    tag_RouteAddrRst routeAddr;
    tag_BusLineRst busLines;
};

tag_RPAddrPoi candidate() {
    tag_RPAddrPoi c;
    std::strcpy(c.name, "a");
    c.point = CComplexPt(100, 100);
    return c;
}

}  // namespace

TEST_F(Notifier, EachMessageMakesAtMostTheOneCallItsCaseCallsFor) {
    using Setup = std::function<void()>;
    struct Case {
        const char* what;
        // For result messages w is the error code and l the record type to read; message 13 uses
        // them as type and state instead.
        int msg, w, l;
        Setup records;
        const char* answers;  // the one selector answered, or null for all
        std::vector<std::string> calls;
    };
    Setup none = [] {};
    auto multi = [&](int lists) {
        return [this, lists] {
            // A local is enough for this type although the message is handled after the lambda has
            // returned; records that the control holds by pointer have to be members of the
            // fixture.
            tag_MultiPoiRst r;
            r.lists.SetSize(lists);
            ctl->SetResult(&r, 45);
        };
    };
    auto transit = [this] {
        tag_BusRouteRst r;
        ctl->SetResult(&r, 14);
    };
    auto walking = [this] {
        tag_CarRouteRst r;
        ctl->SetResult(&r, 31);
    };
    auto addrKind = [this](int kind, bool start, bool end) {
        return [this, kind, start, end] {
            // Starts from a fresh record, as the member may still hold the candidate points of an
            // earlier case. Kind 0 leads to the driving callback, 1 to transit, 2 to walking, and
            // 3 to none.
            routeAddr = tag_RouteAddrRst();
            routeAddr.routeKind = kind;
            if (start) routeAddr.startPoints.SetAtGrow(0, candidate());
            if (end) routeAddr.endPoints.SetAtGrow(0, candidate());
            ctl->SetResult(&routeAddr, 23);
        };
    };
    auto line = [this](bool withLine) {
        return [this, withLine] {
            busLines = tag_BusLineRst();
            // One empty line entry is enough for a result object; without it the answer is nil
            // with 100.
            if (withLine) busLines.lines.SetSize(1);
            ctl->SetResult(&busLines, 18);
        };
    };
    auto suggestions = [this](int n) {
        return [this, n] {
            tag_SuggestionResult r;
            for (int i = 0; i < n; ++i) r.suggestions.SetAtGrow(i, CVString(u"wensan"));
            ctl->SetResult(&r, 506);
        };
    };
    // Naming one of these as the only selector answered lets a case check that a different method
    // is then not called.
    const char* poi = zaz_selector::kPoiResult;
    const char* tr = zaz_selector::kTransitRouteResult;
    // With nil, 310 means no record is stored and 100 that the record gave no result. A non-zero w
    // is passed on with nil, for places with the type set to 0: (1, 2, 11) gives poi(nil,0,2).
    // Place type 11 gives an empty page even without a record. Message 11 ignores w and sends 4
    // with the candidates; transit needs a start point there, driving does not. Offline type 4 is
    // sent with state 0 although l is 7, while type 3 passes its 55 on.
    std::vector<Case> cases = {
        {"empty place page", 1, 0, 11, none, nullptr, {"poi(n=1,11,0)"}},
        {"multi-keyword all empty", 1, 0, 45, multi(3), nullptr, {"poi(nil,45,100)"}},
        {"engine error", 1, 2, 11, none, nullptr, {"poi(nil,0,2)"}},
        {"city list missing", 1, 0, 7, none, nullptr, {"poi(nil,7,310)"}},
        {"city list", 1, 0, 7, [this] { ctl->SetResult(&cityList, 7); }, nullptr, {"poi(n=1,7,0)"}},
        {"type no converter takes", 1, 0, 33, [this] { ctl->SetResult(&geocode, 33); }, nullptr, {"poi(nil,33,100)"}},
        {"poi not answered", 1, 0, 11, none, tr, {}},
        {"transit missing", 2, 0, 14, none, nullptr, {"transit(nil,310)"}},
        {"transit", 2, 0, 14, transit, nullptr, {"transit(obj,0)"}},
        {"transit not answered", 2, 0, 14, transit, poi, {}},
        {"driving missing", 3, 0, 20, none, nullptr, {"driving(nil,310)"}},
        {"walking, no route", 4, 0, 31, walking, nullptr, {"walking(obj,0)"}},
        {"walking error", 4, 100, 31, walking, nullptr, {"walking(nil,100)"}},
        {"reverse geocode, empty address",
         6,
         0,
         44,
         [this] { ctl->SetResult(&reverse, 44); },
         nullptr,
         {"addr(nil,100)"}},
        {"reverse geocode missing", 6, 0, 44, none, nullptr, {"addr(nil,310)"}},
        {"geocode, empty address", 10, 0, 35, [this] { ctl->SetResult(&geocode, 35); }, nullptr, {"addr(obj,0)"}},
        {"ambiguous transit, no start", 11, 0, 23, addrKind(1, false, true), nullptr, {"transit(nil,100)"}},
        {"ambiguous transit", 11, 0, 23, addrKind(1, true, true), nullptr, {"transit(obj,4)"}},
        {"ambiguous transit not answered", 11, 0, 23, addrKind(1, true, true), poi, {}},
        {"ambiguous driving, empty lists", 11, 0, 23, addrKind(0, false, false), nullptr, {"driving(obj,4)"}},
        {"ambiguous walking, error ignored", 11, 7, 23, addrKind(2, true, false), nullptr, {"walking(obj,4)"}},
        {"ambiguous, unknown kind", 11, 0, 23, addrKind(3, true, true), nullptr, {}},
        {"ambiguous, no record", 11, 0, 23, none, nullptr, {}},
        {"network state", 7, 3, 0, none, nullptr, {"network(3)"}},
        {"offline 4", 13, 4, 7, none, nullptr, {"offline(4,0)"}},
        {"offline 1", 13, 1, 7, none, nullptr, {}},
        {"offline 3", 13, 3, 55, none, nullptr, {"offline(3,55)"}},
        {"offline 7", 13, 7, 1, none, nullptr, {}},
        {"offline negative", 13, -2, 1, none, nullptr, {}},
        {"bus line", 14, 0, 18, line(true), nullptr, {"bus(obj,0)"}},
        {"bus line, no line", 14, 0, 18, line(false), nullptr, {"bus(nil,100)"}},
        {"bus line error", 14, 5, 18, line(true), nullptr, {"bus(nil,5)"}},
        {"suggestions", 15, 0, 506, suggestions(2), nullptr, {"suggestion(obj,0)"}},
        {"no suggestions", 15, 0, 506, suggestions(0), nullptr, {"suggestion(nil,100)"}},
        {"message 0", 0, 0, 11, none, nullptr, {}},
        {"message 5", 5, 0, 11, none, nullptr, {}},
        {"message 8", 8, 0, 11, none, nullptr, {}},
        {"message 12", 12, 0, 11, none, nullptr, {}},
    };
    for (const Case& c : cases) {
        clearRecords();
        c.records();
        // Must be emptied first: an empty set answers everything, which is what a case with null
        // answers asks for.
        delegate->answers.clear();
        if (c.answers) delegate->answers.insert(c.answers);
        ZAZNotifier::msgProc(c.msg, c.w, c.l);
        EXPECT_EQ(delegate->take(), c.calls) << c.what;
    }
}

TEST_F(Notifier, ResultsCarryWhatTheRecordsHeld) {
    ZAZNotifier::msgProc(1, 0, 11);
    ASSERT_NE(delegate->lastPois, nullptr);
    // The cast is also the check that the list's first element is a page, since it gives null for
    // an object of another class.
    auto page = std::dynamic_pointer_cast<ZAZPoiResult>(delegate->lastPois->firstObject());
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->currPoiNum(), 0);

    routeAddr.routeKind = 0;
    ctl->SetResult(&routeAddr, 23);
    ZAZNotifier::msgProc(11, 0, 23);
    ASSERT_NE(delegate->lastPlan, nullptr);
    ASSERT_NE(delegate->lastPlan->routeAddrResult(), nullptr);
    EXPECT_EQ(delegate->lastPlan->plans(), nullptr) << "an ambiguous answer carries only the candidates";
}

TEST_F(Notifier, NoDelegateNoCallButTheBusLineLogStays) {
    ns::captureLogForTesting();
    search->setDelegate(nullptr);
    ZAZNotifier::setGeneralDelegate(nullptr);
    ZAZNotifier::setOfflineDelegate(nullptr);
    // These messages run with all three slots empty. The recorder itself is still alive, so a call
    // through a leftover reference would be seen by take().
    for (int msg : {1, 2, 3, 4, 6, 7, 10, 11, 13, 14, 15}) ZAZNotifier::msgProc(msg, 0, 11);
    EXPECT_TRUE(delegate->take().empty());
    EXPECT_EQ(ns::captureLogForTesting(), std::vector<std::string>{"busline callback"});

    search->setDelegate(delegate);
    busLines.lines.SetSize(1);
    ctl->SetResult(&busLines, 18);
    ZAZNotifier::msgProc(14, 0, 18);
    // With a delegate and a record, a line with the 18 passed as lParam comes before the fixed
    // text; with neither, only the fixed text was logged.
    EXPECT_EQ(ns::captureLogForTesting(), (std::vector<std::string>{"18", "busline callback"}));
}

TEST_F(Notifier, ADelegateThatIsGoneIsNil) {
    auto other = std::make_shared<SearchDelegateRecorder>();
    search->setDelegate(other);
    other.reset();
    ZAZNotifier::msgProc(1, 0, 11);
    // other took the slot from the fixture's recorder before it went away, so this checks that the
    // notifier does not fall back to the earlier delegate.
    EXPECT_TRUE(delegate->take().empty());
    EXPECT_EQ(ZAZNotifier::searchDelegate(), nullptr);
}

TEST_F(Notifier, TheEngineStartForgetsTheGeneralAndSearchDelegatesOnly) {
    ZAZNotifier::initDelegate();
    EXPECT_EQ(ZAZNotifier::searchDelegate(), nullptr);
    EXPECT_EQ(ZAZNotifier::generalDelegate(), nullptr);
    EXPECT_EQ(ZAZNotifier::offlineDelegate(), delegate);
}
