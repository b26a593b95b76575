// Debug options set by the scenario through the varnesystem tag: layer debug frames, timed
// waits that return at once, a stored number, and the options that reach other services
// ("textcolor": the colour text of the message text, "cgfilter" and "charfilter": the CG and
// character-picture filters, "extra-debug": "true" opens every CG). The module that owns such
// an option registers its setter under the option's name; an option nobody registered writes a
// debug line and changes nothing.
#pragma once

using DebugOptSetter = void (*)(void* user, const char16_t* value);
// Attaches a setter to an option name (without regard to case); a second registration of a
// name replaces the first, a null setter removes it.
void DebugOpt_register(const char16_t* name, DebugOptSetter set, void* user);

// Sets one option by name (names and values without regard to case). False for a name that is
// neither built in, nor one of the services' options above, nor registered; it changes nothing.
bool DebugOpt_set(const char16_t* name, const char16_t* value);

int DebugOpt_getDrawDebug();
int DebugOpt_getAutoClick();
float DebugOpt_getValue();
void DebugOpt_setDrawDebug(int on);
void DebugOpt_setAutoClick(int on);
void DebugOpt_setValue(float value);
void DebugOpt_reset();  // options back to their start values, registrations dropped (tests)

// Tool windows: the system opens none, so there are no positions to save.
void DebugDlg_saveAllPositions();
