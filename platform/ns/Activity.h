// The work going on now that a run of the program should wait for before it calls the screen settled: a
// request on the wire or queued for it, a search, a file read on a worker thread, a picture load, an
// animation, a scroll view coasting, a gesture waiting out its time, synthetic input still to play. Each
// piece holds a token while it runs; a scripted run's `idle`, its frames and the tour wait until no token
// is held, and name what still runs when they give up. One count for the whole process, instead of a
// question to every class that might be busy.
//
// Thread-safe: tokens are taken, moved and dropped on any thread; begin() and the questions too.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace ns {

class Activity {
  public:
    /// Held while the work goes on: the work ends when the token is reset, replaced or destroyed.
    class Token {
      public:
        Token() = default;
        Token(Token&& other) noexcept : id_(other.id_) { other.id_ = 0; }
        Token& operator=(Token&& other) noexcept;
        Token(const Token&) = delete;
        Token& operator=(const Token&) = delete;
        ~Token() { reset(); }
        void reset();
        explicit operator bool() const { return id_ != 0; }

      private:
        friend class Activity;
        std::uint64_t id_ = 0;
    };

    /// How a piece of work moves on. Work on its own goes on in real time (a request on the wire, a
    /// worker's read); work on the clock goes on only as ns::Clock moves (an animation, a gesture's
    /// timer, queued synthetic input). A run waiting for the screen lets real time pass only for the
    /// first: under the manual clock the second waits for the run to move the clock, however long the
    /// run would wait in real time.
    enum class Pace { OnItsOwn, OnTheClock };

    /// Starts a piece of work; `what` names it in messages ("requests pending") and must outlive it (a
    /// string literal).
    static Token begin(const char* what, Pace pace = Pace::OnItsOwn);
    /// The names of the work going on now, each once, in the order first begun.
    static std::vector<std::string> pending();
    static bool isPending();
    /// Whether work of this pace goes on now.
    static bool isPending(Pace pace);
    /// How many tokens are held now.
    static std::size_t count();
};

}  // namespace ns
