// The effects' services that the groups below them call: the spine (the restart's transition,
// the screen capture before a modal loop) and the system group (the screen shake its game-wide
// state keeps). Declared here, in the lowest group that calls them; the effects fill the table
// whole in Effects_fillServices (effects/effects_fill.h) and the composition root sets it. The presentation and the screens,
// above the effects, call the effects' functions directly.
//
// Every slot receives the table's user pointer first; an empty slot gives the neutral answer
// (nothing done, null). A slot stays empty until the effects build its service (the wiring
// check, tests/main/wiring_test.cpp, lists those). Main thread only.
#pragma once

#include "base/hooks.h"

struct D3DXMATRIX;
struct StreamIO;

struct EffectsServices {
  // Transitions ----------------------------------------------------------------------------------
  void (*Effect_start)(void* user, const char16_t* tag);  // captures and prepares the tag's effect
  void (*Effect_wait)(void* user);                        // plays it
  void (*EffectScreen_capture)(void* user, int flag);     // the current screen into layer 12346

  // Screen shake: one state made at start-up --------------------------------------------------
  void* (*Quake_create)(void* user);
  void (*Quake_delete)(void* user, void* state);
  void (*Quake_set)(void* user, void* state, const char16_t* command);
  void (*Quake_getMatrix)(void* user, void* state, D3DXMATRIX* out);  // empty: identity
  void (*Quake_writeState)(void* user, void* state, StreamIO* stream);
  void (*Quake_readState)(void* user, void* state, StreamIO* stream);

  void* user;
};

// Copies the table; null empties every slot.
void EffectsServices_set(const EffectsServices* services);
const EffectsServices& EffectsServices_get();
