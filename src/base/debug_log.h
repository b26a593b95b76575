// Debug output: printf-style trace lines ("i " information, "o " success, "! " error).
//
// While the switch is on, each call formats at most 512 units and writes the text to stderr
// (as UTF-8) and to the capture hook, if one is set. The switch is on when the process starts;
// start-up turns it off, unless the environment variable VARNE_DEBUG is set (developers).
#pragma once
#include <functional>
#include <string>

void DebugLog(const char16_t* format, ...);
void DebugLogA(const char* format, ...);
// The script's trace call: its capture is off in this system and nothing turns it on.
void out_debug(const char16_t* format, ...);
bool DebugLog_setEnabled(bool enabled);  // returns the previous state
bool DebugLog_isEnabled();
// Called at the point where start-up turns the output off; keeps it on under VARNE_DEBUG.
void DebugLog_startupDone();

// Tests: every formatted line goes to the hook (also while the switch is off), as UTF-16.
using DebugLogHook = std::function<void(const std::u16string& text)>;
void DebugLog_setCaptureHook(DebugLogHook hook);  // empty hook removes it
