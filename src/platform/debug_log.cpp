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
std::atomic<bool> g_enabled{true};
std::mutex g_hookLock;
DebugLogHooks g_hooks{};
std::atomic<bool> g_hasHook{false};

void Emit(const char16_t* text) {
  if (g_hasHook.load(std::memory_order_acquire)) {
    std::lock_guard<std::mutex> lock(g_hookLock);
    if (g_hooks.capture) g_hooks.capture(g_hooks.user, text);
  }
  if (g_enabled.load(std::memory_order_relaxed)) {
    std::string utf8 = Text_ToUtf8(text);
    fwrite(utf8.data(), 1, utf8.size(), stderr);
  }
}

bool Wanted() {
  return g_enabled.load(std::memory_order_relaxed) || g_hasHook.load(std::memory_order_acquire);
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

bool DebugLog_setEnabled(bool enabled) { return g_enabled.exchange(enabled); }
bool DebugLog_isEnabled() { return g_enabled.load(); }

void DebugLog_startupDone() {
  const char* env = std::getenv("VARNE_DEBUG");
  DebugLog_setEnabled(env && *env && *env != '0');
}

void DebugLog_setHooks(const DebugLogHooks* hooks) {
  std::lock_guard<std::mutex> lock(g_hookLock);
  g_hooks = hooks ? *hooks : DebugLogHooks{};
  g_hasHook.store(g_hooks.capture != nullptr, std::memory_order_release);
}
