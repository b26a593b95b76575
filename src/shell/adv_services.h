// The presentation's services (adv) that the groups below it call: the spine, the system unit and
// the SVG documents. Declared here, in the lowest group that calls them; the presentation fills
// the table whole in Adv_fillServices (adv/flow/adv_fill.h) and the composition root sets it. A caller
// at or above adv calls the presentation's functions directly.
//
// Every slot receives the table's user pointer first; an empty slot gives the neutral answer
// (nothing done, false, 0, null), -1 where noted. A slot stays empty until the presentation
// builds its service (the wiring check, tests/main/wiring_test.cpp, lists those). Layers are the
// presentation's own (its message layers, the scene root). Main thread only.
#pragma once
#include <cstdint>
#include <string>

#include "base/hooks.h"

struct FrameLayer;
struct ScenarioProcessor;
struct XmlNode;

struct AdvServices {
  // Tags and text state (system natives, effects, widgets, svg) --------------------------------
  // Parses and dispatches a formatted tag string; its result. Empty: 0 (no tag issued).
  int32_t (*tag)(void* user, const char16_t* text);
  // A tag string ("<slice9 width='64' ...>") parsed by the scenario's tag parser into a new node
  // without parent, which the caller deletes with XmlNode_delete; null when the text is no
  // well-formed tag. The SVG documents read inline picture tags through it. Empty: null.
  XmlNode* (*parseTag)(void* user, const char16_t* text);
  void (*TextState_setRuby)(void* user, bool on);
  void (*TextState_setReadColor)(void* user, const char16_t* colour);
  // The host path of a mask picture for the context; empty or not found: false.
  bool (*MediaPath_resolveMask)(void* user, ScenarioProcessor* context, const char16_t* name,
                                std::u16string* path);

  // The message, the scene and the choices (system natives, the spine, effects) ----------------
  const char16_t* (*MessageLog_getCurrentVoice)(void* user);  // empty: null (no voice)
  FrameLayer* (*Cutin2_getBase)(void* user);        // the scene's BASE layer
  FrameLayer* (*Cutin2_getEffectRoot)(void* user);  // EFFECT_ROOT, the container of scene effects
  void (*VarneMessage_refreshText)(void* user);     // the text laid out again (a font change)
  void (*MessageWindow_updateHidden)(void* user);   // the wanted visibility applied
  void (*WordBalloon_redrawAll)(void* user);
  bool (*Select_isActive)(void* user);
  void (*Select_onFrame)(void* user);  // the choice list's per-frame work

  // Characters and voice timelines (system natives) ---------------------------------------------
  int (*Chara_indexOfVoice)(void* user, const char16_t* characterKey);  // empty: -1
  void (*Chara_applyTimeline)(void* user, int chara, void* variables);
  void* (*Timeline_load)(void* user, const char16_t* path);
  void* (*Timeline_getVariables)(void* user, void* timeline);
  void (*Object_release)(void* user, void* object);

  // The system layer's fades and the ADV menu (the spine) ---------------------------------------
  void (*VarneSystem_fade)(void* user, int direction, int milliseconds);  // 1 out, 0 in
  void (*VarneSystem_Menu_disable)(void* user);  // the ADV menu commands (a nesting count)

  // The ADV commands of the menu bar (empty: false, nothing) -----------------------------------
  bool (*AdvCommand_isEnabled)(void* user);
  bool (*AdvCommand_canQuickLoad)(void* user);
  void (*AdvCommand_quickLoad)(void* user, int slot);
  bool (*AdvCommand_canQuickSave)(void* user);
  void (*AdvCommand_resetQuickSave)(void* user);
  void (*AdvCommand_resetAutoSave)(void* user);
  bool (*AdvCommand_canSkip)(void* user);
  bool (*AdvCommand_canPrevSelect)(void* user);
  bool (*AdvCommand_canNextSelect)(void* user);

  // The game flows that live with the presentation, asked by the script's natives and the
  // document scripts below it ------------------------------------------------------------------
  // Opens a system screen by name: its result. Empty: -1 (no such screen).
  int32_t (*openDialogByName)(void* user, const char16_t* name, FrameLayer* parent);
  void (*openDialog)(void* user, int screenId);  // the native "VarneSystem_OpenDialog"
  // The native "qj_flag": the branch value recorded for a quick jump, else the value recorded.
  // Empty: the value itself.
  int32_t (*qjFlag)(void* user, int32_t value);

  void* user;
};

// Copies the table; null empties every slot.
void AdvServices_set(const AdvServices* services);
const AdvServices& AdvServices_get();
