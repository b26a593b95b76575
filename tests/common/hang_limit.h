// A wall-clock limit for runs and waits that end on a condition. The conditions hold once the
// engine's loader, movie and mixer threads have done their work, which takes its own real time
// on a busy machine, however many frames pass meanwhile; the limit only ends a run that hangs.
// Game time still comes from FakeTime: this clock never drives what the engine shows.
//
// A run that reaches its limit hung, whatever it finds afterwards: the first look that sees the
// limit gone by fails the running test, so that no test can pass by waiting its limit out.
#pragma once
#include <gtest/gtest.h>

#include <chrono>

class HangLimit {
public:
  static constexpr int kSeconds = 480;

  HangLimit() : HangLimit(kSeconds) {}
  explicit HangLimit(int seconds)
      : seconds_(seconds), end_(std::chrono::steady_clock::now() + std::chrono::seconds(seconds)) {}

  // Whether the limit has gone by (it stays so once it has); the first time, the test fails.
  bool reached() {
    if (!reached_ && std::chrono::steady_clock::now() >= end_) {
      reached_ = true;
      ADD_FAILURE() << "the run reached its hang limit of " << seconds_ << " s";
    }
    return reached_;
  }

  // Called once a pass of a run: true from 1000 passes after the limit went by (the run's
  // window was asked to close at the limit and did not).
  bool overdue() { return reached() && ++passesAfter_ > 1000; }

private:
  int seconds_;
  std::chrono::steady_clock::time_point end_;
  bool reached_ = false;
  int passesAfter_ = 0;
};
