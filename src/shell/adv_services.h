// The presentation's services (adv) that the groups below it call: the spine, the system unit and
// the SVG documents. Declared here, in the lowest group that calls them; the presentation fills
// the table whole in Adv_fillServices (adv/adv_fill.h) and the composition root sets it. A caller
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
struct StreamIO;
struct XmlNode;

struct AdvServices {
  // Tags and text state --------------------------------------------------------------------
  // Parses and dispatches a formatted tag string; its result. Empty: 0 (no tag issued).
  int32_t (*tag)(void* user, const char16_t* text);
  // A tag string ("<slice9 width='64' ...>") parsed by the scenario's tag parser into a new node
  // without parent, which the caller deletes with XmlNode_delete; null when the text is no
  // well-formed tag. The SVG documents read inline picture tags through it. Empty: null.
  XmlNode* (*parseTag)(void* user, const char16_t* text);
  void (*TextState_setRuby)(void* user, bool on);
  void (*TextState_setReadColor)(void* user, const char16_t* colour);
  int (*TextState_getTextMode)(void* user);  // 0 normal, 1 sync, 2 slow, 3 auto
  void (*TextState_clearFullTextRequest)(void* user);
  void (*TextState_setFrameVisible)(void* user, bool visible);
  void (*TextState_onClick)(void* user);  // the per-pass click and auto handling
  void (*TagQueue_poll)(void* user);      // runs the delayed tags that are due
  void (*AutoMode_syncIndicator)(void* user);
  void (*ScenarioTag_faceclear)(void* user);
  // The host path of a mask picture for the context; empty or not found: false.
  bool (*MediaPath_resolveMask)(void* user, ScenarioProcessor* context, const char16_t* name,
                                std::u16string* path);

  // Message log --------------------------------------------------------------------------------
  void (*MessageLog_begin)(void* user, int32_t message);  // the program's message number
  void (*MessageLog_nextSegment)(void* user);
  void (*MessageLog_clearNameFlag)(void* user);
  void (*MessageLog_commit)(void* user);
  const char16_t* (*MessageLog_getCurrentVoice)(void* user);  // empty: null (no voice)
  const char16_t* (*MessageLog_getCurrentName)(void* user);   // empty: null (no speaker)
  // The auto-advance wait of the current segment in milliseconds (Config_getAutoWaitMs of its
  // character count).
  int (*MessageLog_currentVoiceLength)(void* user);
  int (*MessageLog_count)(void* user);
  bool (*MessageLog_hasVoice)(void* user);
  void (*MessageLog_replayVoice)(void* user);

  // Message window, word balloons, board, fast-forward and choices -----------------------------
  FrameLayer* (*Cutin2_getMessage)(void* user);   // the message window layer
  FrameLayer* (*Cutin2_getMessage2)(void* user);  // the second message layer
  FrameLayer* (*Cutin2_getBase)(void* user);      // the scene's BASE layer
  FrameLayer* (*Cutin2_getEffectRoot)(void* user);  // EFFECT_ROOT, the container of scene effects
  void (*VarneMessage_loadFrame)(void* user, FrameLayer* message, const char16_t* frameName);
  // The path "messageframe\%s.svg" of a frame name, keeping its query part.
  void (*VarneMessage_frameFileName)(void* user, const char16_t* frameName, std::u16string* path);
  void (*VarneMessage_playFromScript)(void* user, int position);
  bool (*VarneMessage_isRevealDone)(void* user);
  void (*VarneMessage_clearText)(void* user);
  void (*VarneMessage_setTextFromState)(void* user);
  void (*VarneMessage_applyStyle)(void* user);
  void (*VarneMessage_refreshText)(void* user);  // the text laid out again (a font change)
  int (*VarneMessage_getPlayFlag)(void* user);
  void (*VarneMessage_clearFaceFlag)(void* user);
  void (*MessageWindow_hide)(void* user);          // a new game, the switch to word balloons
  void (*MessageWindow_updateHidden)(void* user);  // the wanted visibility applied
  void (*MessageWindow_setHideAmount)(void* user, float amount);
  void (*WordBalloon_removeTemporary)(void* user);
  void (*WordBalloon_redrawAll)(void* user);
  void (*WordBalloonList_playLast)(void* user, int position);
  void (*WordBalloonList_setText)(void* user);
  void (*WordBalloonList_reset)(void* user);
  void (*BBS_addPost)(void* user);
  void (*BBS_reset)(void* user);
  bool (*SceneSkip_isActive)(void* user);
  void (*SceneSkip_checkStop)(void* user);  // stops a fast-forward that is no longer allowed
  void (*SceneSkip_stop)(void* user);
  bool (*Select_isActive)(void* user);
  void (*Select_onFrame)(void* user);  // the choice list's per-frame work
  void (*Select_moveCursor)(void* user, int step);
  int (*Select_getCursor)(void* user);  // empty: -1
  void (*Select_setCursor)(void* user, int index);
  void (*Select_openWindow)(void* user);
  void (*PrevSelect_clear)(void* user);
  void (*Emotion_hide)(void* user, const char16_t* name);  // null: every icon
  void (*PspHide_run)(void* user, FrameLayer* layer);  // returns after the click or key

