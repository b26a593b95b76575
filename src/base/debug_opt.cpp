#include "base/debug_opt.h"

#include <atomic>
#include <mutex>

#include "base/debug_log.h"
#include "platform/format.h"
#include "platform/text.h"

namespace {
// The one process-wide set of options.
struct DebugOptions {
  std::atomic<int> drawDebug{0};
  std::atomic<int> autoClick{0};
  std::mutex lock;  // guards value and hooks
  float value = 0;
  DebugOptHooks hooks;
};

DebugOptions& Options() {
  static DebugOptions options;
  return options;
}

bool IsTrue(const char16_t* value) { return value && U16_ICmp(value, u"true") == 0; }

template <typename Fn, typename Arg>
void CallHook(Fn DebugOptHooks::*slot, const char16_t* name, Arg arg) {
  Fn fn;
  {
    std::lock_guard<std::mutex> guard(Options().lock);
    fn = Options().hooks.*slot;
  }
  if (fn)
    fn(arg);
  else
    DebugLog(u"! DebugOpt_set: no service for \"%s\"\n", name);
}
}  // namespace

void DebugOpt_setHooks(const DebugOptHooks& hooks) {
  std::lock_guard<std::mutex> guard(Options().lock);
  Options().hooks = hooks;
}

bool DebugOpt_set(const char16_t* name, const char16_t* value) {
  if (!name) return false;
  if (!value) value = u"";
  if (U16_ICmp(name, u"textcolor") == 0) {
    CallHook(&DebugOptHooks::setTextColor, name, value);
  } else if (U16_ICmp(name, u"cgfilter") == 0) {
    CallHook(&DebugOptHooks::setCGFilter, name, value);
  } else if (U16_ICmp(name, u"charfilter") == 0) {
    CallHook(&DebugOptHooks::setCharFilter, name, value);
  } else if (U16_ICmp(name, u"extra-debug") == 0) {
    CallHook(&DebugOptHooks::setAllCGOpen, name, IsTrue(value) ? 1 : 0);
  } else if (U16_ICmp(name, u"draw-debug") == 0) {
    DebugOpt_setDrawDebug(IsTrue(value));
  } else if (U16_ICmp(name, u"auto-click") == 0) {
    DebugOpt_setAutoClick(IsTrue(value));
  } else if (U16_ICmp(name, u"value") == 0) {
    float number = 0;
    if (Fmt_ScanS(value, u"%f", &number) == 1) DebugOpt_setValue(number);
  } else {
    return false;
  }
  return true;
}

int DebugOpt_getDrawDebug() { return Options().drawDebug.load(std::memory_order_relaxed); }
int DebugOpt_getAutoClick() { return Options().autoClick.load(std::memory_order_relaxed); }

float DebugOpt_getValue() {
  std::lock_guard<std::mutex> guard(Options().lock);
  return Options().value;
}

void DebugOpt_setDrawDebug(int on) { Options().drawDebug.store(on ? 1 : 0); }
void DebugOpt_setAutoClick(int on) { Options().autoClick.store(on ? 1 : 0); }

void DebugOpt_setValue(float value) {
  std::lock_guard<std::mutex> guard(Options().lock);
  Options().value = value;
}

void DebugOpt_reset() {
  DebugOpt_setDrawDebug(0);
  DebugOpt_setAutoClick(0);
  DebugOpt_setValue(0);
}

void DebugDlg_saveAllPositions() {}
