// The effects' services that the groups below them call: the spine (the restart's transition,
// the screen capture before a modal loop) and the system unit (screen shake, the transitions of
// its flows, the effect layers of the screen tree, the save thumbnail). Declared here, in the
// lowest group that calls them; the effects fill the table whole in Effects_fillServices
// (effects/effects_fill.h) and the composition root sets it. The presentation and the screens,
// above the effects, call the effects' functions directly.
//
// Every slot receives the table's user pointer first; an empty slot gives the neutral answer
// (nothing done, null). A slot stays empty until the effects build its service (the wiring
// check, tests/main/wiring_test.cpp, lists those). Main thread only.
#pragma once

#include "base/hooks.h"

struct D3DXMATRIX;
struct DibImage;
struct FrameLayer;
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

  // The effect layers of the system screen tree (empty: none) ----------------------------------
  FrameLayer* (*EffectScreen_create)(void* user, int id, FrameLayer* parent);
  FrameLayer* (*ScreenEffectLayer_create)(void* user);  // layer 12347 under the root

  // The screen rendered off-screen as a new image the caller frees. Empty: null (the thumbnail
  // stays black).
  DibImage* (*Screen_renderToDib)(void* user, int screenId);

  void* user;
};

// Copies the table; null empties every slot.
void EffectsServices_set(const EffectsServices* services);
const EffectsServices& EffectsServices_get();
