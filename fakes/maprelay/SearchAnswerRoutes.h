// The relay's search requests answered with the fake's stock answers, chosen by the target's "qt": "con" a
// place list, "bd2" a list in bounds, "bda" the multi-keyword lists, "bt" and "bse" transit plans, "nav" and
// "walk" a driving and a walking route, "nse" and "wse" (one end given by name) the candidates of an
// ambiguous end, "bsl" a bus line, "gc" a geocode, "rgc" a reverse geocode, "su" suggestions. Any "qt" can
// be switched to another answer (a hostile variant, a failure) and back. Thread-safe.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "fakes/maprelay/MapRelay.h"

namespace fakes {

class SearchAnswerRoutes {
  public:
    /// Adds one route to the relay taking every request with a known "qt"; the relay must outlive nothing
    /// of this object (the route holds the shared state).
    explicit SearchAnswerRoutes(MapRelay& relay);

    /// Requests of that "qt" get this answer until reset.
    void answer(const std::string& qt, RelayAnswer answer);
    void reset();

  private:
    struct State {
        std::mutex mutex;
        std::map<std::string, RelayAnswer> overrides;
    };
    std::shared_ptr<State> state_;
};

}  // namespace fakes
