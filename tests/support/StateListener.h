// What every test binary's main installs: before each test a fresh app home and main bundle; after each
// test (its fixture gone) the process's shared state undone through the platform's reset hooks, the
// main run loop emptied and the monotonic clock back. A test that left a timer, a source, a descriptor
// source or a perform on the main loop fails, and the failure names each. Main thread only.
#pragma once

#include <gtest/gtest.h>

#include <string>

namespace td {

class StateListener final : public testing::EmptyTestEventListener {
  public:
    /// `resources` is the main bundle of every test.
    explicit StateListener(std::string resources) : resources_(std::move(resources)) {}
    ~StateListener() override;

    void OnTestStart(const testing::TestInfo& test) override;
    void OnTestEnd(const testing::TestInfo& test) override;

  private:
    void removeHome();

    std::string resources_;
    std::string home_;
};

}  // namespace td
