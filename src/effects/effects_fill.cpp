#include "effects/effects_fill.h"

#include "effects/effect_screen.h"
#include "effects/effects.h"
#include "effects/quake.h"
#include "scene/screen_ids.h"
#include "shell/effects_services.h"
#include "shell/process.h"

namespace {


QuakeState* quake(void* state) { return static_cast<QuakeState*>(state); }

}  // namespace

void Effects_fillServices(EffectsServices* e) {
  *e = EffectsServices{};

  // The transition of the spine's restart.
  e->Effect_start = [](void*, const char16_t* tag) { Effect_start(tag); };
  e->Effect_wait = [](void*) { Effect_wait(); };
  // System_TakeScreen: the current screen into capture slot 0 or 1 of the effect screen.
  e->EffectScreen_capture = [](void*, int slot) {
    EffectScreen_capture(System_GetScreen(SCREEN_EFFECT), slot, System_GetScreen(System_getCurrentScreenId()));
  };

  // The screen shake that the system group's game-wide state keeps.
  e->Quake_create = [](void*) -> void* { return Quake_create(); };
  e->Quake_delete = [](void*, void* state) { Quake_delete(quake(state)); };
  e->Quake_set = [](void*, void* state, const char16_t* command) { Quake_set(quake(state), command); };
  e->Quake_getMatrix = [](void*, void* state, D3DXMATRIX* out) { Quake_getMatrix(quake(state), out); };
  e->Quake_writeState = [](void*, void* state, StreamIO* stream) { Quake_writeState(quake(state), stream); };
  e->Quake_readState = [](void*, void* state, StreamIO* stream) { Quake_readState(quake(state), stream); };
}
