/*
 * Connects two callback tables to the tag entry, the tag queue and the system layer, and resets
 * those parts for tests. Each slot gets a lambda without captures that drops the leading user
 * pointer and forwards the rest.
 */
#include "adv/adv_hooks.h"

#include "adv/adv_trace.h"
#include "adv/scenario_tag.h"
#include "adv/tag_queue.h"
#include "adv/varne_system_layer.h"
#include "shell/shell_game.h"
#include "system/varne_system.h"

namespace {

// A slot already filled (a test's stand-in) stays.
template <typename Slot, typename Fn>
void fill(Slot& slot, Fn fn) {
  // The test is made slot by slot, so a table filled in part keeps what it has and gets the rest.
  if (!slot) slot = fn;
}

}  // namespace

void Adv_fillSystemHooks(SystemHooks* h) {
  fill(h->tag, [](void*, const char16_t* text) { return ScenarioTag_issue(text); });
  fill(h->TagQueue_poll, [](void*) { TagQueue_poll(); });
  fill(h->TagQueue_save, [](void*, StreamIO* stream) { TagQueue_save(stream); });
  fill(h->TagQueue_load, [](void*, StreamIO* stream) { TagQueue_load(stream); });
  fill(h->TagQueue_create, [](void*) { TagQueue_create(); });
  fill(h->TagQueue_clear, [](void*) { TagQueue_clear(); });
  // The hook passes the id before the parent, while VarneSystem_create takes the parent first.
  fill(h->VarneSystem_create, [](void*, int id, FrameLayer* parent) { return VarneSystem_create(parent, id); });
  fill(h->VarneSystem_fade, [](void*, int direction, int milliseconds) { VarneSystem_fade(direction, milliseconds); });
  fill(h->VarneSystem_waitVoiceEnd, [](void*) { VarneSystem_waitVoiceEnd(); });
  fill(h->VarneSystem_isFadedOut, [](void*) { return VarneSystem_isFadedOut(); });
  fill(h->VarneSystem_beginLoad, [](void*) { VarneSystem_beginLoad(); });
  fill(h->VarneSystem_endLoad, [](void*) { VarneSystem_endLoad(); });
  fill(h->VarneSystem_endLoadToNextSelect, [](void*) { VarneSystem_endLoadToNextSelect(); });
  fill(h->VarneSystem_restartGame, [](void*, FrameLayer* layer, int slot) { VarneSystem_restartGame(layer, slot); });
}

void Adv_fillShellGame(ShellGame* g) {
  // Assigned without the test for an empty slot, so a fade put here earlier is replaced.
  g->VarneSystem_fade = [](void*, int direction, int milliseconds) { VarneSystem_fade(direction, milliseconds); };
}

void Adv_resetForTests() {
  TagQueue_clear();
  VarneSystem_resetLayerForTests();
  ScenarioTag_resetForTests();
  // Null stores an empty table; this line leaves the debug log's capture as it is.
  AdvTrace_set(nullptr);
}
