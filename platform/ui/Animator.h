// Drives the running animations on ns::Clock: starts and stops them (delegates, completions) on
// each tick. While anything runs, a run-loop timer on the main loop ticks about 60 times a second
// and calls the frame handler (the program redraws the screen there). Tests use the manual clock
// and call advance(). Main thread only.
#pragma once
#include <functional>

namespace ui {

class Layer;

class Animator {
  public:
    /// Delivers starts and stops due at the clock's current time, and queued completions.
    static void tick();
    /// Moves the manual clock forward and ticks.
    static void advance(double seconds);
    /// True while animations run or callbacks wait.
    static bool isRunning();
    /// Called after every timer tick (not after explicit ticks).
    static void setFrameHandler(std::function<void()> handler);
    /// Queues `fn` to run on the next tick (completions must not run inside setters).
    static void enqueue(std::function<void()> fn);
    /// Forgets every layer, queued callback and the timer.
    static void resetForTesting();

    // Internal: layers with animations register while they have any.
    static void registerLayer(Layer* layer);
    static void unregisterLayer(Layer* layer);
};

}  // namespace ui
