// Multimedia timers: periodic callbacks (timeSetEvent-style) on timer threads of ours.
//
// Each event has its own thread, which calls the callback every `period` milliseconds of the
// system millisecond timer (Timer_GetTime). A tick that falls while the callback still runs is
// skipped, so one event's callback never overlaps itself and a slow callback delays no other
// event. The first call comes one period after the event is set.
//
// A callback may kill its own event: the thread ends once the callback returns (it never joins
// itself). Killing from another thread waits until a callback already running has returned,
// so after TimeEvent_Kill returns the callback is never entered again.
//
// Under a fake clock (tests), the timer threads cannot see time move by themselves: after
// advancing the clock, TimeEvent_Pump wakes them and waits until each has run what is due.
#pragma once
#include <cstdint>

using TimeEventProc = void (*)(uint32_t id, uint32_t message, void* user, uintptr_t reserved1,
                               uintptr_t reserved2);

struct TimeCaps {
  uint32_t periodMin;  // milliseconds
  uint32_t periodMax;
};

constexpr uint32_t kTimeNoError = 0;
constexpr uint32_t kTimeInvalidParam = 11;  // MMSYSERR_INVALPARAM

uint32_t TimeDevCaps_Get(TimeCaps* caps);
// Starts a periodic event; returns its id (never 0), or 0 when the period is out of range or
// no thread can be started. The resolution is accepted for compatibility and ignored.
uint32_t TimeEvent_Set(uint32_t period, uint32_t resolution, TimeEventProc proc, void* user);
uint32_t TimeEvent_Kill(uint32_t id);
// The system timer resolution requests; they nest. Our threads are always precise, so these
// only keep the count (which tests read).
uint32_t TimePeriod_Begin(uint32_t period);
uint32_t TimePeriod_End(uint32_t period);
int TimePeriod_Depth();

// Tests: wakes every timer thread and waits until each has run the callbacks due at the
// current time. Never call it from a timer callback.
void TimeEvent_Pump();
// Waits until the threads of killed events have ended (tests and shut-down).
void TimeEvent_WaitThreadsEnded();
int TimeEvent_LiveCount();