  // Characters and voice timelines ---------------------------------------------------------------
  int (*Chara_findBalloonChara)(void* user, const char16_t* name);  // empty: -1
  int (*Chara_getBalloonMode)(void* user, int chara);
  void (*Chara_setWordBalloonChara)(void* user, const char16_t* name);
  void (*Chara_skipVoice)(void* user, const char16_t* voice);
  int (*Chara_indexOfVoice)(void* user, const char16_t* characterKey);  // empty: -1
  void (*Chara_applyTimeline)(void* user, int chara, void* variables);
  void* (*Timeline_load)(void* user, const char16_t* path);
  void* (*Timeline_getVariables)(void* user, void* timeline);
  void (*Object_release)(void* user, void* object);

  // The presentation's parts of the game-state record, each read in the order it was written
  // (adv/save_file.h) ----------------------------------------------------------------------
  void (*TextState_save)(void* user, StreamIO* stream);
  void (*TextState_load)(void* user, StreamIO* stream);
  void (*Chara_save)(void* user, StreamIO* stream);
  void (*Chara_load)(void* user, StreamIO* stream);
  void (*MessageLog_saveCurrent)(void* user, StreamIO* stream);
  void (*MessageLog_loadCurrent)(void* user, StreamIO* stream);
  void (*Select_save)(void* user, StreamIO* stream);
  void (*Select_load)(void* user, StreamIO* stream);
  void (*VarneMessage_save)(void* user, StreamIO* stream);
  void (*VarneMessage_load)(void* user, StreamIO* stream);
  void (*Cutin2_writeState)(void* user, StreamIO* stream);
  void (*Cutin2_readState)(void* user, StreamIO* stream);
  void (*TagQueue_save)(void* user, StreamIO* stream);
  void (*TagQueue_load)(void* user, StreamIO* stream);

  // The system layer: fades, loading a state, the restart, the ADV menu ------------------------
  void (*VarneSystem_fade)(void* user, int direction, int milliseconds);  // 1 out, 0 in
  bool (*VarneSystem_isFadedOut)(void* user);
  void (*VarneSystem_waitVoiceEnd)(void* user);
  // Loading a state: before (focus, input, sounds) and after (the script resumes and the screen
  // fades in, or a fast-forward to the next choice); the now-loading overlay.
  void (*VarneSystem_beginLoad)(void* user);
  void (*VarneSystem_endLoad)(void* user);
  void (*VarneSystem_endLoadToNextSelect)(void* user);
  // Fades out, loads the slot and restarts the main loop (does not return when filled).
  void (*VarneSystem_restartGame)(void* user, FrameLayer* systemLayer, int slot);
  void (*NowLoading_begin)(void* user);
  void (*NowLoading_end)(void* user);
  void (*VarneSystem_Menu_disable)(void* user);  // the ADV menu commands (a nesting count)
  void (*VarneSystem_Menu_enable)(void* user);

  // The ADV commands of the game screen and the menu bar (empty: false, nothing) ---------------
  bool (*AdvCommand_isEnabled)(void* user);
  bool (*AdvCommand_canUse)(void* user);
  bool (*AdvCommand_canUseAlias)(void* user);
  bool (*AdvCommand_canQuickLoad)(void* user);
  void (*AdvCommand_quickLoad)(void* user, int slot);
  bool (*AdvCommand_canQuickSave)(void* user);
  void (*AdvCommand_resetQuickSave)(void* user);
  void (*AdvCommand_resetAutoSave)(void* user);
  bool (*AdvCommand_canSkip)(void* user);
  bool (*AdvCommand_canSave)(void* user);
  bool (*AdvCommand_canBacklog)(void* user);
  bool (*AdvCommand_canMenu)(void* user);
  void (*AdvCommand_nextScene)(void* user);
  bool (*AdvCommand_canPrevSelect)(void* user);
  void (*AdvCommand_prevSelect)(void* user);
  bool (*AdvCommand_canNextSelect)(void* user);
  void (*AdvCommand_nextSelect)(void* user);

  // What the game screen asks of the text state --------------------------------------------------
  void (*TextState_enterMessage)(void* user);
  void (*TextState_leaveMessage)(void* user);
  bool (*TextState_inMessage)(void* user);
  void (*TextState_requestFullText)(void* user);
  void (*TextState_reset)(void* user);

  // The layers the system screen tree makes (empty: none), returned as created: the tree keeps
  // the creator's reference, which deleting the layer releases. ----
  FrameLayer* (*VarneSystem_create)(void* user, int id, FrameLayer* parent);  // the system layer
  FrameLayer* (*Cutin2_create)(void* user, int id, FrameLayer* parent);
  FrameLayer* (*AdvFrame_create)(void* user, int id, FrameLayer* parent);
  FrameLayer* (*Cutin2_get)(void* user);  // the scene root (child 201 of screen 300)

  // The objects, the new-game reset and the return to the title (empty: nothing) -----------------
  void (*TagQueue_create)(void* user);
  void (*TagQueue_clear)(void* user);
  void (*MessageLog_create)(void* user);
  void (*MessageLog_free)(void* user);
  void (*MessageLog_reset)(void* user);
  void (*Chara_createRegistry)(void* user);
  void (*Chara_clearRegistry)(void* user);
  void (*Chara_freeRegistry)(void* user);
  void (*Select_init)(void* user);
  void (*Select_clear)(void* user);
  void (*Select_destroy)(void* user);
  void (*CameraList_reset)(void* user);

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
