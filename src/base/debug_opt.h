// Debug options set by the scenario through the varnesystem tag: layer debug frames, timed
// waits that return at once, a stored number, and the options that reach other services
// (text colour, CG and character-picture filters, every CG open). Those services register
// their entry points here with DebugOpt_setHooks; an option whose hook is unset writes a debug
// line and changes nothing.
#pragma once

struct DebugOptHooks {
  void (*setTextColor)(const char16_t* colorText) = nullptr;  // parse the colour, set its ARGB
  void (*setCGFilter)(const char16_t* filter) = nullptr;
  void (*setCharFilter)(const char16_t* filter) = nullptr;
  void (*setAllCGOpen)(int open) = nullptr;
};

void DebugOpt_setHooks(const DebugOptHooks& hooks);

// Sets one option by name (names and values without regard to case). False for a name outside
// the table, which changes nothing.
bool DebugOpt_set(const char16_t* name, const char16_t* value);

int DebugOpt_getDrawDebug();
int DebugOpt_getAutoClick();
float DebugOpt_getValue();
void DebugOpt_setDrawDebug(int on);
void DebugOpt_setAutoClick(int on);
void DebugOpt_setValue(float value);
void DebugOpt_reset();  // options back to their start values, hooks kept (tests)

// Tool windows: the system opens none, so there are no positions to save.
void DebugDlg_saveAllPositions();
