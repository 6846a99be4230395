/*
 * Delivers the engine's integer messages to three weakly held delegates. msgProc picks a handler
 * by message number, and the handler locks the delegate it needs. For a search answer it then
 * fetches the engine's stored record by type, converts it into a new result object and calls the
 * delegate with that object, or with null and an error code. One mutex guards the shared slots. It
 * is released before a delegate or the observer runs, so either may call the setters from inside
 * its callback.
 */
#include "mapsdk/ZAZNotifier.h"

#include <mutex>
#include <string>

#include "engine/face/MapApp.h"
#include "platform/ns/Log.h"

using namespace zazengine;

namespace {

// The notifier's class-wide slots: the three delegates it answers and a test's observer of every message.
struct Slots {
    // Weak, so registering a delegate does not keep it alive; once it is gone the slot locks to
    // null and its messages are dropped.
    ns::Weak<ns::Object> general, search, offline;
    std::function<void(int, int, int)> observer;
};
// Guards g_slots. It is not recursive, so code already holding it must not call slot() or
// setSlot().
std::mutex g_mutex;
Slots g_slots;

// The strong reference returned keeps the delegate alive for as long as the caller holds it, even
// if another thread releases or replaces it meanwhile. Null when nothing is set or the object has
// gone.
ns::Id slot(const ns::Weak<ns::Object>& s) {
    std::lock_guard<std::mutex> lock(g_mutex);
    return s.lock();
}

void setSlot(ns::Weak<ns::Object>& s, const ns::Id& delegate) {
    std::lock_guard<std::mutex> lock(g_mutex);
    s = delegate;
}

// Compares ownership rather than locked pointers, so a delegate still matches its slot after it
// has expired, when lock() would give null for both sides. Two empty references match as well.
bool sameObject(const ns::Weak<ns::Object>& a, const ns::Weak<ns::Object>& b) {
    return !a.owner_before(b) && !b.owner_before(a);
}

// Null while there is no app or no search control. The record is borrowed: the handlers convert it
// at once and do not free it.
const void* record(int type) {
    CMapApp* app = GetMapApp();
    return app && app->m_pSearchControl ? app->m_pSearchControl->GetResult(type) : nullptr;
}

// The cast is unchecked, so the caller must name the record struct that belongs to the message it
// is handling.
template <class T>
const T* recordAs(int type) {
    return static_cast<const T*>(record(type));
}

// The search delegate while it answers `selector`, kept alive for the call; null otherwise.
struct Answering {
    ns::Id holder;
    ZAZSearchDelegate* delegate = nullptr;
};

Answering answering(const char* selector) {
    Answering a{slot(g_slots.search)};
    auto* d = dynamic_cast<ZAZSearchDelegate*>(a.holder.get());
    if (d && d->respondsToSelector(selector)) a.delegate = d;
    return a;
}

// An engine error goes out with type 0, while the later outcomes carry the message's own type.
// With error 0 and type 5, a converted but empty list gives (null, 5, kZAZErrorNotFound).
void poiMessage(int error, int type) {
    Answering a = answering(zaz_selector::kPoiResult);
    if (!a.delegate) return;
    if (error != 0) return a.delegate->onGetPoiResult(nullptr, 0, error);
    auto list = ns::MutableArray::array();
    if (!ZAZNotifier::getPoiResult(*list, record(type), type))
        return a.delegate->onGetPoiResult(nullptr, type, kZAZErrorConversion);
    if (list->empty()) return a.delegate->onGetPoiResult(nullptr, type, kZAZErrorNotFound);
    a.delegate->onGetPoiResult(list, type, kZAZErrorNone);
}

void routeMessage(int msg, int error, int type) {
    const char* selector = msg == 2   ? zaz_selector::kTransitRouteResult
                           : msg == 3 ? zaz_selector::kDrivingRouteResult
                                      : zaz_selector::kWalkingRouteResult;
    Answering a = answering(selector);
    if (!a.delegate) return;
    // Binds the callback to the message number once, so the error, conversion failure and success
    // paths below all reach the same method.
    auto deliver = [&](const ns::Ref<ZAZPlanResult>& plan, int code) {
        if (msg == 2) return a.delegate->onGetTransitRouteResult(plan, code);
        if (msg == 3) return a.delegate->onGetDrivingRouteResult(plan, code);
        a.delegate->onGetWalkingRouteResult(plan, code);
    };
    if (error != 0) return deliver(nullptr, error);
    auto plan = std::make_shared<ZAZPlanResult>();
    // Transit has its own record struct; driving and walking share one, so msg is passed on to
    // tell them apart.
    bool ok = msg == 2 ? ZAZNotifier::getTransitRouteResult(*plan, recordAs<tag_BusRouteRst>(type))
                       : ZAZNotifier::getRouteResult(*plan, recordAs<tag_CarRouteRst>(type), msg);
    deliver(ok ? plan : nullptr, ok ? kZAZErrorNone : kZAZErrorConversion);
}

void addressMessage(int msg, int error, int type) {
    Answering a = answering(zaz_selector::kAddrResult);
    if (!a.delegate) return;
    if (error != 0) return a.delegate->onGetAddrResult(nullptr, error);
    auto info = std::make_shared<ZAZAddrInfo>();
    // Message 6 is read from a search record and must yield an address string, else the answer is
    // not found. The other message, 10, is read from a geocode record and has no such check.
    if (msg == 6) {
        if (!ZAZNotifier::getAddrInfo(*info, recordAs<tag_PoiSearchRst>(type)))
            return a.delegate->onGetAddrResult(nullptr, kZAZErrorConversion);
        if (!info->strAddr()) return a.delegate->onGetAddrResult(nullptr, kZAZErrorNotFound);
        return a.delegate->onGetAddrResult(info, kZAZErrorNone);
    }
    if (!ZAZNotifier::getGeocodeInfo(*info, recordAs<tag_GeocodeRst>(type)))
        return a.delegate->onGetAddrResult(nullptr, kZAZErrorConversion);
    a.delegate->onGetAddrResult(info, kZAZErrorNone);
}

// No selector is checked up front, because the callback depends on the kind found while converting
// the record.
void ambiguousMessage(int type) {
    ns::Id holder = slot(g_slots.search);
    auto* d = dynamic_cast<ZAZSearchDelegate*>(holder.get());
    if (!d) return;
    // Without a stored record there is nothing to offer: no call rather than an empty answer.
    const auto* r = recordAs<tag_RouteAddrRst>(type);
    if (!r) return;
    auto addr = std::make_shared<ZAZRouteAddrResult>();
    int kind = ZAZNotifier::getRouteAddrResult(*addr, r);
    auto plan = std::make_shared<ZAZPlanResult>();
    plan->setRouteAddrResult(addr);
    // These kinds are not the message numbers: 1 is transit, 0 driving and 2 walking, against
    // messages 2, 3 and 4.
    switch (kind) {
        case 1:
            if (!d->respondsToSelector(zaz_selector::kTransitRouteResult)) return;
            // Transit needs both candidate lists: a start list without an end list is reported as
            // not found.
            if (!addr->startPoiList() || !addr->endPoiList())
                return d->onGetTransitRouteResult(nullptr, kZAZErrorNotFound);
            return d->onGetTransitRouteResult(plan, kZAZErrorAmbiguousRoute);
        case 0:
            if (d->respondsToSelector(zaz_selector::kDrivingRouteResult))
                d->onGetDrivingRouteResult(plan, kZAZErrorAmbiguousRoute);
            return;
        case 2:
            if (d->respondsToSelector(zaz_selector::kWalkingRouteResult))
                d->onGetWalkingRouteResult(plan, kZAZErrorAmbiguousRoute);
            return;
        default:
            return;
    }
}

void busLineMessage(int error, int type) {
    Answering a = answering(zaz_selector::kBusDetailResult);
    if (a.delegate) {
        if (error != 0) {
            a.delegate->onGetBusDetailResult(nullptr, error);
        } else {
            ns::log(std::to_string(type));
            auto line = std::make_shared<ZAZBusLineResult>();
            ZAZNotifier::getBusLineResult(*line, recordAs<tag_BusLineRst>(type));
            // The bus name decides the outcome here, not the conversion's return value.
            if (!line->mBusName())
                a.delegate->onGetBusDetailResult(nullptr, kZAZErrorNotFound);
            else
                a.delegate->onGetBusDetailResult(line, kZAZErrorNone);
        }
    }
    ns::log("busline callback");
}

void suggestionMessage(int error, int type) {
    Answering a = answering(zaz_selector::kSuggestionResult);
    if (!a.delegate) return;
    if (error != 0) return a.delegate->onGetSuggestionResult(nullptr, error);
    auto result = std::make_shared<ZAZSuggestionResult>();
    ZAZNotifier::getSuggestionResult(*result, recordAs<tag_SuggestionResult>(type));
    // As with bus lines, success is judged by the filled object: no key list means not found.
    if (!result->keyList()) return a.delegate->onGetSuggestionResult(nullptr, kZAZErrorNotFound);
    a.delegate->onGetSuggestionResult(result, kZAZErrorNone);
}

void networkMessage(int state) {
    ns::Id holder = slot(g_slots.general);
    auto* d = dynamic_cast<ZAZGeneralDelegate*>(holder.get());
    if (d && d->respondsToSelector(zaz_selector::kNetworkState)) d->onGetNetworkState(state);
}

// Types 2, 3, 5 and 6 pass their state through, and type 4 is reported with state 0, so (4, 9)
// arrives as (4, 0). Other types are dropped.
void offlineMessage(int type, int state) {
    ns::Id holder = slot(g_slots.offline);
    auto* d = dynamic_cast<ZAZOfflineMapDelegate*>(holder.get());
    if (!d || type > 6) return;
    if (type == 2 || type == 3 || type == 5 || type == 6) d->onGetOfflineMapState(type, state);
    if (type == 4) d->onGetOfflineMapState(4, 0);
}

}  // namespace

