// Collects every debug line formatted while it lives (the switch on or off), through the capture
// slot of the debug log's hooks.
#pragma once
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "platform/debug_log.h"

// Registers a capture hook with the object itself as the user pointer and appends each line under
// a mutex, so lines may arrive from other threads. Readers work on the copy that lines() takes
// under that lock. The destructor sets the hooks to null and does not bring back earlier ones.
class LogCapture {
public:
  LogCapture() {
    DebugLogHooks hooks{};
    hooks.capture = [](void* user, const char16_t* text) {
      auto* self = static_cast<LogCapture*>(user);
      std::lock_guard<std::mutex> guard(self->lock_);
      self->lines_.push_back(text);
    };
    hooks.user = this;
    DebugLog_setHooks(&hooks);
  }
  ~LogCapture() { DebugLog_setHooks(nullptr); }
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  std::vector<std::u16string> lines() const {
    std::lock_guard<std::mutex> guard(lock_);
    return lines_;
  }
  std::u16string text() const {
    std::u16string all;
    for (const std::u16string& line : lines()) all += line;
    return all;
  }
  // Searches the joined text, so a piece may span two lines: "ab" followed by "cd" contains "bc".
  bool contains(std::u16string_view piece) const { return text().find(piece) != std::u16string::npos; }
  size_t count() const { return lines().size(); }
  void clear() {
    std::lock_guard<std::mutex> guard(lock_);
    lines_.clear();
  }

private:
  mutable std::mutex lock_;
  std::vector<std::u16string> lines_;
};
