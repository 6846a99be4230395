// How the base screen opens the information detail of a pushed message, which sits above it: the
// composition root registers a maker (type 0 is a pushed message). A stand-in maker (the demo scenes')
// serves only while no real one is registered, whichever of the two comes first. Main thread.
#pragma once

#include <functional>
#include <memory>

namespace ui {
class ViewController;
}

class DetailScreenFactory {
  public:
    using Maker = std::function<std::shared_ptr<ui::ViewController>(long type, long infoid)>;

    static void registerMaker(Maker maker);
    /// Asked only when neither a maker for the type nor the general maker is registered.
    static void registerStandInMaker(Maker maker);
    /// A maker for one type only (the merchant detail, 108), asked before the general one.
    static void registerMakerForType(long type, Maker maker);
    /// Nil (with a log line) when no maker is registered or it makes nothing.
    static std::shared_ptr<ui::ViewController> make(long type, long infoid);
    static void resetForTesting();
};