// Empties the general and search slots only; the offline delegate and the observer stay set.
void ZAZNotifier::initDelegate() {
    std::lock_guard<std::mutex> lock(g_mutex);
    g_slots.general.reset();
    g_slots.search.reset();
}

void ZAZNotifier::setGeneralDelegate(const ns::Id& delegate) { setSlot(g_slots.general, delegate); }
ns::Id ZAZNotifier::generalDelegate() { return slot(g_slots.general); }
void ZAZNotifier::setSearchDelegate(const ns::Id& delegate) { setSlot(g_slots.search, delegate); }
ns::Id ZAZNotifier::searchDelegate() { return slot(g_slots.search); }
void ZAZNotifier::setOfflineDelegate(const ns::Id& delegate) { setSlot(g_slots.offline, delegate); }
ns::Id ZAZNotifier::offlineDelegate() { return slot(g_slots.offline); }

// Comparing and clearing under one lock keeps a delegate set meanwhile by another thread from
// being wiped.
void ZAZNotifier::clearSearchDelegateIfHeld(const ns::Weak<ns::Object>& delegate) {
    std::lock_guard<std::mutex> lock(g_mutex);
    if (sameObject(g_slots.search, delegate)) g_slots.search.reset();
}

void ZAZNotifier::clearOfflineDelegateIfHeld(const ns::Weak<ns::Object>& delegate) {
    std::lock_guard<std::mutex> lock(g_mutex);
    if (sameObject(g_slots.offline, delegate)) g_slots.offline.reset();
}

