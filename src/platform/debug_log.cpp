#include "platform/debug_log.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <mutex>

#include "platform/format.h"
#include "platform/text.h"

namespace {
constexpr size_t kMaxUnits = 512;

// Developers ask for the debug lines on stderr with VARNE_DEBUG (set, not empty, not "0").
bool DebugWanted() {
  const char* env = std::getenv("VARNE_DEBUG");
  return env && *env && *env != '0';
}

struct LogState {
  std::atomic<bool> enabled{DebugWanted()};
  std::mutex hookLock;  // guards hooks; capture calls run one at a time under it
  DebugLogHooks hooks{};
  std::atomic<bool> hasHook{false};
};

LogState& logState() {
  static LogState s;
  return s;
}

// Set while this thread runs the capture: a line the capture itself logs is not captured again
// (it would wait for the lock its own thread holds).
thread_local bool capturing = false;

void Emit(const char16_t* text) {
  if (!capturing && logState().hasHook.load(std::memory_order_acquire)) {
    std::lock_guard<std::mutex> lock(logState().hookLock);
    capturing = true;
    if (logState().hooks.capture) logState().hooks.capture(logState().hooks.user, text);
    capturing = false;
  }
  if (logState().enabled.load(std::memory_order_relaxed)) {
    std::string utf8 = Text_ToUtf8(text);
    fwrite(utf8.data(), 1, utf8.size(), stderr);
  }
}

bool Wanted() {
  return logState().enabled.load(std::memory_order_relaxed) || logState().hasHook.load(std::memory_order_acquire);
}
}  // namespace

void DebugLog(const char16_t* format, ...) {
  if (!Wanted() || !format) return;
  char16_t buffer[kMaxUnits];
  va_list ap;
  va_start(ap, format);
  Fmt_VFormat(buffer, kMaxUnits, format, ap);
  va_end(ap);
  Emit(buffer);
}

void DebugLogA(const char* format, ...) {
  if (!Wanted() || !format) return;
  char buffer[kMaxUnits];
  va_list ap;
  va_start(ap, format);
  Fmt_VFormatA(buffer, kMaxUnits, format, ap);
  va_end(ap);
  std::u16string wide;
  if (!Text_FromCp932(buffer, &wide)) wide = Text_FromUtf8(buffer);
  Emit(wide.c_str());
}

void out_debug(const char16_t*, ...) {}

bool DebugLog_setEnabled(bool enabled) { return logState().enabled.exchange(enabled); }
bool DebugLog_isEnabled() { return logState().enabled.load(); }

bool DebugLog_isWanted() { return Wanted(); }

void DebugLog_startupDone() { DebugLog_setEnabled(DebugWanted()); }

DebugLogHooks DebugLog_getHooks() {
  std::lock_guard<std::mutex> lock(logState().hookLock);
  return logState().hooks;
}

void DebugLog_setHooks(const DebugLogHooks* hooks) {
  std::lock_guard<std::mutex> lock(logState().hookLock);
  logState().hooks = hooks ? *hooks : DebugLogHooks{};
  logState().hasHook.store(logState().hooks.capture != nullptr, std::memory_order_release);
}
