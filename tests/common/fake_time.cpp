/*
 * Points the system timer, the spine's clock and the window layer's sleeps at one FakeTime,
 * through plain functions that get the object back as their context.
 */
#include "fake_time.h"

#include "platform/clock.h"
#include "platform/window/window.h"
#include "shell/clock.h"

namespace {
uint32_t source(void* context) { return static_cast<FakeTime*>(context)->now(); }
void sleep(uint32_t ms, void* context) { static_cast<FakeTime*>(context)->advance(ms); }
void paceSleep(uint32_t ms, void* context) { static_cast<FakeTime*>(context)->windowSleep(ms); }
}  // namespace

FakeTime::FakeTime(uint32_t start) : now_(start) {
  Timer_SetSource(source, this);
  Clock_setSource(source, this, sleep);
  Window_SetSleepHook(paceSleep, this);
}

FakeTime::~FakeTime() {
  // The installed hooks hold this object's address, so none may stay behind.
  Window_SetSleepHook(nullptr, nullptr);
  Clock_setSource(nullptr, nullptr, nullptr);
  Timer_SetSource(nullptr, nullptr);
}
