// The engine clock (the layer tree's time) and the game timer (the scenario's time).
//
// The engine clock advances only in the frame step, in jumps: to each registered wake-up time
// before the frame tick, then to the tick, so a timed wait ends on the exact millisecond. It
// can be paused (nested); paused real time is cut out of it for good. It belongs to the main
// thread.
//
// The game timer runs at one, two or four times real speed (skipping, high skip speed), can be
// paused, and carries the single timed wait of the script. Its time fields are guarded by its
// own lock, since other threads read the game time.
//
// Both read real time through Clock_realTime and sleep through Clock_sleep; tests replace
// both (Clock_setSource) with a fake clock.
#pragma once
#include <cstdint>

#include "platform/clock.h"

// Real time and sleeping (default: Timer_GetTime and Thread_Sleep).
uint32_t Clock_realTime();
void Clock_sleep(uint32_t ms);
void Clock_setSource(TimerSource source, void* context, void (*sleep)(uint32_t ms, void* context));
// Real time is the system's own (no fake clock in either source): it moves while nobody looks.
bool Clock_isReal();

// Engine clock.
uint32_t Clock_now();
uint32_t Clock_getTick();
void Clock_setTick(uint32_t tick);
uint32_t Clock_adjusted(uint32_t realTime);  // real time minus the paused total
bool Clock_isPaused();
// flag nonzero: depth + 1, returns the new depth. flag 0: depth - 1; when it reaches 0 returns
// the real time spent paused (added to the paused total); an unmatched resume leaves the
// depth at 0 and returns 0.
uint32_t Clock_pause(int flag);
int Clock_advance();  // 1 when it stopped at a wake-up time
int Clock_update();   // Clock_advance, then one pass of the layer timers
void Clock_addWakeup(uint32_t time);
// The earliest registered wake-up (engine time); false when none is registered.
bool Clock_firstWakeup(uint32_t* time);
void Clock_freeWakeups();
int Clock_wakeupCount();
void Clock_reset();  // every field back to 0, the list freed (start of a test)

// Game timer.
void GameTimer_init();
uint32_t GameTimer_now();
bool GameTimer_isPaused();
bool GameTimer_isWaiting();
void GameTimer_set(uint32_t ms);
void GameTimer_pause();
void GameTimer_resume();
void GameTimer_update();
void GameTimer_wait(float seconds);
void GameTimer_waitMs(uint32_t ms);
void GameTimer_checkWait();
void GameTimer_finishWait();
int GameTimer_isWaitingCallback(void* argument);
uint32_t GameTimer_realElapsed();
void GameTimer_reset();  // every field back to 0, not waiting, not paused (start of a test)
