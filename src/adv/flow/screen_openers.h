// The game screens opened by name. The dialog dispatcher (VarneSystem_openDialogByName,
// adv/flow/varne_flows.h) asks this registry for the opener of a name it knows; the screens register
// theirs in one place (Screens_registerOpeners, screens/screens_fill.h), which the composition
// root calls once. Names are compared without regard to case. Main thread only.
#pragma once
#include <cstdint>

struct FrameLayer;

// Runs a screen modally over parent (may be null) and gives its result.
struct ScreenOpener {
  int32_t (*open)(void* user, FrameLayer* parent);
  void* user;
};

// Registers the opener of a name; a later one for the same name replaces it, one whose open is
// null removes it.
void ScreenOpeners_register(const char16_t* name, ScreenOpener opener);
// The opener registered for a name (a copy); false when there is none.
bool ScreenOpeners_find(const char16_t* name, ScreenOpener* out);
// Removes every opener.
void ScreenOpeners_clear();
