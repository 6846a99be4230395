// Work the interface does frame by frame on ns::Clock beside layer animations (a scroll view coasting,
// bouncing back, paging or settling its zoom; a gesture waiting out its time): each piece holds a token
// while it goes on, so that a caller can ask whether the screen has settled (a scripted run's `idle`).
// Main thread only.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace ui {

class ClockWork {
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
        friend class ClockWork;
        std::uint64_t id_ = 0;
    };

    /// Starts a piece of work named for messages ("scroll views moving").
    static Token begin(const char* what);
    /// The names of the work going on now, each once, in the order first begun.
    static std::vector<std::string> pending();
    static bool isPending();
};

}  // namespace ui
