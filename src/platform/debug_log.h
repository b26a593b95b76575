// Debug output: printf-style trace lines ("i " information, "o " success, "! " error).
//
// While the switch is on, each call formats at most 512 units and writes the text to stderr
// (as UTF-8); every formatted line also goes to the capture slot of the hooks, if one is set.
// The switch starts on only under VARNE_DEBUG (set, not empty, not "0"; developers).
#pragma once

void DebugLog(const char16_t* format, ...);
void DebugLogA(const char* format, ...);
// The script's trace call: its capture is off in this system and nothing turns it on.
void out_debug(const char16_t* format, ...);
bool DebugLog_setEnabled(bool enabled);  // returns the previous state
bool DebugLog_isEnabled();
// Whether a line would be formatted: the switch is on or a capture is set (no lock taken).
bool DebugLog_isWanted();
// Called when start-up is done: sets the switch back to what VARNE_DEBUG asks for.
void DebugLog_startupDone();

// Every formatted line goes to `capture` (also while the switch is off), from any thread, one
// call at a time; a line the capture logs itself is not captured. Tests collect the log through
// it.
struct DebugLogHooks {
  void (*capture)(void* user, const char16_t* text);
  void* user;
};
void DebugLog_setHooks(const DebugLogHooks* hooks);  // copied; null empties it
DebugLogHooks DebugLog_getHooks();  // a copy of the table in use