// The parameters change meaning with the message: search answers carry the error in wParam and the
// type in lParam, 7 carries a state in wParam, 11 uses only lParam, and 13 carries type then
// state. So (3, 0, 8) delivers a driving route from record 8.
void ZAZNotifier::msgProc(int msg, int wParam, int lParam) {
    std::function<void(int, int, int)> observer;
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        // Copied so it can run unlocked and may even replace itself while running.
        observer = g_slots.observer;
    }
    if (observer) observer(msg, wParam, lParam);
    switch (msg) {
        case 1:
            return poiMessage(wParam, lParam);
        case 2:
        case 3:
        case 4:
            return routeMessage(msg, wParam, lParam);
        case 6:
        case 10:
            return addressMessage(msg, wParam, lParam);
        case 7:
            return networkMessage(wParam);
        case 11:
            return ambiguousMessage(lParam);
        case 13:
            return offlineMessage(wParam, lParam);
        case 14:
            return busLineMessage(wParam, lParam);
        case 15:
            return suggestionMessage(wParam, lParam);
        default:
            return;
    }
}

// An empty function turns observing off.
void ZAZNotifier::setObserverForTesting(std::function<void(int, int, int)> observer) {
    std::lock_guard<std::mutex> lock(g_mutex);
    g_slots.observer = std::move(observer);
}
